"""How proxies use the member tables: reads, writes, calls, default members,
enumeration, len and identity."""
import pytest

import tqmapper
from conftest import automation_error


def filled_streams():
    streams = tqmapper.create("MapperStreams")
    for sid in ["FEED", "VAP", "LIQ"]:
        streams.Add(sid).Add("TEMP", "25", "C")
    return streams


def test_a_method_without_arguments_is_its_value_and_callable():
    streams = filled_streams()
    assert streams.Count() == 3
    count = streams.Count
    assert count == 3 and count != 2 and 2 < count <= 3
    assert count + 1 == 4 and 1 + count == 4 and -count == -3 and count * 2.5 == 7.5
    assert int(count) == 3 and float(count) == 3.0 and str(count) == "3" and repr(count) == "3"
    assert f"{count:03d}" == "003" and list(range(count)) == [0, 1, 2] and "abc"[count - 1] == "c"
    assert hash(count) == hash(3) and {count: "x"}[3] == "x"
    assert isinstance(streams.Count(), int)


def test_a_bound_member_is_called_where_it_is_used_not_where_it_is_read():
    tally = tqmapper.create("MapperBlock").Errors
    tally.Add("k", 1)
    clear = tally.RemoveAll  # reading the attribute calls nothing
    assert tally.Count == 1
    clear()
    assert tally.Count == 0


def test_arrays_iterate_through_a_bound_member():
    tally = tqmapper.create("MapperBlock").Errors
    tally.Add("a", 1)
    tally.Add("b", 2)
    assert [k for k in tally.Keys] == ["a", "b"] and tally.Keys() == ("a", "b") and len(tally.Keys) == 2
    assert "b" in tally.Keys


def test_a_method_with_required_parameters_is_only_callable():
    streams = filled_streams()
    add = streams.Add
    assert callable(add) and add  # truth, equality and hash without a call, as a function has them
    assert add == add and add in [add] and {add: 1}[add] == 1 and add != 1
    assert repr(add) == "<member MapperStreams.Add(strID: Text) -> MapperStream>"
    assert "strID" in add.__doc__ and add.__name__ == "Add"
    with pytest.raises(AttributeError):
        add.Count


def test_results_of_a_bound_member_read_through():
    streams = filled_streams()
    assert streams.NewEnum.Clone() is not None


def test_properties_read_at_once_and_write():
    streams = filled_streams()
    stream = streams.Item("FEED")
    assert type(stream.ID) is str
    stream.DisplayName = "Feed stream"
    assert stream.DisplayName == "Feed stream" and stream.ID == "FEED"


def test_names_ignore_letter_case():
    streams = filled_streams()
    stream = streams.item("FEED")
    assert stream.id == "FEED" and streams.COUNT == 3
    stream.displayname = "x"
    assert stream.DisplayName == "x"


def test_default_member_of_the_platform_objects():
    streams = filled_streams()
    results = streams.Item("FEED").Results
    first = results.Item(1)
    assert results(1) is first and results[1] is first and results["TEMP"] is first
    tally = tqmapper.create("MapperBlock").Errors
    tally["k"] = 5  # the dictionary's Item write
    assert tally["k"] == 5 and tally("k") == 5
    assert tally["absent"] is None and tally.Exists("absent")  # reading adds the key, as the runtime does


def test_library_containers_have_no_default_member_but_subscript_reaches_item():
    streams = filled_streams()
    assert streams["VAP"] is streams.Item("VAP") and streams[2] is streams.Item(2)
    assert automation_error(lambda: streams("VAP")).number == 438
    with pytest.raises(TypeError):
        tqmapper.create("MapperPoint")[1]
    with pytest.raises(TypeError):
        streams["VAP"] = 1


def test_enumeration_in_list_order():
    streams = filled_streams()
    assert [s.ID for s in streams] == ["FEED", "VAP", "LIQ"]
    assert [s.ID for s in list(streams)] == ["FEED", "VAP", "LIQ"]
    first, second = iter(streams), iter(streams)
    assert next(first).ID == "FEED" and next(first).ID == "VAP" and next(second).ID == "FEED"


def test_an_enumerator_proxy_iterates_from_where_it_stands():
    streams = filled_streams()
    cursor = streams.NewEnum()
    assert cursor.Skip(1) is True
    assert [s.ID for s in cursor] == ["VAP", "LIQ"]
    assert list(cursor) == []
    cursor.Reset()
    assert len(list(cursor)) == 3


@pytest.mark.parametrize("name, add", [
    ("MapperComponents", lambda c: c.Add("H2O", "Water")),
    ("MapperBlocks", lambda c: c.Add("B", "", "T", "B")),
    ("MapperFlowsheets", lambda c: c.Add("Main")),
    ("MapperSheetConnections", lambda c: c.Add("a", "b", 0)),
    ("MapperConnectivity", lambda c: c.Add("S", "M", True)),
    ("MapperStreamGraphic", lambda c: c.Add(1, 2)),
])
def test_every_enumerable_container(name, add):
    container = tqmapper.create(name)
    assert list(container) == [] and len(container) == 0 and container  # an empty container is still true
    add(container)
    assert len(list(container)) == len(container) == 1


def test_what_does_not_enumerate():
    with pytest.raises(TypeError):
        iter(tqmapper.create("MapperStream"))  # results go through Results
    with pytest.raises(TypeError):
        len(tqmapper.create("MapperPoint"))


def test_identity_is_kept():
    streams = filled_streams()
    stream = streams.Item("FEED")
    assert stream.Results is stream.Results
    assert streams.Item(1) is stream and streams["FEED"] is stream and next(iter(streams)) is stream
    assert stream.Add("TEMP", "30") is stream.Item("TEMP") is stream.Results.Item(1)
    block = tqmapper.create("MapperBlock")
    assert block.Errors is block.Errors


def test_live_objects_count_library_objects():
    start = tqmapper.live_objects()
    streams = tqmapper.create("MapperStreams")
    streams.Add("S1").Add("T", "1")
    assert tqmapper.live_objects() == start + 5  # the list and its collection, the stream and its, the result
    del streams
    assert tqmapper.live_objects() == start


def test_library_objects_are_not_copied_or_pickled():
    import copy
    import pickle
    stream = tqmapper.create("MapperStream")
    for duplicate in (copy.copy, copy.deepcopy, pickle.dumps):
        with pytest.raises(TypeError):
            duplicate(stream)
