"""Build step of the quorvane package: puts a copy of the library inside it.

The metadata is in pyproject.toml. This file only adds one thing to the usual
build: the library the project built (or the one QUORVANE_LIBRARY names when
the package is installed) is copied into quorvane/_lib/, so that the installed
package finds its own copy wherever it is used. Without a built library the
package installs without a copy and finds the library at run time instead.
"""

from __future__ import annotations

import os
import shutil
import struct
import sys
from pathlib import Path

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

HERE = Path(__file__).resolve().parent
REPO = HERE.parent


def bundled_name() -> str:
    """Where the copy goes inside the package, for this interpreter."""
    if os.name == "nt":
        return "win64/Quorvane.dll" if struct.calcsize("P") == 8 else "win32/Quorvane.dll"
    return "libquorvane.so"


def library_to_bundle() -> Path | None:
    """The library to copy: QUORVANE_LIBRARY, else this checkout's build tree."""
    named = os.environ.get("QUORVANE_LIBRARY")
    if named:
        path = Path(named)
        if not path.is_file():
            sys.exit(f"QUORVANE_LIBRARY names {named}, which is not a file")
        return path
    if os.name == "nt":
        build = "build/windows64" if struct.calcsize("P") == 8 else "build/windows"
        candidates = [REPO / build / "bin/Quorvane.dll"]
    else:
        candidates = [REPO / "build/linux/bin/libquorvane.so"]
    return next((c for c in candidates if c.is_file()), None)


class BuildWithLibrary(build_py):
    """build_py that also copies the library into the built package."""

    def run(self) -> None:
        super().run()
        source = library_to_bundle()
        if source is None:
            print("quorvane: no built library found; the package will look for one at run time")
            return
        target = Path(self.build_lib) / "quorvane" / "_lib" / bundled_name()
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(source, target)
        print(f"quorvane: bundled {source} as {target}")


class PlatformDistribution(Distribution):
    """A package that carries a copy of the library is tied to this platform (wheel tags say so)."""

    def has_ext_modules(self) -> bool:
        return library_to_bundle() is not None


setup(cmdclass={"build_py": BuildWithLibrary}, distclass=PlatformDistribution)
