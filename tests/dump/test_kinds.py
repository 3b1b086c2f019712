# Files named as engineers name them (MAIN.PRG, MAIN.CMT, PARAM.DAT, no name
# ending at all) through every subcommand: each is read as the kind its
# content shows, and says the same as under its kind's name. --kind names
# the kind; a file no reader accepts is reported with each reader's reason.
import json
import os
import random
import shutil

import pytest

import files
from conftest import json_lines


def run(dump, *args, **options):
    """dump.run, with stderr's lines ended by \\n (the Windows build's end in \\r\\n)."""
    code, out, err = dump.run(*args, **options)
    return code, out, err.replace("\r\n", "\n")


SAMPLES = {"conveyor.program.bin": "MAIN.PRG", "conveyor.comment.bin": "MAIN.CMT",
           "conveyor.parameter.bin": "PARAM.DAT"}
KIND_OF = {"MAIN.PRG": "program", "MAIN.CMT": "comment", "PARAM.DAT": "parameter"}
NOTES = b"Line 2 of the plant, revision 7: pumps on the left.\n" * 8


@pytest.fixture
def renamed(dump, folder):
    """The samples twice: under their kinds' names in named/, as MAIN.PRG,
    MAIN.CMT and PARAM.DAT in plant/."""
    for sample, name in SAMPLES.items():
        for sub, as_name in (("named", sample), ("plant", name)):
            os.makedirs(os.path.join(folder, sub), exist_ok=True)
            shutil.copy(os.path.join(dump.samples, sample), os.path.join(folder, sub, as_name))
    return folder


def same_but_names(a, b, pairs):
    for old, new in pairs:
        a = a.replace(old.encode(), new.encode())
    assert a.decode("utf-8", "replace") == b.decode("utf-8", "replace")


@pytest.mark.parametrize("sub,per_file", [
    ("auto", True), ("program", True), ("comment", True), ("parameter", True), ("blocks", True),
    ("project", False),
])
@pytest.mark.parametrize("form", ["text", "json", "stream"])
def test_renamed_files_say_what_their_kinds_names_say(dump, schema, renamed, sub, per_file, form):
    names = list(SAMPLES.values())
    if sub in ("program", "comment", "parameter"):
        names = [n for n in names if KIND_OF[n] == sub]
    elif sub == "blocks":
        names = ["MAIN.PRG"]
    flags = {"text": [], "json": ["--json"], "stream": ["--json", "--stream"]}[form]
    pairs = [(s, n) for s, n in SAMPLES.items() if n in names]
    code, by_kind, _ = run(dump, sub, *flags, *[s for s, _ in pairs], cwd=os.path.join(renamed, "named"))
    assert code == 0
    code, by_content, err = run(dump, sub, *flags, *names, cwd=os.path.join(renamed, "plant"))
    assert code == 0 and err == ""
    if form != "text":
        json_lines(by_content, schema)
    same_but_names(by_kind, by_content, pairs)


def test_a_page_of_renamed_files_is_the_page_of_named_ones(dump, renamed):
    pages = []
    for sub, names in (("named", list(SAMPLES)), ("plant", list(SAMPLES.values()))):
        code, out, err = run(dump, "html", *names, "-o", "-", cwd=os.path.join(renamed, sub))
        assert code == 0 and err == ""
        pages.append(out)
    same_but_names(pages[0], pages[1], SAMPLES.items())
    # A folder is a project, its files in the kind table's order.
    code, out, err = run(dump, "html", "plant", "-o", "page.html", cwd=renamed)
    assert code == 0 and err == ""
    with open(os.path.join(renamed, "page.html"), "rb") as f:
        in_plant = ("plant\\" if dump.windows else "plant/")  # the page names a file in an attribute, as given
        same_but_names(pages[0], f.read(), [(s, in_plant + n) for s, n in SAMPLES.items()])


def test_a_project_folder_names_what_it_leaves_out(dump, schema, renamed):
    plant = os.path.join(renamed, "plant")
    with open(os.path.join(plant, "NOTES.TXT"), "wb") as f:
        f.write(NOTES)
    sep = "\\" if dump.windows else "/"
    code, out, err = run(dump, "project", "--json", "plant", cwd=renamed)
    assert code == 0
    assert err == "quorvane-dump: plant%sNOTES.TXT: left out of the project: no reader accepts it\n" % sep
    (doc,) = json_lines(out, schema)
    assert [(f["file"], f["kind"]) for f in doc["files"]] == [
        ("plant%sMAIN.PRG" % sep, "program"), ("plant%sMAIN.CMT" % sep, "comment"), ("plant%sPARAM.DAT" % sep, "parameter")]
    # Named on the line, it is an error of its own.
    code, _, err = run(dump, "project", "plant/MAIN.PRG", "plant/NOTES.TXT", cwd=renamed)
    assert code == 1 and err.startswith("quorvane-dump: plant/NOTES.TXT: no reader accepts it: as a program file, ")


def test_scan_reads_renamed_files_by_their_content(dump, schema, renamed):
    code, out, err = run(dump, "scan", "--json", "plant", cwd=renamed)
    assert code == 0, err
    docs = json_lines(out, schema)
    rows = {d["file"].replace("\\", "/").split("/")[-1]: (d["kind"], d["outcome"]) for d in docs[:-1]}
    assert rows == {n: (k, "read") for n, k in KIND_OF.items()}
    assert (docs[-1]["programs"], docs[-1]["comments"], docs[-1]["parameters"]) == (1, 1, 1)


