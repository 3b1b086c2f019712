"""The ladder data buffer of a program file, read where it lies.

The buffer the program reader returns: an 8-byte header entry (``TableSize``
u32, ``ProgramSize`` u16, ``EntryTotal`` u16), one 8-byte step-index entry
per indexed record (``Offset`` u32, ``Step`` u16, ``Flags`` u16), then the
program body byte for byte, from buffer offset ``TableSize``. All numbers are
little-endian.

Nothing is made per entry until it is asked for: :attr:`Program.entries` and
:attr:`Program.blocks` are sequences read from the block on access, the
columns :attr:`Program.offsets`, :attr:`Program.steps` and
:attr:`Program.flags` are ``memoryview`` s over it, :meth:`Program.to_numpy`
a numpy array over it. Everything counts from 0: the first entry after the
header entry is entry 0, the first block is block 0.
"""

from __future__ import annotations

import enum
import itertools
import struct
from array import array
from collections.abc import Callable, Iterator, Sequence
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any, Generic, TypeVar, overload

from ._block import Result, ResultBlock
from .errors import LayoutError, PathArg

if TYPE_CHECKING:
    from .records import Records

_ENTRY = struct.Struct("<IHH")  # Offset (or TableSize), Step (or ProgramSize), Flags (or EntryTotal)
ENTRY_SIZE = _ENTRY.size
_SHOWN = 3  # items a sequence's repr shows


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


_KIND_BITS = int(Flags.BLK_CODE52 | Flags.BLK_CODE60)
_KINDS = {int(k): k for k in BlockKind}
_FLAGS: dict[int, Flags] = {}  # one Flags object per value seen: making one is slow


def _flags(value: int) -> Flags:
    mark = _FLAGS.get(value)
    if mark is None:
        mark = _FLAGS[value] = Flags(value)
    return mark


def _bit_table(bit: int) -> bytes:
    """A bytes.translate table: 1 where a byte has bit, else 0."""
    return bytes(1 if b & bit else 0 for b in range(256))


_START_BYTES, _END_BYTES, _PRG_END_BYTES = (_bit_table(int(f)) for f in (Flags.BLK_START, Flags.BLK_END, Flags.PRG_END))


@dataclass(frozen=True, slots=True)
class Entry:
    """One step-index entry and the record it points at."""

    index: int
    """The entry's place in the step index: 0 for the first (the header entry is not counted)."""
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
    """0 for the program's first block."""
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


T = TypeVar("T")


class LazySequence(Sequence[T], Generic[T]):
    """A sequence whose items are made from a result block when asked for.

    Slicing gives another such sequence (no items made); ``len`` and ``in``
    work as for a tuple; ``==`` compares item by item with any sequence.
    """

    __slots__ = ("_range", "_make", "_what")

    def __init__(self, indexes: range, make: Callable[[int], T], what: str) -> None:
        self._range = indexes
        self._make = make
        self._what = what

    def __len__(self) -> int:
        return len(self._range)

    @overload
    def __getitem__(self, index: int) -> T: ...

    @overload
    def __getitem__(self, index: slice) -> LazySequence[T]: ...

    def __getitem__(self, index: int | slice) -> T | LazySequence[T]:
        if isinstance(index, slice):
            return LazySequence(self._range[index], self._make, self._what)
        return self._make(self._range[index])

    def __iter__(self) -> Iterator[T]:
        return map(self._make, self._range)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Sequence) or isinstance(other, (str, bytes)):
            return NotImplemented
        return len(self) == len(other) and all(a == b for a, b in zip(self, other))

    __hash__ = None  # type: ignore[assignment]

    def __repr__(self) -> str:
        shown = ", ".join(repr(self._make(i)) for i in self._range[:_SHOWN])
        more = ", ..." if len(self) > _SHOWN else ""
        return f"<{len(self)} {self._what}: [{shown}{more}]>"


