"""Generators of program, comment and parameter files for the tests.

Each generator takes a random.Random and returns the bytes of one file. The
files are meant to reach every path of the readers: most are read, some are
refused.
"""

from __future__ import annotations

import random

PROGRAM_HEADER = 68
COMMENT_HEADER = 72
PARAMETER_SCAN_START = 256

# Short instruction sequences that make circuit blocks, and a few that do not.
_BLOCKS = [
    [0, 6, 70],        # a branch, a contact, a closing record
    [1, 7, 2, 24, 71],  # two branches merged, then closed
    [56],              # a block-ending record
    [48], [104], [108],
    [52], [60],        # kind records
    [0, 70, 71, 72],   # closing records with one open branch
    [24, 0, 0, 70],    # merging first: the count goes below 0
    [0, 23],
]


def _record(rng: random.Random, code: int) -> bytes:
    """An indexed record of 4 to 7 bytes with a step count of 1 to 3."""
    length = rng.randint(5, 7)
    rest = [rng.randrange(256) for _ in range(length - 3)]
    if code == 77:
        return bytes([length, code, 1] + rest)
    if code in (64, 65):
        rest[1] = 16
    return bytes([length, code, rng.randint(1, 3)] + rest)


def program_file(rng: random.Random) -> bytes:
    """A program file: blocks of indexed records with unindexed and skipped records between them."""
    header = bytearray(rng.randbytes(PROGRAM_HEADER))
    header[42] = 1 if rng.random() > 0.03 else rng.choice([0, 2, 255])
    body = bytearray()
    for _ in range(rng.randint(0, 12)):
        roll = rng.random()
        if roll < 0.08:
            body += bytes([2, rng.choice([0x3C, 0x10, 0x80, 0x81])])  # length 2: steps, no entry
        elif roll < 0.16:
            body += bytes([4, rng.choice([0x80, 0x81, 0x82]), rng.randint(1, 4), 0])  # steps, no entry
        elif roll < 0.22:
            body += _record(rng, 64) + _record(rng, 70)  # a conditional branch that opens
        elif roll < 0.26:
            body += _record(rng, 77)
        elif roll < 0.28:
            body += _record(rng, rng.randrange(256))  # anything at all
        else:
            for code in rng.choice(_BLOCKS):
                body += _record(rng, code)
                if rng.random() < 0.15:  # skipped after an indexed record
                    skip = rng.choice([0x90, 0xA5, 0xF0, 0xF9])
                    body += bytes([3, skip, 0])
                    if 0xF0 <= skip <= 0xF9:
                        body += bytes([3, rng.randrange(256), 0])
    if rng.random() < 0.03 and body:
        body += bytes([9, 0x10])  # a record cut by the end of the body
    return bytes(header + body)


def comment_file(rng: random.Random, encoding_pool: tuple[str, ...] = ("cp932", "cp1252", "utf-8")) -> bytes:
    """A comment file: a few entries, slots of one width, texts in some code page."""
    count = rng.randint(1, 6) if rng.random() > 0.03 else 0
    width = rng.choice([8, 16, 20, 31, 32, 33, 40])
    counts = [rng.randint(0, 5) for _ in range(count)]
    if count and sum(counts) == 0:
        counts[0] = 1
    blank = rng.randrange(count) if count and rng.random() < 0.15 else None
    out = bytearray(rng.randbytes(COMMENT_HEADER))
    out += count.to_bytes(2, "little", signed=True)
    for i, n in enumerate(counts):
        if i == blank:
            out += b" " * 6 + (0x2020 | (n << 16)).to_bytes(4, "little")
            counts[i] = n = 0x2020 | (n << 16)
        else:
            label = rng.choice([b"X0", b"Y17", b"M100", b"D\x82\xa0", b"T\xe9"]).ljust(6, rng.choice([b" ", b"\0"]))
            out += label + n.to_bytes(4, "little", signed=True)
    out += rng.randbytes(8)  # the trailer
    encoding = rng.choice(encoding_pool)
    words = ["START", "STOP", "モーター", "Überlast", "ÉTAT", "LAMP"]
    for _ in range(sum(c for c in counts if c < 0x2020)):
        text = " ".join(rng.choice(words) for _ in range(rng.randint(0, 3))).encode(encoding, "replace")
        out += text[:width].ljust(width, rng.choice([b" ", b"\0"]))
    out += rng.randbytes(rng.choice([0, 0, 3, 8, 20]))  # a ragged end
    return bytes(out)


# Entry codes the settings block knows, and some it does not.
_CODES = [144, 146, 156, 157, 160, 161, 168, 180, 181, 194, 197, 0, 150, 255]


def parameter_file(rng: random.Random) -> bytes:
    """A parameter file: slot-20 records, then (mostly) a settings block."""
    out = bytearray(rng.randbytes(PARAMETER_SCAN_START))
    for _ in range(rng.randint(0, 3)):
        form = rng.choice([(0, 0x30), (1, 0x31), (1, 0x33), (2, 0x32), (0, 0x31), (2, 0x30)])
        out += bytes([0x00, 0x11, *form]) + bytes(10) + rng.randbytes(2)
    if rng.random() > 0.05:
        count = rng.randint(0, 8)
        out += bytes([0xEE, 0xEE, 4 * count + 6, 0, 0, 0x20, count, 0])
        for _ in range(count):
            out += bytes([rng.choice(_CODES), rng.choice([0, 1, 1, 2])]) + rng.randbytes(2)
        if count and rng.random() < 0.1:
            del out[-rng.randint(1, 3):]  # the last entry cut by the end of the file
    out += rng.randbytes(rng.choice([0, 4, 30]))
    return bytes(out)
