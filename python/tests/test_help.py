"""dir() and help() come from the member tables."""
import pydoc

import pytest

import tqmapper

# Slots per class, leaving out IUnknown's and IDispatch's seven.
SLOTS = {
    "MapperResult": 8, "MapperComponent": 8, "MapperComponents": 5, "MapperStream": 9, "MapperStreams": 5,
    "MapperBlocks": 5, "MapperBlock": 15, "ITQMapperReader": 19, "MapperPort": 8, "MapperConnectivity": 9,
    "MapperBlockGraphic": 20, "MapperStreamGraphic": 13, "MapperPoint": 4, "MapperFlowsheets": 5,
    "MapperSheetConnection": 6, "MapperSheetConnections": 5,
}


def sample(name):
    if name == "ITQMapperReader":
        return tqmapper.wrap(tqmapper.Reader())
    if name == "Collection":
        return tqmapper.create("MapperStream").Results
    if name == "Dictionary":
        return tqmapper.create("MapperBlock").Errors
    if name == "Enumerator":
        return tqmapper.create("MapperStreams").NewEnum()
    return tqmapper.create(name)


@pytest.mark.parametrize("name", list(SLOTS) + ["Collection", "Dictionary", "Enumerator"])
def test_dir_and_help_list_the_members(name):
    obj = sample(name)
    rows = tqmapper.members(obj)
    assert rows == tqmapper.members(name) == tqmapper.members(type(obj))
    if name in SLOTS:
        assert len(rows) == SLOTS[name]
    names = sorted({row[0] for row in rows})
    assert dir(obj) == names
    text = pydoc.render_doc(obj, renderer=pydoc.plaintext)
    for member, kind, dispid, params, result in rows:
        assert member in text
        for param in params if kind != "put" else ():  # a write's value is the property's type
            assert param[0] in text
        assert f"dispid 0x{dispid & 0xFFFFFFFF:08X}" in text
    reads = {row[0] for row in rows if row[1] == "get" and not row[3]}
    writes = {row[0] for row in rows if row[1] == "put"}
    for member in reads & writes:
        assert f"{member}: " in text and "read-write" in text
    for member in reads - writes:
        assert "read-only" in text


def test_member_rows_describe_parameters():
    rows = {row[0]: row for row in tqmapper.members("MapperStream") if row[1] == "method"}
    assert rows["Add"] == ("Add", "method", 0x60030003, (
        ("strAttName", "Text", False, False), ("strAttVal", "Text", True, False),
        ("varAttUnit", "Variant", True, True), ("varAttCompt", "Variant", True, True)), "MapperResult")
    assert [r[2] for r in tqmapper.members("MapperBlock") if r[0] == "ID"] == [0x68030005, 0x68030005]


def test_reader_base_documents_its_members():
    for name, *_ in tqmapper.members("ITQMapperReader"):
        assert name in tqmapper.Reader.__doc__


def test_members_refuses_what_has_no_table():
    with pytest.raises(TypeError):
        tqmapper.members("NoSuchClass")
