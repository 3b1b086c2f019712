# Small program, comment and parameter files made in memory for the tests.
import random
import struct

PROGRAM_HEADER = 68
COMMENT_HEADER = 72


def program(records, mark=1):
    """A program file: a 68-byte header whose byte 42 is mark, then the records."""
    header = bytearray(PROGRAM_HEADER)
    header[42] = mark
    return bytes(header) + b"".join(records)


def record(code, length=5, steps=1, fill=0):
    """A record of length bytes: length, code, step count, then fill."""
    body = bytes([length, code, steps]) + bytes([fill]) * (length - 3)
    return body[:length]


def comment(entries, width, texts):
    """A comment file: entries are (label, slot count); texts fill the slots in order.
    The reader derives the slot width from the bytes after the entry table,
    trailer included: it is width itself when there are nine slots or more."""
    body = struct.pack("<h", len(entries))
    for label, slots in entries:
        body += label.ljust(6, b" ")[:6] + struct.pack("<i", slots)
    body += b"TRAILER!"
    for t in texts:
        body += t.ljust(width, b" ")[:width]
    return bytes(COMMENT_HEADER) + body


def parameter(entries, records=b"", at=256):
    """A parameter file: records ahead of one settings block at offset at + len(records)."""
    block = bytes([0x01, 0x00, 4 * len(entries) + 6, 0, 0, 0x20, len(entries), 0])
    for code, flag, value in entries:
        block += bytes([code, flag]) + struct.pack("<H", value)
    return bytes(at) + records + block


# A program whose records the walk indexes and whose blocks all close: each
# block is a branch, some neutral records and one closing record, ending in a
# block-ending record; unindexed and skipped records in between.
def random_program(rng: random.Random, blocks):
    records = []
    for _ in range(blocks):
        records.append(record(0, length=rng.choice([4, 5, 8, 200, 255]), steps=rng.randint(1, 3)))
        for _ in range(rng.randint(0, 4)):
            records.append(record(rng.randint(6, 22), length=rng.choice([3, 4, 5]), steps=rng.randint(0, 2)))
            if rng.random() < 0.2:
                records.append(record(0x80, length=4, steps=rng.randint(1, 3)))
            if rng.random() < 0.2:
                records.append(record(rng.randint(0x90, 0xEF), length=3))
        records.append(record(rng.randint(66, 76), length=rng.randint(3, 9)))
    records.append(record(56))
    return program(records)


def random_comment(rng: random.Random):
    n = rng.randint(1, 12)
    entries = [(b"X%d" % i, rng.randint(0, 5)) for i in range(n)]
    width = rng.choice([8, 20, 32, 40])
    texts = [bytes(rng.choice(b"ABCDEFGH XYZ\x00\xe9\x82\xa0") for _ in range(rng.randint(0, width)))
             for _ in range(sum(s for _, s in entries))]
    if rng.random() < 0.3:
        # A blank entry: its label and the low half of its slot count are blanks.
        entries.insert(rng.randrange(n + 1), (b"      ", 0x2020))
    return comment(entries, width, texts)


def random_parameter(rng: random.Random):
    codes = [0x90, 0x92, 0x9C, 0x9D, 0xA0, 0xA1, 0xA8, 0xB4, 0xB5, 0xC2, 0xC5, 0x96, 0x10]
    entries = [(rng.choice(codes), rng.choice([0, 1, 2]), rng.randint(0, 65535)) for _ in range(rng.randint(0, 20))]
    rec = b""
    if rng.random() < 0.5:
        rec = bytes([0x00, 0x11, 0x02, 0x31]) + bytes(10) + struct.pack("<H", rng.randint(0, 65535))
    return parameter(entries, rec, at=256 + rng.randint(0, 40))
