"""The ladder data buffer of a program file, as Python objects.

The buffer the program reader returns: an 8-byte header entry (``TableSize``
u32, ``ProgramSize`` u16, ``EntryTotal`` u16), one 8-byte step-index entry
per indexed record (``Offset`` u32, ``Step`` u16, ``Flags`` u16), then the
program body byte for byte, from buffer offset ``TableSize``. All numbers are
little-endian.
"""

from __future__ import annotations

import enum
import struct
from collections.abc import Callable
from dataclasses import dataclass

from .errors import LayoutError, PathArg

_ENTRY = struct.Struct("<IHH")  # Offset (or TableSize), Step (or ProgramSize), Flags (or EntryTotal)
ENTRY_SIZE = _ENTRY.size


class Flags(enum.IntFlag):
    """The circuit block marks of a step-index entry."""

    BLK_START = 0x0001
    """A circuit block begins at this entry."""
    BLK_END = 0x0002
    """A circuit block ends at this entry."""
    BLK_CODE52 = 0x0004
    """The block is one entry long, made so by a code-52 record."""
    PRG_END = 0x0008
    """The last entry of the program."""
    BLK_CODE60 = 0x0010
    """The block is one entry long, made so by a code-60 record."""


class BlockKind(enum.IntEnum):
    """What made a circuit block: its last entry's kind mark, or none."""

    PLAIN = 0
    CODE52 = Flags.BLK_CODE52.value
    CODE60 = Flags.BLK_CODE60.value


_KIND_BITS = Flags.BLK_CODE52 | Flags.BLK_CODE60
_KINDS = {int(k): k for k in BlockKind}


@dataclass(frozen=True, slots=True)
class Entry:
    """One step-index entry and the record it points at."""

    index: int
    """The entry's place in the step index: 1 for the first (0 is the header entry)."""
    offset: int
    """The record's byte offset in the program body."""
    step: int
    """The record's step number, low 16 bits as stored."""
    flags: Flags
    """The circuit block marks."""
    record: bytes
    """The record's bytes, as many as its length byte says, cut at the end of the body."""

    @property
    def code(self) -> int | None:
        """The record's instruction code (its second byte), or None when the body ends before it."""
        return self.record[1] if len(self.record) > 1 else None


@dataclass(frozen=True, slots=True)
class Block:
    """One circuit block: a run of entries from a BLK_START mark to a BLK_END mark."""

    number: int
    """1 for the program's first block."""
    first: int
    """Index of the block's first entry (see :attr:`Entry.index`)."""
    last: int
    """Index of the block's last entry."""
    first_step: int
    """Step of the first entry."""
    last_step: int
    """Step of the last entry."""
    kind: BlockKind
    """CODE52 or CODE60 for a one-entry block made by such a record, else PLAIN."""
    program_end: bool
    """True for the last block, whose last entry carries PRG_END."""

    @property
    def entry_count(self) -> int:
        """How many entries the block holds."""
        return self.last - self.first + 1


@dataclass(frozen=True, slots=True)
class Program:
    """What the program reader made of one program file."""

    table_size: int
    """``TableSize`` as stored: 8 x the number of step-index entries, header included."""
    program_size: int
    """``ProgramSize`` as stored: the body length, low 16 bits only."""
    entry_total: int
    """``EntryTotal`` as stored: the entry count, header included, low 16 bits only."""
    true_program_size: int
    """The body length in full."""
    true_entry_total: int
    """The entry count in full, header included (``table_size // 8``)."""
    entries: tuple[Entry, ...]
    """The step-index entries after the header, in program order."""
    blocks: tuple[Block, ...]
    """The circuit blocks, in program order."""
    body: bytes
    """The program body, byte for byte as the file holds it after its header."""

    def block_entries(self, block: Block) -> tuple[Entry, ...]:
        """The entries of one block."""
        return self.entries[block.first - 1 : block.last]


def parse_program(data: bytes, filename: PathArg = "<buffer>") -> Program:
    """Reads a ladder data buffer (the bytes the program reader returned).

    Raises :class:`LayoutError` when the bytes are not such a buffer.
    """

    def fault(what: str) -> LayoutError:
        return LayoutError(filename, "program", f"the ladder data buffer is malformed: {what}")

    if len(data) < ENTRY_SIZE:
        raise fault(f"{len(data)} bytes, shorter than its header entry")
    table_size, program_size, entry_total = _ENTRY.unpack_from(data, 0)
    if table_size % ENTRY_SIZE or not ENTRY_SIZE <= table_size <= len(data):
        raise fault(f"TableSize {table_size} for a buffer of {len(data)} bytes")
    count = table_size // ENTRY_SIZE
    body = data[table_size:]
    if program_size != len(body) & 0xFFFF or entry_total != count & 0xFFFF:
        raise fault(f"ProgramSize {program_size} / EntryTotal {entry_total} do not match the buffer")
    entries = []
    marks: dict[int, Flags] = {}  # one Flags object per distinct value: building one is slow
    for index, (offset, step, flags) in enumerate(_ENTRY.iter_unpack(data[ENTRY_SIZE:table_size]), start=1):
        length = body[offset] if offset < len(body) else 0
        mark = marks.get(flags)
        if mark is None:
            mark = marks[flags] = Flags(flags)
        entries.append(Entry(index, offset, step, mark, body[offset : offset + length]))
    return Program(
        table_size=table_size,
        program_size=program_size,
        entry_total=entry_total,
        true_program_size=len(body),
        true_entry_total=count,
        entries=tuple(entries),
        blocks=_blocks(entries, fault),
        body=body,
    )


def _blocks(entries: list[Entry], fault: Callable[[str], LayoutError]) -> tuple[Block, ...]:
    """The circuit blocks, from the BLK_START and BLK_END marks."""
    start, end, program_end, kind_bits = (int(f) for f in (Flags.BLK_START, Flags.BLK_END, Flags.PRG_END, _KIND_BITS))
    blocks: list[Block] = []
    first: Entry | None = None
    last = entries[-1] if entries else None
    for entry in entries:
        flags = int(entry.flags)  # plain ints: the enum's operators are slow over many entries
        if flags & start:
            if first is not None:
                raise fault(f"entry {entry.index} starts a block inside the block from entry {first.index}")
            first = entry
        if first is None:
            raise fault(f"entry {entry.index} lies outside every block")
        if flags & program_end and entry is not last:
            raise fault(f"entry {entry.index} is marked as the end of the program but is not the last")
        if flags & end:
            kind = flags & kind_bits
            if kind == kind_bits or (kind and entry is not first):
                raise fault(f"entry {entry.index} has kind marks {Flags(kind)!r} on a block of more than one entry")
            blocks.append(
                Block(
                    number=len(blocks) + 1,
                    first=first.index,
                    last=entry.index,
                    first_step=first.step,
                    last_step=entry.step,
                    kind=_KINDS[kind],
                    program_end=bool(flags & program_end),
                )
            )
            first = None
    if first is not None:
        raise fault(f"the block from entry {first.index} has no end")
    if last is not None and not int(last.flags) & program_end:
        raise fault("the last entry is not marked as the end of the program")
    return tuple(blocks)
