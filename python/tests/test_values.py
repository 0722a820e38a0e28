"""Values both ways: Python values into Variants and Text, and results back."""
import math
import struct

import pytest

import tqmapper
from conftest import automation_error


def float32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def stored(value):
    """value after a trip through a Variant slot of the library (a dictionary's item)."""
    tally = tqmapper.create("MapperBlock").Errors
    tally.Add("k", value)
    return tally["k"]


point = tqmapper.create("MapperPoint")

# (Python value, what comes back from a Variant slot)
ROUND_TRIPS = [
    ("text", "text"),
    ("", ""),
    ("\u00e9\u4e2d", "\u00e9\u4e2d"),
    ("\U0001F600", "\U0001F600"),            # a pair of UTF-16 code units
    ("a\ud800b", "a\ud800b"),                # a lone high surrogate is kept
    ("\udc00", "\udc00"),                    # a lone low surrogate too
    (0, 0), (-7, -7), (2**31 - 1, 2**31 - 1), (-2**31, -2**31),
    (2**31, 2147483648.0),                   # beyond Int32: Float64
    (-2**31 - 1, -2147483649.0),
    (True, True), (False, False),
    (1.5, 1.5), (-0.0, -0.0), (math.inf, math.inf),
    (None, None),
    (tqmapper.Nothing, None),                # a none object reference
    (tqmapper.Null, tqmapper.Null),
    ((1, "a", None), (1, "a", None)),        # arrays as tuples
    ([2.5, [True]], (2.5, (True,))),
]


@pytest.mark.parametrize("value, back", ROUND_TRIPS, ids=[repr(v) for v, _ in ROUND_TRIPS])
def test_round_trip_through_a_variant(value, back):
    result = stored(value)
    assert result == back and type(result) is type(back)


def test_a_sequence_that_holds_itself_or_nests_too_deep_raises_recursion_error():
    itself = [1]
    itself.append(itself)
    deep = ()
    for _ in range(100_000):
        deep = (deep,)
    for value in (itself, deep):
        with pytest.raises(RecursionError):
            stored(value)


def test_a_sequence_held_many_times_over_converts_once_each_way():
    doubled = (1,)
    for _ in range(64):
        doubled = (doubled, doubled)  # 2^64 paths through 65 tuples
    back = stored(doubled)
    assert back[0] is back[1] and back[0][0][0][1] is back[1][1][1][0]


def test_a_list_changed_while_it_converts_gives_the_elements_it_had():
    class Clearing:
        def __index__(self):
            changing.clear()
            return 7

    changing = [1, Clearing(), "three"]
    assert stored(changing) == (1, 7, "three") and changing == []


def test_null_is_its_own_value():
    assert not tqmapper.Null and repr(tqmapper.Null) == "tqmapper.Null"
    tally = tqmapper.create("MapperBlock").Errors
    tally.Add(tqmapper.Null, "null key")
    assert tally.Exists(tqmapper.Null) and not tally.Exists(None)
    result = tqmapper.create("MapperResult")
    error = automation_error(lambda: setattr(result, "Value", tqmapper.Null))
    assert error.hresult == -0x7FFDFFFB  # DISP_E_TYPEMISMATCH: Null for a Text parameter


def test_int_beyond_int32_is_float64_not_int():
    assert type(stored(2**31)) is float and type(stored(2**31 - 1)) is int


def test_a_proxy_stands_for_its_object():
    p = tqmapper.create("MapperPoint")
    assert stored(p) is p


# (value written to a Text property, the Text read back), by the runtime's conversions
TO_TEXT = [
    ("25", "25"), (5, "5"), (2.5, "2.5"), (2**31, "2147483648"),
    (True, "-1"), (False, "0"),  # as the platform's dispatcher converts a truth value for a Text parameter
    (None, ""), ("\ud800", "\ud800"),
]


@pytest.mark.parametrize("value, text", TO_TEXT, ids=[repr(v) for v, _ in TO_TEXT])
def test_text_property_writes(value, text):
    result = tqmapper.create("MapperResult")
    result.Value = value
    assert result.Value == text


@pytest.mark.parametrize("value", [0.1, 1 / 3, 16777217.0, 3.4028234e38, -1e-40, 2.5])
def test_float32_comes_back_as_the_exact_single(value):
    point.X = value
    assert point.X == float32(value)
    point.Y = str(value)  # text converts too
    assert point.Y == float32(value)


def test_float32_result_is_not_the_float64_written():
    point.X = 0.1
    assert point.X != 0.1 and point.X == 0.10000000149011612


@pytest.mark.parametrize("value, direct_in", [(True, True), (False, False), (1, True), (0, False), ("True", True),
                                              ("false", False), (-1, True)])
def test_bool16_parameters(value, direct_in):
    ports = tqmapper.create("MapperConnectivity")
    assert ports.Add("S", "MATERIAL", value).DirectIn is direct_in


@pytest.mark.parametrize("index, ok", [(32767, True), (-32768, True), (32768, False), (-32769, False),
                                       ("32767", True), ("40000", False), (32767.4, True), (32767.5, False)])
def test_int16_parameter_range(index, ok):
    ports = tqmapper.create("MapperConnectivity")
    if ok:
        assert ports.Item(index) is None  # in range, no such port: trapped
    else:
        error = automation_error(lambda: ports.Item(index))
        assert (error.number, error.argument) == (6, 0)


def test_int32_property_takes_floats_rounded_half_even():
    connection = tqmapper.create("MapperSheetConnection")
    for value, direction in [(2.5, 2), (3.5, 4), (-1, -1), ("7", 7)]:
        connection.Direction = value
        assert connection.Direction == direction


def test_missing_in_the_middle_and_trailing_optionals():
    stream = tqmapper.create("MapperStream")
    a = stream.Add("A", "1")
    b = stream.Add("B", "2", tqmapper.Missing, "H2O")
    c = stream.Add("C", "3", varAttCompt="CH4", varAttUnit="K")
    assert [(r.Unit, r.ComponentID) for r in (a, b, c)] == [("", ""), ("", "H2O"), ("K", "CH4")]
    assert stream.Item("B!H2O") is b and stream.Item("C!CH4") is c


def test_markers():
    assert repr(tqmapper.Missing) == "tqmapper.Missing" and not tqmapper.Missing
    assert repr(tqmapper.Nothing) == "tqmapper.Nothing" and not tqmapper.Nothing
    with pytest.raises(TypeError):
        type(tqmapper.Missing)()
