#!/usr/bin/env python3
"""Mutation testing on demand: small mutations of src/, one at a time.

  scripts/mutate.py [--jobs N] [--files PATH...] [--operators OP,...] [--tests REGEX]
                    [--sample N] [--seed S] [--timeout SECONDS] [--list] [--out DIR]
                    [--survivors-of REPORT.json]

Each mutant changes one place of one source file of the library: a comparison
made strict or loose or turned round (ror), + and - swapped or * made / (aor),
&& and || swapped (lcr), a ! dropped (neg), the first integer
constant of a line one more (one less for the largest value of a byte, a
word or a signed word) (num), true and false swapped (bool), or a statement that calls,
assigns or counts deleted (del). The places are found in the text of the
files, line by line, outside comments, strings, preprocessor lines,
static_asserts and the test seams (#ifdef QUORVANE_TEST_SEAMS).

Each worker has a copy of the checkout's tracked files and a build of its
own under OUT (default build/mutation): the core, the library, the test
programs and the corpus replays (no tools, no benchmarks, warnings not
errors), with ninja -j 2; then ctest -j 2 with a timeout, stopping at the
first failure. A mutant is killed (a test failed: the first one is named),
timed out (a test ran past the timeout: killed too), survived (every test
passed) or stillborn (the build failed; not counted). Workers take mutants
file by file, so that a build recompiles little. Three workers by default:
at most six compilers or tests at a time.

The report (OUT/report.txt, OUT/report.json) lists every mutant with its
place and outcome, and a table per file. Nothing outside OUT is changed.
--survivors-of takes the report.json of an earlier run and tests again only
the mutants that survived it (matched by file, line, column, operator and
change; by all but the column for a report without columns), to see which
the tests added since kill.
"""

