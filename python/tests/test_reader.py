"""Readers written in Python, driven through ITQMapperReader by a Python
consumer (tqmapper.wrap) and by a consumer written in C++ (tqmapper.outline)."""
import pytest

import tqmapper
from conftest import automation_error

READER_MEMBERS = [row for row in tqmapper.members("ITQMapperReader")]
DEFAULTS = {"Bool16": False, "Text": "", "Float64": 0.0, "Int16": 0, "Object": None,
            "MapperBlockGraphic": None, "MapperStreamGraphic": None}


class RunReader(tqmapper.Reader):
    """A small run: two streams, a block with an error, a component, one flowsheet."""

    def __init__(self):
        self.opened = []
        self.components = tqmapper.create("MapperComponents")
        self.components.Add("H2O", "Water").Add("MW", "18.015", "g/mol")
        self.streams = tqmapper.create("MapperStreams")
        feed = self.streams.Add("FEED")
        feed.Add("TEMP", "25", "C")
        feed.Add("MOLEFRAC", "1", tqmapper.Missing, "H2O")
        self.streams.Add("VAP").Add("TEMP", "40", "C")
        self.blocks = tqmapper.create("MapperBlocks")
        flash = self.blocks.Add("FLASH1", "", "FLASH2", "FLASH1")
        flash.Add("DUTY", "1.25", "MW")
        flash.AddError("no convergence")
        self.sheets = tqmapper.create("MapperFlowsheets")
        self.sheets.Add("Main")

    def OpenResultsFile(self, name, registry_path):
        self.opened.append(name)
        return name.endswith(".res")

    def RunName(self):
        return "Run 1"

    RunDescription = "flash test"  # a plain attribute serves as well

    def ScaleFactor(self):
        return 2

    def ComponentIDs(self):
        return self.components

    def ComponentResults(self, component_id):
        return self.components.Item(component_id).Results

    def StreamIDs(self):
        return self.streams

    def StreamResults(self, stream_id):
        return self.streams.Item(stream_id).Results

    def BlockIDs(self):
        return self.blocks

    def BlockResults(self, block_id, sub_id, block_type):
        return self.blocks.Item(block_id).Results

    def OpenGraphicsFile(self, name):
        return 1

    def FlowsheetIDs(self):
        return self.sheets

    def BlockGraphic(self, block_id, block_type, sheet):
        graphic = tqmapper.create("MapperBlockGraphic")
        graphic.Name, graphic.X, graphic.Y = block_id, 10, 20
        return graphic

    def Connectivity(self, block_id, block_type, sheet):
        ports = tqmapper.create("MapperConnectivity")
        ports.Add("FEED", "MATERIAL", True, "IN")
        return ports

    def StreamGraphic(self, stream_id, sheet):
        if stream_id != "FEED":
            return None
        line = tqmapper.create("MapperStreamGraphic")
        line.Name = stream_id
        line.Add(0, 0)
        line.Add(10, 20)
        return line


def test_nineteen_members_in_the_interface():
    assert len(READER_MEMBERS) == 19
    assert dir(tqmapper.wrap(tqmapper.Reader())) == sorted(name for name, *_ in READER_MEMBERS)


@pytest.mark.parametrize("name, kind, dispid, params, result", READER_MEMBERS, ids=[r[0] for r in READER_MEMBERS])
def test_every_member_is_forwarded_with_its_arguments(name, kind, dispid, params, result):
    calls = []

    class Recording(tqmapper.Reader):
        def __getattr__(self, member):
            if member.startswith("_"):
                raise AttributeError(member)
            return lambda *args: calls.append((member, args))

    arguments = tuple(f"arg{i}" for i in range(len(params)))
    value = getattr(tqmapper.wrap(Recording()), name)(*arguments)
    assert calls == [(name, arguments)]
    assert value == DEFAULTS[result] and type(value) is type(DEFAULTS[result])  # None converts to the default


@pytest.mark.parametrize("name, kind, dispid, params, result", READER_MEMBERS, ids=[r[0] for r in READER_MEMBERS])
def test_a_member_left_out_answers_the_default(name, kind, dispid, params, result):
    value = getattr(tqmapper.wrap(tqmapper.Reader()), name)(*[""] * len(params))
    assert value == DEFAULTS[result] and type(value) is type(DEFAULTS[result])


def test_python_consumer_walks_the_run_through_the_interface():
    reader = RunReader()
    run = tqmapper.wrap(reader)
    assert run is tqmapper.wrap(reader) and type(run).__name__ == "ITQMapperReader"
    assert run.OpenResultsFile("run.res", "") is True and reader.opened == ["run.res"]
    assert (run.RunName(), run.RunDescription(), run.ScaleFactor()) == ("Run 1", "flash test", 2.0)
    walked = {s.ID: [(r.Name, r.Value) for r in run.StreamResults(s.ID)] for s in run.StreamIDs()}
    assert walked == {"FEED": [("TEMP", "25"), ("MOLEFRAC", "1")], "VAP": [("TEMP", "40")]}
    assert run.StreamIDs() is reader.streams  # the reader's own objects, not copies


