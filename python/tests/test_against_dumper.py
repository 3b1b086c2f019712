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
from conftest import dumper_refusal
from makefiles import comment_file, parameter_file, program_file

FILES_PER_KIND = 400


def _blocks_from_marks(entries: list[dict[str, Any]]) -> list[tuple[Any, ...]]:
    """Blocks as (first, last, first step, last step, kind mark, end of program), from the marks."""
    blocks, first = [], None
    for i, e in enumerate(entries):
        if "BLK_START" in e["marks"]:
            first = (i, e)
        if "BLK_END" in e["marks"]:
            assert first is not None
            kind = next((m for m in ("BLK_CODE52", "BLK_CODE60") if m in e["marks"]), None)
            blocks.append((first[0], i, first[1]["step"], e["step"], kind, "PRG_END" in e["marks"]))
    return blocks


def from_dumper(doc: dict[str, Any]) -> dict[str, Any]:
    """One JSON document of `quorvane-dump --json` in the comparison's shape.

    The only code that knows the dumper's schema.
    """
    if not doc["read"]:
        code, words = dumper_refusal(doc)
        return {"refused": "length 0" if doc["refusal"]["stores_zero_length"] else "untouched", "code": code,
                "words": words}
    out: dict[str, Any] = {"length": doc["length"]}
    if doc["kind"] == "program":
        entries = doc["entries"]
        out["head"] = (doc["table_size"], doc["program_size"], doc["entry_total"])
        # Counted from 0 here whichever way the dumper counts them: its first entry is the package's entry 0.
        out["entries"] = [
            (i, e["offset"], e["step"], e["flags"], bytes.fromhex(e["record"])) for i, e in enumerate(entries)
        ]
        assert [e["entry"] - i for i, e in enumerate(entries)] == [entries[0]["entry"] if entries else 0] * len(entries)
        out["blocks"] = _blocks_from_marks(entries)
    elif doc["kind"] == "comment":
        out["head"] = (bytes.fromhex(doc["mark"]), bytes.fromhex(doc["tag"]), doc["slot_total"], doc["slot_width"])
        out["entries"] = [(bytes.fromhex(e["label_hex"]), e["slot_count"]) for e in doc["entries"]]
        out["trailer"] = bytes.fromhex(doc["trailer"])
        out["slots"] = [bytes.fromhex(c["hex"]) for e in doc["entries"] for c in e["comments"]]
    else:
        out["slots"] = list(doc["slots"])
    return out


def _program(p: quorvane.Program) -> dict[str, Any]:
    marks = {"BLK_CODE52": quorvane.BlockKind.CODE52, "BLK_CODE60": quorvane.BlockKind.CODE60}
    kind_name = {v: k for k, v in marks.items()}
    return {
        "length": p.table_size + len(p.body),
        "head": (p.table_size, p.program_size, p.entry_total),
        "entries": [(e.index, e.offset, e.step, int(e.flags), e.record) for e in p.entries],
        "blocks": [(b.first, b.last, b.first_step, b.last_step, kind_name.get(b.kind), b.program_end) for b in p.blocks],
    }


def from_package(kind: str, path: Path) -> dict[str, Any]:
    """What the package reads from one file, in the comparison's shape."""
    try:
        if kind == "program":
            with quorvane.read_program(path) as p:
                return _program(p)
        if kind == "comment":
            with quorvane.read_comments(path) as c:
                return {
                    "length": 26 + 10 * c.entry_count + c.slot_width * c.copied_slot_count,
                    "head": (c.mark, c.tag, c.slot_total, c.slot_width),
                    "entries": [(bytes(e.label), e.slot_count) for e in c.entries],
                    "trailer": c.trailer,
                    "slots": [bytes(s) for s in c.slots],
                }
        a = quorvane.read_addresses(path)
        return {"length": 50, "slots": list(a.slots)}
    except quorvane.FileRefusedError as e:
        assert e.refusal is not None and str(e) == f"{path}: refused as a {kind} file: {e.refusal.words}" + (
            f"; its content reads as a {e.reads_as} file (quorvane.open reads a file of any kind)" if e.reads_as else "")
        assert isinstance(e, quorvane.InvalidFileError) == e.refusal.stores_zero_length
        return {"refused": "length 0" if e.refusal.stores_zero_length else "untouched", "code": e.refusal.code,
                "words": e.refusal.words}


MAKERS = {"program": program_file, "comment": comment_file, "parameter": parameter_file}


@pytest.mark.parametrize("kind", MAKERS)
def test_same_as_dumper_on_generated_files(kind: str, library: quorvane.Library, dumper: Path, tmp_path: Path) -> None:
    rng = random.Random(f"quorvane-{kind}")
    paths = []
    for i in range(FILES_PER_KIND):
        path = tmp_path / f"g{i:04}.{kind}.bin"
        path.write_bytes(MAKERS[kind](rng))
        paths.append(path)
    # The kind named (a damaged file may fit another kind's reader): the dumper's subcommand of that kind.
    run = subprocess.run([dumper, "--json", kind, *paths], capture_output=True, text=True, check=False)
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
    assert len(paths) == 4
    for path in paths:
        kind = path.name.split(".")[-2]
        run = subprocess.run([dumper, "--json", kind, path], capture_output=True, text=True, check=False)
        assert from_package(kind, path) == from_dumper(json.loads(run.stdout)), path.name
