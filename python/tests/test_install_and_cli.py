"""The README's install lines and example, run as written in a fresh
environment; the library search order; the command line."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import zipfile
import sys
from pathlib import Path

import sysconfig

import pytest

import quorvane
from quorvane import _library

EXPECTED_EXAMPLE = """\
0 0 3 0 3 PLAIN
1 4 8 4 8 PLAIN
2 9 9 9 9 CODE60
3 10 11 9 13 PLAIN
4 12 12 14 14 CODE52
5 13 13 15 15 PLAIN
6 14 14 16 16 PLAIN
START PUSHBUTTON
"""


def _interpreters() -> list[str]:
    """Debian's Python and the python3 first on PATH when that is another one (a 3.11 or later)."""
    found = {"/usr/bin/python3": "debian"}
    first = shutil.which("python3")
    if first:
        real = subprocess.run([first, "-c", "import sys; print(sys.executable if sys.version_info >= (3, 11) else '')"],
                              capture_output=True, text=True, check=False).stdout.strip()
        if real and Path(real).resolve() != Path("/usr/bin/python3").resolve():
            found[real] = "on-path"
    return list(found)


INTERPRETERS = _interpreters()


def _version_in_header(repo: Path) -> str:
    return re.search(r'QUORVANE_VERSION_STRING "([^"]+)"', (repo / "include/Quorvane.h").read_text()).group(1)


def _readme_section(repo: Path) -> str:
    text = (repo / "README.md").read_text()
    return text.split("## From Python", 1)[1].split("\n## ", 1)[0]


def _clean_env(bin_dir: Path) -> dict[str, str]:
    """The environment of a new shell: no library named, no package path, this Python as python3."""
    env = {k: v for k, v in os.environ.items() if k not in ("QUORVANE_LIBRARY", "PYTHONPATH", "VIRTUAL_ENV")}
    env["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"  # no index to ask
    env["PATH"] = f"{bin_dir}{os.pathsep}{env.get('PATH', '')}"
    return env


@pytest.fixture(params=INTERPRETERS)
def checkout(request, repo: Path, tmp_path: Path) -> tuple[Path, dict[str, str]]:
    """A folder that looks like the top of the checkout (its python/ and samples/), and a shell environment
    whose python3 is one of the interpreters found."""
    top = tmp_path / "top"
    top.mkdir()
    for name in ("python", "samples"):
        (top / name).symlink_to(repo / name)
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "python3").symlink_to(request.param)
    return top, _clean_env(bin_dir)


@pytest.mark.parametrize("isolation", ["isolated build", "--no-build-isolation"])
def test_readme_install_line_and_example_work_as_written(isolation: str, repo: Path, library_path: Path,
                                                          checkout) -> None:
    top, env = checkout
    section = _readme_section(repo)
    install = re.search(r"```sh\n(.*?)\n```", section, re.S).group(1)
    assert "--no-build-isolation" not in install
    if isolation != "isolated build":
        install += " " + isolation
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
    assert (installed / "_lib/libquorvane-inspect.so.1").read_bytes() == (
        library_path.parent / "libquorvane-inspect.so.1").read_bytes()
    version = subprocess.run([python, "-c", "import importlib.metadata as m, quorvane; "
                              "print(m.version('quorvane'), quorvane.__version__)"],
                             cwd=top, env=env, capture_output=True, text=True, check=True).stdout.split()
    assert version == [_version_in_header(repo)] * 2
    assert not list((repo / "python").glob("*.egg-info")) and not (repo / "python/build").exists()
    # The console script too.
    cli = subprocess.run([top / ".venv/bin/quorvane", "samples/conveyor.parameter.bin"], cwd=top, env=env,
                         capture_output=True, text=True, check=True)  # fmt: skip
    assert "RECORD=300" in cli.stdout