def test_generated_files_of_every_kind_are_told_by_their_content(dump, schema, folder):
    rng = random.Random(18)
    makers = {"program": lambda: files.random_program(rng, rng.randint(1, 30)),
              "comment": lambda: files.random_comment(rng), "parameter": lambda: files.random_parameter(rng)}
    names, kinds = [], []
    for i in range(60):
        kind = list(makers)[i % 3]
        name = "UNIT%02d%s" % (i, ["", ".DAT", ".BAK"][i % 3 - 1])
        with open(os.path.join(folder, name), "wb") as f:
            f.write(makers[kind]())
        names.append(name)
        kinds.append(kind)
    code, out, err = run(dump, "auto", "--json", *names, cwd=folder)
    docs = json_lines(out, schema)
    assert code == 0, err
    assert [(d["file"], d["kind"]) for d in docs] == list(zip(names, kinds))


# A file that no reader accepts: each reader's reason, in the text, the JSON
# and the scan's row; a damaged file whose name gives its kind is refused as
# that kind.
def test_a_file_no_reader_accepts_gives_each_readers_reason(dump, schema, folder):
    with open(os.path.join(folder, "NOTES.TXT"), "wb") as f:
        f.write(NOTES)
    shutil.copy(os.path.join(dump.samples, "unclosed.program.bin"), os.path.join(folder, "OLD.PRG"))
    shutil.copy(os.path.join(dump.samples, "unclosed.program.bin"), os.path.join(folder, "old.program.bin"))
    code, out, err = run(dump, "auto", "NOTES.TXT", "OLD.PRG", "old.program.bin", cwd=folder)
    assert code == 1 and out == b""
    lines = err.splitlines()
    assert len(lines) == 3
    for line, name in zip(lines[:2], ("NOTES.TXT", "OLD.PRG")):
        assert line.startswith("quorvane-dump: %s: no reader accepts it: as a program file, " % name), line
        assert "; as a comment file, " in line and "; as a parameter file, " in line
    assert "as a program file, a circuit block cannot be closed: its scan stopped at entry " in lines[1]
    assert lines[2].startswith("quorvane-dump: old.program.bin: refused as a program file: a circuit block")
    code, out, _ = run(dump, "auto", "--json", "NOTES.TXT", cwd=folder)
    (doc,) = json_lines(out, schema)
    assert doc["kind"] is None and doc["read"] is False
    assert [r["kind"] for r in doc["refusals"]] == ["program", "comment", "parameter"]
    assert [r["code"] for r in doc["refusals"]] == ["not_a_program", "outside_model", "no_settings_block"]
    code, out, _ = run(dump, "scan", "--csv", "NOTES.TXT", cwd=folder)
    assert code == 0
    row = out.decode().splitlines()[1]
    assert row.startswith('NOTES.TXT,,no_kind,%d,,,,,no_kind,"no reader accepts it: as a program file, ' % len(NOTES))


@pytest.mark.parametrize("sub", ["auto", "project", "scan"])
def test_kind_reads_every_file_as_the_kind_named(dump, schema, renamed, sub):
    # The comment file read as a parameter file: its reader looks for a
    # settings block after offset 256, and says where it stopped.
    args = [sub, "--kind", "parameter", "--json", "MAIN.CMT"]
    code, out, err = run(dump, *args, cwd=os.path.join(renamed, "plant"))
    assert code == 1
    doc = json_lines(out, schema)[0]
    if sub == "project":
        doc = doc["files"][0]
    assert doc["kind"] == "parameter"
    assert (doc["refusal"] if sub != "scan" else doc["refusal"])["code"] == "no_settings_block"


def test_a_page_takes_one_file_of_each_kind_but_two_programs_by_content(dump, renamed):
    plant = os.path.join(renamed, "plant")
    shutil.copy(os.path.join(plant, "MAIN.PRG"), os.path.join(plant, "BACKUP.001"))
    shutil.copy(os.path.join(plant, "MAIN.PRG"), os.path.join(plant, "MAIN_old.PRG"))
    shutil.copy(os.path.join(plant, "MAIN.CMT"), os.path.join(plant, "copy of notes"))
    for files, words in [
        (["MAIN.PRG", "MAIN.CMT", "BACKUP.001", "MAIN_old.PRG"],
         "a page takes two program files (old and new) at most, and MAIN.PRG, BACKUP.001 and MAIN_old.PRG are all "
         "program files"),
        (["MAIN.CMT", "copy of notes"], "a page takes one comment file, and MAIN.CMT and copy of notes are both comment files"),
    ]:
        code, out, err = run(dump, "html", *files, "-o", "page.html", cwd=plant)
        assert code == 2 and out == b""
        assert err == f"quorvane-dump: page.html: no page written: {words}\n"
        assert not os.path.exists(os.path.join(plant, "page.html"))
    # Two programs: the old and the new revision, side by side in the page.
    code, out, err = run(dump, "html", "MAIN_old.PRG", "BACKUP.001", "MAIN.CMT", "-o", "page.html", cwd=plant)
    assert code == 0, err
    assert os.path.getsize(os.path.join(plant, "page.html")) > 0
