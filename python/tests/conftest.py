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
