"""Refusals as exceptions, missing paths, and the kinds of path the readers take."""

from __future__ import annotations

import json
import os
import pathlib
import subprocess
import sys
from pathlib import Path
from typing import Callable

import pytest

import quorvane
from conftest import dumper_refusal

READERS: dict[str, Callable[..., object]] = {
    "program": quorvane.read_program,
    "comment": quorvane.read_comments,
    "parameter": quorvane.read_addresses,
}


def _program(byte42: int = 1, body: bytes = bytes([5, 56, 1, 0, 0])) -> bytes:
    header = bytearray(68)
    header[42] = byte42
    return bytes(header) + body


def _comments(count: int = 1, slot_count: int = 1) -> bytes:
    return bytes(72) + count.to_bytes(2, "little", signed=True) + b"X0    " + slot_count.to_bytes(4, "little", signed=True) + bytes(8) + b"TEXT"


def _parameters(block: bool = True) -> bytes:
    return bytes(256) + (bytes([0xEE, 0xEE, 6, 0, 0, 0x20, 0, 0]) if block else bytes(8))


# (kind, file bytes, exception): one row per way a reader refuses.
REFUSALS = [
    ("program", _program()[:67], quorvane.UnreadableFileError),  # shorter than the header
    ("program", b"", quorvane.UnreadableFileError),
    ("program", _program(byte42=0), quorvane.InvalidFileError),
    ("program", _program(byte42=2), quorvane.InvalidFileError),
    ("program", _program(body=bytes([0, 56, 1])), quorvane.InvalidFileError),  # a record of length 0
    ("program", _program(body=bytes([5, 0, 1, 0, 0, 5, 6, 1, 0, 0])), quorvane.InvalidFileError),  # never closed
    ("program", _program(body=bytes([5, 70, 1, 0, 0])), quorvane.InvalidFileError),  # closing first
    ("comment", _comments()[:71], quorvane.UnreadableFileError),
    ("comment", _comments(count=0), quorvane.UnreadableFileError),
    ("comment", _comments(count=-1), quorvane.UnreadableFileError),
    ("comment", _comments(slot_count=-2), quorvane.UnreadableFileError),
    ("parameter", _parameters()[:256], quorvane.UnreadableFileError),
    ("parameter", _parameters(block=False), quorvane.UnreadableFileError),
]


@pytest.mark.parametrize(("kind", "data", "error"), REFUSALS)
def test_refusals_raise_their_kind_and_say_what_the_dumper_says(kind, data, error, tmp_path: Path, library,
                                                               dumper: Path) -> None:
    path = tmp_path / f"refused.{kind}.bin"
    path.write_bytes(data)
    with pytest.raises(error) as caught:
        READERS[kind](path)
    e = caught.value
    assert isinstance(e, quorvane.FileRefusedError) and isinstance(e, quorvane.QuorvaneError)
    assert (e.filename, e.kind) == (path, kind)
    doc = json.loads(subprocess.run([dumper, "--json", kind, path], capture_output=True, text=True).stdout)
    assert e.refusal is not None and (e.refusal.code, e.refusal.words) == dumper_refusal(doc)
    assert str(e).startswith(f"{path}: refused as a {kind} file: {dumper_refusal(doc)[1]}")
    assert path.read_bytes() == data  # the reader never writes


def test_the_valid_rows_of_those_files_are_read(tmp_path: Path, library) -> None:
    for kind, data in [("program", _program()), ("comment", _comments()), ("parameter", _parameters())]:
        path = tmp_path / f"ok.{kind}.bin"
        path.write_bytes(data)
        READERS[kind](path)


@pytest.mark.parametrize("kind", READERS)
def test_missing_path_raises_file_not_found_and_creates_nothing(kind: str, tmp_path: Path, library) -> None:
    missing = tmp_path / "typo.bin"
    dangling = tmp_path / "link.bin"
    dangling.symlink_to(tmp_path / "target-that-is-not-there.bin")
    for path in (missing, str(missing), os.fsencode(missing), dangling, tmp_path / "no-folder" / "x.bin"):
        with pytest.raises(FileNotFoundError) as caught:
            READERS[kind](path)
        assert caught.value.filename == path
    assert sorted(p.name for p in tmp_path.iterdir()) == ["link.bin"]


@pytest.mark.parametrize("kind", READERS)
def test_a_folder_is_a_folder_error(kind: str, tmp_path: Path, library) -> None:
    with pytest.raises(IsADirectoryError) as caught:
        READERS[kind](tmp_path)
    assert caught.value.filename == tmp_path


