"""When library objects go: deep nestings released at once, and cycles through
Python readers collected by Python's garbage collector."""
import gc
import os
import weakref

import pytest

import tqmapper

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "dwsim", "sample", "flash-drum.dwxml")


def collection():
    return tqmapper.create("MapperStream").Results


class Holder(tqmapper.Reader):
    """A reader that keeps whatever it is given."""


def test_a_deep_nesting_of_collections_goes_with_its_last_proxy():
    start = tqmapper.live_objects()
    outermost = collection()
    for _ in range(150_000):
        inner, outermost = outermost, collection()
        outermost.Add(inner)
    del inner
    assert tqmapper.live_objects() - start == 150_001
    del outermost
    assert tqmapper.live_objects() == start


def test_readers_handed_in_while_a_deep_nesting_goes_come_back_as_themselves():
    class Keeper(tqmapper.Reader):
        def __del__(self):
            for reader in self.readers:
                self.kept.Add(reader)  # some of them wait deep in the nesting to be released

    kept = collection()
    readers = [Holder() for _ in range(200)]
    keeper = Keeper()
    keeper.readers, keeper.kept = readers, kept
    outermost = collection()
    outermost.Add(keeper)  # at the bottom: released last
    del keeper
    for reader in reversed(readers):
        inner, outermost = outermost, collection()
        outermost.Add(reader)
        outermost.Add(inner)
    del inner, reader
    del outermost
    assert [kept[i] for i in range(1, len(kept) + 1)] == readers
    assert all(kept[i + 1] is reader for i, reader in enumerate(readers))


def hold_in_results(reader):
    reader.held = collection()
    reader.held.Add(reader)


def hold_in_a_stream_of_a_list(reader):
    reader.held = tqmapper.create("MapperStreams")
    reader.held.Add("FEED").Results.Add(reader)


def hold_in_a_tally(reader):
    reader.held = tqmapper.create("MapperBlock")
    reader.held.Errors.Add("latest", reader)


def hold_as_a_key(reader):
    reader.held = tqmapper.create("MapperBlock").Errors
    reader.held.Add(reader, 1)


def hold_in_arrays(reader):
    reader.held = tqmapper.create("MapperBlock").Errors
    reader.held.Add("k", (1, [reader, reader]))


def hold_through_a_bound_member(reader):
    results = collection()
    results.Add(reader)
    reader.held = results.Add


def hold_through_an_iterator(reader):
    results = collection()
    results.Add(reader)
    reader.held = iter(results)


def hold_through_its_interface(reader):
    reader.held = tqmapper.wrap(reader)


def hold_through_another_reader(reader):
    other = Holder()
    other.held = collection()
    other.held.Add(reader)
    reader.held = collection()
    reader.held.Add(other)


def hold_at_the_bottom_of_a_deep_nesting(reader):
    outermost = collection()
    outermost.Add(reader)
    for _ in range(150_000):
        inner, outermost = outermost, collection()
        outermost.Add(inner)
    reader.held = outermost


CYCLES = [hold_in_results, hold_in_a_stream_of_a_list, hold_in_a_tally, hold_as_a_key, hold_in_arrays,
          hold_through_a_bound_member, hold_through_an_iterator, hold_through_its_interface,
          hold_through_another_reader, hold_at_the_bottom_of_a_deep_nesting]


@pytest.mark.parametrize("make_cycle", CYCLES, ids=[c.__name__ for c in CYCLES])
def test_a_cycle_through_the_library_is_collected(make_cycle):
    start = tqmapper.live_objects()
    reader = Holder()
    make_cycle(reader)
    gone = weakref.ref(reader)
    del reader
    gc.collect()
    assert gone() is None and tqmapper.live_objects() == start


def test_a_cycle_also_held_from_the_library_elsewhere_stays_whole_until_that_holder_goes():
    reader = Holder()
    hold_in_results(reader)
    outside = collection()
    outside.Add(reader.held)  # the list the cycle runs through, held from outside it too
    gone = weakref.ref(reader)
    del reader
    gc.collect()
    assert outside[1][1] is gone() and gone().held is outside[1]
    del outside
    gc.collect()
    assert gone() is None


@pytest.mark.skipif(not hasattr(tqmapper, "open_dwsim"), reason="built without the DWSIM reader")
def test_a_cycle_through_a_list_a_cpp_reader_holds_too_stays_whole():
    dwsim = tqmapper.open_dwsim(SAMPLE)
    reader = Holder()
    reader.held = dwsim.StreamIDs()  # the DWSIM reader's own list, which Python cannot see it hold
    reader.held.Item(1).Results.Add(reader, "reader")
    gone = weakref.ref(reader)
    del reader
    gc.collect()
    assert gone() is dwsim.StreamIDs().Item(1).Results["reader"] and gone().held is dwsim.StreamIDs()
