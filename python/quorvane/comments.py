"""The comment data buffer of a comment file, as Python objects.

The buffer the comment reader returns: a 16-byte head (``Mark`` FF FF FF FF,
``Tag`` "0100", ``SlotTotal`` i32, ``SlotWidth`` i32), the entry count (i16),
the entry table (10 bytes per entry: a 6-byte label and an i32 slot count),
an 8-byte trailer, then the comment slots, ``SlotWidth`` bytes each, in entry
order. All numbers are little-endian.
"""

from __future__ import annotations

import struct
from dataclasses import dataclass

from .errors import LayoutError, PathArg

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
    """Bytes of a label or a comment slot, with a way to show them as text.

    A ``Text`` is ``bytes`` (compares equal to the same bytes, slices to
    bytes); :meth:`text` is for display.
    """

    __slots__ = ()

    def text(self, encoding: str = "ascii", errors: str = "backslashreplace") -> str:
        """The bytes decoded with any Python codec, trailing blanks and zeros trimmed.

        Bytes that do not decode are written as ``\\xNN`` escapes (pass
        another ``errors`` handler to change that). The trimming is for
        display only: the bytes themselves keep every blank and zero.
        """
        return self.decode(encoding, errors).rstrip(" \0")

    def __repr__(self) -> str:
        return f"Text({bytes(self)!r})"


@dataclass(frozen=True, slots=True)
class CommentEntry:
    """One entry of the entry table and the comment slots that belong to it."""

    index: int
    """0 for the first entry."""
    label: Text
    """The entry's 6 label bytes."""
    slot_count: int
    """The entry's slot count as stored (signed 32-bit)."""
    slots: tuple[Text, ...]
    """The slots the reader copied for this entry, ``slot_width`` bytes each.

    Fewer than ``slot_count`` (none) for the entries from a blank entry on,
    whose slots the reader does not copy, and none when ``slot_width`` is 0.
    """

    def label_text(self, encoding: str = "ascii", errors: str = "backslashreplace") -> str:
        """The label for display; see :meth:`Text.text`."""
        return self.label.text(encoding, errors)


@dataclass(frozen=True, slots=True)
class Comments:
    """What the comment reader made of one comment file."""

    mark: bytes
    """The head's first 4 bytes: FF FF FF FF."""
    tag: bytes
    """The head's tag: b"0100"."""
    slot_total: int
    """``SlotTotal`` as stored: the slot counts summed over all entries."""
    slot_width: int
    """``SlotWidth`` as stored: the width of each slot in the buffer, at most 32."""
    entry_count: int
    """The entry count as stored (signed 16-bit)."""
    entries: tuple[CommentEntry, ...]
    """The entries, in file order."""
    trailer: bytes
    """The 8 bytes that follow the entry table, as the file holds them."""
    blank_entry: int | None
    """Index of the blank entry that stopped the copying of slots, or None."""

    @property
    def slots(self) -> tuple[Text, ...]:
        """Every copied slot, in buffer order."""
        return tuple(slot for entry in self.entries for slot in entry.slots)

    @property
    def copied_slot_count(self) -> int:
        """How many slots the buffer holds (``slot_total`` unless a blank entry stopped the copy)."""
        return sum(len(entry.slots) for entry in self.entries)


def parse_comments(data: bytes, filename: PathArg = "<buffer>") -> Comments:
    """Reads a comment data buffer (the bytes the comment reader returned).

    Raises :class:`LayoutError` when the bytes are not such a buffer.
    """

    def fault(what: str) -> LayoutError:
        return LayoutError(filename, "comment", f"the comment data buffer is malformed: {what}")

    if len(data) < HEAD_SIZE + _COUNT.size:
        raise fault(f"{len(data)} bytes, shorter than its head and entry count")
    mark, tag, slot_total, slot_width = _HEAD.unpack_from(data, 0)
    (count,) = _COUNT.unpack_from(data, HEAD_SIZE)
    table = HEAD_SIZE + _COUNT.size
    slots_at = table + ENTRY_SIZE * max(count, 0) + TRAILER_SIZE
    if count < 1 or slots_at > len(data) or not 0 <= slot_width <= 32:
        raise fault(f"entry count {count}, slot width {slot_width} for a buffer of {len(data)} bytes")
    entries: list[CommentEntry] = []
    at = slots_at
    blank: int | None = None
    for index in range(count):
        entry_at = table + ENTRY_SIZE * index
        label, slot_count = _ENTRY.unpack_from(data, entry_at)
        if blank is None and data[entry_at : entry_at + len(_BLANK_ENTRY)] == _BLANK_ENTRY:
            blank = index
        slots: tuple[Text, ...] = ()
        if blank is None and slot_width > 0 and slot_count > 0:
            end = at + slot_count * slot_width
            if end > len(data):
                raise fault(f"entry {index} has {slot_count} slots, more than the buffer holds")
            slots = tuple(Text(data[s : s + slot_width]) for s in range(at, end, slot_width))
            at = end
        entries.append(CommentEntry(index, Text(label), slot_count, slots))
    if at != len(data):
        raise fault(f"{len(data) - at} bytes after the last slot")
    return Comments(
        mark=mark,
        tag=tag,
        slot_total=slot_total,
        slot_width=slot_width,
        entry_count=count,
        entries=tuple(entries),
        trailer=data[slots_at - TRAILER_SIZE : slots_at],
        blank_entry=blank,
    )
