"""The package, its build backend and its examples are clean under mypy --strict (pyproject.toml's settings)."""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path

import pytest


def test_mypy_strict_is_clean(repo: Path, tmp_path: Path) -> None:
    pytest.importorskip("mypy")  # Debian's python3-mypy (scripts/install-deps.sh python)
    run = subprocess.run([sys.executable, "-m", "mypy", "--cache-dir", str(tmp_path / "cache")], cwd=repo / "python",
                         capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "no issues found in" in run.stdout
