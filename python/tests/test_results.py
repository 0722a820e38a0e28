"""Upserts, result keys and the error tally, through late-bound calls."""
import pytest

import tqmapper
from conftest import automation_error


@pytest.mark.parametrize("owner, second_value_kept", [("MapperStream", False), ("MapperBlock", True)])
def test_repeated_add_upserts_on_a_stream_and_keeps_on_a_block(owner, second_value_kept):
    obj = tqmapper.create(owner)
    first = obj.Add("TEMP", "25", "C")
    again = obj.Add("TEMP", "30", "K")
    assert again is first and obj.Count == 1
    assert (first.Value, first.Unit) == (("25", "C") if second_value_kept else ("30", "K"))


@pytest.mark.parametrize("owner", ["MapperStream", "MapperBlock"])
@pytest.mark.parametrize("name, component, key", [
    ("TEMP", tqmapper.Missing, "TEMP"),
    ("TEMP", "", "TEMP"),
    ("TEMP", None, "TEMP"),
    ("MOLEFRAC", "H2O", "MOLEFRAC!H2O"),
    ("P", "X", "P!X"),
])
def test_result_key(owner, name, component, key):
    obj = tqmapper.create(owner)
    result = obj.Add(name, "1", tqmapper.Missing, component)
    assert obj.Item(key) is result
    assert obj.Results.Item(key) is result
    assert result.Name == name  # the name alone, never the key


def test_one_name_per_component_on_a_stream():
    stream = tqmapper.create("MapperStream")
    for component, value in [("H2O", "0.3"), ("CH4", "0.7"), ("H2O", "0.4")]:
        stream.Add("MOLEFRAC", value, tqmapper.Missing, component)
    assert [(r.ComponentID, r.Value) for r in stream.Results] == [("H2O", "0.4"), ("CH4", "0.7")]
    # A result with a component is found only under its full key.
    assert automation_error(lambda: stream.Item("MOLEFRAC")).number == 5


def test_keyed_lists_return_the_filed_element():
    for list_class, args in [("MapperStreams", ("S1",)), ("MapperComponents", ("H2O", "Water")),
                             ("MapperBlocks", ("B1", "", "FLASH", "B1")),
                             ("MapperSheetConnections", ("S1", "S2", 1))]:
        items = tqmapper.create(list_class)
        first = items.Add(*args)
        assert items.Add(*args) is first and items.Count == 1, list_class


def test_component_add_returns_new_results_unfiled():
    component = tqmapper.create("MapperComponent")
    first = component.Add("MW", "18")
    second = component.Add("MW", "19")
    assert first is not second and second.Value == "19"


def test_the_tally_counts_and_moves_the_latest_report_last():
    block = tqmapper.create("MapperBlock")
    for text in ["a", "b", "a", "A", "a"]:
        assert block.AddError(text) is None
    errors = block.Errors
    assert errors is block.Errors
    assert errors.Keys() == ("b", "A", "a")  # letter case counts
    assert errors.Items() == (1, 1, 3)
    assert dict(zip(errors.Keys(), errors.Items())) == {"b": 1, "A": 1, "a": 3}
    assert errors["a"] == 3 and errors("a") == 3 and errors.Item("a") == 3


def test_the_tally_overflows_as_an_int16_and_keeps_its_state():
    block = tqmapper.create("MapperBlock")
    block.AddError("x")
    block.AddError("y")
    block.Errors["x"] = 32767
    error = automation_error(lambda: block.AddError("x"))
    assert (error.number, error.hresult) == (6, -2147352567)
    assert error.excepinfo[5] == -2146828282  # 0x800A0006
    assert block.Errors.Keys() == ("x", "y") and block.Errors["x"] == 32767


def test_a_client_sees_and_changes_what_the_owner_holds():
    stream = tqmapper.create("MapperStream")
    stream.Add("TEMP", "25")
    extra = tqmapper.create("MapperResult")
    stream.Results.Add(extra, "EXTRA")
    assert stream.Count == 2 and stream.Item("EXTRA") is extra
    stream.Delete("TEMP")
    assert [r for r in stream.Results] == [extra]
