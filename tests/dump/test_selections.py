# What the listings pick and how they count: one numbering from 0 across
# text, JSON and every subcommand; a selection that matches nothing names
# what exists (exit 1); --limit says what it left out; --stream gives the
# same content as JSON Lines that jq reads line by line; 16-bit stored
# fields beside the counts they cut.
import json
import os
import random
import subprocess

import pytest

import files
from conftest import json_lines


def run(dump, *args, **options):
    """dump.run, with stderr's lines ended by \\n (the Windows build's end in \\r\\n)."""
    code, out, err = dump.run(*args, **options)
    return code, out, err.replace("\r\n", "\n")


PROGRAM = "conveyor.program.bin"  # 15 entries (steps 0 to 16) in 7 blocks
COMMENT = "conveyor.comment.bin"  # 3 entries, 16 comments
PARAMETER = "conveyor.parameter.bin"

FACTS = "the program has 15 entries (0 to 14), steps 0 to 16, 7 blocks (0 to 6)"


@pytest.mark.parametrize("args,said", [
    (["program", "--block", "99"], "no block 99: the program has 7 blocks (0 to 6)"),
    (["program", "--block", "7"], "no block 7: the program has 7 blocks (0 to 6)"),
    (["blocks", "--block", "7", "--json"], "no block 7: the program has 7 blocks (0 to 6)"),
    (["program", "--entries", "15-"], "no entry matches --entries 15-: " + FACTS),
    (["program", "--steps", "17-99", "--json"], "no entry matches --steps 17-99: " + FACTS),
    (["program", "--records", "all", "--entries", "20-30"], "no record matches --entries 20-30: " + FACTS),
    (["program", "--entries", "0-3", "--block", "2"], "no entry matches --entries 0-3 --block 2: " + FACTS),
    (["blocks", "--steps", "17-"], "no block matches --steps 17-: " + FACTS),
    (["project", "--block", "9", "conveyor.comment.bin"], "no block 9: the program has 7 blocks (0 to 6)"),
], ids=["block", "block-past-end", "blocks", "entries", "steps", "records", "both", "blocks-steps", "project"])
def test_a_selection_that_matches_nothing_names_what_exists(dump, schema, args, said):
    code, out, err = run(dump, *args, PROGRAM)
    assert code == 1
    assert err == "quorvane-dump: %s: %s\n" % (PROGRAM, said)
    if "--json" in args:
        json_lines(out, schema)


@pytest.mark.parametrize("args,entries", [
    (["--block", "0"], [0, 1, 2, 3]),
    (["--entries", "0"], [0]),
    (["--entries", "-2"], [0, 1, 2]),
    (["--entries", "13-"], [13, 14]),
    (["--steps", "9-9"], [9, 10]),
], ids=["block-0", "entry-0", "to-2", "from-13", "step-9"])
def test_the_first_of_everything_is_0(dump, schema, args, entries):
    code, out, err = run(dump, "program", "--json", *args, PROGRAM)
    assert code == 0 and err == ""
    assert [e["entry"] for e in json_lines(out, schema)[0]["entries"]] == entries


