# The command-line conventions: --help and --version, usage errors named and
# exit 2, every file tried with failures on stderr as "quorvane-dump: FILE:
# reason" and exit 1, standard input as "-", the system's reason for a file
# that cannot be opened, names printed as given.
import json
import os
import shutil
import subprocess
import sys
import struct
import tempfile

import pytest

import files
from conftest import json_lines

SUBCOMMANDS = ["program", "comment", "parameter", "auto", "blocks", "project", "scan", "diff", "textconv"]
PROGRAM = "conveyor.program.bin"


def expected(name):
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected", name), "rb") as f:
        return f.read()


def test_version(dump):
    code, out, _ = dump.run("--version")
    assert code == 0 and out.decode().startswith("quorvane-dump ")
    assert dump.run("-V") == (0, out, "")


@pytest.mark.parametrize("sub", SUBCOMMANDS + ["html", "help"])
def test_help_per_subcommand(dump, sub):
    code, out, _ = dump.run(sub, "--help")
    assert code == 0
    assert ("Usage: quorvane-dump " + sub).encode() in out
    assert dump.run("help", sub) == (0, out, "")


def test_help_lists_every_subcommand(dump):
    code, out, err = dump.run("help")
    assert code == 0 and err == ""
    assert out == dump.run("--help")[1]
    for sub in SUBCOMMANDS + ["html", "help"]:
        assert ("\n  " + sub + " ").encode() in out


SUBS = "program, comment, parameter, auto, blocks, project, html, scan, diff, textconv, help"

# Every usage error in the dumper's own words, naming what was wrong; exit 2
# and nothing on stdout.
USAGE = [
    (["bogus", PROGRAM], "unknown subcommand 'bogus' (subcommands: %s)" % SUBS),
    (["--bogus"], "unknown option '--bogus' (see quorvane-dump help)"),
    (["program", "--bogus", PROGRAM], "program: unknown option '--bogus' (see quorvane-dump help program)"),
    (["program", "--bogus=3", PROGRAM], "program: unknown option '--bogus' (see quorvane-dump help program)"),
    (["program"], "program: give one or more files ('-' is standard input)"),
    (["blocks", "--json"], "blocks: give one or more files ('-' is standard input)"),
    ([], "give a subcommand: %s (quorvane-dump help SUBCOMMAND tells more)" % SUBS),
    (["help", "nope"], "help: no subcommand 'nope' (subcommands: %s)" % SUBS),
    (["help", "program", "comment"], "help: unexpected argument 'comment' (see quorvane-dump help help)"),
    (["program", "--entries", "9-3", PROGRAM],
     "--entries: '9-3' is not a range A-B, A-, -B or A of whole numbers, A no more than B"),
    (["program", "--steps", "x", PROGRAM],
     "--steps: 'x' is not a range A-B, A-, -B or A of whole numbers, A no more than B"),
    (["program", "--block", "-1", PROGRAM], "--block must be a whole number from 0, not '-1'"),
    (["program", "--limit", "lots", PROGRAM], "--limit must be a whole number from 0, not 'lots'"),
    (["program", "--limit"], "--limit needs a value"),
    (["program", "--entries", "--json", PROGRAM], "--entries needs a value"),
    (["program", "--records", "some", PROGRAM], "--records must be indexed or all, not 'some'"),
    (["auto", "--kind", "ladder", PROGRAM], "--kind must be program, comment or parameter, not 'ladder'"),
    (["program", "--kind", "comment", PROGRAM],
     "--kind comment: program reads program files (auto --kind comment reads any file as a comment file)"),
    (["comment", "--encoding", "no-such-code-page", "conveyor.comment.bin"], "--encoding: "),
    (["html", PROGRAM], "html: give the page to write with -o FILE ('-o -' is standard output)"),
    (["scan", "-j", "-1", "."], "--jobs must be a whole number from 1, not '-1'"),
    (["scan", "--jobs", "0", "."], "--jobs must be a whole number from 1, not '0'"),
    (["scan", "--jobs", "many", "."], "--jobs must be a whole number from 1, not 'many'"),
    (["scan"], "scan: give a folder, a file or --files-from"),
    (["scan", "--csv", "--json", "."], "scan: --csv and --json: choose one"),
    (["diff", PROGRAM], "diff: give OLD and NEW, two files or two folders (given 1)"),
    (["diff", PROGRAM, PROGRAM, PROGRAM], "diff: give OLD and NEW, two files or two folders (given 3)"),
    (["diff", "-U", "x", PROGRAM, PROGRAM], "-U must be a whole number from 0, not 'x'"),
    (["diff", "-U"], "-U needs a value"),
    (["diff", "--color", "sometimes", PROGRAM, PROGRAM], "--color must be auto, always or never, not 'sometimes'"),
    (["diff", "--stat", "--json", PROGRAM, PROGRAM], "diff: --stat and --json: choose one"),
    (["textconv"], "textconv: give one file (given 0)"),
]


