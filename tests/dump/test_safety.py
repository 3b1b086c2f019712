# The page of html never harms an input and is never left half-written: an
# -o that names one of the inputs (by any name) is refused before anything is
# read; '-o -' is standard output; a page that cannot be written whole leaves
# the target as it was and no temporary file; no page is written when an
# input cannot be told or read.
import os
import resource
import signal
import stat
import subprocess
import sys

import pytest

PROGRAM = "conveyor.program.bin"
COMMENT = "conveyor.comment.bin"
OLD_PAGE = b"<p>the page before</p>\n"


def sample(dump, name):
    with open(os.path.join(dump.samples, name), "rb") as f:
        return f.read()


def put(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def names(folder):
    return sorted(os.listdir(folder))


def is_whole_page(data):
    return data.startswith(b"<!DOCTYPE html>") and data.rstrip().endswith(b"</html>")


# How -o names the input victim.program.bin: (case, prepare the folder and give the -o name).
def same_name(folder):
    return "victim.program.bin"


def other_spelling(folder):
    return os.path.join(".", "sub", "..", "victim.program.bin")


def hard_link(folder):
    os.link(os.path.join(folder, "victim.program.bin"), os.path.join(folder, "hard.html"))
    return "hard.html"


def symbolic_link(folder):
    os.symlink("victim.program.bin", os.path.join(folder, "soft.html"))
    return "soft.html"


def upper_case(folder):
    return "VICTIM.PROGRAM.BIN"  # the same file on Windows only


TARGETS = [same_name, other_spelling, hard_link, symbolic_link, upper_case]


@pytest.mark.parametrize("target", TARGETS, ids=[t.__name__ for t in TARGETS])
def test_a_page_over_an_input_is_refused_before_anything_is_read(dump, folder, target):
    if target is upper_case and not dump.windows:
        pytest.skip("names differ in case on Linux")
    victim = sample(dump, PROGRAM)
    put(folder, "victim.program.bin", victim)
    os.mkdir(os.path.join(folder, "sub"))
    put(folder, COMMENT, sample(dump, COMMENT))
    out = target(folder)
    before = names(folder)
    # The missing file would be reported if anything were read before the refusal.
    code, stdout, err = dump.run("html", "victim.program.bin", COMMENT, "missing.parameter.bin", "-o", out, cwd=folder)
    assert code == 2 and stdout == b""
    assert err.splitlines() == ["quorvane-dump: %s: is the same file as the input 'victim.program.bin': the page "
                                "would replace it (name another file with -o)" % out]
    with open(os.path.join(folder, "victim.program.bin"), "rb") as f:
        assert f.read() == victim
    assert names(folder) == before


def test_a_page_over_its_standard_input_is_refused(dump, folder):
    victim = sample(dump, PROGRAM)
    path = put(folder, "victim.program.bin", victim)
    with open(path, "rb") as f:
        p = subprocess.run(dump.command("html", "-", "-o", "victim.program.bin"), cwd=folder, stdin=f,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=dump.env())
    assert p.returncode == 2, p.stderr
    assert b"is the same file as the input '-'" in p.stderr
    with open(path, "rb") as f:
        assert f.read() == victim


def test_dash_is_standard_output_and_the_same_page_as_a_file(dump, folder):
    put(folder, PROGRAM, sample(dump, PROGRAM))
    code, out, err = dump.run("html", PROGRAM, "-o", "-", cwd=folder)
    assert code == 0, err
    assert is_whole_page(out)
    assert names(folder) == [PROGRAM]  # no file named '-'
    code, _, err = dump.run("html", PROGRAM, "-o", "page.html", cwd=folder)
    assert code == 0, err
    with open(os.path.join(folder, "page.html"), "rb") as f:
        assert f.read() == out
    assert names(folder) == [PROGRAM, "page.html"]  # and no temporary file beside it


def test_an_existing_page_is_replaced_and_a_link_to_it_stays_a_link(dump, folder):
    put(folder, PROGRAM, sample(dump, PROGRAM))
    put(folder, "real.html", OLD_PAGE)
    os.chmod(os.path.join(folder, "real.html"), 0o640)
    os.symlink("real.html", os.path.join(folder, "link.html"))
    code, _, err = dump.run("html", PROGRAM, "-o", "link.html", cwd=folder)
    assert code == 0, err
    assert os.path.islink(os.path.join(folder, "link.html"))
    with open(os.path.join(folder, "real.html"), "rb") as f:
        assert is_whole_page(f.read())
    if not dump.windows:
        assert stat.S_IMODE(os.stat(os.path.join(folder, "real.html")).st_mode) == 0o640
    assert names(folder) == [PROGRAM, "link.html", "real.html"]


# Where the page cannot go: the target, what makes the write fail, and the words.
def unwritable_folder(folder):
    os.mkdir(os.path.join(folder, "locked"))
    os.chmod(os.path.join(folder, "locked"), 0o555)
    return os.path.join("locked", "page.html")


def missing_folder(folder):
    return os.path.join("nowhere", "page.html")


def a_folder(folder):
    os.mkdir(os.path.join(folder, "page.html"))
    return "page.html"


@pytest.mark.parametrize("target,unprivileged", [(unwritable_folder, True), (missing_folder, False), (a_folder, False)],
                         ids=["unwritable-folder", "missing-folder", "a-folder"])
def test_a_page_that_cannot_be_written_leaves_nothing(dump, folder, target, unprivileged):
    if unprivileged and dump.windows:
        pytest.skip("Wine does not enforce POSIX permissions for root")
    put(folder, PROGRAM, sample(dump, PROGRAM))
    os.chmod(os.path.join(folder, PROGRAM), 0o644)
    out = target(folder)
    before = sorted((h, tuple(sorted(f))) for h, _, f in os.walk(folder))
    code, stdout, err = dump.run("html", PROGRAM, "-o", out, cwd=folder, unprivileged=unprivileged)
    assert code == 1 and stdout == b""
    assert err.startswith("quorvane-dump: %s: cannot write the page: " % out), err
    if not dump.windows:
        words = {unwritable_folder: "Permission denied", missing_folder: "No such file or directory",
                 a_folder: "is a folder"}[target]
        assert err.splitlines() == ["quorvane-dump: %s: cannot write the page: %s" % (out, words)]
    assert sorted((h, tuple(sorted(f))) for h, _, f in os.walk(folder)) == before


def limit_file_size():
    # Writes past 4 KiB fail (EFBIG) instead of stopping the process.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))


@pytest.mark.skipif(sys.platform == "win32", reason="POSIX file-size limit")
def test_a_write_that_fails_part_way_leaves_the_old_page_and_no_temporary(dump, folder):
    put(folder, PROGRAM, sample(dump, PROGRAM))
    put(folder, COMMENT, sample(dump, COMMENT))
    put(folder, "page.html", OLD_PAGE)
    code, _, err = dump.run("html", PROGRAM, COMMENT, "-o", "page.html", cwd=folder, preexec_fn=limit_file_size)
    assert code == 1
    assert err.startswith("quorvane-dump: page.html: cannot write the page: "), err
    if not dump.windows:
        assert err.splitlines() == ["quorvane-dump: page.html: cannot write the page: File too large"]
    with open(os.path.join(folder, "page.html"), "rb") as f:
        assert f.read() == OLD_PAGE
    assert names(folder) == [COMMENT, PROGRAM, "page.html"]


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="no /dev/full")
def test_a_full_device_fails_the_write_and_stays_a_device(dump, folder):
    put(folder, PROGRAM, sample(dump, PROGRAM))
    before = set(os.listdir("/dev"))
    code, _, err = dump.run("html", PROGRAM, "-o", "/dev/full", cwd=folder)
    assert code == 1 and err.startswith("quorvane-dump: /dev/full: cannot write the page: "), err
    assert stat.S_ISCHR(os.stat("/dev/full").st_mode)
    assert set(os.listdir("/dev")) == before  # no temporary file beside it
    # Standard output on the full device.
    with open("/dev/full", "wb") as full:
        code, _, err = dump.run("html", PROGRAM, "-o", "-", cwd=folder, stdout=full)
    assert code == 1 and err.startswith("quorvane-dump: -: cannot write the page: "), err