def test_one_numbering_across_subcommands_text_and_json(dump, schema, folder):
    rng = random.Random(7)
    path = "LINE1.PRG"
    with open(os.path.join(folder, path), "wb") as f:
        f.write(files.random_program(rng, 40))
    here = lambda *args: run(dump, *args, cwd=folder)
    _, out, _ = here("program", "--json", path)
    entries = json_lines(out, schema)[0]["entries"]
    assert [e["entry"] for e in entries] == list(range(len(entries)))
    _, out, _ = here("blocks", "--json", path)
    blocks = json_lines(out, schema)[0]["blocks"]
    assert [b["block"] for b in blocks] == list(range(len(blocks)))
    assert blocks[0]["first_entry"] == 0 and blocks[-1]["last_entry"] == len(entries) - 1
    for b in blocks:  # each entry names the block that holds it
        assert {e["block"] for e in entries[b["first_entry"]:b["last_entry"] + 1]} == {b["block"]}
    _, out, _ = here("program", "--json", "--records", "all", path)
    records = json_lines(out, schema)[0]["records"]
    assert [(r["entry"], r["block"]) for r in records if r["entry"] is not None] == \
        [(e["entry"], e["block"]) for e in entries]
    # The text's columns are the JSON's numbers.
    _, out, _ = here("program", path)
    rows = [line.split()[:2] for line in out.decode().splitlines()[5:]]
    assert rows == [[str(e["entry"]), str(e["block"])] for e in entries]
    _, out, _ = here("blocks", path)
    assert [line.split()[:3] for line in out.decode().splitlines()[5:]] == \
        [[str(b["block"]), str(b["first_entry"]), str(b["last_entry"])] for b in blocks]
    # Comment entries and slots, address slots: from 0 as well.
    _, out, _ = run(dump, "comment", "--json", COMMENT)
    doc = json_lines(out, schema)[0]
    assert [e["entry"] for e in doc["entries"]] == [0, 1, 2]
    assert [c["slot"] for e in doc["entries"] for c in e["comments"]] == list(range(16))
    _, out, _ = run(dump, "parameter", PARAMETER)
    assert [line.split()[1] for line in out.decode().splitlines()[1:]] == [str(s) for s in range(25)]


@pytest.mark.parametrize("sub,file,limit,total,lines", [
    ("program", PROGRAM, 2, 15, "entries"),
    ("program --records all", PROGRAM, 3, 19, "records"),
    ("blocks", PROGRAM, 4, 7, "blocks"),
    ("comment", COMMENT, 5, 16, "comments"),
    ("parameter", PARAMETER, 20, 25, "slots"),
])
def test_limit_says_what_it_left_out(dump, schema, sub, file, limit, total, lines):
    args = sub.split() + ["--limit", str(limit), file]
    code, _, err = run(dump, *args)
    assert code == 0
    assert err == "quorvane-dump: %s: --limit %d: %d more %s left out\n" % (file, limit, total - limit, lines)
    code, out, _ = run(dump, *args, "--json")
    doc = json_lines(out, schema)[0]
    assert (doc["lines"], doc["shown"], doc["left_out"]) == (lines, limit, total - limit)
    # A limit past the end leaves nothing out and says nothing.
    code, _, err = run(dump, *sub.split(), "--limit", str(total), file)
    assert code == 0 and err == ""


def jq_lines(dump, args):
    """The dumper's --stream output through jq -c, line by line."""
    dumper = subprocess.Popen(dump.command(*args), cwd=dump.samples, stdout=subprocess.PIPE, env=dump.env())
    jq = subprocess.run(["jq", "-c", "."], stdin=dumper.stdout, stdout=subprocess.PIPE, timeout=120)
    dumper.stdout.close()
    assert dumper.wait(timeout=120) == 0 and jq.returncode == 0
    return [json.loads(line) for line in jq.stdout.decode().splitlines()]


# Each case: the subcommand, the array of the whole document that becomes
# lines, and the kinds of those lines.
STREAMS = [
    (["program", PROGRAM], "entries", ["entry"]),
    (["program", "--records", "all", PROGRAM], "records", ["record"]),
    (["program", "--steps", "4-9", PROGRAM], "entries", ["entry"]),
    (["blocks", PROGRAM], "blocks", ["block"]),
    (["comment", COMMENT], "entries", ["comment_entry", "comment"]),
    (["parameter", PARAMETER], None, []),
]


