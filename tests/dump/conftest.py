# Runs quorvane-dump the way a user does: the real binary (under Wine for the
# Windows build), its stdout, stderr and exit status.
#   QUORVANE_DUMP      the dumper binary
#   QUORVANE_EMULATOR  what runs it (wine for the Windows build), may be empty
#   QUORVANE_SAMPLES   the bundled sample folder
#   QUORVANE_LIBRARY   libquorvane.so (only for the comparison with the library)
import os
import shlex
import subprocess
import sys

import pytest


class Dumper:
    def __init__(self):
        self.binary = os.environ["QUORVANE_DUMP"]
        self.emulator = shlex.split(os.environ.get("QUORVANE_EMULATOR", ""))
        self.samples = os.environ["QUORVANE_SAMPLES"]
        self.windows = self.binary.endswith(".exe")

    def command(self, *args, unprivileged=False):
        """The command line that runs the dumper with args; unprivileged: as
        nobody when the tests run as root (POSIX permissions bind only others)."""
        cmd = self.emulator + [self.binary] + [os.fsdecode(a) if isinstance(a, bytes) else a for a in args]
        if unprivileged and os.geteuid() == 0:
            cmd = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + cmd
        return [os.fsencode(c) for c in cmd]

    def env(self, **more):
        return dict(os.environ, WINEDEBUG="-all", **more)

    def run(self, *args, cwd=None, stdin=None, check=None, unprivileged=False, env=None, preexec_fn=None,
            stdout=subprocess.PIPE):
        """Runs the dumper; returns (status, stdout bytes, stderr text)."""
        cmd = self.command(*args, unprivileged=unprivileged)
        p = subprocess.run(cmd, cwd=cwd or self.samples, input=stdin, stdout=stdout,
                           stderr=subprocess.PIPE, timeout=120, env=env or self.env(), preexec_fn=preexec_fn)
        err = p.stderr.decode("utf-8", "replace")
        # Shown with a failing test: what the dumper said and, when it failed, the
        # end of its output, where Wine says so when it could not start the
        # program at all (the test script runs such tests once more).
        sys.stderr.write(err)
        if p.returncode != 0 and p.stdout:
            sys.stderr.write(p.stdout[-2000:].decode("utf-8", "replace"))
        if check is not None:
            assert p.returncode == check, (cmd, p.returncode, p.stderr)
        return p.returncode, p.stdout, err


@pytest.fixture(scope="session")
def dump():
    return Dumper()


@pytest.fixture
def folder():
    """An empty folder that an unprivileged user may enter, removed afterwards
    whatever its modes became."""
    import shutil
    import tempfile
    d = tempfile.mkdtemp()
    os.chmod(d, 0o755)
    yield d
    for here, dirs, _ in os.walk(d):
        for name in dirs:
            path = os.path.join(here, name)
            if not os.path.islink(path):
                os.chmod(path, 0o755)
    shutil.rmtree(d)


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
