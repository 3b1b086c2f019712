"""The package against the C++ dumper, on generated files of all three kinds.

Both read the same files; every entry, step, flag, block, label and slot
must agree, and so must the refusals. The dumper's JSON is read in one place,
from_dumper(); the package's objects are put in the same shape by
from_package().
"""

from __future__ import annotations

import json
import random
import subprocess
from pathlib import Path
from typing import Any

import pytest

import quorvane
from makefiles import comment_file, parameter_file, program_file

FILES_PER_KIND = 400


def _blocks_from_marks(entries: list[dict[str, Any]]) -> list[tuple[Any, ...]]:
    """Blocks as (first, last, first step, last step, kind mark, end of program), from the marks."""
    blocks, first = [], None
    for e in entries:
        if "BLK_START" in e["marks"]:
            first = e
        if "BLK_END" in e["marks"]:
            kind = next((m for m in ("BLK_CODE52", "BLK_CODE60") if m in e["marks"]), None)
            blocks.append((first["entry"], e["entry"], first["step"], e["step"], kind, "PRG_END" in e["marks"]))
    return blocks


def from_dumper(doc: dict[str, Any]) -> dict[str, Any]:
    """One JSON document of `quorvane-dump --json` in the comparison's shape.

    The only code that knows the dumper's schema.
    """
    if not doc["read"]:
        return {"refused": "length 0" if doc["refusal"]["stores_zero_length"] else "untouched"}
    out: dict[str, Any] = {"length": doc["length"]}
    if doc["kind"] == "program":
        # The dumper counts entries from 0 (schema 3); the package's Entry.index
        # and Block.first/last still count from 1 until it follows.
        entries = [dict(e, entry=e["entry"] + 1) for e in doc["entries"]]
        out["head"] = (doc["table_size"], doc["program_size"], doc["entry_total"])
        out["entries"] = [
            (e["entry"], e["offset"], e["step"], e["flags"], bytes.fromhex(e["record"])) for e in entries
        ]
        out["blocks"] = _blocks_from_marks(entries)
    elif doc["kind"] == "comment":
        out["head"] = (bytes.fromhex(doc["mark"]), bytes.fromhex(doc["tag"]), doc["slot_total"], doc["slot_width"])
        out["entries"] = [(bytes.fromhex(e["label_hex"]), e["slot_count"]) for e in doc["entries"]]
        out["trailer"] = bytes.fromhex(doc["trailer"])
        out["slots"] = [bytes.fromhex(c["hex"]) for e in doc["entries"] for c in e["comments"]]
    else:
        out["slots"] = list(doc["slots"])
    return out


def from_package(kind: str, path: Path) -> dict[str, Any]:
    """What the package reads from one file, in the comparison's shape."""
    try:
        if kind == "program":
            p = quorvane.read_program(path)
            marks = {"BLK_CODE52": quorvane.BlockKind.CODE52, "BLK_CODE60": quorvane.BlockKind.CODE60}
            kind_name = {v: k for k, v in marks.items()}
            return {
                "length": p.table_size + len(p.body),
                "head": (p.table_size, p.program_size, p.entry_total),
                "entries": [(e.index, e.offset, e.step, int(e.flags), e.record) for e in p.entries],
                "blocks": [
                    (b.first, b.last, b.first_step, b.last_step, kind_name.get(b.kind), b.program_end) for b in p.blocks
                ],
            }
        if kind == "comment":
            c = quorvane.read_comments(path)
            return {
                "length": 26 + 10 * c.entry_count + c.slot_width * c.copied_slot_count,
                "head": (c.mark, c.tag, c.slot_total, c.slot_width),
                "entries": [(bytes(e.label), e.slot_count) for e in c.entries],
                "trailer": c.trailer,
                "slots": [bytes(s) for s in c.slots],
            }
        a = quorvane.read_addresses(path)
        return {"length": 50, "slots": list(a.slots)}
    except quorvane.InvalidFileError:
        return {"refused": "length 0"}
    except quorvane.UnreadableFileError:
        return {"refused": "untouched"}


MAKERS = {"program": program_file, "comment": comment_file, "parameter": parameter_file}


@pytest.mark.parametrize("kind", MAKERS)
def test_same_as_dumper_on_generated_files(kind: str, library: quorvane.Library, dumper: Path, tmp_path: Path) -> None:
    rng = random.Random(f"quorvane-{kind}")
    paths = []
    for i in range(FILES_PER_KIND):
        path = tmp_path / f"g{i:04}.{kind}.bin"
        path.write_bytes(MAKERS[kind](rng))
        paths.append(path)
    # The kind named: a damaged file may fit another kind's reader.
    run = subprocess.run([dumper, "--json", "auto", "--kind", kind, *paths], capture_output=True, text=True, check=False)
    assert run.returncode in (0, 1), run.stderr
    docs = [json.loads(line) for line in run.stdout.splitlines()]
    assert len(docs) == len(paths)
    outcomes = {"read": 0, "length 0": 0, "untouched": 0}
    for path, doc in zip(paths, docs):
        assert doc["file"] == str(path)
        expected = from_dumper(doc)
        assert from_package(kind, path) == expected, path.name
        outcomes[expected.get("refused", "read")] += 1
    # The generator reaches reads and refusals alike.
    assert outcomes["read"] > FILES_PER_KIND // 2, outcomes
    assert outcomes["untouched"] + outcomes["length 0"] > 0, outcomes


def test_same_as_dumper_on_the_samples(repo: Path, library: quorvane.Library, dumper: Path) -> None:
    paths = sorted((repo / "samples").glob("*.bin"))
    run = subprocess.run([dumper, "--json", "auto", *paths], capture_output=True, text=True, check=False)
    docs = [json.loads(line) for line in run.stdout.splitlines()]
    assert len(docs) == len(paths) == 4
    for path, doc in zip(paths, docs):
        kind = path.name.split(".")[-2]
        assert from_package(kind, path) == from_dumper(doc), path.name
