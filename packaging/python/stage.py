#!/usr/bin/python3
"""Lays out the Python package as python3-quorvane installs it, under a staging root.

    stage.py --source python/ --work DIR --library LIB --libdir lib/x86_64-linux-gnu
             --help2man HELP2MAN --changelog CHANGELOG --license LICENSE

pip (Debian's, no index, the setuptools already installed) installs a copy of
the package's sources, so that the package's own build decides its files and
its metadata. Then, in DIR/root (a tree below the prefix /usr):

- lib/python3/dist-packages/quorvane/, where Debian's Python finds it, with
  _lib/libquorvane.so, where the package looks for its own copy of the
  library, a link to libquorvane1's library instead of a copy;
- the metadata without pip's RECORD and direct_url.json (dpkg owns the files;
  pip must not remove them) and with INSTALLER "debian";
- bin/quorvane, the package's command, and its man page from its --help.

Writes DIR/stamp when done.
"""

from __future__ import annotations

import argparse
import os
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
PYTHON = "/usr/bin/python3" if Path("/usr/bin/python3").exists() else sys.executable


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for name in ("--source", "--work", "--library", "--libdir", "--help2man", "--changelog", "--license"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    work = Path(args.work)
    shutil.rmtree(work, ignore_errors=True)
    source = work / "source"
    shutil.copytree(args.source, source,
                    ignore=shutil.ignore_patterns("tests", "build", "__pycache__", "*.egg-info", ".venv"))
    root = work / "root"
    dist = root / "lib/python3/dist-packages"
    env = dict(os.environ, QUORVANE_LIBRARY=args.library, PIP_NO_CACHE_DIR="1", PIP_DISABLE_PIP_VERSION_CHECK="1",
               PYTHONDONTWRITEBYTECODE="1")
    done = subprocess.run([PYTHON, "-m", "pip", "install", "--quiet", "--no-index", "--no-build-isolation",
                           "--no-deps", "--no-compile", "--target", str(dist), str(source)],
                          env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"stage.py: pip could not install the package (python3-pip and python3-setuptools are "
                 f"needed: scripts/install-deps.sh python):\n{done.stdout}{done.stderr}")

    # The library: libquorvane1's, through a link where the package looks for its copy.
    package = dist / "quorvane"
    bundled = package / "_lib"
    shutil.rmtree(bundled, ignore_errors=True)
    bundled.mkdir()
    system_library = root / args.libdir / "libquorvane.so.1"
    (bundled / "libquorvane.so").symlink_to(os.path.relpath(system_library, bundled))

    # The metadata, for dpkg's files.
    for info in dist.glob("*.dist-info"):
        for name in ("RECORD", "direct_url.json", "REQUESTED"):
            (info / name).unlink(missing_ok=True)
        (info / "INSTALLER").write_text("debian\n")
        version = next(l.split(":", 1)[1].strip() for l in (info / "METADATA").read_text().splitlines()
                       if l.startswith("Version:"))

    # The command, in /usr/bin; pip wrote it for Debian's interpreter.
    (root / "bin").mkdir(parents=True, exist_ok=True)
    shutil.move(dist / "bin" / "quorvane", root / "bin" / "quorvane")
    (dist / "bin").rmdir()
    man = root / "share/man/man1/quorvane.1.gz"
    env = dict(os.environ, PYTHONPATH=str(dist), PYTHONDONTWRITEBYTECODE="1")
    subprocess.run([PYTHON, HERE.parent / "man/make-man.py", "--help2man", args.help2man, "--name", "quorvane",
                    "--version-string", version,
                    "--shown-as", "python -m quorvane", "--changelog", args.changelog, "--license", args.license,
                    "--output", str(man), "--", PYTHON, "-m", "quorvane"], env=env, check=True)
    (work / "stamp").write_text(version + "\n")


if __name__ == "__main__":
    main()
