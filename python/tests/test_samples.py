"""Every field of the three readers' results on the bundled samples, and two
layouts whose bytes are walked through by hand."""

from __future__ import annotations

import pickle
import struct
from pathlib import Path

import pytest

import quorvane
from quorvane import BlockKind, Flags

S, E, C52, END, C60 = Flags.BLK_START, Flags.BLK_END, Flags.BLK_CODE52, Flags.PRG_END, Flags.BLK_CODE60


def test_conveyor_program(repo: Path, library: quorvane.Library) -> None:
    path = repo / "samples/conveyor.program.bin"
    p = quorvane.read_program(path)
    assert (p.table_size, p.program_size, p.entry_total) == (128, 84, 16)
    assert (p.true_program_size, p.true_entry_total) == (84, 16)
    assert p.body == path.read_bytes()[68:]
    # (offset, step, flags, record)
    assert [(e.index, e.offset, e.step, e.flags, e.record) for e in p.entries] == [
        (0, 0, 0, S, bytes([5, 0, 1, 0, 0])),
        (1, 5, 1, 0, bytes([5, 6, 1, 0, 0])),
        (2, 10, 2, 0, bytes([5, 70, 1, 0, 0])),
        (3, 15, 3, E, bytes([5, 71, 1, 0, 0])),
        (4, 20, 4, S, bytes([5, 1, 1, 0, 0])),
        (5, 25, 5, 0, bytes([5, 2, 1, 0, 0])),
        (6, 30, 6, 0, bytes([5, 10, 1, 0, 0])),
        (7, 35, 7, 0, bytes([5, 24, 1, 0, 0])),
        (8, 40, 8, E, bytes([5, 72, 1, 0, 0])),
        (9, 45, 9, S | E | C60, bytes([4, 0x3C, 2, 0])),  # the 0x80 record after it gets no entry
        (10, 53, 9, S, bytes([5, 64, 1, 0, 16])),  # step 9: the first step of the 0x3C run
        (11, 58, 13, E, bytes([5, 73, 1, 0, 0])),
        (12, 63, 14, S | E | C52, bytes([3, 0x34, 0])),  # the two records after it are skipped
        (13, 72, 15, S | E, bytes([5, 77, 1, 0, 0])),
        (14, 79, 16, S | E | END, bytes([5, 56, 1, 0, 0])),  # the length-2 record before it has no entry
    ]
    assert all(type(e.flags) is Flags for e in p.entries)
    assert [e.code for e in p.entries][:3] == [0, 6, 70]
    assert [(b.number, b.first, b.last, b.first_step, b.last_step, b.kind, b.program_end) for b in p.blocks] == [
        (0, 0, 3, 0, 3, BlockKind.PLAIN, False),
        (1, 4, 8, 4, 8, BlockKind.PLAIN, False),
        (2, 9, 9, 9, 9, BlockKind.CODE60, False),
        (3, 10, 11, 9, 13, BlockKind.PLAIN, False),
        (4, 12, 12, 14, 14, BlockKind.CODE52, False),
        (5, 13, 13, 15, 15, BlockKind.PLAIN, False),
        (6, 14, 14, 16, 16, BlockKind.PLAIN, True),
    ]
    assert [e.index for e in p.block_entries(p.blocks[1])] == [4, 5, 6, 7, 8]
    assert p.blocks[1].entry_count == 5 and p.blocks[-1] == p.blocks[6] and p.entries[-1].index == 14
    # The columns are the entries' fields, read from the block without a copy.
    assert (p.offsets.tolist(), p.steps.tolist(), p.flags.tolist()) == (
        [e.offset for e in p.entries], [e.step for e in p.entries], [int(e.flags) for e in p.entries])
    assert p.entries[2:4] == [p.entries[2], p.entries[3]] and len(p.entries[::2]) == 8


