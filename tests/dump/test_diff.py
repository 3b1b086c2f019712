# quorvane-dump diff and textconv through the real binary: generated pairs
# of programs whose JSON must rebuild the new file byte for byte from the old
# one, with the operations that were made; exit status as diff(1); the text
# and --stat of a hand-made revision; comments and parameters; project
# folders; and git with the textconv driver and the external diff driver.
import json
import os
import re
import shutil
import subprocess

import pytest

from files import comment, parameter, program, record

# ---- generated programs -----------------------------------------------------


def block(ident, inner=2, extra=()):
    """A circuit block known by ident (bytes 3 and 4 of its first record): a
    branch-opening record, inner neutral records, the extra records, a closing record."""
    records = [bytes([5, 0x00, 1, ident & 255, ident >> 8])]
    records += [bytes([5, 0x06 + k, 1, 0, 0]) for k in range(inner)]
    records += list(extra)
    records.append(bytes([5, 0x42, 1, 0, 0]))
    return b"".join(records)


def prog(blocks, header=None):
    data = bytearray(program([b"".join(blocks)]))
    if header:
        for at, value in header.items():
            data[at] = value
    return bytes(data)


def diff_schema():
    import jsonschema
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "..", "tools", "dump", "quorvane-diff.schema.json")) as f:
        return jsonschema.Draft202012Validator(json.load(f))


SCHEMA = diff_schema()


def rebuild(old, lines):
    """NEW from OLD and the diff's JSON Lines alone (each document checked against the schema)."""
    docs = [json.loads(line) for line in lines.splitlines()]
    for d in docs:
        errors = sorted(SCHEMA.iter_errors(d), key=str)
        assert not errors, (d, errors[0])
    assert docs[0]["schema"] == "quorvane-diff" and docs[0]["version"] == 1
    out = bytearray()
    kind = docs[0]["kind"]
    for d in docs[1:]:
        op = d["op"]
        if op == "header":
            if kind == "program":
                out += bytes.fromhex(d["bytes"]) if not d["same"] else old[:d["length"]]
        elif op == "pieces":
            for p in d["pieces"]:
                out += bytes.fromhex(p["bytes"]) if "bytes" in p else old[p["old_at"]:p["old_at"] + p["length"]]
        elif op in ("same", "moved"):
            out += old[d["old_at"]:d["old_at"] + d["length"]]
        elif op == "added" and "bytes" in d:
            out += bytes.fromhex(d["bytes"])
        elif op == "changed" and "records" in d and kind == "program":
            for r in d["records"]:
                if r["op"] == "same":
                    out += old[r["old_at"]:r["old_at"] + r["length"]]
                elif r["op"] in ("added", "changed"):
                    out += bytes.fromhex(r["bytes"])
    assert docs[-1]["op"] == "end" and docs[-1]["new_size"] == len(out)
    return bytes(out), docs


BASE = [block(i) for i in range(40)]


def moved(blocks, frm, to):
    b = list(blocks)
    b.insert(to, b.pop(frm))
    return b


def replaced(blocks, at, new):
    b = list(blocks)
    b[at] = new
    return b


