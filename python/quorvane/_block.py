"""A result block the library returned, owned by Python, and the base of the three results.

The block is read where it lies (no copy): every view and every value comes
from the library's own memory. It is handed back with ``FreeLadderData`` when
the last Python object that can reach it goes (the result, a view from it),
or at once with :meth:`Result.close` or a ``with`` block. Closing while a
view from it (a ``memoryview``, a numpy array) is still held raises
:class:`BufferError`, as :meth:`mmap.mmap.close` does; the views stay valid
until they go, and the block is freed then.
"""

from __future__ import annotations

import ctypes
import os
import struct
import sys
import weakref
from collections.abc import Callable
from types import TracebackType
from typing import Any

from .errors import PathArg, show_path

# One array type for every block, so that no ctypes type is made per length
# (ctypes keeps each one it makes). The array is never shown: only views cut to
# the block's length, and reads bounded by it.
_SPAN = 0x7FFFFFFF
_Span = ctypes.c_ubyte * _SPAN


class ResultBlock:
    """The bytes of one result, in the library's memory."""

    __slots__ = ("_array", "_finalizer", "length")

    def __init__(self, address: int, length: int, free: Callable[[int], None]) -> None:
        if not 0 <= length <= _SPAN:
            raise ValueError(f"a block of {length} bytes")
        array = _Span.from_address(address)
        # Runs when the array goes: after the result and every view from it.
        self._finalizer = weakref.finalize(array, free, address)
        self._array: Any = array
        self.length = length

    @property
    def closed(self) -> bool:
        return self._array is None

    def _live(self) -> Any:
        if self._array is None:
            raise ValueError("the result is closed")
        return self._array

    def view(self, start: int = 0, stop: int | None = None) -> memoryview:
        """A read-only byte view of [start, stop) of the block; it keeps the block alive."""
        stop = self.length if stop is None else stop
        if not 0 <= start <= stop <= self.length:
            raise IndexError(f"bytes {start} to {stop} of a block of {self.length}")
        return memoryview(self._live()).cast("B")[start:stop].toreadonly()

    def unpack(self, layout: struct.Struct, offset: int) -> tuple[Any, ...]:
        if not 0 <= offset <= self.length - layout.size:
            raise IndexError(f"{layout.size} bytes at {offset} of a block of {self.length}")
        return layout.unpack_from(self._live(), offset)

    def byte(self, offset: int) -> int:
        if not 0 <= offset < self.length:
            raise IndexError(f"byte {offset} of a block of {self.length}")
        return int(self._live()[offset])

    def bytes(self, start: int, stop: int) -> bytes:
        stop = min(stop, self.length)
        if not 0 <= start <= stop:
            raise IndexError(f"bytes {start} to {stop} of a block of {self.length}")
        return ctypes.string_at(ctypes.addressof(self._live()) + start, stop - start)

    def close(self) -> None:
        """Frees the block now; :class:`BufferError` while views of it are held."""
        if self._array is None:
            return
        # The array is referred to by this object, by getrefcount's argument,
        # and by each buffer taken from it (every view holds one).
        held = sys.getrefcount(self._array) - 2
        if held > 0:
            raise BufferError(
                f"cannot close the result: {held} view{'s' if held > 1 else ''} of it (memoryview, numpy array) "
                "still held; release them first, or let the result go and it is freed with them"
            )
        self._array = None
        self._finalizer()


class Result:
    """What all three readers return: a result block owned by this object.

    ``with quorvane.read_program(path) as program: ...`` frees the block at
    the end of the block; :meth:`close` frees it at once; otherwise it is
    freed when the result and its views go. Using a closed result raises
    :class:`ValueError`.
    """

    __slots__ = ("_block", "path", "__weakref__")
    kind: str = ""

    def __init__(self, block: ResultBlock, path: PathArg) -> None:
        self._block = block
        self.path = path

    @property
    def closed(self) -> bool:
        return self._block.closed

    @property
    def length(self) -> int:
        """The result's length in bytes, as the export stored it."""
        return self._block.length

    def raw(self) -> memoryview:
        """The whole result block, byte for byte, without a copy."""
        return self._block.view()

    def close(self) -> None:
        """Frees the result block now (idempotent). See :class:`ResultBlock` for views still held."""
        self._block.close()

    def __enter__(self) -> Any:
        return self

    def __exit__(self, kind: type[BaseException] | None, value: BaseException | None, tb: TracebackType | None) -> None:
        self.close()

    def __eq__(self, other: object) -> bool:
        if type(other) is not type(self):
            return NotImplemented
        assert isinstance(other, Result)
        return self._block.length == other._block.length and self.raw() == other.raw()

    __hash__ = None  # type: ignore[assignment]

    def _name(self) -> str:
        return os.path.basename(show_path(self.path)) or show_path(self.path)
