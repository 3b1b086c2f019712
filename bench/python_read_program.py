#!/usr/bin/python3
"""Time and memory of the Python package's read_program on one program file, beside the C call alone.

    bench/python_read_program.py FILE [--blocks] [--call-only] [--once] [--no-repr]

Prints the seconds of the library's call (GetLadderData then FreeLadderData,
through ctypes, no Python objects) and of quorvane.read_program, the result's
length and the repr's. Run it under /usr/bin/time -v for the peak resident
memory; --call-only makes only the C call, for that memory alone; --blocks
also counts the circuit blocks; --once makes one round instead of the best of 3. Works with any version of the package on
PYTHONPATH (QUORVANE_LIBRARY names the library).
"""

from __future__ import annotations

import ctypes
import os
import sys
import time

import quorvane


def main() -> None:
    path = sys.argv[1]
    library = quorvane.load_library()
    dll = ctypes.CDLL(str(library.path))
    dll.GetLadderData.restype = ctypes.c_void_p
    dll.GetLadderData.argtypes = (ctypes.c_char_p, ctypes.POINTER(ctypes.c_int32))
    dll.FreeLadderData.argtypes = (ctypes.c_void_p,)
    rounds = 1 if "--once" in sys.argv else 3

    def call() -> float:
        length = ctypes.c_int32(-1)
        start = time.perf_counter()
        block = dll.GetLadderData(os.fsencode(path), ctypes.byref(length))
        dll.FreeLadderData(block)
        return time.perf_counter() - start

    if "--call-only" in sys.argv:
        print(f"C call: {min(call() for _ in range(rounds)):.3f} s")
        return
    calls, reads = [], []
    for _ in range(rounds):  # taking turns, so that both meet the same state of the heap and the page cache
        calls.append(call())
        start = time.perf_counter()
        program = quorvane.read_program(path)
        reads.append(time.perf_counter() - start)
        entries = len(program.entries)
        if _ < rounds - 1:
            del program
    c, r = min(calls), min(reads)
    print(f"C call: {c:.3f} s; read_program: {r:.3f} s ({r / c:.2f} x the call), {entries} entries"
          f" (best of {rounds})")
    if "--blocks" in sys.argv:
        start = time.perf_counter()
        blocks = len(program.blocks)
        print(f"len(blocks): {time.perf_counter() - start:.3f} s, {blocks} blocks")
    if "--no-repr" in sys.argv:
        return
    start = time.perf_counter()
    shown = repr(program)
    print(f"repr: {len(shown)} characters in {time.perf_counter() - start:.3f} s")


if __name__ == "__main__":
    main()