def test_cpp_consumer_walks_the_run():
    text = tqmapper.outline(RunReader(), "run.res", "run.gfx")
    assert text.splitlines() == [
        "run Run 1 of : flash test (scale 2)",
        "component H2O (Water)",
        "  H2O MW = 18.015 g/mol",
        "stream FEED",
        "  FEED TEMP = 25 C",
        "  FEED MOLEFRAC[H2O] = 1",
        "stream VAP",
        "  VAP TEMP = 40 C",
        "block FLASH1 (FLASH2)",
        "  FLASH1 DUTY = 1.25 MW",
        "  FLASH1 error x1: no convergence",
        "graphics 1",
        "flowsheet Main",
        "  block FLASH1 at (10, 20)",
        "    port IN in FEED",
        "  stream FEED path (0, 0) (10, 20)",
    ]


class FreshReader(tqmapper.Reader):
    """Every list is made anew on each call and held by nothing but the caller."""

    def OpenResultsFile(self, name, registry_path):
        return True

    def OpenGraphicsFile(self, name):
        return 1

    def StreamIDs(self):
        streams = tqmapper.create("MapperStreams")
        streams.Add("FEED")
        return streams

    def StreamResults(self, stream_id):
        results = tqmapper.create("MapperStream")
        results.Add("TEMP", "25", "C")
        return results.Results

    def BlockIDs(self):
        blocks = tqmapper.create("MapperBlocks")
        blocks.Add("MIX", "", "MIXER", "MIX")
        return blocks

    def FlowsheetIDs(self):
        sheets = tqmapper.create("MapperFlowsheets")
        for name in ("Main", "Recycle", "Utilities"):
            sheets.Add(name)
        return sheets

    def BlockGraphic(self, block_id, block_type, sheet):
        graphic = tqmapper.create("MapperBlockGraphic")
        graphic.Name = block_id + "@" + sheet
        return graphic

    def Connectivity(self, block_id, block_type, sheet):
        ports = tqmapper.create("MapperConnectivity")
        ports.Add("FEED", "MATERIAL", True, "IN")
        return ports


def test_cpp_consumer_walks_lists_made_anew_on_each_call():
    text = tqmapper.outline(FreshReader(), "run.res", "run.gfx")
    assert text.splitlines()[-10:] == [
        "graphics 1",
        "flowsheet Main",
        "  block MIX@Main at (0, 0)",
        "    port IN in FEED",
        "flowsheet Recycle",
        "  block MIX@Recycle at (0, 0)",
        "    port IN in FEED",
        "flowsheet Utilities",
        "  block MIX@Utilities at (0, 0)",
        "    port IN in FEED",
    ]
    assert "  FEED TEMP = 25 C" in text


def test_cpp_consumer_respects_a_refused_file():
    assert tqmapper.outline(RunReader(), "run.txt") == "results file not opened\n"


def test_a_reader_stored_in_the_library_comes_back_as_itself():
    reader = RunReader()
    results = tqmapper.create("MapperStream").Results
    results.Add(reader, "reader")
    assert results["reader"] is reader and next(iter(results)) is reader


class Faulty(tqmapper.Reader):
    def RunName(self):
        raise ValueError("no run here")

    def RunDate(self):
        return {"not": "a value"}

    def OpenGraphicsFile(self, name):
        return 70000

    def BlockGraphic(self, *args):
        return tqmapper.create("MapperPoint")

    def StreamIDs(self):
        tqmapper.create("MapperStreams").Delete("NOPE")  # the library's failure passes through


# (member called, number, scode of excepinfo)
FAILURES = [
    (lambda r: r.RunName(), -2147467259, -2147467259),  # E_FAIL: the status is the number
    (lambda r: r.RunDate(), 13, -2146828275),
    (lambda r: r.OpenGraphicsFile("g"), 6, -2146828282),
    (lambda r: r.BlockGraphic("B", "T", "Main"), 13, -2146828275),
    (lambda r: r.StreamIDs(), 5, -2146828283),
]


@pytest.mark.parametrize("call, number, scode", FAILURES)
def test_reader_failures_reach_the_consumer(call, number, scode):
    error = automation_error(lambda: call(tqmapper.wrap(Faulty())))
    assert error.hresult == -2147352567 and error.number == number and error.excepinfo[5] == scode


def test_a_python_exception_is_the_cause():
    error = automation_error(lambda: tqmapper.wrap(Faulty()).RunName())
    assert error.description == "ValueError: no run here"
    assert isinstance(error.__cause__, ValueError) and error.__cause__.__traceback__ is not None


def test_an_interrupt_passes_as_itself():
    class Quitting(RunReader):
        def StreamIDs(self):
            raise SystemExit(3)

    with pytest.raises(SystemExit):
        tqmapper.wrap(Quitting()).StreamIDs()
    with pytest.raises(SystemExit):
        tqmapper.outline(Quitting(), "run.res")


def test_cpp_consumer_reports_the_reader_failure():
    class Broken(RunReader):
        def StreamIDs(self):
            raise KeyError("streams")

    error = automation_error(lambda: tqmapper.outline(Broken(), "run.res"))
    assert error.hresult == -2147352567 and isinstance(error.__cause__, KeyError)


def test_wrap_takes_readers_only():
    with pytest.raises(TypeError):
        tqmapper.wrap(object())
    with pytest.raises(TypeError):
        tqmapper.outline(tqmapper.create("MapperStreams"))