def test_a_file_the_user_may_not_write_is_a_permission_error(tmp_path: Path, repo: Path, library_path: Path) -> None:
    # The readers open for reading and writing: a file the user may only read is refused by the
    # system, before the library. Through the real system: as nobody when the tests run as root.
    locked = tmp_path / "MAIN.PRG"
    locked.write_bytes(_program())
    locked.chmod(0o444)
    script = ("import quorvane, sys\n"
              "try:\n    quorvane.read_program(sys.argv[1])\n"
              "except PermissionError as e:\n    print('PermissionError', e.filename)\n")
    command = [sys.executable, "-c", script, str(locked)]
    env = dict(os.environ, PYTHONPATH=str(repo / "python"), QUORVANE_LIBRARY=str(library_path))
    if os.geteuid() == 0:
        for folder in (tmp_path, tmp_path.parent):  # the test's own folder, and pytest's for this run (0700)
            folder.chmod(folder.stat().st_mode | 0o011)
        command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", *command]
        # That user must reach the file and the package, or the error would be about them.
        probe = subprocess.run([*command[:-3], "-c", f"open({str(locked)!r}).close(); import quorvane.program"],
                               env=env, capture_output=True, check=False)
        if probe.returncode != 0:
            pytest.skip("the checkout's folders cannot be read by another user, as whom the test would run")
    run = subprocess.run(command, capture_output=True, text=True, env=env, check=False)
    assert run.stdout == f"PermissionError {locked}\n", run.stderr


def test_a_file_of_another_kind_says_what_it_is(repo: Path, library) -> None:
    with pytest.raises(quorvane.UnreadableFileError) as caught:
        quorvane.read_comments(repo / "samples/conveyor.program.bin")
    e = caught.value
    assert e.reads_as == "program" and e.refusal is not None
    assert str(e).endswith("; its content reads as a program file (quorvane.open reads a file of any kind)")
    with quorvane.open(repo / "samples/conveyor.program.bin") as program:
        assert isinstance(program, quorvane.Program) and len(program.blocks) == 7
    # Told by content, not by name: a comment file under a program's name.
    assert quorvane.tell_kind(repo / "samples/conveyor.comment.bin") == "comment"


def test_str_bytes_and_path_objects_read_alike(tmp_path: Path, library) -> None:
    # A name that is not valid UTF-8 reaches the library as the same bytes
    # whether given as bytes or as the str os.fsdecode makes of them.
    folder = os.fsencode(tmp_path)
    raw = folder + b"/pr\xf6gram \xe9.bin"
    with open(raw, "wb") as f:
        f.write(_program())
    as_str = os.fsdecode(raw)
    results = [quorvane.read_program(p) for p in (raw, as_str, Path(as_str), pathlib.PurePath(as_str))]
    assert all(r == results[0] for r in results)
    assert quorvane.encode_path(as_str) == raw and quorvane.encode_path(raw) == raw


def test_relative_paths_are_taken_from_the_current_folder(tmp_path: Path, monkeypatch, library) -> None:
    (tmp_path / "rel.bin").write_bytes(_program())
    monkeypatch.chdir(tmp_path)
    assert quorvane.read_program("rel.bin") == quorvane.read_program(b"rel.bin")


@pytest.mark.parametrize("bad", ["a\0b.bin", b"a\0b.bin"])
def test_a_zero_byte_in_a_path_is_refused_before_the_library(bad, tmp_path: Path, monkeypatch, library) -> None:
    (tmp_path / "a").write_bytes(_program())  # what the library would read if the path were cut
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError):
        quorvane.read_program(bad)


@pytest.mark.parametrize("bad", [3, None, bytearray(b"x.bin")])
def test_other_types_are_not_paths(bad, library) -> None:
    with pytest.raises(TypeError):
        quorvane.read_program(bad)


def test_without_the_inspection_library_the_readers_read_and_a_refusal_says_less(
        repo: Path, library_path: Path, tmp_path: Path) -> None:
    alone = quorvane.Library(library_path, inspect=tmp_path / "libquorvane-inspect.so.1")
    assert len(quorvane.read_program(repo / "samples/conveyor.program.bin", library=alone).blocks) == 7
    with pytest.raises(quorvane.InvalidFileError) as caught:
        quorvane.read_program(repo / "samples/unclosed.program.bin", library=alone)
    assert caught.value.refusal is None and "refused (length 0): not a valid program file" in str(caught.value)
    assert "libquorvane-inspect.so.1" in str(caught.value)
    with pytest.raises(quorvane.LibraryNotFoundError):
        quorvane.read_records(repo / "samples/conveyor.program.bin", library=alone)


def test_the_inspection_library_is_found_beside_the_reading_library(library_path: Path, tmp_path: Path,
                                                                    monkeypatch) -> None:
    # As an install lays them out: both in one folder, the package's copy a link to the reading one.
    monkeypatch.delenv("QUORVANE_INSPECT_LIBRARY", raising=False)
    system = tmp_path / "usr/lib"
    system.mkdir(parents=True)
    (system / "libquorvane.so.1").write_bytes(library_path.read_bytes())
    (system / "libquorvane-inspect.so.1").write_bytes((library_path.parent / "libquorvane-inspect.so.1").read_bytes())
    (tmp_path / "libquorvane.so").symlink_to(system / "libquorvane.so.1")
    lib = quorvane.Library(tmp_path / "libquorvane.so")
    assert lib.inspector.path == system / "libquorvane-inspect.so.1"
