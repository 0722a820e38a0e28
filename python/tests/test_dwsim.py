"""The DWSIM reader from Python: tqmapper.open_dwsim gives it as a late-bound
object, walked as a C++ consumer walks it; a file it cannot read raises
AutomationError with the reader's message."""
import os
import zipfile

import pytest

import tqmapper
from conftest import automation_error

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "..", "dwsim", "sample", "flash-drum.dwxml")
CASES = os.environ.get("DWSIM_CASES_DIR", os.path.join(HERE, "..", "..", "..", "shared", "dwsim-cases"))

pytestmark = pytest.mark.skipif(not hasattr(tqmapper, "open_dwsim"), reason="built without the DWSIM reader")


def results_of(collection):
    return {(r.Name, r.ComponentID): (r.Value, r.Unit) for r in collection}


def test_streams_blocks_and_components_walk_as_from_cpp():
    reader = tqmapper.open_dwsim(SAMPLE)
    assert reader.RunName() == "Methanol flash demo"
    streams = [s.ID for s in reader.StreamIDs()]
    assert {"FEED", "Q-101", "HEATED"} <= set(streams)
    heated = results_of(reader.StreamResults("HEATED"))
    assert heated[("temperature", "")] == ("360", "K")
    assert heated[("Vapor.MolarFlow", "Methanol")] == ("30", "mol/s")
    duty = results_of(reader.BlockResults("H-101", "", "Heater"))
    assert duty[("DeltaQ", "")][1] == "kW"
    assert "Methanol" in [c.ID for c in reader.ComponentIDs()]
    ports = reader.Connectivity("H-101", "Heater", "Main")
    assert [p.StreamName for p in ports][-1] == "HEATED"
    assert reader.BlockGraphic("H-101", "Heater", "Main").X == 140


@pytest.mark.parametrize("content, fault", [
    (b"not a zip", "not a zip archive"),
    (None, "no such file"),
])
def test_a_file_it_cannot_read_raises_the_readers_message(tmp_path, content, fault):
    path = tmp_path / "broken.dwxmz"
    if content is not None:
        path.write_bytes(content)
    error = automation_error(lambda: tqmapper.open_dwsim(str(path)))
    assert str(path) in error.description
    assert fault in error.description


def test_a_damaged_document_names_the_place(tmp_path):
    path = tmp_path / "hot.dwxmz"
    with open(SAMPLE, encoding="utf-8") as sample:
        text = sample.read().replace("<temperature>360</temperature>", "<temperature>hot</temperature>", 1)
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("case.xml", text)
    error = automation_error(lambda: tqmapper.open_dwsim(str(path)))
    assert "Properties/temperature" in error.description and "expected a number" in error.description


@pytest.mark.skipif(not os.path.isdir(CASES), reason="no shared DWSIM cases")
def test_a_reactors_conversions_lead_its_results():
    reader = tqmapper.open_dwsim(os.path.join(CASES, "steam-methane-reforming-h2.dwxmz"))
    results = list(reader.BlockResults("R-REF", "", ""))
    assert (results[0].Name, results[0].ComponentID) == ("Conversion", "Methane")
    assert float(results[0].Value) == pytest.approx(0.891024, rel=1e-6)
    assert any(r.Name == "OverrideCalculationRoutine" and r.Value == "false" for r in results)
