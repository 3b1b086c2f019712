"""The Quorvane readers of ladder project files, as Python objects.

>>> import quorvane
>>> program = quorvane.read_program("samples/conveyor.program.bin")
>>> [(b.first, b.last, b.kind.name) for b in program.blocks][:2]
[(1, 4, 'PLAIN'), (5, 9, 'PLAIN')]

Three readers, one per kind of file: :func:`read_program`,
:func:`read_comments`, :func:`read_addresses`. Each calls the library, copies
its result block into Python objects and releases the block before it
returns. Paths are ``str``, ``bytes`` or path objects. A missing path raises
:class:`FileNotFoundError` before the library is called (the library would
create an empty file there); a refusal raises :class:`UnreadableFileError`
or :class:`InvalidFileError`, both :class:`QuorvaneError`.

The library is found as :mod:`quorvane._library` describes: an explicit
path (:func:`load_library` or ``library=``), ``QUORVANE_LIBRARY``, the copy
the install put in the package, the project's build tree.

:func:`diff` compares two revisions of a program through the inspection
library's diff engine, with the operations of ``quorvane-dump diff --json``.
"""

from __future__ import annotations

from ._library import ENVIRONMENT_VARIABLE, Library, encode_path, find_library, load_library
from .addresses import FIXED_SLOTS, Addresses, AddressSlot, parse_addresses
from .comments import CommentEntry, Comments, Text, parse_comments
from .compare import INSPECT_ENVIRONMENT_VARIABLE, Diff, diff, find_inspect_library
from .errors import (
    FileRefusedError,
    PathArg,
    InvalidFileError,
    LayoutError,
    LibraryNotFoundError,
    QuorvaneError,
    UnreadableFileError,
)
from .program import Block, BlockKind, Entry, Flags, Program, parse_program

__version__ = "0.1.0"

__all__ = [
    "ENVIRONMENT_VARIABLE",
    "FIXED_SLOTS",
    "AddressSlot",
    "Addresses",
    "Block",
    "BlockKind",
    "CommentEntry",
    "Comments",
    "Diff",
    "Entry",
    "FileRefusedError",
    "INSPECT_ENVIRONMENT_VARIABLE",
    "Flags",
    "InvalidFileError",
    "LayoutError",
    "Library",
    "LibraryNotFoundError",
    "PathArg",
    "Program",
    "QuorvaneError",
    "Text",
    "UnreadableFileError",
    "diff",
    "encode_path",
    "find_inspect_library",
    "find_library",
    "load_library",
    "parse_addresses",
    "parse_comments",
    "parse_program",
    "read_addresses",
    "read_comments",
    "read_program",
]


def read_program(path: PathArg, *, library: Library | None = None) -> Program:
    """Reads a program file: its step index, circuit blocks and body."""
    lib = library or load_library()
    return parse_program(lib.read_block("program", path), path)


def read_comments(path: PathArg, *, library: Library | None = None) -> Comments:
    """Reads a comment file: its entries and their comment slots."""
    lib = library or load_library()
    return parse_comments(lib.read_block("comment", path), path)


def read_addresses(path: PathArg, *, library: Library | None = None) -> Addresses:
    """Reads a parameter file: its 25-slot address table."""
    lib = library or load_library()
    return parse_addresses(lib.read_block("parameter", path), path)