@pytest.mark.parametrize("args,words", USAGE, ids=[" ".join(a[:3]) or "nothing" for a, _ in USAGE])
def test_usage_errors_are_in_the_dumpers_words(dump, args, words):
    code, out, err = dump.run(*args)
    assert code == 2 and out == b""
    assert err.startswith("quorvane-dump: " + words), err
    assert err.count("\n") == 1
    if words == "--encoding: ":
        assert "no-such-code-page" in err


def test_every_file_is_tried_and_each_failure_reported_on_stderr(dump):
    code, out, err = dump.run("program", "missing.program.bin", "unclosed.program.bin", PROGRAM)
    assert code == 1
    assert out == expected("program.txt")  # the good file is dumped whole, nothing else on stdout
    lines = err.splitlines()
    assert len(lines) == 2
    assert lines[0].startswith("quorvane-dump: missing.program.bin: ")
    if not dump.windows:
        assert lines[0] == "quorvane-dump: missing.program.bin: No such file or directory"
    assert lines[1].startswith("quorvane-dump: unclosed.program.bin: refused as a program file: ")
    assert not os.path.exists(os.path.join(dump.samples, "missing.program.bin"))  # nothing created


def test_exit_status_0_when_all_read(dump):
    assert dump.run("auto", PROGRAM, "conveyor.comment.bin", "conveyor.parameter.bin")[0] == 0
    assert dump.run("scan", dump.samples)[0] == 1  # the unclosed sample is refused


def test_standard_input(dump, schema):
    with open(os.path.join(dump.samples, PROGRAM), "rb") as f:
        data = f.read()
    code, out, _ = dump.run("program", "-", stdin=data)
    assert code == 0
    assert out == expected("program.txt").replace(PROGRAM.encode() + b":", b"-:", 1)
    code, out, _ = dump.run("program", "--json", "-", stdin=data)
    assert code == 0 and json_lines(out, schema)[0]["file"] == "-"
    code, out, _ = dump.run("auto", "-", stdin=data)  # told by its content
    assert code == 0 and out.startswith(b"-: program file")


def test_a_folder_is_refused_with_the_system_reason(dump):
    code, out, err = dump.run("program", ".")
    assert code == 1 and out == b""
    assert err.startswith("quorvane-dump: .: ") and len(err.strip()) > len("quorvane-dump: .: ")
    if not dump.windows:
        assert err.strip() == "quorvane-dump: .: Is a directory"


@pytest.mark.skipif(sys.platform == "win32" or not hasattr(os, "geteuid"), reason="POSIX permissions")
def test_permission_denied_gives_the_system_reason(dump):
    if dump.windows:
        pytest.skip("Wine does not enforce POSIX permissions for root")
    folder = tempfile.mkdtemp()
    try:
        os.chmod(folder, 0o755)
        path = os.path.join(folder, "locked.program.bin")
        shutil.copy(os.path.join(dump.samples, PROGRAM), path)
        os.chmod(path, 0o000)
        cmd = [dump.binary, "program", path]
        if os.geteuid() == 0:  # root reads anything: ask as nobody
            cmd = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + cmd
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        assert p.returncode == 1 and p.stdout == b""
        assert p.stderr.decode() == "quorvane-dump: %s: Permission denied\n" % path
    finally:
        shutil.rmtree(folder)


