"""The README's recipe for many files: the readers mapped with Dask over batches, on a
cluster of two worker processes on the loopback address, against the dumper's scan."""

from __future__ import annotations

import json
import os
import random
import subprocess
import sys
from pathlib import Path

import pytest

from makefiles import comment_file, parameter_file, program_file

FILES = 2_500  # three batches of a thousand and a short one


def test_dask_recipe_counts_what_the_scan_counts(repo: Path, dumper: Path, tmp_path: Path, monkeypatch) -> None:
    distributed = pytest.importorskip("distributed")  # Debian's python3-distributed (scripts/install-deps.sh python)
    examples = repo / "python/examples"
    monkeypatch.syspath_prepend(str(examples))
    # The worker processes import the recipe and the package as this process does.
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join([str(examples), str(repo / "python"), os.environ.get("PYTHONPATH", "")]))
    import dask_scan

    rng = random.Random(22)
    makers = [(".program.bin", program_file), (".comment.bin", comment_file), (".parameter.bin", parameter_file)]
    archive = tmp_path / "archive"
    for i in range(FILES):
        ending, make = makers[i % 3]
        folder = archive / f"line{i % 7}" / f"cell{i % 11}"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / f"unit{i:05}{ending}").write_bytes(make(rng))
    paths = dask_scan.files_below(str(archive))
    assert len(paths) == FILES

    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, host="127.0.0.1", processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        assert all(w.startswith("tcp://127.0.0.1:") for w in client.scheduler_info()["workers"])
        counts = dask_scan.scan(client, paths, batch=1000)

    scan = subprocess.run([dumper, "--json", "scan", archive], capture_output=True, text=True, check=False)
    docs = [json.loads(line) for line in scan.stdout.splitlines()]
    summary = docs[-1]
    assert summary["kind"] == "summary", scan.stderr
    for key in ("files", "read", "refused", "programs", "comments", "parameters"):
        assert counts.get(key, 0) == summary[key], key
    assert counts.get("unreadable", 0) == summary["unreadable"] == 0
    assert 0 < summary["refused"] < summary["read"]
    # The entries and blocks the workers counted are the dumper's, summed over the programs read.
    programs = [d for d in docs if d.get("kind") == "program" and d["read"]]
    assert (counts["entries"], counts["blocks"]) == (sum(d["entries"] for d in programs),
                                                     sum(d["blocks"] for d in programs))
