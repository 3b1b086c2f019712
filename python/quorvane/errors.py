"""The exceptions of the quorvane package.

A reader that refuses a file returns no block and either leaves the length it
was given untouched or stores 0 there. Those two outcomes are the only ones
the library tells apart, and each has its own class here. A path that does not
exist is reported before the library is called, as the usual
:class:`FileNotFoundError`.
"""

from __future__ import annotations

import os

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


class FileRefusedError(QuorvaneError):
    """A reader refused a file. Base of the two refusal kinds below.

    :attr:`filename` is the path as the caller gave it, :attr:`kind` is
    ``"program"``, ``"comment"`` or ``"parameter"``.
    """

    def __init__(self, filename: PathArg, kind: str, reason: str) -> None:
        self.filename = filename
        self.kind = kind
        self.reason = reason
        super().__init__(f"{_show(filename)}: {reason}")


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


def _show(filename: PathArg) -> str:
    """The path for a message: str as it is, bytes decoded with escapes."""
    path = os.fspath(filename)
    if isinstance(path, bytes):
        return path.decode("utf-8", "backslashreplace")
    return path