@pytest.mark.parametrize("args,array,kinds", STREAMS, ids=["entries", "records", "steps", "blocks", "comments", "slots"])
def test_stream_is_the_whole_document_line_by_line(dump, schema, args, array, kinds):
    lines = jq_lines(dump, args[:1] + ["--json", "--stream"] + args[1:])
    errors = [e for line in lines for e in schema.iter_errors(line)]
    assert not errors, errors[0]
    _, out, _ = run(dump, *args[:1], "--json", *args[1:])
    whole = json_lines(out, schema)[0]
    head, items, end = lines[0], lines[1:-1], lines[-1]
    assert all(line["file"] == args[-1] for line in lines)
    assert {i["kind"] for i in items} <= set(kinds) and end["kind"] == "end" and end["left_out"] == 0
    if array is None:
        assert head == whole and items == []
        return
    assert end["shown"] == sum(i["kind"] == kinds[-1] for i in items)
    strip = lambda d: {k: v for k, v in d.items() if k not in ("schema", "file", "kind")}
    assert head == {k: v for k, v in whole.items() if k != array}
    if kinds == ["comment_entry", "comment"]:
        rebuilt = []
        for i in items:
            if i["kind"] == "comment_entry":
                rebuilt.append(dict(strip(i), comments=[]))
            else:
                rebuilt[-1]["comments"].append({k: v for k, v in strip(i).items() if k != "entry"})
        assert rebuilt == whole[array]
    else:
        assert [strip(i) for i in items] == whole[array]


def test_a_stream_of_a_project_and_with_limit(dump, schema):
    lines = jq_lines(dump, ["project", "--stream", "--limit", "3", PROGRAM, COMMENT, PARAMETER])
    assert lines[0] == {"schema": 3, "kind": "project", "files": [PROGRAM, COMMENT, PARAMETER]}
    ends = [(line["file"], line["lines"], line["shown"], line["left_out"]) for line in lines if line["kind"] == "end"]
    assert ends == [(PROGRAM, "blocks", 3, 4), (COMMENT, "comments", 3, 13), (PARAMETER, "slots", 3, 22)]
    for line in lines:
        errors = list(schema.iter_errors(line))
        assert not errors, (line, errors[0])


def test_stored_16_bit_fields_are_flagged_beside_the_count_they_cut(dump, schema, folder):
    # 33,000 blocks of a branch and a closing record of 3 bytes, and the end:
    # 66,001 entries (66,002 with the header entry), a body of 198,003 bytes.
    body = (files.record(0, length=3) + files.record(70, length=3)) * 33000 + files.record(56, length=3)
    path = "BIG.PRG"
    with open(os.path.join(folder, path), "wb") as f:
        f.write(files.program([body]))
    code, out, err = run(dump, "program", "--limit", "0", path, cwd=folder)
    assert code == 0, err
    assert out.decode().splitlines()[3] == (
        "  table size 528016, program size 1395 (stored, low 16 bits of 198,003), "
        "entry total 466 (stored, low 16 bits of 66,002): 66001 entries, 33001 circuit blocks, 198003 record bytes")
    code, out, _ = run(dump, "program", "--json", "--limit", "0", path, cwd=folder)
    doc = json_lines(out, schema)[0]
    assert (doc["program_size"], doc["body_length"], doc["entry_total"], doc["entry_count"]) == (1395, 198003, 466, 66001)
    # Where they do not cut, the fields stand alone.
    _, out, _ = run(dump, "program", PROGRAM)
    assert "table size 128, program size 84, entry total 16: 15 entries" in out.decode()


def test_the_header_is_shown_as_hex_and_as_text(dump, schema):
    _, out, _ = run(dump, "program", PROGRAM)
    lines = out.decode().splitlines()
    assert lines[1].startswith("  header (68 bytes) 434F4E5645594F52")
    assert lines[2] == "  header text |CONVEYOR" + "." * 60 + "|"
    _, out, _ = run(dump, "auto", "--json", PROGRAM, COMMENT, PARAMETER)
    docs = json_lines(out, schema)
    assert [d["header_text"] for d in docs] == ["CONVEYOR" + "." * 60, "CONVEYOR" + "." * 64, ""]
