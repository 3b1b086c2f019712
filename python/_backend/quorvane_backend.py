"""The package's build backend: wheels, sdists and editable installs with the standard library alone.

pyproject.toml names this module (``build-backend``, found through
``backend-path``) and requires nothing, so that any Python 3.11 or later with
pip installs the package offline, with or without build isolation: there is
no setuptools, no ``wheel``, nothing to fetch.

What goes in a wheel:

- the package's modules and ``py.typed``, and ``_version.py`` with the version;
- a copy of the two libraries in ``quorvane/_lib/`` when they are found: the
  reading library (``QUORVANE_LIBRARY``, else this checkout's build tree) and
  the inspection library beside it (``QUORVANE_INSPECT_LIBRARY``, else the
  same folder as the reading library). A wheel that carries them is tagged for
  this platform (``py3-none-linux_x86_64``); one without is ``py3-none-any``
  and finds the libraries at run time. ``QUORVANE_BUNDLE=0`` leaves them out.

The version is the library's, read from ``include/Quorvane.h`` of the checkout,
or from ``PKG-INFO`` when building from an sdist. Nothing is written into the
source tree.
"""

from __future__ import annotations

import base64
import hashlib
import io
import os
import re
import struct
import sysconfig
import tarfile
import time
import tomllib
import zipfile
from pathlib import Path
from typing import Any

PROJECT = Path(__file__).resolve().parent.parent  # python/ (or the unpacked sdist)
PACKAGE = "quorvane"
_IS_WINDOWS = os.name == "nt"


# ---- What the project is.

def _pyproject() -> dict[str, Any]:
    with open(PROJECT / "pyproject.toml", "rb") as f:
        project: dict[str, Any] = tomllib.load(f)["project"]
    return project


def _checkout() -> Path | None:
    """The top of the checkout the project sits in, or None (an unpacked sdist, a copy)."""
    top = PROJECT.parent
    return top if (top / "include" / "Quorvane.h").is_file() else None


def version() -> str:
    """The library's version: Quorvane.h's QUORVANE_VERSION_STRING, or an sdist's PKG-INFO."""
    top = _checkout()
    if top is not None:
        found = re.search(r'^#define QUORVANE_VERSION_STRING "([^"]+)"', (top / "include/Quorvane.h").read_text(), re.M)
        if found:
            return str(found.group(1))
    pkg_info = PROJECT / "PKG-INFO"
    if pkg_info.is_file():
        found = re.search(r"^Version: (\S+)$", pkg_info.read_text(), re.M)
        if found:
            return str(found.group(1))
    raise RuntimeError(f"quorvane: no version: {PROJECT.parent / 'include/Quorvane.h'} and {pkg_info} are missing")


def metadata() -> str:
    """The core metadata (METADATA and PKG-INFO)."""
    p = _pyproject()
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {p['name']}",
        f"Version: {version()}",
        f"Summary: {p['description']}",
        f"Requires-Python: {p['requires-python']}",
        f"License: {p['license']['text']}",
    ]
    lines += [f"Classifier: {c}" for c in p.get("classifiers", [])]
    for extra, requirements in p.get("optional-dependencies", {}).items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f'Requires-Dist: {r}; extra == "{extra}"' for r in requirements]
    readme = PROJECT / str(p["readme"])
    lines.append("Description-Content-Type: text/markdown")
    return "\n".join(lines) + "\n\n" + readme.read_text()


def _entry_points() -> str:
    scripts = _pyproject().get("scripts", {})
    return "[console_scripts]\n" + "".join(f"{name} = {target}\n" for name, target in scripts.items())


def _modules() -> list[Path]:
    """The package's files, relative to the project: modules and the typing marker, no caches."""
    folder = PROJECT / PACKAGE
    files = sorted(folder.glob("*.py")) + [folder / "py.typed"]
    return [f.relative_to(PROJECT) for f in files if f.name != "_version.py"]


# ---- The libraries a wheel carries.

def _library_names() -> tuple[str, str]:
    return ("Quorvane.dll", "QuorvaneInspect.dll") if _IS_WINDOWS else ("libquorvane.so", "libquorvane-inspect.so.1")


def _bundle_folder() -> str:
    if _IS_WINDOWS:
        return "_lib/win64" if struct.calcsize("P") == 8 else "_lib/win32"
    return "_lib"


def libraries() -> list[tuple[Path, str]]:
    """(file to copy, its name in the package) for the libraries found; empty when none is."""
    if os.environ.get("QUORVANE_BUNDLE") == "0":
        return []
    reading_name, inspect_name = _library_names()
    named = os.environ.get("QUORVANE_LIBRARY")
    if named:
        reading = Path(named)
        if not reading.is_file():
            raise RuntimeError(f"QUORVANE_LIBRARY names {named}, which is not a file")
    else:
        top = _checkout()
        if top is None:
            return []
        build = ("build/windows64" if struct.calcsize("P") == 8 else "build/windows") if _IS_WINDOWS else "build/linux"
        reading = top / build / "bin" / reading_name
        if not reading.is_file():
            return []
    found = [(reading, f"{PACKAGE}/{_bundle_folder()}/{reading_name}")]
    named = os.environ.get("QUORVANE_INSPECT_LIBRARY")
    inspect = Path(named) if named else reading.parent / inspect_name
    if named and not inspect.is_file():
        raise RuntimeError(f"QUORVANE_INSPECT_LIBRARY names {named}, which is not a file")
    if inspect.is_file():
        found.append((inspect, f"{PACKAGE}/{_bundle_folder()}/{inspect_name}"))
    return found


