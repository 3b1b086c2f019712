# Every subcommand's output on the bundled samples, compared with the
# committed output in expected/ (the same files for the Linux and the Windows
# build). QUORVANE_UPDATE_EXPECTED=1 writes them anew.
import os
import re

import pytest

from conftest import json_lines

HERE = os.path.dirname(os.path.abspath(__file__))
EXPECTED = os.path.join(HERE, "expected")

PROGRAM = "conveyor.program.bin"
COMMENT = "conveyor.comment.bin"
PARAMETER = "conveyor.parameter.bin"
UNCLOSED = "unclosed.program.bin"
ALL = [COMMENT, PARAMETER, PROGRAM, UNCLOSED]

# name, arguments, exit status
CASES = [
    ("program.txt", ["program", PROGRAM], 0),
    ("program.jsonl", ["--json", "program", PROGRAM], 0),
    ("program-records.txt", ["program", "--records", "all", PROGRAM], 0),
    ("program-records.jsonl", ["program", "--json", "--records", "all", PROGRAM], 0),
    ("program-block.txt", ["program", "--block", "2", PROGRAM], 0),
    ("program-steps.jsonl", ["program", "--steps", "9-13", "--json", PROGRAM], 0),
    ("program-entries-limit.txt", ["program", "--entries", "3-", "--limit", "2", PROGRAM], 0),
    ("program-records-entries.txt", ["program", "--records", "all", "--entries", "10-13", PROGRAM], 0),
    ("blocks.txt", ["blocks", PROGRAM], 0),
    ("blocks.jsonl", ["blocks", "--json", PROGRAM], 0),
    ("comment.txt", ["comment", COMMENT], 0),
    ("comment.jsonl", ["comment", "--json", COMMENT], 0),
    ("comment-limit.txt", ["comment", "--limit", "5", COMMENT], 0),
    ("parameter.txt", ["parameter", PARAMETER], 0),
    ("parameter.jsonl", ["parameter", "--json", PARAMETER], 0),
    ("auto.txt", ["auto"] + ALL, 1),
    ("auto.jsonl", ["auto", "--json"] + ALL, 1),
    ("project.txt", ["project", PROGRAM, COMMENT, PARAMETER], 0),
    ("project.jsonl", ["project", "--json", PROGRAM, COMMENT, PARAMETER], 0),
    ("scan.txt", ["scan", "-j", "2", "."], 1),
    ("scan.jsonl", ["scan", "--json", "."], 1),
]


def normalise(name, out, windows):
    if not name.startswith("scan"):
        return out
    # The walk of scan joins names with the system's separator.
    if windows:
        out = out.replace(b".\\\\", b"./") if name.endswith(".jsonl") else out.replace(b".\\", b"./")
    # Its summary's timing is this run's own.
    out = re.sub(rb'"milliseconds":\d+,"files_per_second":\d+,"bytes_per_second":\d+',
                 b'"milliseconds":0,"files_per_second":0,"bytes_per_second":0', out)
    return re.sub(rb"in [0-9.]+ s: \d+ files/s, [0-9.]+ MB/s", b"in 0.00 s: 0 files/s, 0.0 MB/s", out)


@pytest.mark.parametrize("name,args,status", CASES, ids=[c[0] for c in CASES])
def test_output_matches_expected(dump, schema, name, args, status):
    code, out, err = dump.run(*args)
    assert code == status, err
    out = normalise(name, out, dump.windows)
    if name.endswith(".jsonl"):
        json_lines(out, schema)
    path = os.path.join(EXPECTED, name)
    if os.environ.get("QUORVANE_UPDATE_EXPECTED") == "1":
        with open(path, "wb") as f:
            f.write(out)
    with open(path, "rb") as f:
        expected = f.read()
    assert out.decode("utf-8", "replace") == expected.decode("utf-8", "replace")
