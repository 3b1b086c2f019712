"""The inspection library (QuorvaneInspect.h) through ctypes: kinds told by content,
refusals in the core's words, the record view of a program.

Its functions take a file's bytes, not its path; the package hands it the bytes
it read itself. Loaded with ``ctypes.CDLL`` on every platform (its functions use
the C calling convention, also on 32-bit Windows).
"""

from __future__ import annotations

import ctypes
import os
from collections.abc import Callable
from pathlib import Path
from typing import Any

from .errors import LibraryNotFoundError, Refusal

KINDS = ("program", "comment", "parameter")
KIND_AUTO = -1
QV_PLACE_ENTRY = 4


class QV_REFUSAL(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("Where", ctypes.c_uint64), ("Value", ctypes.c_int64), ("Status", ctypes.c_int32),
                ("Place", ctypes.c_int32), ("StoresZeroLength", ctypes.c_int32), ("Reserved", ctypes.c_int32)]


class QV_RECORD(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("Offset", ctypes.c_uint32), ("Entry", ctypes.c_uint32), ("Step", ctypes.c_uint32),
                ("Block", ctypes.c_uint32), ("Open", ctypes.c_int32), ("Flags", ctypes.c_uint16),
                ("Length", ctypes.c_uint8), ("Code", ctypes.c_uint8), ("Use", ctypes.c_uint8),
                ("Class", ctypes.c_uint8), ("PastEnd", ctypes.c_uint8), ("Reserved", ctypes.c_uint8)]


class QV_RECORDS_END(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("Refusal", QV_REFUSAL), ("Records", ctypes.c_uint64), ("Reached", ctypes.c_uint64),
                ("Entries", ctypes.c_uint32), ("Blocks", ctypes.c_uint32), ("Stopped", ctypes.c_int32),
                ("Reserved", ctypes.c_int32)]


assert ctypes.sizeof(QV_REFUSAL) == 32 and ctypes.sizeof(QV_RECORD) == 28 and ctypes.sizeof(QV_RECORDS_END) == 64

RECORD_SIZE = ctypes.sizeof(QV_RECORD)
_SINK = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32)
_BATCH = 65536
_SIGNATURES: dict[str, tuple[Any, tuple[Any, ...]]] = {
    "QvVersion": (ctypes.c_int32, ()),
    "QvOpen": (ctypes.c_void_p, (ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int32, ctypes.c_char_p)),
    "QvClose": (None, (ctypes.c_void_p,)),
    "QvFileKind": (ctypes.c_int32, (ctypes.c_void_p,)),
    "QvRefusal": (None, (ctypes.c_void_p, ctypes.POINTER(QV_REFUSAL))),
    "QvRefusalWords": (ctypes.c_size_t, (ctypes.POINTER(QV_REFUSAL), ctypes.c_char_p, ctypes.c_size_t)),
    "QvStatusCode": (ctypes.c_char_p, (ctypes.c_int32,)),
    "QvPlaceCode": (ctypes.c_char_p, (ctypes.c_int32,)),
    "QvRecords": (ctypes.c_int32, (ctypes.c_void_p, _SINK, ctypes.c_void_p, ctypes.POINTER(QV_RECORD),
                                   ctypes.c_uint32, ctypes.POINTER(QV_RECORDS_END))),
}


class Inspector:
    """One loaded inspection library, its functions typed once."""

    QvVersion: Callable[[], int]
    QvOpen: Callable[[bytes, int, int, bytes | None], int | None]
    QvClose: Callable[[int], None]
    QvFileKind: Callable[[int], int]
    QvRefusal: Callable[[int, Any], None]
    QvRefusalWords: Callable[[Any, Any, int], int]
    QvStatusCode: Callable[[int], bytes | None]
    QvPlaceCode: Callable[[int], bytes | None]
    QvRecords: Callable[[int, Any, Any, Any, int, Any], int]

    def __init__(self, path: Path) -> None:
        self.path = path
        try:
            self._dll = ctypes.CDLL(str(path))
        except OSError as e:
            raise LibraryNotFoundError(f"cannot load the inspection library {path}: {e}", (str(path),)) from e
        for name, (restype, argtypes) in _SIGNATURES.items():
            function = getattr(self._dll, name)
            function.restype = restype
            function.argtypes = argtypes
            setattr(self, name, function)

    def __repr__(self) -> str:
        return f"Inspector({str(self.path)!r})"

    def version(self) -> str:
        v = int(self.QvVersion())
        return f"{v // 10000}.{v // 100 % 100}.{v % 100}"

    def _open(self, data: bytes, kind: int, name_hint: str | None = None) -> int:
        hint = os.fsencode(name_hint) if name_hint else None
        handle = self.QvOpen(data, len(data), kind, hint)
        if not handle:
            raise MemoryError("the inspection library ran out of memory")
        return int(handle)

    def refusal(self, why: QV_REFUSAL) -> Refusal:
        """The refusal with its words; a program entry counted from 0, as everything the package shows."""
        raw = QV_REFUSAL.from_buffer_copy(why)
        if raw.Place == QV_PLACE_ENTRY and raw.Where > 0:
            raw.Where -= 1  # the reader's place counts the step index's entries with its header entry as 0
        size = int(self.QvRefusalWords(ctypes.byref(raw), None, 0))
        words = ctypes.create_string_buffer(size + 1)
        self.QvRefusalWords(ctypes.byref(raw), words, size + 1)
        code = self.QvStatusCode(raw.Status) or b"unknown"
        place = self.QvPlaceCode(raw.Place) or b"none"
        return Refusal(code.decode(), words.value.decode("utf-8", "replace"), place.decode(), int(raw.Where),
                       int(raw.Value), bool(raw.StoresZeroLength))

    def explain(self, data: bytes, kind: str) -> Refusal | None:
        """Why the reader of kind refuses data; None when it reads it."""
        handle = self._open(data, KINDS.index(kind))
        try:
            raw = QV_REFUSAL()
            self.QvRefusal(handle, ctypes.byref(raw))
        finally:
            self.QvClose(handle)
        return None if raw.Status == 0 else self.refusal(raw)

    def tell_kind(self, data: bytes, name_hint: str | None = None) -> tuple[str | None, Refusal | None]:
        """The kind data's content says (None when no reader takes it), and the refusal when none does."""
        handle = self._open(data, KIND_AUTO, name_hint)
        try:
            kind = int(self.QvFileKind(handle))
            raw = QV_REFUSAL()
            self.QvRefusal(handle, ctypes.byref(raw))
        finally:
            self.QvClose(handle)
        if 0 <= kind < len(KINDS):
            return KINDS[kind], None
        return None, self.refusal(raw)

    def records(self, data: bytes) -> tuple[bytearray, QV_RECORDS_END]:
        """Every record of a program file's body, packed as QV_RECORD rows, and how the walk ended."""
        rows = bytearray()

        def sink(context: Any, records: int, count: int) -> int:
            rows.extend(ctypes.string_at(records, count * RECORD_SIZE))
            return 1

        handle = self._open(data, KINDS.index("program"))
        try:
            batch = (QV_RECORD * _BATCH)()
            end = QV_RECORDS_END()
            callback = _SINK(sink)
            if not self.QvRecords(handle, callback, None, batch, _BATCH, ctypes.byref(end)):
                raise MemoryError("the inspection library ran out of memory walking the records")
        finally:
            self.QvClose(handle)
        return rows, end