def _platform_tag() -> str:
    return re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())


# ---- Writing archives.

class _Wheel:
    """A wheel being written: its files, then the dist-info with RECORD."""

    def __init__(self, path: Path, tag: str, purelib: bool) -> None:
        self.zip = zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED)
        self.records: list[str] = []
        self.tag = tag
        self.purelib = purelib
        self.info = f"{PACKAGE}-{version()}.dist-info"

    def add(self, name: str, data: bytes, executable: bool = False) -> None:
        entry = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
        entry.external_attr = (0o755 if executable else 0o644) << 16
        entry.compress_type = zipfile.ZIP_DEFLATED
        self.zip.writestr(entry, data)
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        self.records.append(f"{name},sha256={digest},{len(data)}")

    def close(self) -> None:
        self.add(f"{self.info}/METADATA", metadata().encode())
        wheel = (f"Wheel-Version: 1.0\nGenerator: quorvane_backend\nRoot-Is-Purelib: {str(self.purelib).lower()}\n"
                 f"Tag: {self.tag}\n")
        self.add(f"{self.info}/WHEEL", wheel.encode())
        self.add(f"{self.info}/entry_points.txt", _entry_points().encode())
        licence = PROJECT.parent / "LICENSE" if _checkout() else PROJECT / "LICENSE"
        if licence.is_file():
            self.add(f"{self.info}/LICENSE", licence.read_bytes())
        self.records.append(f"{self.info}/RECORD,,")
        self.zip.writestr(zipfile.ZipInfo(f"{self.info}/RECORD", date_time=(2020, 1, 1, 0, 0, 0)),
                          "\n".join(self.records) + "\n")
        self.zip.close()


def _version_module() -> bytes:
    return f'"""The package\'s version, the library\'s (written by the build)."""\n\nversion = "{version()}"\n'.encode()


def _write_wheel(wheel_directory: str, editable: bool) -> str:
    bundled = [] if editable else libraries()
    tag = f"py3-none-{_platform_tag()}" if bundled else "py3-none-any"
    name = f"{PACKAGE}-{version()}-{tag}.whl"
    wheel = _Wheel(Path(wheel_directory) / name, tag, purelib=not bundled)
    if editable:
        # The checkout's python/ on sys.path: the sources are used where they are.
        wheel.add(f"__editable__.{PACKAGE}.pth", (str(PROJECT) + "\n").encode())
    else:
        for module in _modules():
            wheel.add(module.as_posix(), (PROJECT / module).read_bytes())
        wheel.add(f"{PACKAGE}/_version.py", _version_module())
        for source, target in bundled:
            wheel.add(target, source.read_bytes(), executable=True)
    wheel.close()
    return name


# ---- The hooks (PEP 517, PEP 660).

def get_requires_for_build_wheel(config_settings: dict[str, Any] | None = None) -> list[str]:
    return []


def get_requires_for_build_sdist(config_settings: dict[str, Any] | None = None) -> list[str]:
    return []


def get_requires_for_build_editable(config_settings: dict[str, Any] | None = None) -> list[str]:
    return []


def build_wheel(wheel_directory: str, config_settings: dict[str, Any] | None = None, metadata_directory: str | None = None) -> str:
    return _write_wheel(wheel_directory, editable=False)


def build_editable(wheel_directory: str, config_settings: dict[str, Any] | None = None,
                   metadata_directory: str | None = None) -> str:
    return _write_wheel(wheel_directory, editable=True)


def build_sdist(sdist_directory: str, config_settings: dict[str, Any] | None = None) -> str:
    """The project's sources with PKG-INFO (which carries the version) and the licence."""
    base = f"{PACKAGE}-{version()}"
    name = f"{base}.tar.gz"
    files = [Path("pyproject.toml"), Path(_pyproject()["readme"]), Path("_backend/quorvane_backend.py"), *_modules()]
    with tarfile.open(Path(sdist_directory) / name, "w:gz", format=tarfile.PAX_FORMAT) as tar:

        def add(arcname: str, data: bytes) -> None:
            info = tarfile.TarInfo(f"{base}/{arcname}")
            info.size, info.mtime, info.mode = len(data), int(time.time()), 0o644
            tar.addfile(info, io.BytesIO(data))

        for f in files:
            add(f.as_posix(), (PROJECT / f).read_bytes())
        add("PKG-INFO", metadata().encode())
        licence = PROJECT.parent / "LICENSE"
        if licence.is_file():
            add("LICENSE", licence.read_bytes())
    return name
