"""Every block the library returns goes back through FreeLadderData, and
10,000 calls leave the process's memory where it was."""

from __future__ import annotations

import ctypes
import ctypes.util
import gc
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
def test_the_block_goes_with_the_result_or_at_close_once(kind: str, repo: Path, library, monkeypatch) -> None:
    seen = Counting(library, monkeypatch)
    result = READERS[kind](_sample(kind, repo))
    assert len(seen.returned) == 1 and seen.freed == []  # owned by the result, not copied
    del result
    gc.collect()
    assert seen.freed == seen.returned
    with READERS[kind](_sample(kind, repo)) as result:
        assert not result.closed
    assert result.closed and seen.freed == seen.returned
    result.close()  # again: nothing more
    assert len(seen.returned) == 2 and seen.freed == seen.returned
    with pytest.raises(ValueError, match="closed"):
        result.raw()


def test_a_closed_result_refuses_every_read(repo: Path, library) -> None:
    p = quorvane.read_program(_sample("program", repo))
    entries, c = p.entries, quorvane.read_comments(_sample("comment", repo))
    slots = c.slots
    p.close()
    c.close()
    for read in (lambda: entries[0], lambda: p.body, lambda: p.blocks, lambda: p.offsets, lambda: list(slots),
                 lambda: c.entries):
        with pytest.raises(ValueError, match="closed"):
            read()
    assert "closed" in repr(p) and "closed" in repr(c)


def test_a_view_keeps_the_block_until_it_goes(repo: Path, library, monkeypatch) -> None:
    seen = Counting(library, monkeypatch)
    p = quorvane.read_program(_sample("program", repo))
    body, steps = p.body, p.steps[2:5]
    with pytest.raises(BufferError, match="2 views"):
        p.close()
    assert not p.closed and seen.freed == []
    del p
    gc.collect()
    assert seen.freed == [] and body[:2] == b"\x05\x00" and steps.tolist() == [2, 3, 4]
    del body
    assert seen.freed == []
    del steps
    assert seen.freed == seen.returned
    # A numpy array over the block holds it the same way (numpy is optional: Debian's python3-numpy).
    numpy = pytest.importorskip("numpy")
    p = quorvane.read_program(_sample("program", repo))
    table = p.to_numpy()
    assert table["offset"].tolist() == p.offsets.tolist() and table.dtype.names == ("offset", "step", "flags")
    assert numpy.shares_memory(table, numpy.frombuffer(p.raw(), dtype=numpy.uint8))
    with pytest.raises(BufferError):
        p.close()
    del table
    p.close()
    assert len(seen.freed) == 2 and seen.freed == seen.returned


def test_the_block_is_freed_when_the_result_cannot_be_made(repo: Path, library, monkeypatch) -> None:
    seen = Counting(library, monkeypatch)
    made = quorvane.Program.__init__

    def broken(self, *args, **kwargs):
        made(self, *args, **kwargs)
        raise quorvane.LayoutError("x", "program", "broken on purpose")

    monkeypatch.setattr(quorvane.Program, "__init__", broken)
    with pytest.raises(quorvane.LayoutError):
        quorvane.read_program(_sample("program", repo))
    gc.collect()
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

    def run(calls: int, close: bool) -> None:
        for n in range(calls):
            reader, path = files[n % len(files)]
            try:
                result = reader(path)
            except quorvane.QuorvaneError:
                continue
            len(result.raw())  # a view taken and dropped
            if close:
                result.close()

    for close in (False, True):  # left to go, and closed at once
        run(2_000, close)  # let the heap and Python's caches settle
        heap, rss = _heap_in_use(), _resident()
        run(CALLS, close)
        heap_growth, rss_growth = _heap_in_use() - heap, _resident() - rss
        assert heap_growth < 64 * 1024, f"close={close}: the C heap grew by {heap_growth} bytes over {CALLS} calls"
        assert rss_growth < 2 * 1024 * 1024, f"close={close}: resident memory grew by {rss_growth} bytes"