# name, old blocks, new blocks, header change of new, the block counts expected
PAIRS = [
    ("insertion early", BASE, BASE[:2] + [block(900)] + BASE[2:], None, dict(added=1)),
    ("insertions", BASE, BASE[:5] + [block(901), block(902)] + BASE[5:30] + [block(903)] + BASE[30:], None, dict(added=3)),
    ("removals", BASE, BASE[:3] + BASE[4:20] + BASE[22:], None, dict(removed=3)),
    ("move", BASE, moved(BASE, 5, 30), None, dict(moved=1)),
    ("record replaced", BASE, replaced(BASE, 10, block(10, extra=[bytes([5, 0x10, 1, 0, 0])])[:0] +
                                         bytes([5, 0, 1, 10, 0]) + bytes([5, 0x06, 1, 0, 0]) + bytes([5, 0x09, 1, 0, 0]) +
                                         bytes([5, 0x42, 1, 0, 0])), None, dict(changed=1)),
    ("record added inside", BASE, replaced(BASE, 12, block(12, inner=3)), None, dict(changed=1)),
    ("record removed inside", BASE, replaced(BASE, 13, block(13, inner=1)), None, dict(changed=1)),
    ("records between entries", BASE, replaced(BASE, 14, block(14, extra=[bytes([3, 0x92, 0]), bytes([4, 0x80, 1, 0])])),
     None, dict(changed=1)),
    ("header", BASE, BASE, {0: 0x51, 67: 7}, dict()),
    ("header and body", BASE, BASE[1:] + [block(950)], {10: 1}, dict(added=1, removed=1)),
    ("repeated rungs", [block(1)] * 300, [block(1)] * 100 + [block(2)] + [block(1)] * 150 + [block(3)] + [block(1)] * 50,
     None, dict(added=2)),
    ("repeated rungs removed", [block(1)] * 300, [block(1)] * 290, None, dict(removed=10)),
    ("nothing in common", [block(i) for i in range(20)], [block(500 + i, inner=0) for i in range(25)], None, None),
    ("empty to some", [block(0)], [block(0)] + BASE, None, dict(added=40)),
]


def diff_json(dump, tmp_path, old, new, names=("OLD.PRG", "NEW.PRG")):
    a, b = tmp_path / names[0], tmp_path / names[1]
    a.write_bytes(old)
    b.write_bytes(new)
    return dump.run("diff", "--json", str(a), str(b))


@pytest.mark.parametrize("name,old,new,header,expected", PAIRS, ids=[p[0] for p in PAIRS])
def test_the_json_rebuilds_new_and_tells_what_was_done(dump, tmp_path, name, old, new, header, expected):
    old_file, new_file = prog(old), prog(new, header)
    status, out, err = diff_json(dump, tmp_path, old_file, new_file)
    assert status == 1, err
    rebuilt, docs = rebuild(old_file, out.decode())
    assert rebuilt == new_file
    counts = docs[-1]["blocks"]
    assert docs[1]["same"] == (header is None)
    if expected is not None:
        for op in ("moved", "changed", "added", "removed"):
            assert counts[op] == expected.get(op, 0), (op, counts)
    else:  # nothing in common: every new block added, every old one removed
        assert counts["same"] == 0 and counts["added"] + counts["changed"] == 25


def test_a_changed_block_names_its_records(dump, tmp_path):
    new = replaced(BASE, 12, block(12, inner=3))
    status, out, _ = diff_json(dump, tmp_path, prog(BASE), prog(new))
    [changed] = [d for d in map(json.loads, out.decode().splitlines()) if d.get("op") == "changed"]
    assert (changed["old"], changed["new"]) == (12, 12)
    assert [(r["op"], r["count"]) for r in changed["records"]] == [("same", 3), ("added", 1), ("same", 1)]
    assert changed["records"][1]["bytes"] == "0508010000"


def test_identical_files_say_nothing_and_exit_0(dump, tmp_path):
    for args in ((), ("--stat",)):
        a, b = tmp_path / "A.PRG", tmp_path / "B.PRG"
        a.write_bytes(prog(BASE))
        b.write_bytes(prog(BASE))
        assert dump.run("diff", *args, str(a), str(b)) == (0, b"", "")


