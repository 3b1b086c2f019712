"""The Quorvane readers of ladder project files, as Python objects.

>>> import quorvane
>>> with quorvane.read_program("samples/conveyor.program.bin") as program:
...     [(b.number, b.first, b.last, b.kind.name) for b in program.blocks][:2]
[(0, 0, 3, 'PLAIN'), (1, 4, 8, 'PLAIN')]

Three readers, one per kind of file: :func:`read_program`,
:func:`read_comments`, :func:`read_addresses`; :func:`open` reads a file of
any kind, told by its content. Each returns a result that owns the library's
result block and reads from it where it lies: entries, blocks, comments and
slots are made when asked for. The block goes back to the library
(``FreeLadderData``) when the result and every view from it go, or at once
with ``close()`` or a ``with`` block. Everything counts from 0.

Paths are ``str``, ``bytes`` or path objects. What the operating system
refuses is raised before the library is called, as Python's own errors
(:class:`FileNotFoundError`, :class:`IsADirectoryError`,
:class:`PermissionError`); a refusal raises :class:`UnreadableFileError` or
:class:`InvalidFileError`, both :class:`FileRefusedError`, with the core's
code, place and words (:class:`Refusal`, the dumper's words).

The libraries are found as :mod:`quorvane._library` describes: an explicit
path (:func:`load_library` or ``library=``), ``QUORVANE_LIBRARY``, the copy
the install put in the package, the project's build tree.

:func:`diff` compares two revisions of a program through the inspection
library's diff engine, with the operations of ``quorvane-dump diff --json``.
"""

from __future__ import annotations

import importlib as _importlib
import os as _os
import re as _re
from pathlib import Path as _Path

from ._block import Result, ResultBlock
from ._library import (
    ENVIRONMENT_VARIABLE,
    INSPECT_ENVIRONMENT_VARIABLE,
    Library,
    encode_path,
    find_inspect_library,
    find_library,
    load_library,
)
from .addresses import FIXED_SLOTS, Addresses, AddressSlot
from .comments import CommentEntry, Comments, Text
from .compare import Diff, diff
from .errors import (
    FileRefusedError,
    InvalidFileError,
    LayoutError,
    LibraryNotFoundError,
    PathArg,
    QuorvaneError,
    Refusal,
    UnreadableFileError,
)
from .program import Block, BlockKind, Entry, Flags, LazySequence, Program
from .records import CodeClass, Record, RecordUse, Records, RecordsEnd, read_records


def _version() -> str:
    """The library's version: written by the build, else read from the checkout's Quorvane.h."""
    try:
        return str(_importlib.import_module("._version", __name__).version)
    except ImportError:
        header = _Path(__file__).resolve().parents[2] / "include" / "Quorvane.h"
        found = _re.search(r'^#define QUORVANE_VERSION_STRING "([^"]+)"', header.read_text(), _re.M) if header.is_file() else None
        return found.group(1) if found else "unknown"


__version__ = _version()

__all__ = [
    "ENVIRONMENT_VARIABLE",
    "FIXED_SLOTS",
    "INSPECT_ENVIRONMENT_VARIABLE",
    "AddressSlot",
    "Addresses",
    "Block",
    "BlockKind",
    "CodeClass",
    "CommentEntry",
    "Comments",
    "Diff",
    "Entry",
    "FileRefusedError",
    "Flags",
    "InvalidFileError",
    "LayoutError",
    "LazySequence",
    "Library",
    "LibraryNotFoundError",
    "PathArg",
    "Program",
    "QuorvaneError",
    "Record",
    "RecordUse",
    "Records",
    "RecordsEnd",
    "Refusal",
    "Result",
    "ResultBlock",
    "Text",
    "UnreadableFileError",
    "diff",
    "encode_path",
    "find_inspect_library",
    "find_library",
    "load_library",
    "open",
    "read_addresses",
    "read_comments",
    "read_program",
    "read_records",
    "tell_kind",
]


def read_program(path: PathArg, *, library: Library | None = None) -> Program:
    """Reads a program file: its step index, circuit blocks and body."""
    lib = library or load_library()
    return Program(lib.read_block("program", path), path, lib)


def read_comments(path: PathArg, *, encoding: str = "ascii", library: Library | None = None) -> Comments:
    """Reads a comment file: its entries and their comment slots; ``str()`` of a text decodes with encoding."""
    lib = library or load_library()
    return Comments(lib.read_block("comment", path), path, encoding)


def read_addresses(path: PathArg, *, library: Library | None = None) -> Addresses:
    """Reads a parameter file: its 25-slot address table."""
    lib = library or load_library()
    return Addresses(lib.read_block("parameter", path), path)


def tell_kind(path: PathArg, *, library: Library | None = None) -> str | None:
    """The kind of file its content says (``"program"``, ``"comment"``, ``"parameter"``), or None.

    Told as the dumper tells it: the kind whose reader takes the file the
    best, the name breaking ties only. Needs the inspection library.
    """
    lib = library or load_library()
    data = lib.read_bytes(path)
    return lib.inspector.tell_kind(data, _os.path.basename(_os.fsdecode(encode_path(path))))[0]


def open(path: PathArg, *, encoding: str = "ascii", library: Library | None = None) -> Program | Comments | Addresses:
    """Reads a file of any kind, told by its content (:func:`tell_kind`).

    Raises :class:`UnreadableFileError` with the refusal of the first kind
    when no reader takes the file. The file is read twice (to tell its kind,
    then by its reader); :func:`read_program` and its siblings read it once.
    """
    lib = library or load_library()
    data = lib.read_bytes(path)
    kind, refusal = lib.inspector.tell_kind(data, _os.path.basename(_os.fsdecode(encode_path(path))))
    del data
    if kind == "program":
        return read_program(path, library=lib)
    if kind == "comment":
        return read_comments(path, encoding=encoding, library=lib)
    if kind == "parameter":
        return read_addresses(path, library=lib)
    assert refusal is not None
    raise UnreadableFileError(path, "any", f"no reader takes the file; as a program file: {refusal.words}", refusal)
