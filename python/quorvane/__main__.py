"""``python -m quorvane FILE...``: a short summary of each file.

The kind of each file comes from ``--kind``, else from its content (the
kind whose reader takes it the best, as the dumper tells it; the name breaks
ties). A file no reader takes is refused as the kind its name ends with
(``*.program.bin``, ``*.comment.bin``, ``*.parameter.bin``), if any; without
the inspection library the name alone tells the kind. Everything counts from 0. Exit status 0 when every file was read, 1
when one was refused or missing, 2 for a usage error.
"""

from __future__ import annotations

import argparse
import os
import sys
from collections.abc import Sequence

from . import Library, LibraryNotFoundError, QuorvaneError, load_library, read_addresses, read_comments, read_program, tell_kind
from .addresses import AddressSlot
from .program import Program

_SUFFIXES = {".program.bin": "program", ".comment.bin": "comment", ".parameter.bin": "parameter"}


def kind_from_name(path: str) -> str | None:
    """The kind a file's name says, or None."""
    for suffix, kind in _SUFFIXES.items():
        if path.endswith(suffix):
            return kind
    return None


def summarize(path: str, kind: str, library: Library, encoding: str) -> list[str]:
    """The summary lines of one file."""
    if kind == "program":
        with read_program(path, library=library) as p:
            return _program_lines(path, p)
    if kind == "comment":
        with read_comments(path, encoding=encoding, library=library) as c:
            lines = [
                f"{path}: comment file, {c.entry_count} entries, {c.slot_total} slots "
                f"({c.copied_slot_count} copied), slot width {c.slot_width}"
            ]
            for e in c.entries:
                shown = [str(s) for s in e.slots if str(s)]
                first = f': "{shown[0]}"' if shown else ""
                lines.append(f'  entry {e.index} "{e.label}": {e.slot_count} slots{first}')
            return lines
    with read_addresses(path, library=library) as a:
        named = ", ".join(f"{s.name}={a.slots[s]}" for s in AddressSlot if a.slots[s])
    return [f"{path}: parameter file, 25 slots", f"  {named or 'no named slot set'}"]


def _program_lines(path: str, p: Program) -> list[str]:
    lines = [
        f"{path}: program file, {len(p.entries)} entries, {len(p.blocks)} blocks, "
        f"body {p.true_program_size} bytes (table size {p.table_size}, "
        f"stored program size {p.program_size}, stored entry total {p.entry_total})"
    ]
    for b in p.blocks:
        end = ", end of program" if b.program_end else ""
        lines.append(
            f"  block {b.number}: entries {b.first}-{b.last}, steps {b.first_step}-{b.last_step}, "
            f"{b.kind.name.lower()}{end}"
        )
    return lines


def told_kind(path: str, library: Library) -> str | None:
    """The kind a file is read as without --kind: its content's, else its name's."""
    try:
        told = tell_kind(path, library=library)
    except LibraryNotFoundError:
        told = None
    return told or kind_from_name(os.path.basename(path))


def main(argv: Sequence[str] | None = None) -> int:
    """Runs the command line; returns the exit status."""
    parser = argparse.ArgumentParser(prog="python -m quorvane", description="A short summary of each file.")
    parser.add_argument("files", nargs="+", metavar="FILE")
    parser.add_argument("--kind", choices=("program", "comment", "parameter"), help="read every file as this kind")
    parser.add_argument("--encoding", default="ascii", help="codec for labels and comments (default: ascii)")
    parser.add_argument("--library", help="the Quorvane library to load")
    args = parser.parse_args(argv)
    try:
        "".encode(args.encoding)
        library = load_library(args.library)
    except LookupError:
        parser.error(f"unknown encoding {args.encoding}")
    except QuorvaneError as e:
        print(f"quorvane: {e}", file=sys.stderr)
        return 2
    status = 0
    for path in args.files:
        try:
            kind = args.kind or told_kind(path, library)
            if kind is None:
                print(f"quorvane: {path}: no reader takes the file as any kind", file=sys.stderr)
                status = 1
                continue
            print("\n".join(summarize(path, kind, library, args.encoding)), flush=True)
        except (QuorvaneError, OSError) as e:
            print(f"quorvane: {e}", file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
