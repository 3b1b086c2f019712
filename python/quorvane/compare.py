"""Two revisions of a program compared, through the inspection library's diff::

    d = quorvane.diff("v1/MAIN.PRG", "v2/MAIN.PRG")   # paths, or bytes
    d.same, d.counts["blocks"]["added"]                # (False, 1)
    [op["op"] for op in d.ops]                         # ['same', 'added', 'same']

The engine is the one behind ``quorvane-dump diff``; :attr:`Diff.ops` are
the operations of its ``--json`` output (``same`` runs with ``count``,
``moved``, ``changed`` with ``records``, ``added``, ``removed``; blocks and
records from 0), with the same keys: ``old``, ``new``, ``count``, ``old_at``
and ``length`` (where the old file's bytes are copied), ``bytes`` (the new
bytes, upper-case hex), ``records`` (a changed block's) and
``similarity_percent``. The steps, and the record counts of added and removed
blocks, are the dumper's alone.

The inspection library (``libquorvane-inspect.so.1``, ``QuorvaneInspect.dll``)
is the one the package uses for refusals' words (:attr:`Library.inspector`).
"""

from __future__ import annotations

import ctypes
from dataclasses import dataclass, field
from typing import Any

from ._inspect import QV_REFUSAL
from ._library import Library, load_library
from .errors import InvalidFileError, PathArg, UnreadableFileError

_OPS = ("same", "moved", "changed", "added", "removed")


class _Counts(ctypes.Structure):
    _pack_ = 1
    _fields_ = [(name, ctypes.c_uint64) for name in (
        "BlocksSame", "BlocksMoved", "BlocksChanged", "BlocksAdded", "BlocksRemoved",
        "RecordsChanged", "RecordsAdded", "RecordsRemoved")] + [
        ("OldBlocks", ctypes.c_uint32), ("NewBlocks", ctypes.c_uint32),
        ("HeaderSame", ctypes.c_int32), ("Same", ctypes.c_int32)]


class _Op(ctypes.Structure):
    _pack_ = 1
    _fields_ = [(name, ctypes.c_uint64) for name in ("OldAt", "OldLength", "NewAt", "NewLength")] + [
        (name, ctypes.c_uint32) for name in ("Op", "OldBlock", "NewBlock", "Count", "Records", "SimilarityPercent")]


class _RecordOp(ctypes.Structure):
    _pack_ = 1
    _fields_ = [(name, ctypes.c_uint64) for name in ("OldAt", "OldLength", "NewAt", "NewLength")] + [
        (name, ctypes.c_uint32) for name in ("Op", "OldFirst", "NewFirst", "Count")]


assert ctypes.sizeof(_Counts) == 80
assert ctypes.sizeof(_Op) == 56 and ctypes.sizeof(_RecordOp) == 48


_typed: set[int] = set()


def _library(library: Library | None) -> Any:
    """The inspection library's diff functions, typed once."""
    inspector = (library or load_library()).inspector
    lib = inspector._dll
    if id(lib) not in _typed:
        lib.QvDiffPrograms.restype = ctypes.c_void_p
        lib.QvDiffPrograms.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t]
        lib.QvDiffClose.argtypes = [ctypes.c_void_p]
        lib.QvDiffRefusal.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.POINTER(QV_REFUSAL)]
        lib.QvDiffCounts.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Counts)]
        lib.QvDiffCounts.restype = ctypes.c_int32
        lib.QvDiffOps.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.POINTER(_Op), ctypes.c_uint32]
        lib.QvDiffOps.restype = ctypes.c_uint32
        lib.QvDiffRecordOps.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32,
                                        ctypes.POINTER(_RecordOp), ctypes.c_uint32]
        lib.QvDiffRecordOps.restype = ctypes.c_uint32
        _typed.add(id(lib))
    return inspector, lib


@dataclass
class Diff:
    """What changed between two revisions of a program."""

    same: bool
    header_same: bool
    counts: dict[str, dict[str, int]]
    ops: list[dict[str, Any]] = field(default_factory=list)


def _bytes_of(what: bytes | PathArg) -> tuple[bytes, Any]:
    if isinstance(what, (bytes, bytearray, memoryview)):
        return bytes(what), "<bytes>"
    with open(what, "rb") as f:
        return f.read(), what


_BATCH = 256


def diff(old: bytes | PathArg, new: bytes | PathArg, *, library: Library | None = None) -> Diff:
    """Compares two program files (their bytes, or paths). A refused file
    raises :class:`InvalidFileError` or :class:`UnreadableFileError` with the
    readers' words."""
    inspector, lib = _library(library)
    a, a_name = _bytes_of(old)
    b, b_name = _bytes_of(new)
    handle = lib.QvDiffPrograms(a, len(a), b, len(b))
    if not handle:
        raise MemoryError("the diff ran out of memory")
    try:
        counts = _Counts()
        if not lib.QvDiffCounts(handle, ctypes.byref(counts)):
            for side, name in ((0, a_name), (1, b_name)):
                why = QV_REFUSAL()
                lib.QvDiffRefusal(handle, side, ctypes.byref(why))
                if why.Status != 0:
                    refusal = inspector.refusal(why)
                    error = InvalidFileError if refusal.stores_zero_length else UnreadableFileError
                    raise error(name, "program", f"refused as a program file: {refusal.words}", refusal)
            raise MemoryError("the diff ran out of memory")
        result = Diff(
            same=bool(counts.Same), header_same=bool(counts.HeaderSame),
            counts={
                "blocks": {"same": counts.BlocksSame, "moved": counts.BlocksMoved, "changed": counts.BlocksChanged,
                           "added": counts.BlocksAdded, "removed": counts.BlocksRemoved},
                "records": {"changed": counts.RecordsChanged, "added": counts.RecordsAdded,
                            "removed": counts.RecordsRemoved},
            })
        batch = (_Op * _BATCH)()
        records = (_RecordOp * _BATCH)()
        index = 0
        while n := lib.QvDiffOps(handle, index, batch, _BATCH):
            for k in range(n):
                result.ops.append(_op(lib, handle, index + k, batch[k], records, b))
            index += n
        return result
    finally:
        lib.QvDiffClose(handle)


def _op(lib: ctypes.CDLL, handle: int, index: int, c: _Op, records: Any, new: bytes) -> dict[str, Any]:
    op = _OPS[c.Op]
    d: dict[str, Any] = {"op": op}
    if op != "added":
        d["old"] = c.OldBlock
    if op != "removed":
        d["new"] = c.NewBlock
    if op == "same":
        d["count"] = c.Count
    if op in ("same", "moved"):
        d["old_at"], d["length"] = c.OldAt, c.OldLength
    if op == "added":
        d["bytes"] = new[c.NewAt:c.NewAt + c.NewLength].hex().upper()
    if op == "changed":
        d["similarity_percent"] = c.SimilarityPercent
        d["records"] = []
        first = 0
        while n := lib.QvDiffRecordOps(handle, index, first, records, _BATCH):
            for k in range(n):
                r = records[k]
                rop = _OPS[r.Op]
                e: dict[str, Any] = {"op": rop}
                if rop != "added":
                    e["old"] = r.OldFirst
                if rop != "removed":
                    e["new"] = r.NewFirst
                e["count"] = r.Count
                if rop == "same":
                    e["old_at"], e["length"] = r.OldAt, r.OldLength
                if rop in ("added", "changed"):
                    e["bytes"] = new[r.NewAt:r.NewAt + r.NewLength].hex().upper()
                d["records"].append(e)
            first += n
    return d
