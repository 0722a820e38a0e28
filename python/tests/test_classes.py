"""Creating every class, and walking each along its typical road."""
import pytest

import tqmapper
from conftest import automation_error

CREATABLE = [name for name, _, _, creatable in tqmapper.classes() if creatable]
CLASS_IDS = {name: class_id for name, class_id, _, _ in tqmapper.classes()}

# Each class's properties and their initial values.
INITIAL = {
    "MapperResult": {"Name": "", "Value": "", "Unit": "", "ComponentID": ""},
    "MapperComponent": {"ID": "", "Alias": "", "DisplayName": ""},
    "MapperStream": {"ID": "", "DisplayName": ""},
    "MapperBlock": {"ID": "", "SubID": "", "BlockType": "", "DisplayName": ""},
    "MapperPort": {"StreamName": "", "StreamType": "", "DirectIn": False, "PortName": ""},
    "MapperConnectivity": {"OID": 0, "BlockName": ""},
    "MapperBlockGraphic": {"OID": 0, "Name": "", "Symbol": "", "X": 0.0, "Y": 0.0, "ScaleFactor": 1.0,
                           "Rotate": 0.0, "Reflect": False, "LabelX": 0.0, "LabelY": 0.0},
    "MapperStreamGraphic": {"OID": 0, "Name": "", "LabelX": 0.0, "LabelY": 0.0},
    "MapperPoint": {"X": 0.0, "Y": 0.0},
    "MapperSheetConnection": {"StreamID1": "", "StreamID2": "", "Direction": 0},
}


def test_fifteen_classes_are_creatable_and_the_reader_is_not():
    assert len(CREATABLE) == 15
    assert "ITQMapperReader" not in CREATABLE


@pytest.mark.parametrize("name", CREATABLE)
@pytest.mark.parametrize("spelling", ["name", "progid", "clsid", "braced clsid", "lower case"])
def test_create_by_every_spelling(name, spelling):
    requested = {
        "name": name,
        "progid": "TQMapperUtils380." + name,
        "clsid": CLASS_IDS[name],
        "braced clsid": "{" + CLASS_IDS[name] + "}",
        "lower case": name.lower(),
    }[spelling]
    obj = tqmapper.create(requested)
    assert type(obj).__name__ == name
    assert isinstance(obj, tqmapper.Object)
    for prop, value in INITIAL.get(name, {}).items():
        assert getattr(obj, prop) == value, prop
        assert type(getattr(obj, prop)) is type(value), prop
    if "Count" in dir(obj):
        assert obj.Count == 0 and len(obj) == 0


def test_class_types_create_too():
    assert type(tqmapper.MapperStreams()).__name__ == "MapperStreams"


@pytest.mark.parametrize("requested", [
    "ITQMapperReader", "TQMapperUtils380.ITQMapperReader", CLASS_IDS["ITQMapperReader"],
    "MapperNothing", "", "TQMapperUtils380.", "Collection", "Scripting.Dictionary",
    "00000000-0000-0000-0000-000000000000",
])
def test_refused_classes(requested):
    error = automation_error(lambda: tqmapper.create(requested))
    assert error.hresult == -2147221231  # CLASS_E_CLASSNOTAVAILABLE
    assert error.number == 429
    assert error.args[0] == error.hresult


def test_interface_class_type_refuses_too():
    assert automation_error(tqmapper.ITQMapperReader).number == 429


def test_streams_road():
    streams = tqmapper.create("MapperStreams")
    for sid, temp in [("FEED", "25"), ("VAP", "40")]:
        stream = streams.Add(sid)
        stream.Add("TEMP", temp, "C")
        stream.Add("MOLEFRAC", "0.3", tqmapper.Missing, "H2O")
        stream.Add("MOLEFRAC", "0.7", tqmapper.Missing, "CH4")
    seen = [(s.ID, s.DisplayName, [(r.Name, r.Value, r.Unit, r.ComponentID) for r in s.Results]) for s in streams]
    assert seen == [
        (sid, sid, [("TEMP", temp, "C", ""), ("MOLEFRAC", "0.3", "", "H2O"), ("MOLEFRAC", "0.7", "", "CH4")])
        for sid, temp in [("FEED", "25"), ("VAP", "40")]
    ]


def test_components_road():
    components = tqmapper.create("MapperComponents")
    water = components.Add("H2O", "Water")
    water.Add("MW", "18.015", "g/mol")
    assert [(c.ID, c.Alias) for c in components] == [("H2O", "Water")]
    assert [(r.Name, r.Value, r.Unit) for r in components.Item("H2O").Results] == [("MW", "18.015", "g/mol")]


def test_blocks_road():
    blocks = tqmapper.create("MapperBlocks")
    flash = blocks.Add("FLASH1", "", "FLASH2", "Flash one")
    flash.Add("DUTY", "1.25", "MW")
    flash.AddError("did not converge")
    block = list(blocks)[0]
    assert (block.ID, block.SubID, block.BlockType, block.DisplayName) == ("FLASH1", "", "FLASH2", "Flash one")
    assert [(r.Name, r.Value) for r in block.Results] == [("DUTY", "1.25")]
    assert block.Errors.Keys() == ("did not converge",)


def test_topology_road():
    sheets = tqmapper.create("MapperFlowsheets")
    sheets.Add("Main")
    sheets.Add("Sub")
    assert list(sheets) == ["Main", "Sub"] and sheets.Item(2) == "Sub"
    connections = tqmapper.create("MapperSheetConnections")
    connections.Add("S1", "S1-SUB", 1)
    assert [(c.StreamID1, c.StreamID2, c.Direction) for c in connections] == [("S1", "S1-SUB", 1)]
    ports = tqmapper.create("MapperConnectivity")
    ports.OID = 7
    ports.BlockName = "FLASH1"
    ports.Add("FEED", "MATERIAL", True, "IN1")
    ports.Add("VAP", "MATERIAL", False)  # the trailing optional left out
    assert [(p.StreamName, p.DirectIn, p.PortName) for p in ports] == [("FEED", True, "IN1"), ("VAP", False, "")]
    assert ports.Item(2).StreamName == "VAP"


def test_graphics_road():
    block = tqmapper.create("MapperBlockGraphic")
    block.Name, block.X, block.Y, block.Reflect = "FLASH1", 10.5, -3.25, True
    assert (block.Name, block.X, block.Y, block.ScaleFactor, block.Reflect) == ("FLASH1", 10.5, -3.25, 1.0, True)
    line = tqmapper.create("MapperStreamGraphic")
    for x, y in [(0, 0), (5, 0), (5, 2.5)]:
        point = line.Add(x, y)
        assert (point.X, point.Y) == (x, y)
    assert [(p.X, p.Y) for p in line] == [(0, 0), (5, 0), (5, 2.5)]