import argparse
import concurrent.futures
import json
import os
import random
import re
import shutil
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Left out unless named with --files: the Windows files (the native suite
# cannot kill their mutants), the large-page advice (no result depends on it)
# and the step index array that only the tests' walk uses.
DEFAULT_EXCLUDE = {"src/file/file_win.cpp", "src/file/pages_win.cpp", "src/frame/DllMain.cpp", "src/file/pages_posix.cpp",
                   "src/program/StepIndex.cpp", "src/program/StepIndex.h"}

RELATIONAL = {" < ": [" <= "], " <= ": [" < "], " > ": [" >= "], " >= ": [" > "], " == ": [" != "], " != ": [" == "]}
ARITHMETIC = {" + ": [" - "], " - ": [" + "], " += ": [" -= "], " -= ": [" += "], " * ": [" / "]}
LOGICAL = {" && ": [" || "], " || ": [" && "]}
BOOLEANS = {"true": "false", "false": "true"}

NUMBER = re.compile(r"(?<![\w.])(0[xX][0-9A-Fa-f]+|\d+)([uUlL]*)(?![\w.])")
NEGATION = re.compile(r"(?<![\w)\]!=<>])!(?!=)")
BOOLEAN = re.compile(r"\b(true|false)\b")
# A statement alone on its line that calls, assigns or counts; not a declaration.
STATEMENT = re.compile(r"^\s*(?:\+\+|--)?[A-Za-z_][\w:.\->\[\]]*(?:\+\+|--)?\s*(?:\(.*\)|[-+*/|&]?=.*)?;\s*$")
DECLARATION = re.compile(r"^\s*(?:const\s+|constexpr\s+|static\s+|auto\s+)*[A-Za-z_][\w:<>,\s*&]*[\s*&]+[A-Za-z_]\w*\s*(?:=|\{|;|\()")
NOT_A_STATEMENT = re.compile(r"^\s*(return|break|continue|goto|case|default|using|namespace|template|typedef|public|private|struct|class|enum)\b")


def mask(line):
    """The line with its comment cut off and the insides of its strings and characters blanked."""
    out = []
    i = 0
    quote = None
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                out.append("  ")
                i += 2
                continue
            out.append(c if c == quote else " ")
            if c == quote:
                quote = None
        elif c in "\"'":
            quote = c
            out.append(c)
        elif line.startswith("//", i):
            break
        else:
            out.append(c)
        i += 1
    return "".join(out)


def sites(path, text):
    """Every mutant of one file: (line number, column, operator, original, replacement)."""
    found = []
    lines = text.split("\n")
    in_seams = 0  # depth of #if nesting inside a QUORVANE_TEST_SEAMS block, 0 outside
    depth = 0
    in_block_comment = False
    pending_static_assert = False
    previous = ";"  # the last character of the code before this line
    for number, raw in enumerate(lines, 1):
        stripped = raw.strip()
        if in_block_comment:
            if "*/" in stripped:
                in_block_comment = False
            continue
        if stripped.startswith("/*"):
            in_block_comment = "*/" not in stripped
            continue
        if stripped.startswith("#"):
            directive = stripped[1:].strip()
            if directive.startswith("if"):
                depth += 1
                if in_seams:
                    in_seams += 1
                elif "QUORVANE_TEST_SEAMS" in directive:
                    in_seams = 1
            elif directive.startswith("else") or directive.startswith("elif"):
                if in_seams == 1:
                    in_seams = 0  # the #else of the seams: the code every build has
            elif directive.startswith("endif"):
                depth -= 1
                if in_seams:
                    in_seams -= 1
            continue
        if in_seams:
            continue
        code = mask(raw)
        if pending_static_assert or "static_assert" in code:
            pending_static_assert = not code.rstrip().endswith(";")
            continue
        if not code.strip():
            continue
        for table, op in ((RELATIONAL, "ror"), (ARITHMETIC, "aor"), (LOGICAL, "lcr")):
            for original, replacements in table.items():
                start = 0
                while True:
                    at = code.find(original, start)
                    if at < 0:
                        break
                    # " - " may be a unary minus after an operator or a bracket.
                    before = code[:at].rstrip()
                    if not (original in (" + ", " - ") and (not before or before[-1] in "(=,<>?:[&|!")):
                        # ' < ' and ' > ' inside a template argument list are left alone: those here have no spaces.
                        for r in replacements:
                            found.append((number, at, op, original, r))
                    start = at + 1
        for m in list(NUMBER.finditer(code))[:1]:  # the first constant of a line (a table row has many)
            text_number, suffix = m.group(1), m.group(2)
            value = int(text_number, 16) if text_number.lower().startswith("0x") else int(text_number)
            # One more; for the largest value of a byte or a word (which one more would not fit), one less.
            for new in ((value - 1,) if value in (0xFF, 0xFFFF, 0xFFFFFFFF, 0x7FFFFFFF) else (value + 1,)):
                spelled = hex(new).upper().replace("0X", "0x") if text_number.lower().startswith("0x") else str(new)
                found.append((number, m.start(), "num", text_number + suffix, spelled + suffix))
        for m in NEGATION.finditer(code):
            found.append((number, m.start(), "neg", "!", ""))
        for m in BOOLEAN.finditer(code):
            found.append((number, m.start(), "bool", m.group(1), BOOLEANS[m.group(1)]))
        # A statement begins after a statement, a brace, a label or a condition, not inside an expression.
        if (previous in ";{}:)" and STATEMENT.match(code) and not DECLARATION.match(code)
                and not NOT_A_STATEMENT.match(code)):
            body = code.strip()
            if not body.endswith("{") and body != ";":
                found.append((number, len(raw) - len(raw.lstrip()), "del", body, ""))
        previous = code.rstrip()[-1]
    return found


def apply(text, site):
    number, column, op, original, replacement = site
    lines = text.split("\n")
    line = lines[number - 1]
    if op == "del":
        indent = line[: len(line) - len(line.lstrip())]
        lines[number - 1] = indent + "(void)0;  // mutant: statement deleted"
    else:
        assert line[column : column + len(original)] == original, (number, column, original, line)
        lines[number - 1] = line[:column] + replacement + line[column + len(original) :]
    return "\n".join(lines)


def describe(site):
    number, column, op, original, replacement = site
    if op == "del":
        return "delete `%s`" % original
    return "`%s` -> `%s`" % (original.strip() or original, replacement.strip() or "(nothing)")


def run(cmd, cwd, timeout=None, env=None):
    try:
        p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout, env=env,
                           text=True, errors="replace")
        return p.returncode, p.stdout
    except subprocess.TimeoutExpired as e:
        return None, (e.stdout or "") if isinstance(e.stdout, str) else ""


# Injected into each worker's configure (CMAKE_PROJECT_INCLUDE): once every
# target is defined, the test programs are compiled without optimisation and
# with GoogleTest's header precompiled; the library and the reference readers
# keep -O1. Only the builds under OUT see this.
FAST_TESTS = """
function(quorvane_mutation_fast_tests)
  foreach(t quorvane_tests quorvane_host_tests quorvane_differential_tests quorvane_export_tests quorvane_fault_tests)
    if(TARGET ${t})
      target_precompile_headers(${t} PRIVATE <gtest/gtest.h> <string> <vector> <map>)
      target_compile_options(${t} PRIVATE -O0)
    endif()
  endforeach()
endfunction()
if(CMAKE_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quorvane_mutation_fast_tests)
endif()
"""