def test_trouble_exits_2_and_kinds_are_told_by_content(dump, tmp_path):
    good, bad = tmp_path / "MAIN.PRG", tmp_path / "BROKEN.PRG"
    good.write_bytes(prog(BASE))
    bad.write_bytes(prog(BASE) + bytes([0, 0]))  # a record of length 0
    status, out, err = dump.run("diff", str(good), str(bad))
    assert status == 2 and out == b"" and "BROKEN.PRG" in err and "refused" in err
    status, _, err = dump.run("diff", str(good), str(tmp_path / "MISSING.PRG"))
    assert status == 2 and "MISSING.PRG" in err
    # kinds by content: programs under names that hint at comments still compare as programs
    a, b = tmp_path / "OLD.comment.bin", tmp_path / "NEW.comment.bin"
    a.write_bytes(prog(BASE))
    b.write_bytes(prog(BASE[1:]))
    status, out, err = dump.run("diff", "--stat", str(a), str(b))
    assert (status, err) == (1, "") and b"(program): blocks 0 changed, 0 added, 1 removed" in out
    cmt = tmp_path / "MAIN.CMT"
    cmt.write_bytes(comment([(b"X0", 1)], 8, [b"HELLO"]))
    status, _, err = dump.run("diff", str(good), str(cmt))
    assert status == 2 and "one kind" in err


HAND_OLD = [block(1), block(2), block(3), block(4), block(5), block(6)]
HAND_NEW = [block(1), block(2), block(3, inner=3), block(4), block(77), block(5), block(6)]

HAND_TEXT = """\
--- OLD.PRG\tprogram, 6 blocks, 24 records
+++ NEW.PRG\tprogram, 7 blocks, 29 records
  block 1 (steps 4-7) -> block 1 (steps 4-7), same, 4 records
@@ block 2 (steps 8-11) -> block 2 (steps 8-12), 1 record changed @@
  ... 2 records the same
       10  indexed       05 07 01 00 00
+      11  indexed       05 08 01 00 00
       12  indexed       05 42 01 00 00
  block 3 (steps 12-15) -> block 3 (steps 13-16), same, 4 records
@@ block - -> block 4 (steps 17-20), added, 4 records @@
+      17  indexed       05 00 01 4D 00
+      18  indexed       05 06 01 00 00
+      19  indexed       05 07 01 00 00
+      20  indexed       05 42 01 00 00
  block 4 (steps 16-19) -> block 5 (steps 21-24), same, 4 records
"""


HAND_JSON = """\
{"schema":"quorvane-diff","version":1,"kind":"program","old":{"name":"OLD.PRG","size":188,"blocks":6,"records":24},\
"new":{"name":"NEW.PRG","size":213,"blocks":7,"records":29}}
{"op":"header","same":true,"length":68}
{"op":"same","old":0,"new":0,"count":2,"old_at":68,"length":40}
{"op":"changed","old":2,"new":2,"old_steps":[8,11],"new_steps":[8,12],"similarity_percent":89,"records":[\
{"op":"same","old":0,"new":0,"count":3,"old_at":108,"length":15},{"op":"added","new":3,"count":1,"bytes":"0508010000"},\
{"op":"same","old":3,"new":4,"count":1,"old_at":123,"length":5}]}
{"op":"same","old":3,"new":3,"count":1,"old_at":128,"length":20}
{"op":"added","new":4,"new_steps":[17,20],"records":4,"bytes":"0500014D00050601000005070100000542010000"}
{"op":"same","old":4,"new":5,"count":2,"old_at":148,"length":40}
{"op":"end","same":false,"new_size":213,"blocks":{"same":5,"moved":0,"changed":1,"added":1,"removed":0},\
"records":{"changed":0,"added":5,"removed":0}}
"""


def test_text_and_stat_of_a_hand_made_revision(dump, tmp_path):
    a, b = tmp_path / "OLD.PRG", tmp_path / "NEW.PRG"
    a.write_bytes(prog(HAND_OLD))
    b.write_bytes(prog(HAND_NEW))
    status, out, err = dump.run("diff", "-U", "1", "OLD.PRG", "NEW.PRG", cwd=tmp_path)
    assert (status, err) == (1, "")
    assert out.decode() == HAND_TEXT
    status, out, _ = dump.run("diff", "--stat", "OLD.PRG", "NEW.PRG", cwd=tmp_path)
    assert out.decode() == ("OLD.PRG -> NEW.PRG (program): blocks 1 changed, 1 added, 0 removed, 0 moved, 5 same; "
                            "records 0 changed, 5 added, 0 removed\n")
    status, out, _ = dump.run("diff", "--json", "OLD.PRG", "NEW.PRG", cwd=tmp_path)
    # Blocks of 20 bytes from offset 68: blocks 0-1 copied (68-108), block 2 changed (its first three
    # records copied from 108, a record added, its last copied from 123), block 3 copied (128), a block
    # added (its 20 bytes), blocks 4-5 copied (148-188).
    assert out.decode() == HAND_JSON
    status, out, _ = dump.run("diff", "--color=always", "OLD.PRG", "NEW.PRG", cwd=tmp_path)
    assert b"\x1b[32m+" in out and b"\x1b[36m@@" in out
    status, out, _ = dump.run("diff", "OLD.PRG", "NEW.PRG", cwd=tmp_path)  # not a terminal: no colour
    assert b"\x1b[" not in out


