# scan on a real engineer's archive: several roots and lists of them, places
# that cannot be followed each named and counted (exit 1), files that vanish
# while it runs, a scan cut off and resumed, CSV, and the progress line.
import csv
import io
import json
import os
import re
import shutil
import signal
import subprocess
import sys

import pytest

import files
from conftest import json_lines

PROGRAM = "conveyor.program.bin"
COMMENT = "conveyor.comment.bin"
PARAMETER = "conveyor.parameter.bin"
UNCLOSED = "unclosed.program.bin"
TIMING = ("scanned", "bytes", "milliseconds", "files_per_second", "bytes_per_second")


def sample(dump, name):
    with open(os.path.join(dump.samples, name), "rb") as f:
        return f.read()


def put(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def shown(dump, *parts):
    """A path as the walk of the dumper joins it."""
    return ("\\" if dump.windows else "/").join(parts)


def rows_and_summary(out, schema):
    docs = json_lines(out, schema)
    assert docs[-1]["kind"] == "summary"
    return docs[:-1], docs[-1]


def counts(summary):
    return {k: v for k, v in summary.items() if k not in TIMING and k != "resumed"}


@pytest.mark.skipif(not hasattr(os, "geteuid"), reason="POSIX permissions")
def test_every_place_that_cannot_be_followed_is_named_counted_and_fails_the_scan(dump, schema, folder):
    if dump.windows:
        pytest.skip("Wine does not enforce POSIX permissions for root, and lists no dangling link")
    tree = os.path.join(folder, "tree")
    put(os.path.join(tree, "a.program.bin"), sample(dump, PROGRAM))
    put(os.path.join(tree, "b.comment.bin"), sample(dump, COMMENT))
    put(os.path.join(tree, "bad.program.bin"), sample(dump, UNCLOSED))
    put(os.path.join(tree, "notes.txt"), b"not a project file\n")
    put(os.path.join(tree, "locked", "c.program.bin"), sample(dump, PROGRAM))
    os.chmod(os.path.join(tree, "locked"), 0o000)
    put(os.path.join(tree, "secret.parameter.bin"), sample(dump, PARAMETER))
    os.chmod(os.path.join(tree, "secret.parameter.bin"), 0o000)
    os.symlink("nowhere.program.bin", os.path.join(tree, "gone.program.bin"))
    os.symlink("loop.comment.bin", os.path.join(tree, "loop.comment.bin"))
    os.symlink(".", os.path.join(tree, "here"))
    put(os.path.join(tree, "sub", "d.parameter.bin"), sample(dump, PARAMETER))
    put(os.path.join(folder, "other", "e.program.bin"), sample(dump, PROGRAM))

    code, out, err = dump.run("scan", "--json", "tree", "other", "missing", cwd=folder, unprivileged=True)
    assert code == 1
    rows, summary = rows_and_summary(out, schema)
    assert [(r["file"], r["outcome"], r.get("kind")) for r in rows] == [
        ("tree/a.program.bin", "read", "program"),
        ("tree/b.comment.bin", "read", "comment"),
        ("tree/bad.program.bin", "refused", "program"),
        ("tree/gone.program.bin", "broken_link", None),
        ("tree/locked", "unreadable_folder", None),
        ("tree/loop.comment.bin", "broken_link", None),
        ("tree/secret.parameter.bin", "unreadable", "parameter"),
        ("tree/sub/d.parameter.bin", "read", "parameter"),
        ("other/e.program.bin", "read", "program"),
        ("missing", "unreadable", None),
    ]
    assert err.splitlines() == [
        "quorvane-dump: tree/gone.program.bin: broken link: No such file or directory",
        "quorvane-dump: tree/locked: cannot list the folder: Permission denied",
        "quorvane-dump: tree/loop.comment.bin: broken link: Too many levels of symbolic links",
        "quorvane-dump: tree/secret.parameter.bin: Permission denied",
        "quorvane-dump: missing: No such file or directory",
    ]
    assert counts(summary) == {
        "schema": 2, "kind": "summary", "roots": ["tree", "other", "missing"],
        "files": 7, "read": 4, "refused": 1, "unreadable": 2, "vanished": 0,
        "unreadable_folders": 1, "broken_links": 2, "programs": 3, "comments": 1, "parameters": 2,
        "others": 1, "folder_links": 1}
    # The text says the same, with the same lines on stderr.
    code, out, err2 = dump.run("scan", "tree", "other", "missing", cwd=folder, unprivileged=True)
    assert code == 1 and err2 == err
    assert "3 roots: 7 files (3 program, 1 comment, 2 parameter): 4 read, 1 refused, 2 unreadable, 0 vanished; " \
           "1 unreadable folders, 2 broken links; 1 other files; 1 links to folders not followed\n" in out.decode()
    assert "tree/locked: unreadable folder: Permission denied\n" in out.decode()


def test_a_folder_that_is_its_own_ancestor_ends_the_walk(dump, schema, folder):
    # Wine shows a link to a folder as a folder: the walk knows the folder again.
    put(os.path.join(folder, "tree", "sub", PROGRAM), sample(dump, PROGRAM))
    os.symlink("..", os.path.join(folder, "tree", "sub", "up"))
    code, out, err = dump.run("scan", "--json", "tree", cwd=folder)
    assert code == 0, err
    rows, summary = rows_and_summary(out, schema)
    assert [r["file"] for r in rows] == [shown(dump, "tree", "sub", PROGRAM)]
    assert summary["folder_links"] == 1


def hold_and_change(dump, folder, args, change):
    """Runs scan with the test handshake: once its list is made the scan
    waits; change() runs then, and the scan goes on."""
    marker = os.path.join(folder, "hold")
    put(marker, b"")
    p = subprocess.Popen(dump.command(*args), cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=dump.env(QUORVANE_DUMP_SCAN_HOLD=marker))
    try:
        first = p.stderr.readline().decode()
        assert first.startswith("quorvane-dump: scan: listed; holding while "), first
        change()
        os.remove(marker)
        out, err = p.communicate(timeout=120)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    return p.returncode, out, err.decode().replace("\r\n", "\n")


def test_files_that_vanish_during_the_scan_are_named_and_counted(dump, schema, folder):
    tree = os.path.join(folder, "tree")
    put(os.path.join(tree, "a.program.bin"), sample(dump, PROGRAM))
    put(os.path.join(tree, "victim.program.bin"), sample(dump, PROGRAM))
    put(os.path.join(tree, "sub", "x.comment.bin"), sample(dump, COMMENT))
    put(os.path.join(tree, "z.parameter.bin"), sample(dump, PARAMETER))

    def remove():
        os.remove(os.path.join(tree, "victim.program.bin"))
        shutil.rmtree(os.path.join(tree, "sub"))

    code, out, err = hold_and_change(dump, folder, ["scan", "--json", "tree"], remove)
    assert code == 1, err
    rows, summary = rows_and_summary(out, schema)
    victim, gone = shown(dump, "tree", "victim.program.bin"), shown(dump, "tree", "sub", "x.comment.bin")
    assert [(r["file"], r["outcome"]) for r in rows] == [
        (shown(dump, "tree", "a.program.bin"), "read"),
        (gone, "vanished"),
        (victim, "vanished"),
        (shown(dump, "tree", "z.parameter.bin"), "read"),
    ]
    lines = err.splitlines()
    assert [line.split(": vanished during the scan: ")[0] for line in lines] == [
        "quorvane-dump: " + gone, "quorvane-dump: " + victim]
    if not dump.windows:
        assert lines[1] == "quorvane-dump: %s: vanished during the scan: No such file or directory" % victim
    assert (summary["files"], summary["read"], summary["vanished"]) == (4, 2, 2)


def make_archive(root, count):
    """count small files of the three kinds in folders of 50, a few refused."""
    import random
    rng = random.Random(11)
    makers = [lambda: files.random_program(rng, rng.randint(1, 4)), lambda: files.random_comment(rng),
              lambda: files.random_parameter(rng)]
    kinds = ["program", "comment", "parameter"]
    for i in range(count):
        put(os.path.join(root, "p%03d" % (i // 50), "f%05d.%s.bin" % (i, kinds[i % 3])), makers[i % 3]())


def test_a_scan_cut_off_half_way_and_resumed_gives_the_rows_of_one_whole_scan(dump, schema, folder):
    make_archive(os.path.join(folder, "archive"), 2400)
    code, whole, _ = dump.run("scan", "--json", "-j", "2", "archive", cwd=folder)
    whole_rows, whole_summary = rows_and_summary(whole, schema)
    assert len(whole_rows) == 2400 and whole_summary["refused"] > 0 and code == 1

    # Cut off: read 400 rows, stop reading (the scan blocks on the full pipe), kill it.
    p = subprocess.Popen(dump.command("scan", "--json", "-j", "2", "archive"), cwd=folder,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=dump.env())
    head = b"".join(p.stdout.readline() for _ in range(400))
    p.send_signal(signal.SIGKILL)
    first = head + p.stdout.read()
    p.wait()
    assert b'"kind":"summary"' not in first
    put(os.path.join(folder, "first.jsonl"), first)
    complete = first[:first.rfind(b"\n") + 1]  # a line the kill cut is read again
    done = len(complete.splitlines())
    assert 400 <= done < 2400

    code, rest, _ = dump.run("scan", "--json", "-j", "2", "--resume", "first.jsonl", "archive", cwd=folder)
    assert code == 1
    rest_rows, rest_summary = rows_and_summary(rest, schema)
    # The same rows: the earlier output's whole lines, then this run's, are the whole scan's, byte for byte.
    assert complete + b"".join(rest.splitlines(keepends=True)[:-1]) == b"".join(whole.splitlines(keepends=True)[:-1])
    # The same summary: every count of the whole scan; only this run's own reading differs.
    assert counts(rest_summary) == counts(whole_summary)
    assert rest_summary["resumed"] == done and rest_summary["scanned"] == 2400 - done

    # Resumed from everything, nothing is read and the counts stand; text and CSV take --resume too.
    put(os.path.join(folder, "rest.jsonl"), rest)
    code, again, _ = dump.run("scan", "--json", "--resume", "first.jsonl", "--resume", "rest.jsonl", "archive",
                              cwd=folder)
    rows, summary = rows_and_summary(again, schema)
    assert rows == [] and counts(summary) == counts(whole_summary) and summary["scanned"] == 0
    code, text, _ = dump.run("scan", "--resume", "first.jsonl", "--resume", "rest.jsonl", "archive", cwd=folder)
    assert code == 1 and ("; 2400 resumed from an earlier output\nscanned 0 files" in text.decode())


def test_files_from_a_list_one_a_line_or_nul_separated(dump, schema, folder):
    tree = os.path.join(folder, "tree")
    put(os.path.join(tree, "with space.program.bin"), sample(dump, PROGRAM))
    put(os.path.join(tree, "a.comment.bin"), sample(dump, COMMENT))
    put(os.path.join(tree, "sub", "b.parameter.bin"), sample(dump, PARAMETER))
    # CRLF and LF lines, an empty line, a folder (walked), a name given twice, a missing file.
    put(os.path.join(folder, "list.txt"), b"tree/with space.program.bin\r\ntree/sub\n\ntree/a.comment.bin\n"
                                          b"tree/a.comment.bin\ntree/missing.program.bin\n")
    code, out, err = dump.run("scan", "--json", "--files-from", "list.txt", cwd=folder)
    assert code == 1
    rows, summary = rows_and_summary(out, schema)
    assert [(r["file"], r["outcome"]) for r in rows] == [
        ("tree/with space.program.bin", "read"),
        (shown(dump, "tree/sub", "b.parameter.bin"), "read"),
        ("tree/a.comment.bin", "read"),
        ("tree/missing.program.bin", "unreadable"),
    ]
    assert err.splitlines()[0].startswith("quorvane-dump: tree/missing.program.bin: ")
    assert summary["roots"] == [] and summary["files_from"] == "list.txt"

    # NUL-separated on standard input, beside a root on the line; names may hold a line break.
    names = ["tree/a.comment.bin", "tree/with space.program.bin"]
    if not dump.windows:
        put(os.path.join(tree, "two\nlines.parameter.bin"), sample(dump, PARAMETER))
        names.append("tree/two\nlines.parameter.bin")
    code, out, err = dump.run("scan", "--json", "-0", "--files-from", "-", "tree/sub", cwd=folder,
                              stdin=b"\0".join(n.encode() for n in names) + b"\0")
    assert code == 0, err
    rows, summary = rows_and_summary(out, schema)
    assert [r["file"] for r in rows] == [shown(dump, "tree/sub", "b.parameter.bin")] + names
    assert summary["roots"] == ["tree/sub"] and summary["files_from"] == "-"


def test_csv_rows_parse_and_say_what_the_json_rows_say(dump, schema, folder):
    tree = os.path.join(folder, "tree")
    put(os.path.join(tree, "comma, name.program.bin"), sample(dump, PROGRAM))
    put(os.path.join(tree, "a.comment.bin"), sample(dump, COMMENT))
    put(os.path.join(tree, "p.parameter.bin"), sample(dump, PARAMETER))
    put(os.path.join(tree, UNCLOSED), sample(dump, UNCLOSED))
    if not dump.windows:
        put(os.path.join(tree, 'quote "name".comment.bin'), sample(dump, COMMENT))
        os.symlink("nowhere", os.path.join(tree, "gone.program.bin"))
    code, out, err = dump.run("scan", "--csv", "tree", cwd=folder)
    assert code == 1
    table = list(csv.DictReader(io.StringIO(out.decode("utf-8"), newline="")))
    code, jout, _ = dump.run("scan", "--json", "tree", cwd=folder)
    rows, summary = rows_and_summary(jout, schema)
    text = lambda v: "" if v is None else str(v)
    assert [list(t.values()) for t in table] == [
        [r["file"], text(r.get("kind")), r["outcome"], text(r.get("file_size")), text(r.get("length")),
         text(r.get("entries")), text(r.get("blocks")), text(r.get("slots")),
         text(r.get("refusal", {}).get("code")), r.get("error", r.get("refusal", {}).get("reason", ""))]
        for r in rows]
    assert list(table[0].keys()) == ["file", "kind", "outcome", "file_size", "length", "entries", "blocks", "slots",
                                     "refusal", "reason"]
    # The summary goes to stderr, after the lines of what could not be followed.
    assert re.search(r"^tree: %d files \(" % summary["files"], err, re.M), err


@pytest.mark.skipif(sys.platform == "win32", reason="a pseudo-terminal")
def test_the_progress_line_is_wiped_before_every_row_and_at_the_end(dump, folder):
    if dump.windows:
        pytest.skip("a Windows console is not a pseudo-terminal")
    import pty
    make_archive(os.path.join(folder, "archive"), 300)
    marker = os.path.join(folder, "hold")
    put(marker, b"")
    leader, follower = pty.openpty()
    p = subprocess.Popen(dump.command("scan", "-j", "1", "archive"), cwd=folder, stdin=subprocess.DEVNULL,
                         stdout=follower, stderr=follower, env=dump.env(QUORVANE_DUMP_SCAN_HOLD=marker))
    os.close(follower)
    seen = b""
    while b"holding while" not in seen:
        seen += os.read(leader, 4096)
    import time
    time.sleep(0.3)  # long enough for the progress line to be due as the reading starts
    os.remove(marker)
    while True:
        try:
            chunk = os.read(leader, 65536)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    p.wait()
    os.close(leader)
    screen = seen.decode().replace("\r\n", "\n")
    assert re.search(r"scan: \d+ of 300 files, [0-9.]+ MB", screen), screen[:2000]
    # What a terminal shows of each line: a carriage return starts the line
    # anew, so the progress is gone wherever a row was written after it.
    visible = []
    for line in screen.split("\n"):
        shown_line = ""
        for piece in line.split("\r"):
            shown_line = piece + shown_line[len(piece):]
        visible.append(shown_line.rstrip())
    rows = [v for v in visible if v.startswith("archive/")]
    assert len(rows) == 300
    assert not [v for v in visible if "scan: " in v and "holding" not in v], "progress left on the screen"
    assert visible[-1] == "" and visible[-2].startswith("scanned 300 files")


@pytest.mark.parametrize("args,words", [
    (["scan", "--files-from", "nothing.txt"], "quorvane-dump: --files-from: cannot open 'nothing.txt': "),
    (["scan", "--resume", "nothing.jsonl", "."], "quorvane-dump: --resume: cannot open 'nothing.jsonl': "),
    (["scan", "--resume", "notes.txt", "."], "quorvane-dump: --resume: 'notes.txt' line 2 is not a row of scan --json"),
    (["scan", "--csv", "--json", "."], "quorvane-dump: scan: --csv and --json: choose one"),
    (["scan", "-0", "."], "quorvane-dump: -0: the NUL-separated list is --files-from's"),
    (["scan"], "quorvane-dump: scan: give a folder, a file or --files-from"),
], ids=["files-from", "resume-missing", "resume-not-rows", "csv-and-json", "nul-alone", "nothing"])
def test_usage_errors_of_scan_in_its_own_words(dump, folder, args, words):
    put(os.path.join(folder, "notes.txt"), b'{"schema":2,"kind":"summary"}\nnot a row\n')
    code, out, err = dump.run(*args, cwd=folder)
    assert code == 2 and out == b""
    assert err.startswith(words), err
    if not dump.windows and "cannot open" in words:
        assert err == words + "No such file or directory\n"