def test_conveyor_comments(repo: Path, library: quorvane.Library) -> None:
    c = quorvane.read_comments(repo / "samples/conveyor.comment.bin")
    assert (c.mark, c.tag, c.slot_total, c.slot_width, c.entry_count) == (b"\xff" * 4, b"0100", 16, 32, 3)
    assert c.trailer == b"COMMENT " and c.blank_entry is None and c.copied_slot_count == 16
    assert [(e.index, e.label, e.label_text(), e.slot_count, len(e.slots)) for e in c.entries] == [
        (0, b"X0    ", "X0", 8, 8),
        (1, b"Y0    ", "Y0", 4, 4),
        (2, b"M0    ", "M0", 4, 4),
    ]
    x0 = c.entries[0].slots
    assert x0[0] == b"START PUSHBUTTON".ljust(32) and x0[0].text() == "START PUSHBUTTON"
    assert str(x0[0]) == f"{x0[0]}" == "START PUSHBUTTON" and str(c.entries[1].label) == "Y0"
    assert [e.first_slot for e in c.entries] == [0, 8, 12] and c.entries[1].slots[0] == c.slots[8]
    assert [s.text() for s in c.entries[1].slots] == ["BELT MOTOR RUN", "WARNING LAMP", "", "DIVERTER GATE"]
    assert all(len(s) == 32 for s in c.slots)  # the file's 40-byte slots cut to 32


def test_conveyor_addresses(repo: Path, library: quorvane.Library) -> None:
    a = quorvane.read_addresses(repo / "samples/conveyor.parameter.bin")
    assert a.slots == (4096, 8192, 1024, 4660, 1000, 1024, 100, 0, 0, 0, 0, 4660, 4660, 1000, 1000,
                       0, 2048, 2048, 7, 0, 300, 0, 0, 0, 0)  # fmt: skip
    assert a["RECORD"] == a[quorvane.AddressSlot.RECORD] == a[20] == 300
    assert a.named()["CODE_194"] == a.named()["COPY_194_A"] == a.named()["COPY_194_B"] == 0x1234
    assert all(a.slots[s] == v for s, v in quorvane.FIXED_SLOTS.items())
    assert set(quorvane.AddressSlot) | set(quorvane.FIXED_SLOTS) == set(range(25))


def test_unclosed_sample_is_refused_with_length_zero(repo: Path, library: quorvane.Library) -> None:
    with pytest.raises(quorvane.InvalidFileError) as caught:
        quorvane.read_program(repo / "samples/unclosed.program.bin")
    e = caught.value
    assert str(e).startswith(f"{repo / 'samples/unclosed.program.bin'}: refused as a program file: "
                             "a circuit block cannot be closed: its scan stopped at entry 3 with 1 open branch")
    assert e.refusal is not None and (e.refusal.code, e.refusal.place, e.refusal.stores_zero_length) == (
        "block_not_closed", "entry", True)
    # Entry 3 as the record view numbers it (everything from 0): the scan's last entry, one branch open.
    records = quorvane.read_records(repo / "samples/unclosed.program.bin")
    assert records.end.refusal == e.refusal and e.refusal.where == 3
    assert [(r.entry, r.open) for r in records if r.entry is not None][-1] == (3, 1)
    assert e.refusal.words in str(e) and e.reads_as is None


def test_program_header_fields_are_kept_as_stored(tmp_path: Path, library: quorvane.Library) -> None:
    # 13,108 five-byte records of code 56 (each its own block): a body of 65,540 bytes
    # and 13,109 entries, so ProgramSize keeps only its low 16 bits (4).
    count = 13108
    path = tmp_path / "long.program.bin"
    header = bytearray(68)
    header[42] = 1
    path.write_bytes(bytes(header) + bytes([5, 56, 1, 0, 0]) * count)
    p = quorvane.read_program(path)
    assert (p.program_size, p.true_program_size) == (65540 & 0xFFFF, 65540)
    assert (p.entry_total, p.true_entry_total, p.table_size) == (count + 1, count + 1, 8 * (count + 1))
    assert len(p.blocks) == count and p.blocks[-1].program_end
    assert p.entries[-1].step == (count - 1) & 0xFFFF


def test_empty_program_has_the_header_entry_alone(tmp_path: Path, library: quorvane.Library) -> None:
    header = bytearray(68)
    header[42] = 1
    (tmp_path / "e.bin").write_bytes(bytes(header))
    p = quorvane.read_program(tmp_path / "e.bin")
    assert (p.table_size, p.program_size, p.entry_total, p.entries, p.blocks, p.body) == (8, 0, 1, (), (), b"")
    assert (p.offsets.tolist(), p.records.end.records) == ([], 0)


