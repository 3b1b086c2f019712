"""The README's install lines and example, run as written in a fresh
environment; the library search order; the command line."""

from __future__ import annotations

import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

import quorvane
from quorvane import _library

EXPECTED_EXAMPLE = """\
1 1 4 0 3 PLAIN
2 5 9 4 8 PLAIN
3 10 10 9 9 CODE60
4 11 12 9 13 PLAIN
5 13 13 14 14 CODE52
6 14 14 15 15 PLAIN
7 15 15 16 16 PLAIN
START PUSHBUTTON
"""


def _readme_section(repo: Path) -> str:
    text = (repo / "README.md").read_text()
    return text.split("## From Python", 1)[1].split("\n## ", 1)[0]


def _clean_env(bin_dir: Path) -> dict[str, str]:
    """The environment of a new shell: no library named, no package path, this Python as python3."""
    env = {k: v for k, v in os.environ.items() if k not in ("QUORVANE_LIBRARY", "PYTHONPATH", "VIRTUAL_ENV")}
    env["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"  # no index to ask
    env["PATH"] = f"{bin_dir}{os.pathsep}{env.get('PATH', '')}"
    return env


@pytest.fixture()
def checkout(repo: Path, tmp_path: Path) -> tuple[Path, dict[str, str]]:
    """A folder that looks like the top of the checkout (its python/ and samples/), and a shell environment."""
    top = tmp_path / "top"
    top.mkdir()
    for name in ("python", "samples"):
        (top / name).symlink_to(repo / name)
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "python3").symlink_to(sys.executable)
    return top, _clean_env(bin_dir)


def test_readme_install_line_and_example_work_as_written(repo: Path, library_path: Path, checkout) -> None:
    top, env = checkout
    section = _readme_section(repo)
    install = re.search(r"```sh\n(.*?)\n```", section, re.S).group(1)
    example = re.search(r"```python\n(.*?)\n```", section, re.S).group(1)
    assert len(example.splitlines()) == 5
    subprocess.run(install, shell=True, cwd=top, env=env, check=True, capture_output=True)
    python = top / ".venv/bin/python"
    run = subprocess.run([python, "-c", example], cwd=top, env=env, capture_output=True, text=True, check=True)
    assert run.stdout == EXPECTED_EXAMPLE
    # The installed package uses its own copy of the library, the one the build made.
    where = subprocess.run(
        [python, "-c", "import quorvane; print(quorvane.load_library().path)"],
        cwd=top, env=env, capture_output=True, text=True, check=True,
    ).stdout.strip()  # fmt: skip
    assert Path(where).is_relative_to(top / ".venv") and Path(where).read_bytes() == (
        repo / "build/linux/bin/libquorvane.so"
    ).read_bytes()
    installed = Path(where).parents[1]
    assert (installed / "py.typed").is_file()
    # The console script too.
    cli = subprocess.run([top / ".venv/bin/quorvane", "samples/conveyor.parameter.bin"], cwd=top, env=env,
                         capture_output=True, text=True, check=True)  # fmt: skip
    assert "RECORD=300" in cli.stdout


def test_target_install_line_works(repo: Path, checkout, tmp_path: Path) -> None:
    top, env = checkout
    line = re.search(r"`(python3 -m pip install [^`]*--target DIR \./python)`", _readme_section(repo)).group(1)
    subprocess.run(line.replace("DIR", str(tmp_path / "site")), shell=True, cwd=top, env=env, check=True,
                   capture_output=True)  # fmt: skip
    env["PYTHONPATH"] = str(tmp_path / "site")
    run = subprocess.run([sys.executable, "-c", "import quorvane; print(len(quorvane.read_program('samples/conveyor.program.bin').blocks))"],
                         cwd=tmp_path, env=env, capture_output=True, text=True, check=False)  # fmt: skip
    assert run.returncode != 0 and "FileNotFoundError" in run.stderr  # a relative path, from elsewhere
    run = subprocess.run([sys.executable, "-c", "import quorvane; print(len(quorvane.read_program('samples/conveyor.program.bin').blocks))"],
                         cwd=top, env=env, capture_output=True, text=True, check=True)  # fmt: skip
    assert run.stdout == "7\n"


def _fake_tree(root: Path, library_path: Path, bundled: bool, built: bool) -> Path:
    """A checkout with the package in python/quorvane, optionally a bundled and a built library."""
    package = root / "python" / "quorvane"
    (package / "_lib").mkdir(parents=True)
    (root / "include").mkdir()
    (root / "include" / "Quorvane.h").touch()
    if bundled:
        (package / "_lib" / "libquorvane.so").write_bytes(library_path.read_bytes())
    if built:
        (root / "build/linux/bin").mkdir(parents=True)
        (root / "build/linux/bin/libquorvane.so").write_bytes(library_path.read_bytes())
    return package