class Worker:
    def __init__(self, index, out, tests, timeout, files):
        self.index = index
        self.tree = os.path.join(out, "work-%d" % index, "tree")
        self.build = os.path.join(out, "work-%d" % index, "build")
        self.tests = tests
        self.timeout = timeout
        self.files = files

    def prepare(self):
        if os.path.exists(self.tree):
            shutil.rmtree(self.tree)
        os.makedirs(self.tree)
        for f in self.files:
            dst = os.path.join(self.tree, f)
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            shutil.copy2(os.path.join(ROOT, f), dst)
        os.makedirs(self.build, exist_ok=True)
        fast = os.path.join(os.path.dirname(self.build), "fast-tests.cmake")
        with open(fast, "w") as f:
            f.write(FAST_TESTS)
        rc, log = run(["cmake", "-S", self.tree, "-B", self.build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=",
                       "-DCMAKE_PROJECT_INCLUDE=" + fast,
                       "-DCMAKE_CXX_FLAGS=-O1", "-DCMAKE_C_FLAGS=-O1", "-DCMAKE_C_COMPILER=gcc",
                       "-DCMAKE_CXX_COMPILER=g++", "-DQUORVANE_TOOLS=OFF", "-DQUORVANE_BENCH=OFF",
                       "-DQUORVANE_WERROR=OFF"], cwd=self.tree)
        if rc != 0:
            raise RuntimeError("configure failed:\n" + log)
        rc, log = self.make()
        if rc != 0:
            raise RuntimeError("the unmutated tree does not build:\n" + log)
        rc, log, _ = self.test()
        if rc != 0:
            raise RuntimeError("the unmutated tree fails its tests:\n" + log)

    def make(self):
        return run(["ninja", "-C", self.build, "-j", "2"], cwd=self.build, timeout=1800)

    def test(self):
        cmd = ["ctest", "--test-dir", self.build, "-j", "2", "--timeout", str(self.timeout), "--stop-on-failure",
               "--output-on-failure"]
        if self.tests:
            cmd += ["-R", self.tests]
        cmd += ["-E", r"^(header\.|library\.exports_and_imports)"]
        rc, log = run(cmd, cwd=self.build, timeout=self.timeout * 40)
        failed = [(name, why) for name, why in
                  re.findall(r"\d+ - (\S+) \((Failed|Timeout|Subprocess aborted|SEGFAULT|Exception|[A-Za-z ]+)\)", log)
                  if why not in ("Skipped", "Not Run", "Disabled")]
        return rc, log, failed

    def mutant(self, path, original_text, site):
        target = os.path.join(self.tree, path)
        with open(target, "w") as f:
            f.write(apply(original_text, site))
        try:
            start = time.time()
            rc, log = self.make()
            if rc != 0:
                return {"status": "stillborn", "seconds": round(time.time() - start, 1)}
            rc, log, failed = self.test()
            seconds = round(time.time() - start, 1)
            if rc == 0:
                return {"status": "survived", "seconds": seconds}
            if failed:
                name, why = failed[0]
                return {"status": "timeout" if why == "Timeout" else "killed", "by": name, "seconds": seconds}
            return {"status": "killed", "by": "(ctest: %s)" % (log.strip().splitlines() or ["?"])[-1], "seconds": seconds}
        finally:
            with open(target, "w") as f:
                f.write(original_text)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--jobs", type=int, default=3, help="workers, each building and testing with two jobs (default 3)")
    ap.add_argument("--files", nargs="*", help="source files to mutate, relative to the checkout (default: all of src/ that the native build compiles)")
    ap.add_argument("--operators", default="ror,aor,lcr,neg,num,bool,del", help="operators to apply")
    ap.add_argument("--tests", default="", help="a ctest -R regex: run only these tests")
    ap.add_argument("--sample", type=int, default=500,
                    help="test this many mutants drawn at random (default 500, about 35 minutes with three workers); 0 for all")
    ap.add_argument("--seed", type=int, default=23)
    ap.add_argument("--timeout", type=int, default=15, help="seconds a test may take (default 15)")
    ap.add_argument("--list", action="store_true", help="list the mutants and stop")
    ap.add_argument("--out", default=os.path.join(ROOT, "build", "mutation"))
    ap.add_argument("--survivors-of", metavar="REPORT", help="test only the survivors of an earlier run's report.json")
    args = ap.parse_args()
    # The workers build in trees of their own: OUT must not depend on their folder.
    args.out = os.path.abspath(args.out)

    tracked = subprocess.run(["git", "ls-files"], cwd=ROOT, stdout=subprocess.PIPE, text=True, check=True).stdout.split()
    if args.files:
        sources = args.files
    else:
        sources = sorted(f for f in tracked if f.startswith("src/") and f.endswith((".cpp", ".h")) and f not in DEFAULT_EXCLUDE)
    operators = set(args.operators.split(","))
    mutants = []
    texts = {}
    for path in sources:
        with open(os.path.join(ROOT, path)) as f:
            texts[path] = f.read()
        for site in sites(path, texts[path]):
            if site[2] in operators:
                mutants.append((path, site))
    if args.survivors_of:
        with open(args.survivors_of) as f:
            earlier = json.load(f)["mutants"]
        # A report without columns matches every mutant of the same change on the line.
        lived = {(m["file"], m["line"], m.get("column"), m["operator"], m["change"]) for m in earlier
                 if m["status"] == "survived"}
        mutants = [(path, site) for path, site in mutants
                   if {(path, site[0], site[1], site[2], describe(site)), (path, site[0], None, site[2], describe(site))} & lived]
        args.sample = 0
    if args.sample and args.sample < len(mutants):
        mutants = sorted(random.Random(args.seed).sample(mutants, args.sample), key=lambda m: (m[0], m[1][0], m[1][1]))
    if args.list:
        for path, site in mutants:
            print("%s:%d: %s %s" % (path, site[0], site[2], describe(site)))
        print("%d mutants" % len(mutants))
        return 0

    os.makedirs(args.out, exist_ok=True)
    print("%d mutants in %d files; %d workers, tests: %s" % (len(mutants), len(sources), args.jobs, args.tests or "all"),
          flush=True)
    started = time.time()
    workers = [Worker(i, args.out, args.tests, args.timeout, tracked) for i in range(args.jobs)]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(lambda w: w.prepare(), workers))
    print("trees built and tested unmutated in %.0f s" % (time.time() - started), flush=True)

    # File by file: each worker takes the next file's mutants as a batch.
    by_file = {}
    for path, site in mutants:
        by_file.setdefault(path, []).append(site)
    queue = list(by_file.items())
    lock = threading.Lock()
    results = []

    def work(worker):
        while True:
            with lock:
                if not queue:
                    return
                path, batch = queue.pop(0)
            for site in batch:
                outcome = worker.mutant(path, texts[path], site)
                entry = {"file": path, "line": site[0], "column": site[1], "operator": site[2], "change": describe(site)}
                entry.update(outcome)
                with lock:
                    results.append(entry)
                    print("[%d/%d] %s:%d %s %s: %s%s" % (len(results), len(mutants), path, site[0], site[2], describe(site),
                                                       outcome["status"], " (" + outcome["by"] + ")" if "by" in outcome else ""),
                          flush=True)

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(work, workers))
    elapsed = time.time() - started

    results.sort(key=lambda r: (r["file"], r["line"], r["operator"], r["change"]))
    statuses = ["killed", "timeout", "survived", "stillborn"]
    lines = ["Mutation run: %d mutants, %.0f s, %d workers, tests: %s" % (len(results), elapsed, args.jobs, args.tests or "all"), ""]
    lines.append("%-36s %8s %8s %8s %9s %7s" % ("file", "killed", "timeout", "survived", "stillborn", "score"))
    files = sorted({r["file"] for r in results})
    for f in files + ["all"]:
        rs = [r for r in results if f == "all" or r["file"] == f]
        counts = {s: sum(1 for r in rs if r["status"] == s) for s in statuses}
        live = counts["killed"] + counts["timeout"] + counts["survived"]
        score = "%.1f%%" % (100.0 * (counts["killed"] + counts["timeout"]) / live) if live else "-"
        lines.append("%-36s %8d %8d %8d %9d %7s" % (f, counts["killed"], counts["timeout"], counts["survived"],
                                                   counts["stillborn"], score))
    lines += ["", "Survivors:"]
    lines += ["  %s:%d %s %s" % (r["file"], r["line"], r["operator"], r["change"]) for r in results if r["status"] == "survived"]
    lines += ["", "Every mutant:"]
    lines += ["  %s:%d %s %s: %s%s" % (r["file"], r["line"], r["operator"], r["change"], r["status"],
                                       " (" + r["by"] + ")" if "by" in r else "") for r in results]
    report = "\n".join(lines) + "\n"
    with open(os.path.join(args.out, "report.txt"), "w") as f:
        f.write(report)
    with open(os.path.join(args.out, "report.json"), "w") as f:
        json.dump({"seconds": round(elapsed), "mutants": results}, f, indent=1)
    print("\n".join(lines[: lines.index("Every mutant:")]))
    print("report: %s" % os.path.join(args.out, "report.txt"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
