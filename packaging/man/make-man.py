#!/usr/bin/env python3
"""Writes a program's man page from its own --help, with help2man.

    make-man.py --help2man HELP2MAN --output PAGE.1.gz [--include FILE.h2m]
                [--changelog CHANGELOG] [--license LICENSE] [--name NAME]
                [--version-string VERSION] -- COMMAND [ARG...]

COMMAND is the program as it is run (for a Python module, `python3 -m
module`); the page is named after --name (default: the base name of the
command's first word). help2man makes NAME, SYNOPSIS, DESCRIPTION and OPTIONS
from `COMMAND --help`; this script adds, from the same help:

- SUBCOMMANDS, when the help has a "Subcommands:" list: each subcommand's own
  `COMMAND SUB --help` (usage, what it does, its arguments and options);
- EXIT STATUS, from a help line "Exit status: 0 text, 1 text, ...";
- COPYRIGHT, from LICENSE's copyright line;

and the sections of --include (examples, files). The date is the newest
changelog entry's, so that the same sources give the same page. It checks
that the page names every subcommand and option the help lists, then writes
it compressed as Debian wants (gzip -9, no name or time stamp).
"""

from __future__ import annotations

import argparse
import email.utils
import gzip
import os
import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path


def run_help(command: list[str], *args: str) -> str:
    done = subprocess.run([*command, *args, "--help"], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"make-man.py: {' '.join(command + list(args))} --help exited with {done.returncode}: {done.stderr}")
    return done.stdout


def roff(text: str) -> str:
    """Plain text as roff: backslashes and hyphens escaped, no line taken for a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return re.sub(r"^([.'])", r"\\&\1", text, flags=re.M)


def sections(help_text: str) -> dict[str, list[tuple[str, str]]]:
    """The "Name:" blocks of a CLI11-style help: each entry's term and its description."""
    found: dict[str, list[tuple[str, str]]] = {}
    current: list[tuple[str, str]] | None = None
    for line in help_text.splitlines():
        heading = re.fullmatch(r"(\w[\w ]*):", line)
        if heading:
            current = found.setdefault(heading.group(1), [])
        elif not line.strip():
            current = None
        elif current is not None:
            entry = re.fullmatch(r"  (\S.*?)(?: {2,}(\S.*))?", line)
            if entry and not line.startswith("   "):
                current.append((entry.group(1), entry.group(2) or ""))
            elif current:
                term, description = current[-1]
                current[-1] = (term, f"{description} {line.strip()}".strip())
    return found


def term_roff(term: str) -> str:
    """`-o,--output TEXT REQUIRED` as `\\fB\\-o\\fR, \\fB\\-\\-output\\fR \\fITEXT\\fR (required)`."""
    names, _, rest = term.partition(" ")
    font = "B" if names.startswith("-") else "I"  # options in bold, positionals in italics
    bold = ", ".join(rf"\f{font}{roff(n)}\fR" for n in names.split(","))
    words = []
    for word in rest.split():
        if word == "REQUIRED":
            words.append("(required)")
        elif word == "...":
            words.append("...")
        else:
            words.append(rf"\fI{roff(word)}\fR")
    return " ".join([bold, *words])


def subcommand_section(command: list[str], program: str, subcommands: list[tuple[str, str]]) -> str:
    out = ["[SUBCOMMANDS]", f"Each subcommand takes \\fB\\-h\\fR, \\fB\\-\\-help\\fR: \\fB{roff(program)} "
           "\\fISUBCOMMAND\\fB \\-\\-help\\fR prints what follows."]
    for name, _ in subcommands:
        text = run_help(command, name)
        lines = text.splitlines()
        usage = next((l for l in lines if l.startswith("Usage: ")), f"Usage: {program} {name}")
        about = " ".join(l for l in lines[: lines.index(usage)] if l.strip()) if usage in lines else ""
        out.append(f'.SS "{roff(usage[len("Usage: "):])}"')
        if about:
            out.append(roff(about))
        for heading, entries in sections(text).items():
            for term, description in entries:
                if term.split(" ")[0] == "-h,--help":
                    continue
                out += [".TP", term_roff(term), roff(description) or "\\&"]
    return "\n".join(out)