def names():
    # A UTF-8 name, a name with a backslash (a folder separator on Windows),
    # and on Linux a name that is not UTF-8.
    cases = ["pr\u00f6gramm.program.bin"]
    cases.append("sub\\conveyor.program.bin")
    if sys.platform != "win32":
        cases.append(b"name-\xff.program.bin")
    return cases


@pytest.mark.parametrize("name", names(), ids=["utf-8", "backslash", "not-utf-8"][:len(names())])
def test_names_print_as_given(dump, schema, name):
    if isinstance(name, bytes) and dump.windows:
        pytest.skip("Windows names are UTF-16")
    folder = tempfile.mkdtemp()
    try:
        raw = os.fsencode(name)
        if dump.windows and b"\\" in raw:
            os.makedirs(os.path.join(folder, "sub"))
            os.symlink(os.path.join(dump.samples, PROGRAM), os.path.join(folder, "sub", PROGRAM))
        else:
            shutil.copy(os.path.join(dump.samples, PROGRAM), os.path.join(os.fsencode(folder), raw))
        code, out, _ = dump.run("auto", "--json", raw, cwd=folder)
        assert code == 0
        doc = json_lines(out, schema)[0]
        assert doc["file"].encode("utf-8", "surrogateescape") == raw
        code, out, _ = dump.run("auto", raw, cwd=folder)
        assert code == 0 and out.startswith(raw + b": program file")
    finally:
        shutil.rmtree(folder)


# Damaged files: the reason on stderr says where, and the JSON says it as numbers.
REFUSALS = [
    ("zero.program.bin", lambda: files.program([files.record(0), files.record(70), bytes([0, 5, 1])]),
     "the record at body offset 10 (file offset 78) has length byte 0", {"offset": 10, "value": 0}),
    ("cut.program.bin", lambda: files.program([files.record(0), files.record(70), bytes([5])]),
     "the record at body offset 10 (file offset 78) has length byte 5", {"offset": 10, "value": 5}),
    ("mark.program.bin", lambda: files.program([files.record(56)], mark=7),
     "header byte 42 is 7, not 1", {"offset": 42, "value": 7}),
    ("open.program.bin", lambda: files.program([files.record(0), files.record(0), files.record(70)]),
     "its scan stopped at entry 2 with 2 open branches", {"entry": 2, "value": 2}),
    ("negative.comment.bin", lambda: files.comment([(b"X0", 1), (b"Y0", -4)], 20, [b"A"]),
     "entry 1 has a slot count of -4", {"entry": 1, "value": -4}),
    ("count.comment.bin", lambda: bytes(72) + struct.pack("<h", -3) + bytes(30),
     "the entry count is -3", {"value": -3}),
    ("none.parameter.bin", lambda: bytes(300),
     "the search from offset 256 reached the end of the file at offset 300", {"offset": 300, "value": 256}),
]


@pytest.mark.parametrize("name,make,reason,fields", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refusals_say_where(dump, schema, name, make, reason, fields):
    folder = tempfile.mkdtemp()
    try:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(make())
        code, out, err = dump.run("auto", name, cwd=folder)
        assert code == 1 and out == b""
        assert err.startswith("quorvane-dump: %s: refused as a " % name) and reason in err, err
        code, out, _ = dump.run("auto", "--json", name, cwd=folder)
        refusal = json_lines(out, schema)[0]["refusal"]
        assert reason in refusal["reason"]
        assert {k: refusal[k] for k in fields} == fields
    finally:
        shutil.rmtree(folder)