def test_comments_by_label_and_slot(dump, tmp_path):
    spare = [b"SPARE%d" % k for k in range(6)]  # nine slots or more: the width is the slots' own
    old = comment([(b"X0", 2), (b"X1", 1), (b"Y0", 1), (b"Z0", 6)], 8, [b"START", b"STOP", b"MOTOR", b"LAMP"] + spare)
    new = comment([(b"X0", 2), (b"X9", 1), (b"Y0", 1), (b"Z0", 6), (b"Y1", 1)], 8,
                  [b"START", b"HALT", b"MOTOR", b"LAMP"] + spare + [b"BELL"])
    a, b = tmp_path / "OLD.CMT", tmp_path / "NEW.CMT"
    a.write_bytes(old)
    b.write_bytes(new)
    status, out, err = dump.run("diff", "OLD.CMT", "NEW.CMT", cwd=tmp_path)
    assert status == 1, err
    text = out.decode()
    assert '@@ entry 0 "X0" -> entry 0 "X0", 1 slot changed @@\n-slot 1: "STOP"\n+slot 1: "HALT"\n' in text
    assert '@@ entry 1 "X1" -> entry 1 "X9", renamed @@' in text
    assert '@@ entry - -> entry 4 "Y1", added, 1 slots @@\n+slot 0: "BELL"\n' in text
    status, out, _ = dump.run("diff", "--json", "OLD.CMT", "NEW.CMT", cwd=tmp_path)
    rebuilt, docs = rebuild(old, out.decode())
    assert rebuilt == new
    assert {d["op"] for d in docs if d.get("unit") == "entry"} == {"changed", "renamed", "added"}


def test_parameters_slot_by_slot_with_names(dump, tmp_path):
    old = parameter([(0xC2, 0, 10), (0x90, 0, 5)])
    new = parameter([(0xC2, 0, 12), (0x90, 0, 5)])
    a, b = tmp_path / "OLD.PAR", tmp_path / "NEW.PAR"
    a.write_bytes(old)
    b.write_bytes(new)
    status, out, _ = dump.run("diff", "OLD.PAR", "NEW.PAR", cwd=tmp_path)
    text = out.decode()
    assert status == 1 and "@@ address table, 3 slots changed @@" in text
    assert "-slot  3 CODE_194   10\n+slot  3 CODE_194   12\n" in text and "COPY_194_A" in text
    status, out, _ = dump.run("diff", "--json", "OLD.PAR", "NEW.PAR", cwd=tmp_path)
    rebuilt, docs = rebuild(old, out.decode())
    assert rebuilt == new and [d["name"] for d in docs if d.get("unit") == "slot"] == ["CODE_194", "COPY_194_A", "COPY_194_B"]


