"""Out of memory at every creation along the road: a clean AutomationError, a
none that a trapping member returned (None in Python), or a finished road, and
never a leak or a crash. Runs where the library has its fault hook."""
import gc

import pytest

import tqmapper

fail_creations_after = getattr(tqmapper, "_fail_creations_after", None)


class Reader(tqmapper.Reader):
    def __init__(self, streams):
        self.streams = streams

    def OpenResultsFile(self, name, registry_path):
        return True

    def StreamIDs(self):
        return self.streams

    def StreamResults(self, stream_id):
        return self.streams.Item(stream_id).Results


def road():
    streams = tqmapper.create("MapperStreams")
    for sid in ["FEED", "VAP"]:
        stream = streams.Add(sid)
        stream.Add("TEMP", "25", "C")
        stream.Add("MOLEFRAC", "0.5", tqmapper.Missing, "H2O")
    block = tqmapper.create("MapperBlock")
    block.AddError("x")
    list(block.Errors)
    reader = Reader(streams)
    [r.Name for s in tqmapper.wrap(reader).StreamIDs() for r in s.Results]
    return tqmapper.outline(reader, "run.res")


@pytest.mark.skipif(fail_creations_after is None, reason="built without the fault hook")
def test_out_of_memory_at_every_creation():
    expected = road()
    failures = 0
    for countdown in range(200):
        gc.collect()
        start = tqmapper.live_objects()
        fail_creations_after(countdown)
        try:
            finished = road()
        except tqmapper.AutomationError as error:
            assert error.number == 7, error
            failures += 1
            finished = None
        except (AttributeError, TypeError) as error:  # a trapping Add gave None
            assert "NoneType" in str(error), error
            failures += 1
            finished = None
        finally:
            fail_creations_after(-1)
        gc.collect()
        assert tqmapper.live_objects() == start, countdown
        if finished == expected:
            break
    else:
        pytest.fail("the road never finished")
    assert failures > 0
