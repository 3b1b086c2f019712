"""quorvane.diff: the operations of the dumper's diff --json, from the same
engine through the inspection library; they rebuild the new revision; a
refused revision raises as the readers do."""

from __future__ import annotations

import json
import subprocess
from pathlib import Path

import pytest

import quorvane


def block(ident: int, inner: int = 2) -> bytes:
    """A circuit block known by ident: a branch-opening record, inner neutral records, a closing record."""
    records = [bytes([5, 0x00, 1, ident & 255, ident >> 8])]
    records += [bytes([5, 0x06 + k, 1, 0, 0]) for k in range(inner)]
    records.append(bytes([5, 0x42, 1, 0, 0]))
    return b"".join(records)


def program(blocks: list[bytes], mark_at_5: int = 0) -> bytes:
    header = bytearray(68)
    header[42] = 1
    header[5] = mark_at_5
    return bytes(header) + b"".join(blocks)


BASE = [block(i) for i in range(30)]
PAIRS = {
    "inserted": (BASE, BASE[:3] + [block(500)] + BASE[3:]),
    "removed and moved": (BASE, BASE[:2] + BASE[3:10] + BASE[11:25] + [BASE[10]] + BASE[25:]),
    "changed inside": (BASE, BASE[:7] + [block(7, inner=3)] + BASE[8:]),
    "repeated": ([block(1)] * 50, [block(1)] * 20 + [block(2)] + [block(1)] * 30),
}
KEYS = ("op", "old", "new", "count", "old_at", "length", "bytes", "records", "similarity_percent")


def rebuild(old: bytes, new_header: bytes | None, ops: list[dict]) -> bytes:
    out = bytearray(new_header if new_header is not None else old[:68])
    for d in ops:
        if d["op"] in ("same", "moved"):
            out += old[d["old_at"]:d["old_at"] + d["length"]]
        elif d["op"] == "added":
            out += bytes.fromhex(d["bytes"])
        elif d["op"] == "changed":
            for r in d["records"]:
                out += old[r["old_at"]:r["old_at"] + r["length"]] if r["op"] == "same" else bytes.fromhex(r.get("bytes", ""))
    return bytes(out)


@pytest.mark.parametrize("name", PAIRS)
def test_the_operations_are_the_dumpers_and_rebuild_the_new_file(name: str, tmp_path: Path, dumper: Path) -> None:
    old, new = program(PAIRS[name][0]), program(PAIRS[name][1], mark_at_5=7)
    (tmp_path / "OLD.PRG").write_bytes(old)
    (tmp_path / "NEW.PRG").write_bytes(new)
    d = quorvane.diff(tmp_path / "OLD.PRG", new)
    assert not d.same and not d.header_same
    assert rebuild(old, new[:68], d.ops) == new
    p = subprocess.run([str(dumper), "diff", "--json", "OLD.PRG", "NEW.PRG"], cwd=tmp_path, capture_output=True)
    assert p.returncode == 1, p.stderr
    docs = [json.loads(line) for line in p.stdout.decode().splitlines()]
    # (the dumper's added and removed blocks also give their record counts)
    wanted = [{k: v for k, v in doc.items() if k in KEYS and not (k == "records" and isinstance(v, int))} for doc in docs if doc.get("op") in ("same", "moved", "changed",
                                                                                            "added", "removed")]
    assert d.ops == wanted
    assert d.counts == {k: docs[-1][k] for k in ("blocks", "records")}


def test_identical_and_refused(tmp_path: Path) -> None:
    same = quorvane.diff(program(BASE), program(BASE))
    assert same.same and same.ops == [{"op": "same", "old": 0, "new": 0, "count": 30, "old_at": 68, "length": 600}]
    with pytest.raises(quorvane.InvalidFileError, match="BROKEN.PRG: .*length 0"):
        (tmp_path / "BROKEN.PRG").write_bytes(program(BASE) + b"\0\0")
        quorvane.diff(program(BASE), tmp_path / "BROKEN.PRG")
    with pytest.raises(quorvane.UnreadableFileError):
        quorvane.diff(b"short", program(BASE))
