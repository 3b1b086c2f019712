"""The comment data buffer of a comment file, as Python objects.

The buffer the comment reader returns: a 16-byte head (``Mark`` FF FF FF FF,
``Tag`` "0100", ``SlotTotal`` i32, ``SlotWidth`` i32), the entry count (i16),
the entry table (10 bytes per entry: a 6-byte label and an i32 slot count),
an 8-byte trailer, then the comment slots, ``SlotWidth`` bytes each, in entry
order. All numbers are little-endian.

The entries and the slots are sequences read from the block when asked for;
labels and slots are :class:`Text`: bytes whose ``str()`` is their decoded
text, in the encoding the comments were read with. Everything counts from 0.
"""

from __future__ import annotations

import functools
import struct
from dataclasses import dataclass
from typing import Any, ClassVar

from ._block import Result, ResultBlock
from .errors import LayoutError, PathArg
from .program import LazySequence

HEAD_SIZE = 16
ENTRY_SIZE = 10
LABEL_SIZE = 6
TRAILER_SIZE = 8
# The walk that copies the slots stops at an entry whose first 8 bytes (its
# label and the low two bytes of its slot count) are all blanks.
_BLANK_ENTRY = b" " * 8

_HEAD = struct.Struct("<4s4sii")
_COUNT = struct.Struct("<h")
_ENTRY = struct.Struct("<6si")


class Text(bytes):
    """Bytes of a label or a comment slot that show as text.

    A ``Text`` is ``bytes`` (compares equal to the same bytes, slices to
    bytes); ``str()`` and ``format()`` give :meth:`text` in the encoding the
    comments were read with (``read_comments(path, encoding=...)``, ASCII by
    default).
    """

    __slots__ = ()
    encoding: ClassVar[str] = "ascii"

    def text(self, encoding: str | None = None, errors: str = "backslashreplace") -> str:
        """The bytes decoded with any Python codec, trailing blanks and zeros trimmed.

        Bytes that do not decode are written as ``\\xNN`` escapes (pass
        another ``errors`` handler to change that). The trimming is for
        display only: the bytes themselves keep every blank and zero.
        """
        return self.decode(encoding or self.encoding, errors).rstrip(" \0")

    def __str__(self) -> str:
        return self.text()

    def __format__(self, layout: str) -> str:
        return format(self.text(), layout)

    def __repr__(self) -> str:
        return f"Text({bytes(self)!r})"

    def __reduce__(self) -> tuple[Any, ...]:
        # Pickled by codec: the class of each codec is made at run time (a task's result sent between processes).
        return (_text, (bytes(self), self.encoding))


@functools.cache
def text_type(encoding: str) -> type[Text]:
    """The Text class whose str() decodes with encoding (one class per codec)."""
    "".encode(encoding)  # LookupError for an unknown codec, now rather than at the first str()
    if encoding == Text.encoding:
        return Text
    return type("Text", (Text,), {"__slots__": (), "encoding": encoding, "__module__": __name__})


def _text(data: bytes, encoding: str) -> Text:
    return text_type(encoding)(data)


@dataclass(frozen=True, slots=True)
class CommentEntry:
    """One entry of the entry table and the comment slots that belong to it."""

    index: int
    """0 for the first entry."""
    label: Text
    """The entry's 6 label bytes."""
    slot_count: int
    """The entry's slot count as stored (signed 32-bit)."""
    first_slot: int
    """The index of its first slot among :attr:`Comments.slots`."""
    slots: LazySequence[Text]
    """The slots the reader copied for this entry, ``slot_width`` bytes each.

    Fewer than ``slot_count`` (none) for the entries from a blank entry on,
    whose slots the reader does not copy, and none when ``slot_width`` is 0.
    """

    def label_text(self, encoding: str | None = None, errors: str = "backslashreplace") -> str:
        """The label for display; see :meth:`Text.text`."""
        return self.label.text(encoding, errors)


