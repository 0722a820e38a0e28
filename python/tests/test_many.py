"""tqmapper.read_many: many runs as one frame, the same read here, in worker
processes or on a Dask cluster; a file that cannot be read is a row of its own."""
import logging

import pytest

import tqmapper
from runs import FLOWSHEETS, SAMPLE

pd = pytest.importorskip("pandas")


@pytest.fixture(scope="module")
def paths(tmp_path_factory):
    """Every flowsheet we have (some of DWSIM's samples the reader refuses), and one broken file among them."""
    broken = tmp_path_factory.mktemp("runs") / "broken.dwxmz"
    broken.write_bytes(b"not a zip")
    return FLOWSHEETS[:3] + [str(broken)] + FLOWSHEETS[3:], str(broken)


def assert_same(a, b):
    """Frames equal column for column, NaN where NaN (pandas' assert_frame_equal takes seconds on these)."""
    assert list(a.columns) == list(b.columns) and a.dtypes.tolist() == b.dtypes.tolist()
    assert a.index.equals(b.index) and a.equals(b)


@pytest.fixture(scope="module")
def read_here(paths):
    return tqmapper.read_many(paths[0], processes=1, progress=False)


def read_alone(path):
    try:
        return tqmapper.read(path).results.assign(run=path), None
    except tqmapper.ReadError as error:
        return None, str(error)


def test_one_process_gives_each_runs_results_in_order_and_each_refusal_as_an_error(paths, read_here):
    files, broken = paths
    alone = [(path, *read_alone(path)) for path in files]
    expected = pd.concat([results for _, results, _ in alone if results is not None], ignore_index=True)
    assert_same(read_here.results, expected[["run"] + list(expected.columns[:-1])])
    refused = [(path, message) for path, results, message in alone if results is None]
    assert read_here.errors.values.tolist() == [list(row) for row in refused]
    messages = read_here.errors.loc[read_here.errors.run == broken, "message"].tolist()
    assert len(messages) == 1 and broken in messages[0] and "not a zip archive" in messages[0]


def test_worker_processes_give_the_same_frames(paths, read_here):
    results, errors = tqmapper.read_many(paths[0], processes=4, progress=False)
    assert_same(results, read_here.results)
    assert_same(errors, read_here.errors)


@pytest.mark.filterwarnings("ignore::DeprecationWarning:tornado")  # Debian's distributed on its tornado
def test_a_cluster_of_two_worker_processes_gives_the_same_frames(paths, read_here):
    distributed = pytest.importorskip("distributed")
    logging.getLogger("distributed").setLevel(logging.ERROR)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=logging.ERROR) as cluster, distributed.Client(cluster) as client:
        results, errors = tqmapper.read_many(paths[0], client=client, progress=False)
        assert len(client.scheduler_info()["workers"]) == 2
    assert_same(results, read_here.results)
    assert_same(errors, read_here.errors)


def test_progress_is_shown_when_asked(capsys):
    pytest.importorskip("tqdm")
    tqmapper.read_many([SAMPLE, SAMPLE], processes=1, progress=True)
    assert "2/2" in capsys.readouterr().err


@pytest.mark.parametrize("call, fault", [
    (lambda: tqmapper.read_many([SAMPLE], processes=0), "processes must be at least 1"),
    (lambda: tqmapper.read_many([SAMPLE], units="imperial"), "imperial: no unit set of this name"),
])
def test_wrong_arguments_are_refused_before_any_file_is_read(call, fault):
    with pytest.raises(ValueError, match=fault):
        call()


def test_no_files_give_empty_frames_with_their_columns():
    results, errors = tqmapper.read_many([], progress=False)
    assert results.empty and list(results.columns)[:2] == ["run", "flowsheet"]
    assert errors.empty and list(errors.columns) == ["run", "message"]