def test_two_project_folders_paired_by_kind(dump, tmp_path):
    for side, blocks, text in (("v1", BASE, b"STOP"), ("v2", BASE[:5] + [block(900)] + BASE[5:], b"HALT")):
        d = tmp_path / side
        d.mkdir()
        (d / "MAIN.PRG").write_bytes(prog(blocks))
        (d / "MAIN.CMT").write_bytes(comment([(b"X0", 1), (b"X1", 8)], 8, [text] + [b"SPARE"] * 8))
        (d / "MAIN.PAR").write_bytes(parameter([(0x90, 0, 5)]))
        (d / "README.TXT").write_bytes(b"not a project file")
    status, out, err = dump.run("diff", "--stat", "v1", "v2", cwd=tmp_path)
    assert status == 1, err
    lines = sorted(out.decode().replace("\\", "/").splitlines())  # the Windows build joins with a backslash
    assert len(lines) == 2
    assert lines[0].startswith("v1/MAIN.CMT -> v2/MAIN.CMT (comment): entries 1 changed")
    assert lines[1].startswith("v1/MAIN.PRG -> v2/MAIN.PRG (program): blocks 0 changed, 1 added")


def test_a_large_program_with_a_few_inserted_blocks(dump, tmp_path):
    old = [block(i % 60000, inner=i % 4) for i in range(60000)]
    new = old[:100] + [block(61000)] + old[100:40000] + [block(61001), block(61002)] + old[40000:]
    old_file, new_file = prog(old), prog(new)
    status, out, _ = diff_json(dump, tmp_path, old_file, new_file)
    rebuilt, docs = rebuild(old_file, out.decode())
    assert status == 1 and rebuilt == new_file
    assert docs[-1]["blocks"] == dict(same=60000, moved=0, changed=0, added=3, removed=0)
    assert len(docs) < 12  # same blocks in runs, not one document each


# ---- textconv and git --------------------------------------------------------


def test_textconv_has_no_offsets_or_steps(dump, tmp_path):
    a, b = tmp_path / "A.PRG", tmp_path / "B.PRG"
    a.write_bytes(prog(BASE))
    b.write_bytes(prog([block(900)] + BASE))
    _, ta, _ = dump.run("textconv", str(a), check=0)
    _, tb, _ = dump.run("textconv", str(b), check=0)
    la, lb = ta.decode().splitlines(), tb.decode().splitlines()
    assert lb[:2] == la[:2] and lb[2 + 5:] == la[2:]  # five lines added, every later line unchanged
    assert la[2] == "block plain, 4 records" and la[3] == "  indexed       05 00 01 00 00"


