"""The record view of a program file: every record of its body and what the walk did with it.

From the inspection library (``QvRecords``), which walks the file's bytes as
the program reader does, refused files too: the records up to where the
reader stopped, and :attr:`Records.end` says why. The rows are kept packed
(28 bytes a record) and made into :class:`Record` objects when asked for.
Entries and blocks count from 0, as everywhere in this package.
"""

from __future__ import annotations

import enum
import struct
from dataclasses import dataclass

from .errors import PathArg, Refusal
from .program import _SHOWN, Flags, LazySequence, _flags

_ROW = struct.Struct("<IIIIiHBBBBBB")


class RecordUse(enum.IntEnum):
    """What the walk did with a record."""

    INDEXED = 0
    """Given a step-index entry."""
    SKIPPED = 1
    """Passed over in the skip phase, its steps not counted."""
    SKIPPED_ALONG = 2
    """Passed over with the record before it (codes 0xF0 to 0xF9)."""
    UNINDEXED = 3
    """Its steps counted, no entry (length 2; codes 0x80 to 0x82)."""
    REFUSED = 4
    """Damaged: the file is refused here."""


class CodeClass(enum.IntEnum):
    """How the block scanner treats a record's code."""

    CLOSING = 0
    BRANCH_OPENING = 1
    CONDITIONAL = 2
    BRANCH_MERGING = 3
    NEUTRAL = 4
    SELF_CLOSING = 5
    BLOCK_ENDING = 6
    KIND = 7


@dataclass(frozen=True, slots=True)
class Record:
    """One record of the body."""

    index: int
    """Its place among the body's records, from 0."""
    offset: int
    """Body offset of its first byte."""
    length: int
    """Its length byte."""
    code: int
    """Its code byte (0 when the body ends before it)."""
    use: RecordUse
    """What the walk did with it."""
    code_class: CodeClass
    """How the block scanner treats its code."""
    entry: int | None
    """Indexed records: the entry it was given, from 0; else None."""
    block: int | None
    """Its circuit block, or the block of the entry before it, from 0; None before the first."""
    step: int
    """Indexed: the step value in full (the entry holds its low 16 bits); else the step counter there."""
    open: int
    """Indexed: the open branches its block's scan counts after it."""
    flags: Flags
    """Indexed: the circuit block marks."""
    past_end: bool
    """True when its length runs past the end of the body."""


@dataclass(frozen=True, slots=True)
class RecordsEnd:
    """How the walk over the records ended."""

    refusal: Refusal | None
    """Why the program reader refuses the file (the core's words), or None when it reads it."""
    records: int
    """Records told."""
    reached: int
    """Body offset after the last record walked (past the body when it runs over)."""
    entries: int
    blocks: int


class Records(LazySequence[Record]):
    """The records of a program file's body, read from packed rows when asked for."""

    __slots__ = ("rows", "end", "path")

    def __init__(self, rows: bytes | bytearray, end: RecordsEnd, path: PathArg) -> None:
        self.rows = memoryview(rows).toreadonly()
        self.end = end
        self.path = path
        super().__init__(range(len(rows) // _ROW.size), self._record, "records")

    def _record(self, index: int) -> Record:
        offset, entry, step, block, open_, flags, length, code, use, class_, past_end, _ = _ROW.unpack_from(
            self.rows, index * _ROW.size)
        indexed = use == RecordUse.INDEXED
        return Record(index, offset, length, code, RecordUse(use), CodeClass(class_), entry - 1 if indexed else None,
                      block - 1 if block else None, step, open_, _flags(flags), bool(past_end))

    def __repr__(self) -> str:
        shown = ", ".join(repr(self._record(i)) for i in range(min(len(self), _SHOWN)))
        how = "read" if self.end.refusal is None else f"refused: {self.end.refusal.code}"
        return f"<{len(self)} records ({how}): [{shown}{', ...' if len(self) > _SHOWN else ''}]>"


def read_records(path: PathArg, *, library: object = None) -> Records:
    """The record view of a program file, read or refused alike.

    Needs the inspection library. The operating system's refusals are raised
    as its own errors, as by the readers.
    """
    from ._library import Library, load_library

    lib = library if isinstance(library, Library) else load_library()
    data = lib.read_bytes(path)
    inspector = lib.inspector
    rows, end = inspector.records(data)
    refusal = None if end.Refusal.Status == 0 else inspector.refusal(end.Refusal)
    return Records(rows, RecordsEnd(refusal, int(end.Records), int(end.Reached), int(end.Entries), int(end.Blocks)),
                   path)
