# The dumper's JSON against the library's own results on generated files:
# each document must say what the exports return, read through ctypes from
# libquorvane.so, for files that are read and files that are refused.
import ctypes
import os
import random
import struct
import tempfile

import pytest

import files
from conftest import json_lines

UNTOUCHED = -12345


@pytest.fixture(scope="module")
def library():
    path = os.environ.get("QUORVANE_LIBRARY")
    if not path:
        pytest.skip("QUORVANE_LIBRARY is not set (the Linux build)")
    lib = ctypes.CDLL(path)
    for name in ("GetLadderData", "GetLadderCommentData", "GetLadderAddressData"):
        getattr(lib, name).restype = ctypes.c_void_p
        getattr(lib, name).argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int32)]
    lib.FreeLadderData.argtypes = [ctypes.c_void_p]
    return lib


def call(lib, export, path):
    """The export's result bytes (or None) and what it left in outLen."""
    n = ctypes.c_int32(UNTOUCHED)
    p = getattr(lib, export)(os.fsencode(path), ctypes.byref(n))
    data = ctypes.string_at(p, n.value) if p else None
    lib.FreeLadderData(p)
    return data, n.value


def check_refusal(doc, data, out_len):
    assert data is None and not doc["read"]
    assert doc["refusal"]["stores_zero_length"] == (out_len == 0)
    assert out_len in (0, UNTOUCHED)


def check_program(doc, data, out_len):
    if doc["read"] is False:
        return check_refusal(doc, data, out_len)
    assert data is not None and doc["length"] == out_len == len(data)
    table, size, total = struct.unpack_from("<IHH", data, 0)
    assert (doc["table_size"], doc["program_size"], doc["entry_total"]) == (table, size, total)
    entries = [struct.unpack_from("<IHH", data, 8 * i) for i in range(1, table // 8)]
    records = data[table:]
    # --records all: the indexed records carry their entry; together the
    # records are the whole record area.
    assert b"".join(bytes.fromhex(r["record"]) for r in doc["records"]) == records
    indexed = [(r["offset"], r["step"], r["flags"]) for r in doc["records"] if r["entry"] is not None]
    assert indexed == entries
    assert [r["entry"] for r in doc["records"] if r["entry"] is not None] == list(range(len(entries)))
    assert doc["body_length"] % 65536 == size and doc["body_length"] == len(records)
    for r in doc["records"]:
        assert r["length"] == records[r["offset"]] and r["code"] == records[r["offset"] + 1]


def check_comment(doc, data, out_len):
    if doc["read"] is False:
        return check_refusal(doc, data, out_len)
    assert data is not None and doc["length"] == out_len == len(data)
    mark, tag, total, width = struct.unpack_from("<i4sii", data, 0)
    assert (doc["mark"], doc["tag"], doc["slot_total"], doc["slot_width"]) == ("FFFFFFFF", tag.hex().upper(), total, width)
    (n,) = struct.unpack_from("<h", data, 16)
    assert doc["entry_count"] == n and len(doc["entries"]) == n
    for i, e in enumerate(doc["entries"]):
        label, slots = struct.unpack_from("<6si", data, 18 + 10 * i)
        assert (bytes.fromhex(e["label_hex"]), e["slot_count"]) == (label, slots)
    assert bytes.fromhex(doc["trailer"]) == data[18 + 10 * n: 26 + 10 * n]
    slots = b"".join(bytes.fromhex(c["hex"]) for e in doc["entries"] for c in e["comments"])
    assert slots == data[26 + 10 * n:]
    shown = [c["slot"] for e in doc["entries"] for c in e["comments"]]
    assert shown == list(range(len(shown)))


def check_parameter(doc, data, out_len):
    if doc["read"] is False:
        return check_refusal(doc, data, out_len)
    assert doc["length"] == out_len == 50
    assert doc["slots"] == list(struct.unpack("<25H", data)) and bytes.fromhex(doc["table"]) == data


def damaged(rng, data):
    """Now and then a file the readers refuse or read differently."""
    r = rng.random()
    if r < 0.1:
        return data[: rng.randrange(len(data) + 1)]
    if r < 0.2:
        b = bytearray(data)
        b[rng.randrange(len(b))] = rng.randrange(256)
        return bytes(b)
    return data


KINDS = [
    ("program", "GetLadderData", files.random_program, check_program, lambda rng: rng.randint(1, 30)),
    ("comment", "GetLadderCommentData", files.random_comment, check_comment, None),
    ("parameter", "GetLadderAddressData", files.random_parameter, check_parameter, None),
]


@pytest.mark.parametrize("kind,export,make,check,size", KINDS, ids=[k[0] for k in KINDS])
def test_json_says_what_the_library_returns(dump, schema, library, kind, export, make, check, size):
    rng = random.Random(12)
    folder = tempfile.mkdtemp()
    try:
        names = []
        for i in range(300):
            data = make(rng, size(rng)) if size else make(rng)
            name = "f%03d.%s.bin" % (i, kind)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(damaged(rng, data))
            names.append(name)
        # The kind is named: a damaged file may be accepted by another reader.
        code, out, err = dump.run("auto", "--kind", kind, "--json", "--records", "all", *names, cwd=folder)
        docs = json_lines(out, schema)
        assert [d["file"] for d in docs] == names
        refused = 0
        for name, doc in zip(names, docs):
            data, out_len = call(library, export, os.path.join(folder, name))
            check(doc, data, out_len)
            refused += not doc["read"]
        assert code == (1 if refused else 0)
        assert 0 < refused < len(names) or kind != "program"  # both outcomes are compared
    finally:
        for n in os.listdir(folder):
            os.remove(os.path.join(folder, n))
        os.rmdir(folder)