class Comments(Result):
    """What the comment reader made of one comment file, read from its result block."""

    __slots__ = ("mark", "tag", "slot_total", "slot_width", "entry_count", "trailer", "blank_entry",
                 "copied_slot_count", "_firsts", "_held", "_slots_at", "_text")
    kind = "comment"

    def __init__(self, block: ResultBlock, path: PathArg = "<buffer>", encoding: str = "ascii") -> None:
        super().__init__(block, path)
        self._text = text_type(encoding)
        size = block.length
        if size < HEAD_SIZE + _COUNT.size:
            raise self._fault(f"{size} bytes, shorter than its head and entry count")
        mark, tag, slot_total, slot_width = block.unpack(_HEAD, 0)
        (count,) = block.unpack(_COUNT, HEAD_SIZE)
        table = HEAD_SIZE + _COUNT.size
        slots_at = table + ENTRY_SIZE * max(count, 0) + TRAILER_SIZE
        if count < 1 or slots_at > size or not 0 <= slot_width <= 32:
            raise self._fault(f"entry count {count}, slot width {slot_width} for a buffer of {size} bytes")
        firsts, held = array_of(count), array_of(count)
        at = 0
        blank: int | None = None
        table_bytes = block.bytes(table, table + ENTRY_SIZE * count)
        for index, (_, slot_count) in enumerate(_ENTRY.iter_unpack(table_bytes)):
            entry_at = ENTRY_SIZE * index
            if blank is None and table_bytes[entry_at : entry_at + len(_BLANK_ENTRY)] == _BLANK_ENTRY:
                blank = index
            firsts[index] = at
            if blank is None and slot_width > 0 and slot_count > 0:
                if slots_at + (at + slot_count) * slot_width > size:
                    raise self._fault(f"entry {index} has {slot_count} slots, more than the buffer holds")
                held[index] = slot_count
                at += slot_count
        if slots_at + at * slot_width != size:
            raise self._fault(f"{size - slots_at - at * slot_width} bytes after the last slot")
        self.mark: bytes = mark
        """The head's first 4 bytes: FF FF FF FF."""
        self.tag: bytes = tag
        """The head's tag: b"0100"."""
        self.slot_total: int = slot_total
        """``SlotTotal`` as stored: the slot counts summed over all entries."""
        self.slot_width: int = slot_width
        """``SlotWidth`` as stored: the width of each slot in the buffer, at most 32."""
        self.entry_count: int = count
        """The entry count as stored (signed 16-bit)."""
        self.trailer: bytes = block.bytes(slots_at - TRAILER_SIZE, slots_at)
        """The 8 bytes that follow the entry table, as the file holds them."""
        self.blank_entry: int | None = blank
        """Index of the blank entry that stopped the copying of slots, or None."""
        self.copied_slot_count: int = at
        """How many slots the buffer holds (``slot_total`` unless a blank entry stopped the copy)."""
        self._firsts, self._held, self._slots_at = firsts, held, slots_at

    def _fault(self, what: str) -> LayoutError:
        return LayoutError(self.path, "comment", f"the comment data buffer is malformed: {what}")

    def __repr__(self) -> str:
        if self.closed:
            return f"<quorvane.Comments {self._name()!r}, closed>"
        return (f"<quorvane.Comments {self._name()!r}: {self.entry_count} entries, {self.copied_slot_count} slots "
                f"of {self.slot_width} bytes>")

    def _slot(self, index: int) -> Text:
        at = self._slots_at + index * self.slot_width
        return self._text(self._block.bytes(at, at + self.slot_width))

    @property
    def slots(self) -> LazySequence[Text]:
        """Every copied slot, in buffer order."""
        self._block._live()
        return LazySequence(range(self.copied_slot_count), self._slot, "slots")

    def _entry(self, index: int) -> CommentEntry:
        at = HEAD_SIZE + _COUNT.size + ENTRY_SIZE * index
        label, slot_count = self._block.unpack(_ENTRY, at)
        first = self._firsts[index]
        slots = LazySequence(range(first, first + self._held[index]), self._slot, "slots")
        return CommentEntry(index, self._text(label), slot_count, first, slots)

    @property
    def entries(self) -> LazySequence[CommentEntry]:
        """The entries, in file order."""
        self._block._live()
        return LazySequence(range(self.entry_count), self._entry, "entries")


def array_of(count: int) -> Any:
    """count zeros, as a compact array of unsigned ints."""
    from array import array

    return array("I", bytes(4 * count))