def test_wheel_and_sdist_build_with_the_standard_library_alone(repo: Path, library_path: Path, tmp_path: Path) -> None:
    env = _clean_env(tmp_path)
    python = INTERPRETERS[-1]  # the one without setuptools' wheel when there is one
    # A wheel carrying the libraries is tagged for this platform; one without is for any.
    for bundle, tag in (("1", f"py3-none-{sysconfig.get_platform().replace('-', '_')}"), ("0", "py3-none-any")):
        out = tmp_path / f"wheel-{bundle}"
        subprocess.run([python, "-m", "pip", "wheel", "--no-index", "--no-deps", "-w", out, repo / "python"],
                       env=dict(env, QUORVANE_BUNDLE=bundle), check=True, capture_output=True)
        (wheel,) = out.glob("*.whl")
        assert wheel.name == f"quorvane-{_version_in_header(repo)}-{tag}.whl"
        names = zipfile.ZipFile(wheel).namelist()
        assert ("quorvane/_lib/libquorvane.so" in names) == (bundle == "1")
        assert "quorvane/_version.py" in names and not any("__pycache__" in n for n in names)
    # An sdist, installed in a fresh environment: its version from its own metadata, the libraries found at run time.
    backend = f"import sys; sys.path.insert(0, '_backend'); import quorvane_backend as b; print(b.build_sdist({str(tmp_path)!r}))"
    sdist = subprocess.run([python, "-c", backend], cwd=repo / "python", env=env, check=True, capture_output=True,
                           text=True).stdout.strip()
    subprocess.run([python, "-m", "venv", tmp_path / "venv"], check=True, env=env)
    subprocess.run([tmp_path / "venv/bin/pip", "install", "--no-index", tmp_path / sdist], check=True, env=env,
                   capture_output=True)
    run = subprocess.run([tmp_path / "venv/bin/python", "-c", "import quorvane, sys; "
                          "print(quorvane.__version__, len(quorvane.read_program(sys.argv[1]).blocks))",
                          repo / "samples/conveyor.program.bin"],
                         env=dict(env, QUORVANE_LIBRARY=str(library_path)), capture_output=True, text=True, check=True)
    assert run.stdout == f"{_version_in_header(repo)} 7\n"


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
        "  block 0: entries 0-3, steps 0-3, plain",
        "  block 1: entries 4-8, steps 4-8, plain",
        "  block 2: entries 9-9, steps 9-9, code60",
        "  block 3: entries 10-11, steps 9-13, plain",
        "  block 4: entries 12-12, steps 14-14, code52",
        "  block 5: entries 13-13, steps 15-15, plain",
        "  block 6: entries 14-14, steps 16-16, plain, end of program",
    ]
    assert run.stderr.startswith("quorvane: samples/unclosed.program.bin: refused as a program file: a circuit block")


def test_cli_conventions(repo: Path, library_path: Path, tmp_path: Path) -> None:
    renamed = tmp_path / "conveyor.dat"
    renamed.write_bytes((repo / "samples/conveyor.program.bin").read_bytes())
    told = _cli(repo, library_path, str(renamed))  # the name says no kind: the content does
    assert told.returncode == 0 and "7 blocks" in told.stdout
    misnamed = tmp_path / "MAIN.comment.bin"  # a name that says another kind: the content wins
    misnamed.write_bytes((repo / "samples/conveyor.program.bin").read_bytes())
    told = _cli(repo, library_path, str(misnamed))
    assert told.returncode == 0 and "program file" in told.stdout and "7 blocks" in told.stdout
    as_program = _cli(repo, library_path, "--kind", "program", str(renamed))
    assert as_program.returncode == 0 and "7 blocks" in as_program.stdout
    missing = _cli(repo, library_path, "typo.program.bin", "samples/conveyor.program.bin", cwd=tmp_path)
    assert missing.returncode == 1 and "No such file" in missing.stderr
    assert not (tmp_path / "typo.program.bin").exists()
    assert _cli(repo, library_path).returncode == 2
    assert _cli(repo, library_path, "--encoding", "no-such-codec", "x.comment.bin").returncode == 2
