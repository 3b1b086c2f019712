# Runs quorvane-dump the way a user does: the real binary (under Wine for the
# Windows build), its stdout, stderr and exit status.
#   QUORVANE_DUMP      the dumper binary
#   QUORVANE_EMULATOR  what runs it (wine for the Windows build), may be empty
#   QUORVANE_SAMPLES   the bundled sample folder
#   QUORVANE_LIBRARY   libquorvane.so (only for the comparison with the library)
import os
import shlex
import subprocess

import pytest


class Dumper:
    def __init__(self):
        self.binary = os.environ["QUORVANE_DUMP"]
        self.emulator = shlex.split(os.environ.get("QUORVANE_EMULATOR", ""))
        self.samples = os.environ["QUORVANE_SAMPLES"]
        self.windows = self.binary.endswith(".exe")

    def run(self, *args, cwd=None, stdin=None, check=None):
        """Runs the dumper; returns (status, stdout bytes, stderr text)."""
        cmd = self.emulator + [self.binary] + [os.fsdecode(a) if isinstance(a, bytes) else a for a in args]
        cmd = [os.fsencode(c) for c in cmd]
        p = subprocess.run(cmd, cwd=cwd or self.samples, input=stdin, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=120,
                           env=dict(os.environ, WINEDEBUG="-all"))
        if check is not None:
            assert p.returncode == check, (cmd, p.returncode, p.stderr)
        return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


@pytest.fixture(scope="session")
def dump():
    return Dumper()


@pytest.fixture(scope="session")
def schema():
    import json
    import jsonschema
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "..", "tools", "dump", "quorvane-dump.schema.json")) as f:
        return jsonschema.Draft202012Validator(json.load(f))


def json_lines(out, schema=None):
    """The documents of JSON Lines output, each checked against the schema."""
    import json
    docs = [json.loads(line) for line in out.decode("utf-8").splitlines()]
    if schema is not None:
        for d in docs:
            errors = sorted(schema.iter_errors(d), key=str)
            assert not errors, (d, errors[0])
    return docs
