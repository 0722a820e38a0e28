"""Failures reach Python as AutomationError, shaped like win32com's com_error."""
import pytest

import tqmapper
from conftest import automation_error

EXCEPTION = -2147352567  # DISP_E_EXCEPTION: a member failed
MEMBER_NOT_FOUND = -2147352573
TYPE_MISMATCH = -2147352571
OVERFLOW = -2147352566
BAD_PARAM_COUNT = -2147352562


def filled():
    streams = tqmapper.create("MapperStreams")
    stream = streams.Add("S1")
    stream.Add("TEMP", "25", "C")
    return streams, stream


def duplicate_key(stream):
    stream.Results.Add(tqmapper.create("MapperResult"), "TEMP")


def write_results(stream):
    stream.Results = stream.Results


def compare_mode_after_pairs(stream):
    tally = tqmapper.create("MapperBlock").Errors
    tally.Add("k", 1)
    tally.CompareMode = 1


# (what fails, hresult, Automation error number, argument position)
CASES = [
    ("key already filed", duplicate_key, EXCEPTION, 457, None),
    ("key not filed", lambda s: s.Item("NOPE"), EXCEPTION, 5, None),
    ("position outside", lambda s: s.Item(9), EXCEPTION, 9, None),
    ("delete unknown key", lambda s: s.Delete("NOPE"), EXCEPTION, 5, None),
    ("index of no usable type", lambda s: s.Item(tqmapper.create("MapperPoint")), EXCEPTION, 13, None),
    ("dictionary key absent", lambda s: tqmapper.create("MapperBlock").Errors.Remove("x"), EXCEPTION, 32811, None),
    ("compare mode after pairs", compare_mode_after_pairs, EXCEPTION, 5, None),
    ("write a read-only property", write_results, MEMBER_NOT_FOUND, 438, None),
    ("no default member", lambda s: s("TEMP"), MEMBER_NOT_FOUND, 438, None),
    ("too many arguments", lambda s: s.Count(1), BAD_PARAM_COUNT, 450, None),
    ("required argument left out", lambda s: s.Add(), BAD_PARAM_COUNT, 450, None),
    ("Missing for a required argument", lambda s: s.Add("T", tqmapper.Missing), TYPE_MISMATCH, 13, 1),
    ("text that is no number", lambda s: tqmapper.create("MapperPoint").__setattr__("X", "abc"), TYPE_MISMATCH, 13, 0),
    ("object as text", lambda s: s.Add(tqmapper.create("MapperPoint"), "1"), TYPE_MISMATCH, 13, 0),
    ("Int16 overflow", lambda s: tqmapper.create("MapperConnectivity").Item(32768), OVERFLOW, 6, 0),
    ("Int16 underflow", lambda s: tqmapper.create("MapperConnectivity").Delete(-32769), OVERFLOW, 6, 0),
    ("Int32 overflow", lambda s: tqmapper.create("MapperSheetConnections").Add("a", "b", 2**31), OVERFLOW, 6, 2),
    ("Float32 overflow", lambda s: tqmapper.create("MapperPoint").__setattr__("Y", 1e39), OVERFLOW, 6, 0),
    ("int beyond Float64", lambda s: s.Add("T", "1", 10**400), OVERFLOW, 6, 2),
    ("Python value of no Variant form", lambda s: s.Add("T", "1", "C", {}), TYPE_MISMATCH, 13, 3),
]


@pytest.mark.parametrize("what, call, hresult, number, argument", CASES, ids=[c[0] for c in CASES])
def test_failure(what, call, hresult, number, argument):
    streams, stream = filled()
    error = automation_error(lambda: call(stream))
    assert (error.hresult, error.number, error.argument) == (hresult, number, argument)
    assert error.args == (error.hresult, error.strerror, error.excepinfo, error.argerror)
    assert str(error) == str(error.args)  # as com_error prints
    if hresult == EXCEPTION:
        wcode, source, description, helpfile, helpcontext, scode = error.excepinfo
        assert (source, description) == ("TQMapperUtils", error.description)
        assert scode == (0x800A0000 | number) - 2**32
        assert description
    else:
        assert error.excepinfo is None
    # A failing call changes nothing.
    assert [(r.Name, r.Value) for r in stream.Results] == [("TEMP", "25")]


def test_messages_are_the_runtimes():
    streams, stream = filled()
    assert automation_error(lambda: duplicate_key(stream)).description == \
        "This key is already associated with an element of this collection"
    assert automation_error(lambda: stream.Count(1)).strerror == "Invalid number of parameters."


@pytest.mark.parametrize("access", [
    lambda s: s.NoSuchMember,
    lambda s: setattr(s, "NoSuchMember", 1),
    lambda s: delattr(s, "ID"),
])
def test_names_outside_the_table_are_attribute_errors(access):
    with pytest.raises(AttributeError):
        access(tqmapper.create("MapperStream"))


def test_keyword_errors_are_type_errors():
    stream = tqmapper.create("MapperStream")
    with pytest.raises(TypeError):
        stream.Add("T", "1", varNoSuch="C")
    with pytest.raises(TypeError):
        stream.Add("T", "1", strAttName="again")