def test_record_bytes_stop_at_the_end_of_the_body(tmp_path: Path, library: quorvane.Library) -> None:
    # The last record says it is 9 bytes long; the body holds only 5 of them.
    header = bytearray(68)
    header[42] = 1
    (tmp_path / "cut.bin").write_bytes(bytes(header) + bytes([9, 56, 1, 0, 0]))
    p = quorvane.read_program(tmp_path / "cut.bin")
    assert [e.record for e in p.entries] == [bytes([9, 56, 1, 0, 0])]


def test_a_text_decodes_in_the_encoding_the_comments_were_read_with(tmp_path: Path, library) -> None:
    body = struct.pack("<h", 1) + b"M\x82\xa0   " + struct.pack("<i", 1) + bytes(8)
    path = tmp_path / "MAIN.COM"
    path.write_bytes(bytes(72) + body + "モーター".encode("cp932").ljust(32))
    c = quorvane.read_comments(path, encoding="cp932")
    assert (str(c.slots[0]), str(c.entries[0].label), c.slots[0].text("latin-1")[:2]) == ("モーター", "Mあ", "\x83\x82")
    assert pickle.loads(pickle.dumps(c.slots[0])) == c.slots[0] and str(pickle.loads(pickle.dumps(c.slots[0]))) == "モーター"
    assert str(quorvane.read_comments(path).slots[0]) == "\\x83\\x82\\x81[\\x83^\\x81["  # ASCII by default
    with pytest.raises(LookupError):
        quorvane.read_comments(path, encoding="no-such-codec")


def test_blank_entry_stops_the_slots(tmp_path: Path, library: quorvane.Library) -> None:
    # Entry 0 has 3 slots; entry 1 is blank (label "      ", slot count 0x2020, whose
    # low bytes are blanks too) and stops the copy; entry 2's slot is never copied.
    # S = 3 + 0x2020 + 1 = 8228 slots; a text area of 8228 x 4 bytes gives width 4.
    slots = 8228
    body = struct.pack("<h", 3) + b"A1    " + struct.pack("<i", 3) + b" " * 6 + struct.pack("<i", 0x2020)
    body += b"Z9    " + struct.pack("<i", 1) + b"TRAILER!"
    text = b"ab  " + b"\x83\x82\x83^" + b"x\0\0\0" + b"." * (4 * (slots - 3))
    path = tmp_path / "blank.comment.bin"
    path.write_bytes(bytes(72) + body + text)
    c = quorvane.read_comments(path)
    assert (c.slot_total, c.slot_width, c.blank_entry, c.copied_slot_count) == (slots, 4, 1, 3)
    assert [len(e.slots) for e in c.entries] == [3, 0, 0]
    assert [s.text() for s in c.slots] == ["ab", "\\x83\\x82\\x83^", "x"]
    assert c.slots[1].text("cp932") == "モタ"
    assert c.trailer == b"TRAILER!"


@pytest.mark.parametrize(
    ("raw", "encoding", "shown"),
    [
        (b"START  \0\0", "ascii", "START"),
        (b"\x83\x82\x81[\x83^\x81[  ", "cp932", "モーター"),
        (b"\xdcberlast ", "cp1252", "Überlast"),
        (b"\xc3\x9cberlast\0", "utf-8", "Überlast"),
        (b"caf\xe9 \x81", "cp1252", "café \\x81"),  # 0x81 has no cp1252 character
        (b"\x83\x82\x83", "cp932", "モ\\x83"),  # a double-byte character cut by the slot's end
        (b"\xff\xfe", "utf-8", "\\xff\\xfe"),
        (b"  ", "ascii", ""),
    ],
)
def test_text_decodes_trims_and_escapes(raw: bytes, encoding: str, shown: str) -> None:
    t = quorvane.Text(raw)
    assert t.text(encoding) == shown
    assert t == raw  # the bytes keep their blanks and zeros


def test_the_package_docstring_example(repo: Path, library: quorvane.Library, monkeypatch) -> None:
    import doctest

    monkeypatch.chdir(repo)
    assert doctest.testmod(quorvane).failed == 0
