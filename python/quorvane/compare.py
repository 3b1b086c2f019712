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
is looked for in ``QUORVANE_INSPECT_LIBRARY``, beside the Quorvane library
(:func:`quorvane.find_library`), then in this checkout's build tree.
"""

from __future__ import annotations

import ctypes
import os
import struct
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any

from ._library import find_library
from .errors import InvalidFileError, LibraryNotFoundError, PathArg, UnreadableFileError

INSPECT_ENVIRONMENT_VARIABLE = "QUORVANE_INSPECT_LIBRARY"

_OPS = ("same", "moved", "changed", "added", "removed")
_RECORD_LENGTH_ZERO, _BLOCK_NOT_CLOSED, _NOT_A_PROGRAM, _RECORD_CUT = 3, 5, 2, 4
_STORES_ZERO = {_NOT_A_PROGRAM, _RECORD_LENGTH_ZERO, _RECORD_CUT, _BLOCK_NOT_CLOSED}


class _Refusal(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("Where", ctypes.c_uint64), ("Value", ctypes.c_int64), ("Status", ctypes.c_int32),
                ("Place", ctypes.c_int32), ("StoresZeroLength", ctypes.c_int32), ("Reserved", ctypes.c_int32)]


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


assert ctypes.sizeof(_Refusal) == 32 and ctypes.sizeof(_Counts) == 80
assert ctypes.sizeof(_Op) == 56 and ctypes.sizeof(_RecordOp) == 48


def _names() -> tuple[str, ...]:
    return ("QuorvaneInspect.dll",) if os.name == "nt" else ("libquorvane-inspect.so.1", "libquorvane-inspect.so")


def find_inspect_library() -> Path:
    """The inspection library to load, in the order this module describes."""
    named = os.environ.get(INSPECT_ENVIRONMENT_VARIABLE)
    if named:
        if not Path(named).is_file():
            raise LibraryNotFoundError(f"{INSPECT_ENVIRONMENT_VARIABLE} names {named}, which is not a file", (named,))
        return Path(named)
    tried = [f"{INSPECT_ENVIRONMENT_VARIABLE} (not set)"]
    folders = []
    try:
        found = find_library()
        folders += [found.parent, found.resolve().parent]  # beside it, or beside what a link to it leads to
    except LibraryNotFoundError:
        pass
    repo = Path(__file__).resolve().parent.parent.parent
    if (repo / "include" / "QuorvaneInspect.h").is_file():
        is64 = struct.calcsize("P") == 8
        folders.append(repo / "build" / (("windows64" if is64 else "windows") if os.name == "nt" else "linux") / "bin")
    for folder in folders:
        for name in _names():
            if (folder / name).is_file():
                return folder / name
            tried.append(str(folder / name))
    raise LibraryNotFoundError("no inspection library found. Tried: " + ", ".join(tried), tuple(tried))


_loaded: ctypes.CDLL | None = None


def _library() -> ctypes.CDLL:
    global _loaded
    if _loaded is None:
        lib = ctypes.CDLL(str(find_inspect_library()))
        lib.QvDiffPrograms.restype = ctypes.c_void_p
        lib.QvDiffPrograms.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t]
        lib.QvDiffClose.argtypes = [ctypes.c_void_p]
        lib.QvDiffRefusal.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.POINTER(_Refusal)]
        lib.QvDiffCounts.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Counts)]
        lib.QvDiffCounts.restype = ctypes.c_int32
        lib.QvDiffOps.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.POINTER(_Op), ctypes.c_uint32]
        lib.QvDiffOps.restype = ctypes.c_uint32
        lib.QvDiffRecordOps.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32,
                                        ctypes.POINTER(_RecordOp), ctypes.c_uint32]
        lib.QvDiffRecordOps.restype = ctypes.c_uint32
        lib.QvRefusalWords.argtypes = [ctypes.POINTER(_Refusal), ctypes.c_char_p, ctypes.c_size_t]
        lib.QvRefusalWords.restype = ctypes.c_size_t
        _loaded = lib
    return _loaded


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


def diff(old: bytes | PathArg, new: bytes | PathArg) -> Diff:
    """Compares two program files (their bytes, or paths). A refused file
    raises :class:`InvalidFileError` or :class:`UnreadableFileError`."""
    lib = _library()
    a, a_name = _bytes_of(old)
    b, b_name = _bytes_of(new)
    handle = lib.QvDiffPrograms(a, len(a), b, len(b))
    if not handle:
        raise MemoryError("the diff ran out of memory")
    try:
        counts = _Counts()
        if not lib.QvDiffCounts(handle, ctypes.byref(counts)):
            for side, name in ((0, a_name), (1, b_name)):
                why = _Refusal()
                lib.QvDiffRefusal(handle, side, ctypes.byref(why))
                if why.Status != 0:
                    words = ctypes.create_string_buffer(512)
                    lib.QvRefusalWords(ctypes.byref(why), words, len(words))
                    error = InvalidFileError if why.Status in _STORES_ZERO else UnreadableFileError
                    raise error(name, "program", words.value.decode("utf-8", "replace"))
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