@pytest.mark.parametrize(
    ("explicit", "env", "bundled", "built", "found"),
    [
        (True, True, True, True, "explicit"),
        (False, True, True, True, "env"),
        (False, False, True, True, "bundled"),
        (False, False, False, True, "built"),
        (False, False, False, False, None),
    ],
)
def test_library_search_order(
    explicit, env, bundled, built, found, repo: Path, library_path: Path, tmp_path: Path, monkeypatch
) -> None:
    package = _fake_tree(tmp_path / "tree", library_path, bundled, built)
    monkeypatch.setattr(_library, "_PACKAGE", package)
    places = {
        "explicit": tmp_path / "mine.so",
        "env": tmp_path / "from-env.so",
        "bundled": package / "_lib" / "libquorvane.so",
        "built": tmp_path / "tree/build/linux/bin/libquorvane.so",
    }
    places["explicit"].write_bytes(library_path.read_bytes())
    places["env"].write_bytes(library_path.read_bytes())
    monkeypatch.delenv("QUORVANE_LIBRARY", raising=False)
    if env:
        monkeypatch.setenv("QUORVANE_LIBRARY", str(places["env"]))
    if found is None:
        with pytest.raises(quorvane.LibraryNotFoundError) as caught:
            quorvane.Library()
        assert str(places["bundled"]) in caught.value.tried and str(places["built"]) in caught.value.tried
        return
    lib = quorvane.Library(places["explicit"] if explicit else None)
    assert lib.path == places[found]
    assert len(quorvane.read_addresses(repo / "samples/conveyor.parameter.bin", library=lib).slots) == 25


def test_a_named_library_that_is_not_there_is_an_error(tmp_path: Path, monkeypatch) -> None:
    monkeypatch.setenv("QUORVANE_LIBRARY", str(tmp_path / "gone.so"))
    with pytest.raises(quorvane.LibraryNotFoundError, match="QUORVANE_LIBRARY"):
        quorvane.Library()
    with pytest.raises(quorvane.LibraryNotFoundError):
        quorvane.Library(tmp_path / "also-gone.so")
    (tmp_path / "not-a-library.so").write_text("hello")
    with pytest.raises(quorvane.LibraryNotFoundError, match="cannot load"):
        quorvane.Library(tmp_path / "not-a-library.so")


def test_exports_are_typed_once(library) -> None:
    import ctypes

    for function in library._readers.values():
        assert function.restype is ctypes.c_void_p
        assert function.argtypes == (ctypes.c_char_p, ctypes.POINTER(ctypes.c_int32))
    assert library._free.argtypes == (ctypes.c_void_p,) and library._free.restype is None


def _cli(repo: Path, library_path: Path, *args: str, cwd: Path | None = None) -> subprocess.CompletedProcess[str]:
    env = dict(os.environ, QUORVANE_LIBRARY=str(library_path), PYTHONPATH=str(repo / "python"))
    return subprocess.run([sys.executable, "-m", "quorvane", *args], cwd=cwd or repo, env=env,
                          capture_output=True, text=True, check=False)  # fmt: skip


def test_cli_summarizes_the_samples(repo: Path, library_path: Path) -> None:
    samples = sorted(str(p.relative_to(repo)) for p in (repo / "samples").iterdir())
    run = _cli(repo, library_path, *samples)
    assert run.returncode == 1  # the unclosed sample is refused on purpose
    assert run.stdout.splitlines() == [
        "samples/conveyor.comment.bin: comment file, 3 entries, 16 slots (16 copied), slot width 32",
        '  entry 0 "X0": 8 slots: "START PUSHBUTTON"',
        '  entry 1 "Y0": 4 slots: "BELT MOTOR RUN"',
        '  entry 2 "M0": 4 slots: "RUN LATCH"',
        "samples/conveyor.parameter.bin: parameter file, 25 slots",
        "  CODE_168=4096, CODE_180=8192, CODE_194=4660, CODE_197=1000, CODE_144=100, COPY_194_A=4660, "
        "COPY_194_B=4660, COPY_197_A=1000, COPY_197_B=1000, CODE_161=7, RECORD=300",
        "samples/conveyor.program.bin: program file, 15 entries, 7 blocks, body 84 bytes "
        "(table size 128, stored program size 84, stored entry total 16)",
        "  block 1: entries 1-4, steps 0-3, plain",
        "  block 2: entries 5-9, steps 4-8, plain",
        "  block 3: entries 10-10, steps 9-9, code60",
        "  block 4: entries 11-12, steps 9-13, plain",
        "  block 5: entries 13-13, steps 14-14, code52",
        "  block 6: entries 14-14, steps 15-15, plain",
        "  block 7: entries 15-15, steps 16-16, plain, end of program",
    ]
    assert run.stderr.startswith("quorvane: samples/unclosed.program.bin: refused (length 0)")


def test_cli_conventions(repo: Path, library_path: Path, tmp_path: Path) -> None:
    renamed = tmp_path / "conveyor.dat"
    renamed.write_bytes((repo / "samples/conveyor.program.bin").read_bytes())
    assert _cli(repo, library_path, str(renamed)).returncode == 1  # kind unknown from the name
    as_program = _cli(repo, library_path, "--kind", "program", str(renamed))
    assert as_program.returncode == 0 and "7 blocks" in as_program.stdout
    missing = _cli(repo, library_path, "typo.program.bin", "samples/conveyor.program.bin", cwd=tmp_path)
    assert missing.returncode == 1 and "No such file" in missing.stderr
    assert not (tmp_path / "typo.program.bin").exists()
    assert _cli(repo, library_path).returncode == 2
    assert _cli(repo, library_path, "--encoding", "no-such-codec", "x.comment.bin").returncode == 2
