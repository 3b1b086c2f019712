"""Reading an archive of project files on many machines with Dask: the readers mapped over batches.

    python3 dask_scan.py [--scheduler tcp://HOST:8786 | --workers N] [--batch 1000] FOLDER...

Counts what the readers make of every file of a known kind below the folders,
as the dumper's ``scan`` counts them: files, read, refused, unreadable, and
files by kind (from the name). Dask is not a dependency of the package: this
recipe needs Debian's ``python3-dask`` and ``python3-distributed`` where it
runs, and the package with its libraries on every worker. A task reads a
batch of files (a thousand or more: one task per file costs the scheduler more
than the read), and the batches' counts are summed.
"""

from __future__ import annotations

import argparse
import os
from collections import Counter
from collections.abc import Callable, Iterator, Sequence
from typing import Any

import quorvane

READERS: dict[str, tuple[str, Callable[[str], quorvane.Result]]] = {
    ".program.bin": ("programs", quorvane.read_program),
    ".comment.bin": ("comments", quorvane.read_comments),
    ".parameter.bin": ("parameters", quorvane.read_addresses),
}


def files_below(*roots: str) -> list[str]:
    """The files of a known kind below the roots (by their names' endings), in a stable order."""
    found: list[str] = []
    for root in roots:
        for folder, _, names in os.walk(root):
            found += (os.path.join(folder, n) for n in names if any(n.endswith(e) for e in READERS))
    return sorted(found)


def read_batch(paths: Sequence[str]) -> Counter[str]:
    """What the readers make of a batch of files, counted; runs on a worker."""
    counts: Counter[str] = Counter(files=len(paths))
    for path in paths:
        kind, reader = next(r for e, r in READERS.items() if path.endswith(e))
        counts[kind] += 1
        try:
            with reader(path) as result:
                counts["read"] += 1
                if isinstance(result, quorvane.Program):
                    counts["entries"] += result.true_entry_total - 1
                    counts["blocks"] += len(result.blocks)
        except quorvane.FileRefusedError:
            counts["refused"] += 1
        except OSError:
            counts["unreadable"] += 1
    return counts


def batches(paths: Sequence[str], size: int) -> Iterator[Sequence[str]]:
    for start in range(0, len(paths), size):
        yield paths[start : start + size]


def scan(client: Any, paths: Sequence[str], batch: int = 1000) -> dict[str, int]:
    """The counts over every path, the batches read by the client's workers."""
    futures = client.map(read_batch, list(batches(paths, batch)))
    return dict(sum(client.gather(futures), Counter()))


def main() -> None:
    from dask.distributed import Client, LocalCluster

    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folders", nargs="+")
    parser.add_argument("--scheduler", help="a running scheduler's address (else a cluster on this machine)")
    parser.add_argument("--workers", type=int, default=2, help="workers of the cluster on this machine")
    parser.add_argument("--batch", type=int, default=1000, help="files per task")
    args = parser.parse_args()
    paths = files_below(*args.folders)
    if args.scheduler:
        with Client(args.scheduler) as client:
            print(scan(client, paths, args.batch))
        return
    with LocalCluster(n_workers=args.workers, threads_per_worker=1, host="127.0.0.1") as cluster, \
            Client(cluster) as client:
        print(scan(client, paths, args.batch))


if __name__ == "__main__":
    main()
