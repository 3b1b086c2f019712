"""Every block the library returns goes back through FreeLadderData, and
10,000 calls leave the process's memory where it was."""

from __future__ import annotations

import ctypes
import ctypes.util
import random
from pathlib import Path

import pytest

import quorvane
from makefiles import comment_file, parameter_file, program_file

READERS = {"program": quorvane.read_program, "comment": quorvane.read_comments, "parameter": quorvane.read_addresses}
MAKERS = {"program": program_file, "comment": comment_file, "parameter": parameter_file}


class Counting:
    """Wraps a library's readers and FreeLadderData to see which blocks come and go."""

    def __init__(self, library: quorvane.Library, monkeypatch: pytest.MonkeyPatch) -> None:
        self.returned: list[int] = []
        self.freed: list[int] = []
        readers = dict(library._readers)

        def wrap(function):
            def call(name, length):
                block = function(name, length)
                if block:
                    self.returned.append(block)
                return block

            return call

        monkeypatch.setattr(library, "_readers", {kind: wrap(f) for kind, f in readers.items()})
        free = library._free

        def counted_free(block):
            self.freed.append(block)
            free(block)

        monkeypatch.setattr(library, "_free", counted_free)


def _sample(kind: str, repo: Path) -> Path:
    return repo / f"samples/conveyor.{kind}.bin"


@pytest.mark.parametrize("kind", READERS)
def test_each_block_is_freed_once(kind: str, repo: Path, library, monkeypatch) -> None:
    seen = Counting(library, monkeypatch)
    READERS[kind](_sample(kind, repo))
    READERS[kind](_sample(kind, repo))
    assert len(seen.returned) == 2 and seen.freed == seen.returned


@pytest.mark.parametrize("kind", READERS)
def test_block_is_freed_when_the_layout_parse_raises(kind: str, repo: Path, library, monkeypatch) -> None:
    seen = Counting(library, monkeypatch)

    def broken(data, filename):
        raise quorvane.LayoutError(filename, kind, "broken on purpose")

    monkeypatch.setattr(quorvane, f"parse_{ {'program': 'program', 'comment': 'comments', 'parameter': 'addresses'}[kind]}", broken)
    with pytest.raises(quorvane.LayoutError):
        READERS[kind](_sample(kind, repo))
    assert len(seen.returned) == 1 and seen.freed == seen.returned


def test_block_is_freed_when_the_copy_raises(repo: Path, library, monkeypatch) -> None:
    seen = Counting(library, monkeypatch)

    def no_memory(address, size):
        raise MemoryError

    monkeypatch.setattr(ctypes, "string_at", no_memory)
    with pytest.raises(MemoryError):
        quorvane.read_program(_sample("program", repo))
    assert len(seen.returned) == 1 and seen.freed == seen.returned


def _heap_in_use() -> int:
    """Bytes the C heap has handed out and not taken back (glibc's mallinfo2)."""

    class MallInfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in
                    ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks", "keepcost")]  # fmt: skip

    libc = ctypes.CDLL(ctypes.util.find_library("c"))
    libc.mallinfo2.restype = MallInfo2
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd


def _resident() -> int:
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096


CALLS = 10_000


def test_no_leak_over_10000_calls(tmp_path: Path, library) -> None:
    # Files of every kind, read and refused alike; each kept block would leak
    # at least 50 bytes (an address table), a program block several kilobytes.
    rng = random.Random(7)
    files = []
    for kind, make in MAKERS.items():
        for i in range(10):
            path = tmp_path / f"f{i}.{kind}.bin"
            path.write_bytes(make(rng))
            files.append((READERS[kind], path))
    big = tmp_path / "big.program.bin"
    big.write_bytes(bytes(42) + b"\x01" + bytes(25) + bytes([5, 56, 1, 0, 0]) * 1000)
    files.append((quorvane.read_program, big))

    def run(calls: int) -> None:
        for n in range(calls):
            reader, path = files[n % len(files)]
            try:
                reader(path)
            except quorvane.QuorvaneError:
                pass

    run(2_000)  # let the heap and Python's caches settle
    heap, rss = _heap_in_use(), _resident()
    run(CALLS)
    heap_growth, rss_growth = _heap_in_use() - heap, _resident() - rss
    assert heap_growth < 64 * 1024, f"the C heap grew by {heap_growth} bytes over {CALLS} calls"
    assert rss_growth < 2 * 1024 * 1024, f"resident memory grew by {rss_growth} bytes over {CALLS} calls"
