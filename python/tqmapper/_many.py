"""Many runs as one frame: tqmapper.read_many.

Each file is walked where it is read (a worker process, or a worker of a Dask
cluster) and comes back as its tidy table's compact payload
(tqmapper._core.WalkedRun.tidy: a few bytes objects and its distinct texts),
which pickles cheaply; the frame is made once, from all of them, here.
"""
import concurrent.futures
import multiprocessing
import os
import sys
from typing import NamedTuple

from tqmapper import _core
from tqmapper._run import check_units, pandas, tidy_columns


class ManyRuns(NamedTuple):
    """What read_many gives: `results`, the tidy table of every run read (a leading column
    `run`, the path as given), and `errors`, a row per file that could not be read
    (`run`, `message`)."""
    results: object
    errors: object


def read_tidy(path, units):
    """One file's tidy payload and None, or None and why it could not be read. Runs in a worker."""
    try:
        return _core.walk(path, units).tidy(), None
    except Exception as error:  # the file's failure, whatever it is: the batch goes on
        return None, str(error) if isinstance(error, _core.ReadError) else f"{type(error).__name__}: {error}"


def shows_progress(progress):
    """Progress is shown where someone sees it: a terminal, or a notebook."""
    if progress is not None:
        return "asked" if progress else False
    return sys.stderr.isatty() or "ipykernel" in sys.modules


class Progress:
    """A tqdm bar where tqdm is installed (in a notebook, its widget), else nothing. Unless
    asked for, it appears once a batch has taken half a second: a short one passes without."""

    def __init__(self, total, show):
        self.bar = None
        if show:
            try:
                from tqdm.auto import tqdm
            except ImportError:
                return
            self.bar = tqdm(total=total, unit="run", delay=0 if show == "asked" else 0.5)

    def __enter__(self):
        return self

    def step(self):
        if self.bar is not None:
            self.bar.update()

    def __exit__(self, *exception):
        if self.bar is not None:
            self.bar.close()


def file_size(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0  # read_tidy says what is wrong with it


def read_here(paths, units, show):
    outcomes = []
    with Progress(len(paths), show) as progress:
        for path in paths:
            outcomes.append(read_tidy(path, units))
            progress.step()
    return outcomes


def read_in_processes(paths, units, processes, show):
    # A fork server, not fork: the caller may have threads (a cluster's client, a notebook's)
    # that a forked child would inherit in whatever state they were.
    context = multiprocessing.get_context("forkserver")
    context.set_forkserver_preload(["tqmapper"])
    outcomes = [None] * len(paths)
    with Progress(len(paths), show) as progress, \
            concurrent.futures.ProcessPoolExecutor(max_workers=processes, mp_context=context) as pool:
        # The largest first, so that no large file starts last while the other workers wait.
        order = sorted(range(len(paths)), key=lambda i: -file_size(paths[i]))
        futures = {pool.submit(read_tidy, paths[i], units): i for i in order}
        for future in concurrent.futures.as_completed(futures):
            outcomes[futures[future]] = future.result()
            progress.step()
    return outcomes


def read_on_cluster(client, paths, units, show):
    # Each file is a task of its own on the cluster's workers, which need tqmapper installed.
    futures = client.map(read_tidy, paths, [units] * len(paths), pure=False)
    if show:
        from distributed import progress
        progress(futures)
    return client.gather(futures)


def read_many(paths, processes=None, client=None, units="si", progress=None):
    """The runs in the files at `paths` as one tidy frame, as tqmapper.read(path, units).results
    gives each, with a leading column `run` (the path as given), in the order of `paths`.

    The files are read in `processes` worker processes on this machine (by default one per CPU;
    1 reads them here, one after another), or, given a dask.distributed Client, as tasks on its
    cluster's workers. A file that cannot be read gives a row in the `errors` frame, with its
    message, and the rest are read. Long batches show their progress where someone sees it (a
    terminal or a notebook; `progress` True or False says so): tqdm's bar where tqdm is installed,
    on a cluster Dask's own. Returns ManyRuns(results, errors)."""
    pd = pandas()
    units = check_units(units)
    paths = [os.fspath(path) for path in paths]
    show = shows_progress(progress)
    if client is not None:
        outcomes = read_on_cluster(client, paths, units, show)
    else:
        if processes is None:
            processes = os.cpu_count() or 1
        if processes < 1:
            raise ValueError(f"processes must be at least 1, not {processes}")
        if processes == 1 or len(paths) < 2:
            outcomes = read_here(paths, units, show)
        else:
            outcomes = read_in_processes(paths, units, min(processes, len(paths)), show)
    read = [(path, payload) for path, (payload, _) in zip(paths, outcomes) if payload is not None]
    failed = [(path, message) for path, (payload, message) in zip(paths, outcomes) if payload is None]
    results = pd.DataFrame(tidy_columns([payload for _, payload in read], [path for path, _ in read]), copy=False)
    errors = pd.DataFrame({"run": [path for path, _ in failed], "message": [message for _, message in failed]},
                          dtype=object)
    return ManyRuns(results, errors)
