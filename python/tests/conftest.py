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


@pytest.fixture(scope="session")
def library_path() -> Path:
    path = Path(os.environ.get("QUORVANE_LIBRARY") or REPO / "build/linux/bin/libquorvane.so")
    if not path.is_file():
        pytest.fail(f"no library to test at {path}: build the linux preset first")
    return path


@pytest.fixture(scope="session")
def library(library_path: Path) -> quorvane.Library:
    return quorvane.load_library(library_path)


@pytest.fixture(scope="session")
def dumper() -> Path:
    path = Path(os.environ.get("QUORVANE_DUMP") or REPO / "build/linux/bin/quorvane-dump")
    if not path.is_file():
        pytest.fail(f"no dumper at {path}: build the linux preset first")
    return path
