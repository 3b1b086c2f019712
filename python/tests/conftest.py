"""Shared fixtures: the library under test, the dumper, the repository root.

The test script sets QUORVANE_LIBRARY to the freshly built library and
QUORVANE_DUMP to the dumper of the same build; without them the tests use
this checkout's build/linux tree.
"""

from __future__ import annotations

import os
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "python"))

import quorvane  # noqa: E402


@pytest.fixture(scope="session")
def repo() -> Path:
    return REPO


def _built(variable: str, name: str) -> Path:
    """A file of the build under test: the one the variable names, else this checkout's build/linux."""
    path = Path(os.environ.get(variable) or REPO / "build/linux/bin" / name)
    if not path.is_file():
        pytest.fail(f"no {name} to test at {path}: build the linux preset first")
    return path


@pytest.fixture(scope="session")
def library_path() -> Path:
    return _built("QUORVANE_LIBRARY", "libquorvane.so")


@pytest.fixture(scope="session")
def library(library_path: Path) -> quorvane.Library:
    return quorvane.load_library(library_path)


@pytest.fixture(scope="session")
def dumper() -> Path:
    return _built("QUORVANE_DUMP", "quorvane-dump")


def dumper_refusal(doc: dict) -> tuple[str, str]:
    """(code, words) of a refusal in the dumper's JSON document, its program entry counted from 0.

    The dumper counts entries from 0 from its schema 3 on; before, its words named a
    program entry counted from 1 (its JSON's "entry" then said which).
    """
    refusal = doc["refusal"]
    words = refusal["reason"]
    if doc["schema"] < 3 and "entry" in refusal and doc["kind"] == "program":
        n = refusal["entry"]
        words = words.replace(f"at entry {n} ", f"at entry {n - 1} ", 1)
    return refusal["code"], words
