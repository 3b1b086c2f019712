# Long records printed whole, and comment texts decoded from their code page
# with only what does not decode escaped (iconv on Linux, the Windows code-page
# API in the Windows build).
import os
import tempfile

import pytest

import files
from conftest import json_lines


@pytest.fixture
def folder():
    d = tempfile.mkdtemp()
    yield d
    for n in os.listdir(d):
        os.remove(os.path.join(d, n))
    os.rmdir(d)


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    return name


def test_long_records_are_printed_whole(dump, schema, folder):
    # A branch of 200 bytes, a closing record of 255, then the block-ending record.
    long200 = files.record(0, length=200, fill=0xAB)
    long255 = files.record(70, length=255, fill=0xCD)
    name = write(folder, "long.program.bin", files.program([long200, long255, files.record(56)]))
    code, out, _ = dump.run("program", name, cwd=folder)
    assert code == 0
    lines = out.decode().splitlines()
    assert lines[-3].endswith(long200.hex().upper()) and "BLK_START" in lines[-3]
    assert lines[-2].endswith(long255.hex().upper()) and "BLK_END" in lines[-2]
    assert "BLK_START|BLK_END|PRG_END" in lines[-1]
    code, out, _ = dump.run("program", "--json", "--records", "all", name, cwd=folder)
    records = json_lines(out, schema)[0]["records"]
    assert [bytes.fromhex(r["record"]) for r in records] == [long200, long255, files.record(56)]
    assert [r["marks"] for r in records][-1] == ["BLK_START", "BLK_END", "PRG_END"]


# label, slot text bytes, and what each encoding makes of them (text output, JSON text).
TEXTS = [
    ("cp932", b"\x8a\x4a\x8e\x6e \xb1\xb2", "\u958b\u59cb \uff71\uff72", "\u958b\u59cb \uff71\uff72"),
    ("cp1252", b"Caf\xe9 \x80", "Caf\u00e9 \u20ac", "Caf\u00e9 \u20ac"),
    ("utf-8", "\u00dcnit \u2192 ok".encode(), "\u00dcnit \u2192 ok", "\u00dcnit \u2192 ok"),
    ("utf-8", b"bad \xff end", "bad \\xFF end", "bad \udcff end"),
    ("ascii", b"Caf\xe9\\", "Caf\\xE9\\\\", "Caf\udce9\\"),
    ("cp932", b"A\x81\x7fB", "A\\x81\x7fB".replace("\x7f", "\\x7F"), "A\udc81\x7fB"),
]


@pytest.mark.parametrize("encoding,raw,text,jtext", TEXTS, ids=[f"{t[0]}-{i}" for i, t in enumerate(TEXTS)])
def test_comments_are_decoded_and_joined_to_their_entries(dump, schema, folder, encoding, raw, text, jtext):
    # Ten slots: with nine or more the slot width the reader derives is the width written.
    data = files.comment([(b"X0", 1), (b"Y10", 2), (b"Z0", 7)], 40, [b"FIRST", raw, b"THIRD"] + [b""] * 7)
    name = write(folder, "texts.comment.bin", data)
    code, out, _ = dump.run("comment", "--encoding", encoding, name, cwd=folder)
    assert code == 0
    shown = out.decode("utf-8").splitlines()
    assert '    X0 +0   slot 0     "FIRST"' in shown
    assert '    Y10 +0   slot 1     "%s"' % text in shown
    assert '    Y10 +1   slot 2     "THIRD"' in shown
    code, out, _ = dump.run("comment", "--json", "--encoding", encoding, name, cwd=folder)
    doc = json_lines(out, schema)[0]
    comment = doc["entries"][1]["comments"][0]
    assert (comment["number"], comment["text"]) == (0, jtext)
    assert bytes.fromhex(comment["hex"]) == raw.ljust(32, b" ")