@pytest.fixture
def git(tmp_path, dump):
    """A git repository in tmp_path with the quorvane drivers set up as the
    README tells, git's own configuration isolated from the user's."""
    if shutil.which("git") is None:
        pytest.skip("git is not installed")
    repo = tmp_path / "repo"
    repo.mkdir()
    home = tmp_path / "home"
    home.mkdir()
    env = dict(os.environ, HOME=str(home), GIT_CONFIG_GLOBAL=str(home / ".gitconfig"), GIT_CONFIG_NOSYSTEM="1",
               GIT_AUTHOR_NAME="T", GIT_AUTHOR_EMAIL="t@example.invalid", GIT_COMMITTER_NAME="T",
               GIT_COMMITTER_EMAIL="t@example.invalid", GIT_PAGER="cat", PAGER="cat", LC_ALL="C")
    driver = " ".join(dump.emulator + [dump.binary])

    def run(*args, check=True):
        p = subprocess.run(["git", *args], cwd=repo, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if check:
            assert p.returncode == 0, (args, p.stderr)
        return p.stdout.decode("utf-8", "replace")

    run("init", "-q")
    (repo / ".gitattributes").write_text("*.PRG diff=quorvane\n*.CMT diff=quorvane\n*.PAR diff=quorvane\n")
    run("config", "diff.quorvane.textconv", driver + " textconv")
    run("config", "diff.quorvane.cachetextconv", "true")
    run("config", "diff.quorvane.xfuncname", "^((block|entry) .*)$")
    run.repo = repo
    run.driver = driver
    return run


def commit(git, message, files):
    for name, data in files.items():
        (git.repo / name).write_bytes(data)
    git("add", "-A")
    git("commit", "-q", "-m", message)


def test_git_shows_block_level_changes(git):
    cmt1 = comment([(b"X0", 1), (b"X1", 8)], 8, [b"STOP"] + [b"SPARE"] * 8)
    commit(git, "first", {"MAIN.PRG": prog(BASE), "MAIN.CMT": cmt1, "MAIN.PAR": parameter([(0x90, 0, 5)])})
    commit(git, "an early block", {"MAIN.PRG": prog(BASE[:1] + [block(900)] + BASE[1:])})
    commit(git, "texts and settings", {"MAIN.CMT": comment([(b"X0", 1), (b"X1", 8)], 8, [b"HALT"] + [b"SPARE"] * 8),
                                       "MAIN.PAR": parameter([(0x90, 0, 6)])})
    diff = git("diff", "HEAD~2", "HEAD~1", "--", "MAIN.PRG")
    added = [l for l in diff.splitlines() if l.startswith("+") and not l.startswith("+++")]
    removed = [l for l in diff.splitlines() if l.startswith("-") and not l.startswith("---")]
    # the insertion is five added lines (a block header and its four records), nothing else changed
    assert removed == [] and added == ["+block plain, 4 records", "+  indexed       05 00 01 84 03"] + \
        ["+  indexed       05 0%d 01 00 00" % k for k in (6, 7)] + ["+  indexed       05 42 01 00 00"]
    assert re.search(r"^@@ -\d+,\d+ \+\d+,\d+ @@ block plain, 4 records$", diff, re.M)  # the hunk names a block
    log = git("log", "-p", "--format=%s")
    assert '-  "X0" slot 0: "STOP"' in log and '+  "X0" slot 0: "HALT"' in log
    assert "-slot  6 CODE_144   5" in log and "+slot  6 CODE_144   6" in log
    # A damaged revision does not stop git: its text says so and shows its bytes.
    commit(git, "damaged", {"MAIN.PRG": prog(BASE[:2]) + bytes([0, 0])})
    damaged = git("show", "HEAD", "--", "MAIN.PRG")
    assert "+unread: no reader accepts the file" in damaged and "05 42 01 00 00 00 00\n" in damaged
    git("reset", "-q", "--hard", "HEAD~1")
    shown = git("show", "--textconv", "HEAD~1:MAIN.PRG")
    assert shown.startswith("program\nheader ") and "block plain, 4 records" in shown
    # A block moved: git's moved-line colours (bold magenta, bold cyan) mark its lines on both sides.
    commit(git, "a block moved", {"MAIN.PRG": prog(BASE[:1] + [block(900)] + BASE[1:5] + BASE[6:30] + [BASE[5]] + BASE[30:])})
    moved = git("diff", "--color-moved=plain", "--color=always", "HEAD~1", "HEAD", "--", "MAIN.PRG")
    plain = moved.replace("\x1b[m", "")
    assert "\x1b[1;35m-  indexed       05 00 01 05 00" in plain
    assert "\x1b[1;36m+\x1b[1;36m  indexed       05 00 01 05 00" in plain


def test_git_external_diff_driver(git):
    commit(git, "first", {"MAIN.PRG": prog(BASE)})
    commit(git, "second", {"MAIN.PRG": prog(BASE[:3] + [block(900)] + BASE[3:])})
    # git runs the command with: path old-file old-hex old-mode new-file new-hex new-mode
    script = git.repo.parent / "qdiff.sh"
    script.write_text('#!/bin/sh\nexec %s diff --color=never "$2" "$5"\n' % git.driver)
    script.chmod(0o755)
    git("config", "diff.quorvane.command", str(script))
    out = git("diff", "--ext-diff", "HEAD~1", "HEAD", "--", "MAIN.PRG", check=False)
    assert "@@ block - -> block 3 (steps 12-15), added, 4 records @@" in out
    # the driver's status: 1 for different, which git takes as a failure of the external diff
    script.write_text('#!/bin/sh\n%s diff --color=never "$2" "$5"\ntest $? -le 1\n' % git.driver)
    out = git("diff", "--ext-diff", "HEAD~1", "HEAD", "--", "MAIN.PRG")
    assert "added, 4 records" in out
