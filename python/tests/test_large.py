"""A 30 MB program read as users read one: read_program, its counts against the dumper's, its
last entry and block, the columns and the record view, and a repr that stays short."""

from __future__ import annotations

import re
import subprocess
from pathlib import Path

import quorvane

COPIES = 357_142  # the sample's 84-byte body, again and again: 30 MB, 5.4 million entries, 2.5 million blocks


def test_a_30_mb_program(repo: Path, library: quorvane.Library, dumper: Path, tmp_path: Path) -> None:
    sample = (repo / "samples/conveyor.program.bin").read_bytes()
    path = tmp_path / "MAIN.PRG"
    path.write_bytes(sample[:68] + sample[68:] * COPIES)
    shown = subprocess.run([dumper, "blocks", path], capture_output=True, text=True, check=True).stdout.splitlines()
    entries, blocks = map(int, re.search(r"(\d+) entries, (\d+) circuit blocks", "\n".join(shown[:4])).groups())
    last_row = shown[-1].split()

    with quorvane.read_program(path) as p:
        body = 84 * COPIES
        assert (p.true_program_size, p.program_size, p.true_entry_total, p.entry_total) == (
            body, body & 0xFFFF, entries + 1, (entries + 1) & 0xFFFF)
        assert (len(p.entries), len(p.blocks)) == (entries, blocks) == (15 * COPIES, 7 * COPIES)
        last = p.blocks[-1]
        assert [str(last.first_step), str(last.last_step), last.kind.name.lower()] == last_row[3:5] + [last_row[6]]
        assert last.program_end and shown[-1].endswith("end of program") and last.number == blocks - 1
        assert p.entries[-1].index == last.last == entries - 1 and p.entries[-1].record == sample[-5:]
        # Copy k of the body holds entries 15k to 15k + 14, at offsets 84k + the sample's.
        k = COPIES // 2
        assert [e.offset - 84 * k for e in p.entries[15 * k : 15 * k + 15]] == p.offsets[:15].tolist()
        assert len(p.offsets) == len(p.steps) == len(p.flags) == entries
        assert len(repr(p)) < 200 and len(repr(p.entries)) < 1000
        records = p.records
        assert (records.end.refusal, records.end.entries, records.end.blocks) == (None, entries, blocks)
        assert records[-1].entry == entries - 1 and records[-1].block == blocks - 1
    assert p.closed