class Program(Result):
    """What the program reader made of one program file, read from its result block.

    ``table_size``, ``program_size``, ``entry_total`` are the header entry's
    fields as stored; ``true_program_size`` and ``true_entry_total`` the full
    values.
    """

    __slots__ = ("table_size", "program_size", "entry_total", "true_program_size", "true_entry_total",
                 "_starts", "_block_total", "_library", "_records")
    kind = "program"

    def __init__(self, block: ResultBlock, path: PathArg = "<buffer>", library: Any = None) -> None:
        super().__init__(block, path)
        self._library = library
        self._starts: array[int] | None = None
        self._block_total: int | None = None
        self._records: Records | None = None
        size = block.length
        if size < ENTRY_SIZE:
            raise self._fault(f"{size} bytes, shorter than its header entry")
        table_size, program_size, entry_total = block.unpack(_ENTRY, 0)
        if table_size % ENTRY_SIZE or not ENTRY_SIZE <= table_size <= size:
            raise self._fault(f"TableSize {table_size} for a buffer of {size} bytes")
        count = table_size // ENTRY_SIZE
        if program_size != (size - table_size) & 0xFFFF or entry_total != count & 0xFFFF:
            raise self._fault(f"ProgramSize {program_size} / EntryTotal {entry_total} do not match the buffer")
        self.table_size: int = table_size
        self.program_size: int = program_size
        self.entry_total: int = entry_total
        self.true_program_size: int = size - table_size
        self.true_entry_total: int = count

    def _fault(self, what: str) -> LayoutError:
        return LayoutError(self.path, "program", f"the ladder data buffer is malformed: {what}")

    def __repr__(self) -> str:
        if self.closed:
            return f"<quorvane.Program {self._name()!r}, closed>"
        return (f"<quorvane.Program {self._name()!r}: {len(self.entries)} entries, {len(self.blocks)} blocks, "
                f"body {self.true_program_size} bytes>")

    # ---- Entries.

    def _entry(self, index: int) -> Entry:
        offset, step, flags = self._block.unpack(_ENTRY, ENTRY_SIZE * (index + 1))
        at = self.table_size + offset
        end = self._block.length
        length = self._block.byte(at) if at < end else 0
        record = self._block.bytes(at, at + length) if length else b""
        return Entry(index, offset, step, _flags(flags), record)

    @property
    def entries(self) -> LazySequence[Entry]:
        """The step-index entries after the header, in program order; entry i is ``entries[i]``."""
        self._block._live()
        return LazySequence(range(self.true_entry_total - 1), self._entry, "entries")

    def _column(self, format: str, start: int, step: int) -> memoryview:
        return self._block.view(ENTRY_SIZE, self.table_size).cast(format)[start::step]

    @property
    def offsets(self) -> memoryview:
        """Every entry's record offset (``memoryview`` of unsigned 32-bit ints, no copy)."""
        return self._column("I", 0, 2)

    @property
    def steps(self) -> memoryview:
        """Every entry's step (``memoryview`` of unsigned 16-bit ints, no copy)."""
        return self._column("H", 2, 4)

    @property
    def flags(self) -> memoryview:
        """Every entry's circuit block marks (``memoryview`` of unsigned 16-bit ints, no copy)."""
        return self._column("H", 3, 4)

    def to_numpy(self) -> Any:
        """The entries as a numpy structured array (``offset``, ``step``, ``flags``) over the block, no copy.

        Needs numpy (an optional dependency); the array keeps the block alive.
        """
        import numpy

        dtype = numpy.dtype([("offset", "<u4"), ("step", "<u2"), ("flags", "<u2")])
        return numpy.frombuffer(self._block.view(ENTRY_SIZE, self.table_size), dtype=dtype)

    @property
    def body(self) -> memoryview:
        """The program body, byte for byte as the file holds it after its header (a view, no copy)."""
        return self._block.view(self.table_size)

    # ---- Blocks.

    def _start_marks(self) -> bytes:
        """1 for each entry that starts a block, else 0; the marks' counts checked."""
        n = self.true_entry_total - 1
        low = self._block.view(ENTRY_SIZE + 6, self.table_size)[::ENTRY_SIZE].tobytes() if n else b""
        starts = low.translate(_START_BYTES)  # from the flags' low bytes
        if n:
            if not starts[0]:
                raise self._fault("entry 0 lies outside every block")
            ends, program_ends = low.translate(_END_BYTES).count(1), low.translate(_PRG_END_BYTES).count(1)
            if ends != starts.count(1):
                raise self._fault(f"{starts.count(1)} BLK_START marks and {ends} BLK_END marks")
            if program_ends != 1 or not low[-1] & Flags.PRG_END:
                raise self._fault(f"{program_ends} PRG_END marks; the last entry must carry the only one")
        return starts

    def _block_count(self) -> int:
        if self._block_total is None:
            self._block_total = self._start_marks().count(1) if self._starts is None else len(self._starts)
        return self._block_total

    def _block_starts(self) -> array[int]:
        """The first entry of each block (4 bytes a block, made when a block is first asked for)."""
        if self._starts is None:
            self._starts = array("I", itertools.compress(range(self.true_entry_total - 1), self._start_marks()))
        return self._starts

    def _make_block(self, number: int) -> Block:
        starts = self._block_starts()
        first = starts[number]
        last = starts[number + 1] - 1 if number + 1 < len(starts) else self.true_entry_total - 2
        _, first_step, _ = self._block.unpack(_ENTRY, ENTRY_SIZE * (first + 1))
        _, last_step, flags = self._block.unpack(_ENTRY, ENTRY_SIZE * (last + 1))
        if not flags & Flags.BLK_END:
            raise self._fault(f"the block from entry {first} has no end")
        kind = flags & _KIND_BITS
        if kind == _KIND_BITS or (kind and first != last):
            raise self._fault(f"entry {last} has kind marks {Flags(kind)!r} on a block of more than one entry")
        return Block(number, first, last, first_step, last_step, _KINDS[kind], bool(flags & Flags.PRG_END))

    @property
    def blocks(self) -> LazySequence[Block]:
        """The circuit blocks, in program order; block i is ``blocks[i]``."""
        return LazySequence(range(self._block_count()), self._make_block, "blocks")

    def block_entries(self, block: Block) -> LazySequence[Entry]:
        """The entries of one block."""
        return self.entries[block.first : block.last + 1]

    # ---- The record view.

    @property
    def records(self) -> Records:
        """Every record of the body with what the walk did with it (the inspection library's record view).

        Made from the file at :attr:`path` when first asked for (its bytes are
        read again), then kept.
        """
        if self._records is None:
            from .records import read_records

            self._records = read_records(self.path, library=self._library)
        return self._records