def exit_status_section(help_text: str) -> str:
    found = re.search(r"^Exit status: (.*?)\.?$", help_text, re.M)
    if not found:
        return ""
    out = ["[EXIT STATUS]"]
    for item in found.group(1).split(", "):
        code, _, meaning = item.partition(" ")
        out += [".TP", rf"\fB{roff(code)}\fR", roff(meaning)]
    return "\n".join(out)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--help2man", required=True)
    parser.add_argument("--output", required=True, type=Path)
    parser.add_argument("--include", type=Path)
    parser.add_argument("--changelog", type=Path)
    parser.add_argument("--license", type=Path)
    parser.add_argument("--name")
    parser.add_argument("--version-string")
    parser.add_argument("--shown-as", help="how the help names the program, when not by --name (python -m module)")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    command = args.command
    program = args.name or Path(command[0]).name

    top = run_help(command)
    listed = sections(top)
    subcommands = listed.get("Subcommands", [])
    include = [args.include.read_text()] if args.include else []
    if subcommands:
        include.append(subcommand_section(command, program, subcommands))
    include.append(exit_status_section(top))
    if args.license:
        holder = re.search(r"^Copyright (?:\(c\) )?(.+)$", args.license.read_text(), re.M)
        if holder:
            include.append(f"[COPYRIGHT]\nCopyright \\(co {roff(holder.group(1))}. Released under the MIT licence.")
    # The NAME line: the help's first sentence, after a usage paragraph if it starts with one.
    paragraphs = [p.strip() for p in re.split(r"\n\s*\n", top) if p.strip()]
    if paragraphs and paragraphs[0].lower().startswith("usage:"):
        paragraphs = paragraphs[1:]
    synopsis = (paragraphs[0].splitlines()[0] if paragraphs else program).strip().rstrip(".")
    name = synopsis[0].lower() + synopsis[1:]

    env = dict(os.environ)
    if args.changelog:
        stamp = re.search(r"^ -- .*?  (.+)$", args.changelog.read_text(), re.M)
        if stamp:
            env["SOURCE_DATE_EPOCH"] = str(int(email.utils.parsedate_to_datetime(stamp.group(1)).timestamp()))
    with tempfile.TemporaryDirectory() as tmp:
        # help2man runs the program by its name: a wrapper of that name runs the command.
        # Where the help names the program otherwise (argparse's "usage: python -m
        # module", over several lines), the wrapper writes it as help2man reads it.
        wrapper = Path(tmp) / program
        if args.shown_as:
            wrapper.write_text(
                f"#!{sys.executable}\nimport re, subprocess, sys\n"
                f"done = subprocess.run({command!r} + sys.argv[1:], capture_output=True, text=True)\n"
                f"text = (done.stdout + done.stderr).replace({args.shown_as!r}, {program!r})\n"
                "usage = re.match(r'usage: (.*?)\\n\\n', text, re.S)\n"
                "if usage:\n"
                "    text = 'Usage: ' + ' '.join(usage.group(1).split()) + '\\n\\n' + text[usage.end():]\n"
                "sys.stdout.write(text)\nsys.exit(done.returncode)\n")
        else:
            wrapper.write_text("#!/bin/sh\nexec " + shlex.join(command) + ' "$@"\n')
        wrapper.chmod(0o755)
        h2m = Path(tmp) / "sections.h2m"
        h2m.write_text("\n".join(s for s in include if s) + "\n")
        page = Path(tmp) / f"{program}.1"
        help2man = [args.help2man, "--no-info", "--no-discard-stderr", "--name", name, "--include", str(h2m),
                    "--output", str(page)]
        if args.version_string:
            help2man += ["--version-string", args.version_string]
        done = subprocess.run([*help2man, str(wrapper)], env=env, capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"make-man.py: help2man failed ({done.returncode}): {done.stderr}")
        text = page.read_text()

    # Every subcommand and every option of the help is on the page.
    rendered = text.replace("\\-", "-").replace("\\fB", "").replace("\\fR", "").replace("\\fI", "")
    wanted = [name for name, _ in subcommands]
    for help_text in [top] + [run_help(command, s) for s in wanted]:
        for entries in sections(help_text).values():
            wanted += re.findall(r"--?[\w][\w-]*", " ".join(term.split(" ")[0] for term, _ in entries))
    missing = sorted({w for w in wanted if w not in rendered})
    if missing:
        sys.exit(f"make-man.py: the page of {program} lacks {', '.join(missing)}")

    args.output.parent.mkdir(parents=True, exist_ok=True)
    with open(args.output, "wb") as raw, gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw,
                                                        mtime=0) as packed:
        packed.write(text.encode())


if __name__ == "__main__":
    main()
