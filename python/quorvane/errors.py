"""The exceptions of the quorvane package.

A reader that refuses a file returns no block and either leaves the length it
was given untouched or stores 0 there; each outcome has its own class here.
Why it refused (the same code, place and words as the dumper's) comes from the
inspection library, as :class:`Refusal`. What the operating system refuses
(nothing at the path, a folder, no permission) is raised before the library is
called, as Python's own :class:`FileNotFoundError`,
:class:`IsADirectoryError`, :class:`PermissionError`.
"""

from __future__ import annotations

import os
from dataclasses import dataclass

PathArg = str | bytes | os.PathLike[str] | os.PathLike[bytes]
"""What the readers take as a path."""


class QuorvaneError(Exception):
    """Base class of every exception this package raises on its own."""


class LibraryNotFoundError(QuorvaneError):
    """The Quorvane library could not be found or loaded.

    :attr:`tried` lists the places that were looked at, in order.
    """

    def __init__(self, message: str, tried: tuple[str, ...] = ()) -> None:
        super().__init__(message)
        self.tried = tried


@dataclass(frozen=True, slots=True)
class Refusal:
    """Why a reader refuses a file, as the core says it."""

    code: str
    """The refusal's code, as the dumper's JSON has it: ``"block_not_closed"``, ``"too_short"``..."""
    words: str
    """The refusal in words, the dumper's: "a circuit block cannot be closed: its scan stopped at ..."."""
    place: str
    """Where :attr:`where` points: ``"entry"``, ``"body_offset"``, ``"file_size"``... or ``"none"``."""
    where: int
    """The place's number: an offset, a size, or an entry counted from 0 (as everything the package shows)."""
    value: int
    """What was found there (the open branches, a length byte, a minimum size...)."""
    stores_zero_length: bool
    """True when the export stores 0 through its length (else it leaves it untouched)."""


class FileRefusedError(QuorvaneError):
    """A reader refused a file. Base of the two refusal kinds below.

    :attr:`filename` is the path as the caller gave it, :attr:`kind` is
    ``"program"``, ``"comment"`` or ``"parameter"``, :attr:`reason` the words
    after the file's name. :attr:`refusal` is the core's :class:`Refusal`
    (None when the inspection library is not at hand) and :attr:`reads_as` the
    kind the file's content says it is when that is another one (a program file
    given to :func:`quorvane.read_comments`), else None.
    """

    def __init__(self, filename: PathArg, kind: str, reason: str, refusal: Refusal | None = None,
                 reads_as: str | None = None) -> None:
        self.filename = filename
        self.kind = kind
        self.reason = reason
        self.refusal = refusal
        self.reads_as = reads_as
        super().__init__(f"{show_path(filename)}: {reason}")


class UnreadableFileError(FileRefusedError):
    """No block, length left untouched.

    The file could not be opened or read (for instance it is read-only or a
    folder), it is shorter than its kind's minimum (68 bytes for a program
    file, 72 for a comment file, 257 for a parameter file), or memory ran
    out. The comment and parameter readers never store a length when they
    refuse, so for those kinds this is also how a file whose contents do not
    fit is refused (an entry count of 0, an entry table that does not fit the
    file, no settings block at or after byte 256).
    """


class InvalidFileError(FileRefusedError):
    """No block, length 0: not a valid file of its kind.

    Only the program reader stores 0: the header does not mark a program file
    (byte 42 is not 1), a record is damaged (length 0, or cut off by the end of
    the program), or a circuit block cannot be closed.
    """


class LayoutError(FileRefusedError):
    """A block the library returned does not have the layout its reader promises.

    This points at a library that does not match this package; the block has
    been released all the same.
    """


def show_path(filename: PathArg) -> str:
    """The path for a message: str as it is, bytes decoded with escapes."""
    path = os.fspath(filename)
    if isinstance(path, bytes):
        return path.decode("utf-8", "backslashreplace")
    return path
