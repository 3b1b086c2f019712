"""The address table of a parameter file, as Python objects.

The table the parameter reader returns: 25 little-endian 16-bit slots, 50
bytes. The reader copies values into the slots bit for bit and gives them no
meaning; the names here say where each slot's value comes from.
"""

from __future__ import annotations

import enum
import struct
from ._block import Result, ResultBlock
from .errors import LayoutError, PathArg

SLOT_COUNT = 25
TABLE_SIZE = 2 * SLOT_COUNT
_TABLE = struct.Struct(f"<{SLOT_COUNT}H")


class AddressSlot(enum.IntEnum):
    """The slots the reader writes, named after what writes them.

    ``CODE_nnn``: the value of the settings block's entries with code nnn.
    ``COPY_194_A`` / ``_B`` and ``COPY_197_A`` / ``_B``: repeat the value of
    code 194 (slot 3) and code 197 (slot 4). ``RECORD``: slot 20, set by the
    records that stand ahead of the settings block. Slots count from 0. The other slots (2, 5,
    15, 16, 17, 21 to 24) always hold their initial values (see
    :data:`FIXED_SLOTS`).
    """

    CODE_168 = 0
    CODE_180 = 1
    CODE_194 = 3
    CODE_197 = 4
    CODE_144 = 6
    CODE_146 = 7
    CODE_160 = 8
    CODE_156 = 9
    CODE_157 = 10
    COPY_194_A = 11
    COPY_194_B = 12
    COPY_197_A = 13
    COPY_197_B = 14
    CODE_161 = 18
    CODE_181 = 19
    RECORD = 20


FIXED_SLOTS: dict[int, int] = {2: 1024, 5: 1024, 15: 0, 16: 2048, 17: 2048, 21: 0, 22: 0, 23: 0, 24: 0}
"""The slots nothing writes, with the values they always hold."""


class Addresses(Result):
    """What the parameter reader made of one parameter file: its 25 slots, read from its result block."""

    __slots__ = ()
    kind = "parameter"

    def __init__(self, block: ResultBlock, path: PathArg = "<buffer>") -> None:
        super().__init__(block, path)
        if block.length != TABLE_SIZE:
            raise LayoutError(path, "parameter", f"the address table is {block.length} bytes, not {TABLE_SIZE}")

    @property
    def slots(self) -> tuple[int, ...]:
        """The 25 slots, unsigned 16-bit values; slot 0 first."""
        return tuple(self._block.unpack(_TABLE, 0))

    def __getitem__(self, slot: int | str) -> int:
        """A slot by number, by :class:`AddressSlot`, or by name (``"CODE_168"``)."""
        if isinstance(slot, str):
            slot = AddressSlot[slot]
        return self.slots[slot]

    def named(self) -> dict[str, int]:
        """The named slots, name to value."""
        slots = self.slots
        return {s.name: slots[s] for s in AddressSlot}

    def __repr__(self) -> str:
        if self.closed:
            return f"<quorvane.Addresses {self._name()!r}, closed>"
        return f"<quorvane.Addresses {self._name()!r}: {', '.join(f'{k}={v}' for k, v in self.named().items() if v)}>"