@pytest.mark.parametrize("inputs,reason", [
    (["MAIN.PRG", COMMENT], "MAIN.PRG: cannot tell the kind from the name"),
    ([PROGRAM, "missing.comment.bin"], "missing.comment.bin: "),
], ids=["kind-not-told", "unreadable"])
def test_no_page_when_an_input_cannot_be_told_or_read(dump, folder, inputs, reason):
    put(folder, "MAIN.PRG", sample(dump, PROGRAM))
    put(folder, PROGRAM, sample(dump, PROGRAM))
    put(folder, COMMENT, sample(dump, COMMENT))
    put(folder, "page.html", OLD_PAGE)
    code, _, err = dump.run("html", *inputs, "-o", "page.html", cwd=folder)
    assert code == 1
    lines = err.splitlines()
    assert lines[0].startswith("quorvane-dump: " + reason), err
    assert lines[-1] == "quorvane-dump: page.html: no page written: 1 of 2 files could not be told or read"
    with open(os.path.join(folder, "page.html"), "rb") as f:
        assert f.read() == OLD_PAGE
    assert names(folder) == sorted([COMMENT, "MAIN.PRG", PROGRAM, "page.html"])


def test_a_refused_input_is_shown_refused_in_a_whole_page(dump, folder):
    put(folder, "unclosed.program.bin", sample(dump, "unclosed.program.bin"))
    put(folder, COMMENT, sample(dump, COMMENT))
    code, _, err = dump.run("html", "unclosed.program.bin", COMMENT, "-o", "page.html", cwd=folder)
    assert code == 1
    assert err.startswith("quorvane-dump: unclosed.program.bin: refused as a program file: ")
    with open(os.path.join(folder, "page.html"), "rb") as f:
        page = f.read()
    assert is_whole_page(page) and b"cannot be closed" in page
