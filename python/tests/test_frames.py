"""tqmapper.read: a run's frames hold the report's own numbers. run.results is
tqmapper-report's CSV of the same file, value for value, in every unit set;
run.components and run.blocks are its items side by side, typed."""
import csv
import io
import math
import os
import subprocess
import sys

import numpy
import pytest

import tqmapper
from runs import (CASES, CASES_DIR, REPORT, SAMPLE, SAMPLES, SAMPLES_DIR, TIDY_COLUMNS, UNIT_FILE, UNIT_SETS, name,
                  number_in)

pd = pytest.importorskip("pandas")
needs_report = pytest.mark.skipif(not REPORT, reason="no tqmapper-report given (TQMAPPER_REPORT)")
needs_cases = pytest.mark.skipif(not CASES, reason="no shared DWSIM cases")
csv.field_size_limit(sys.maxsize)  # a sample holds a script of some megabytes in one value


def test_the_shared_cases_and_samples_are_there():
    if not CASES or not SAMPLES:
        pytest.skip(f"the shared DWSIM cases ({CASES_DIR}) or DWSIM's samples ({SAMPLES_DIR}) are missing")


@needs_report
@pytest.mark.parametrize("path", [SAMPLE] + CASES + SAMPLES, ids=name)
def test_results_are_the_reports_csv_in_every_unit_set(path):
    for units in UNIT_SETS:
        done = subprocess.run([REPORT, "--units", units, "--csv", "-", path], capture_output=True)
        if done.returncode != 0:  # a file no reader opens: refused with the report's message
            with pytest.raises(tqmapper.ReadError) as refused:
                tqmapper.read(path, units)
            assert done.stderr.decode() == f"tqmapper-report: {refused.value}\n"
            continue
        rows = list(csv.reader(io.StringIO(done.stdout.decode("utf-8"), newline="")))
        body = rows[1:]
        results = tqmapper.read(path, units).results
        assert list(results.columns) == TIDY_COLUMNS
        assert len(results) == len(body), units
        assert [row[:6] + [row[7]] for row in body] == results[TIDY_COLUMNS[:6] + ["unit"]].values.tolist(), units
        texts = [row[6] for row in body]
        assert results["text"].tolist() == texts, units
        assert results["value"].dtype == numpy.float64
        assert numpy.array_equal(results["value"].to_numpy(), [number_in(t) for t in texts], equal_nan=True), units


class FixtureReader(tqmapper.Reader):
    """Two components and two blocks, one with a tally, on one flowsheet."""

    def OpenResultsFile(self, name, registry_path):
        self.components = tqmapper.create("MapperComponents")
        water = self.components.Add("H2O", "Water")
        water.Add("Molar_Weight", "18.015", "kg/kmol")
        water.Add("CAS_Number", "7732-18-5")
        self.components.Add("CH4", "Methane").Add("Molar_Weight", "16.04", "kg/kmol")
        self.blocks = tqmapper.create("MapperBlocks")
        heater = self.blocks.Add("H-1", "", "Heater", "Heater one")
        self.block_results = {"H-1": heater.Results}
        heater.Add("OutletTemperature", "360", "K")
        heater.Add("FixOnHeat", "true")
        heater.Add("Efficiency", "95", "%")
        heater.Add("Conversion", "0.5", tqmapper.Missing, "H2O")
        for message in ["not converged", "not converged", "too hot"]:
            heater.AddError(message)
        drum = self.blocks.Add("V-1", "", "Vessel", "")
        self.block_results["V-1"] = drum.Results
        drum.Add("FixOnHeat", "false")
        drum.Add("Efficiency", "n/a", "%")
        self.flowsheets = tqmapper.create("MapperFlowsheets")
        self.flowsheets.Add("Main")
        return name.endswith(".run")

    def FlowsheetIDs(self):
        return self.flowsheets

    def ComponentIDs(self):
        return self.components

    def ComponentResults(self, component_id):
        return self.components.Item(component_id).Results

    def BlockIDs(self):
        return self.blocks

    def BlockResults(self, block_id, sub_block_id, block_type):
        return self.block_results[block_id]


def test_components_and_blocks_are_typed_rows_of_their_items():
    run = tqmapper.read("fixture.run", units="engineering", reader=FixtureReader())
    components = run.components
    assert components.index.tolist() == ["H2O", "CH4"]
    assert components.columns.tolist() == [("alias", ""), ("Molar_Weight", "kg/kmol"), ("CAS_Number", "")]
    assert components[("Molar_Weight", "kg/kmol")].dtype == numpy.float64
    assert components[("Molar_Weight", "kg/kmol")].tolist() == [18.015, 16.04]
    assert components[("CAS_Number", "")].tolist() == ["7732-18-5", None]

    blocks = run.blocks
    assert blocks.index.tolist() == ["H-1", "V-1"]
    assert blocks.columns.tolist() == [
        ("flowsheet", ""), ("type", ""), ("sub_block", ""), ("name", ""), ("errors", ""),
        ("OutletTemperature", "°C"), ("FixOnHeat", ""), ("Efficiency", "%"), ("Conversion (H2O)", "")]
    assert blocks[("errors", "")].tolist() == [3, 0]
    assert blocks[("flowsheet", "")].tolist() == ["Main", "Main"]
    assert blocks[("FixOnHeat", "")].dtype == "boolean" and blocks[("FixOnHeat", "")].tolist() == [True, False]
    assert blocks[("OutletTemperature", "°C")].tolist()[0] == pytest.approx(86.85)  # 360 K in the unit set
    assert blocks[("Efficiency", "%")].tolist() == [95.0, "n/a"]  # a text among numbers: each as it is
    assert math.isnan(blocks.loc["V-1", ("Conversion (H2O)", "")])

    errors = run.results[run.results.kind == "error"]
    assert errors[["item", "property", "value"]].values.tolist() == [["H-1", "not converged", 2.0], ["H-1", "too hot", 1.0]]


@needs_cases
@pytest.mark.parametrize("path", CASES, ids=name)
def test_every_cell_of_the_item_frames_is_its_result(path):
    # The item frames head units as the workbook does (°F, psia, psi for a difference), the tidy
    # table spells them as the CSV does (degF, psi): the cells are matched by item and result.
    run = tqmapper.read(path, units="us")
    results = run.results
    for kind, frame, labels in [("component", run.components, 1), ("block", run.blocks, 5)]:
        rows = results[results.kind == kind]
        by_key = {}
        for item, prop, component, unit, value, text in rows[["item", "property", "component", "unit", "value",
                                                              "text"]].itertuples(index=False):
            label = f"{prop} ({component})" if component else prop
            by_key.setdefault((item, label), (unit, value, text))
        cells = 0
        for (label, unit) in frame.columns[labels:]:
            for item, cell in frame[(label, unit)].items():
                if (item, label) not in by_key:
                    assert cell is None or cell is pd.NA or (isinstance(cell, float) and math.isnan(cell))
                    continue
                cells += 1
                _, value, text = by_key[(item, label)]
                if isinstance(cell, (bool, numpy.bool_)):
                    assert text.lower() == str(cell).lower()
                elif isinstance(cell, str):
                    assert cell == text and math.isnan(value)
                else:
                    assert cell == value or (math.isnan(cell) and math.isnan(value)), (item, label)
        assert cells == len(by_key), kind


@pytest.mark.parametrize("path, reader, fault", [
    ("/no/such/run.dwxmz", None, "/no/such/run.dwxmz"),
    ("notes.txt", None, "notes.txt: no reader for this file type (known: .dwxmz, .dwxml)"),
    ("other.dat", FixtureReader, "other.dat: the FixtureReader reader cannot open it"),
])
def test_a_file_that_cannot_be_read_raises_read_error(path, reader, fault):
    with pytest.raises(tqmapper.ReadError) as refused:
        tqmapper.read(path, reader=reader and reader())
    assert fault in str(refused.value)


class FailingReader(FixtureReader):
    """Opens the run, then raises what it is given when its blocks are asked for."""

    def __init__(self, raised):
        super().__init__()
        self.raised = raised

    def BlockIDs(self):
        raise self.raised


def test_a_python_readers_exception_is_the_cause_and_an_interrupt_passes_as_itself():
    with pytest.raises(tqmapper.AutomationError) as failed:
        tqmapper.read("fixture.run", reader=FailingReader(KeyError("blocks")))
    assert isinstance(failed.value.__cause__, KeyError)
    with pytest.raises(SystemExit):
        tqmapper.read("fixture.run", reader=FailingReader(SystemExit(3)))


def test_a_broken_document_names_the_place(tmp_path):
    broken = tmp_path / "broken.dwxml"
    with open(SAMPLE, encoding="utf-8") as sample:
        text = sample.read().replace("<temperature>360</temperature>", "<temperature>hot</temperature>", 1)
    broken.write_text(text, encoding="utf-8")
    with pytest.raises(tqmapper.ReadError) as refused:
        tqmapper.read(broken)
    message = str(refused.value)
    assert str(broken) in message and "Properties/temperature" in message and "expected a number" in message


def test_units_are_a_set_or_a_unit_file_the_report_takes(tmp_path):
    with pytest.raises(ValueError, match="imperial: no unit set of this name"):
        tqmapper.read(SAMPLE, units="imperial")
    wrong = tmp_path / "wrong.units"
    wrong.write_text("base = engineering\nmass flow = m3/h\n")
    with pytest.raises(ValueError) as refused:
        tqmapper.read(SAMPLE, units=wrong)  # a path object too
    assert str(refused.value) == f'units: {wrong}:2: mass flow: "m3/h" is a unit of volumetric flow, not of mass flow'
    run = tqmapper.read(SAMPLE, units=UNIT_FILE)
    assert run.units == UNIT_FILE
    feed = run.results[(run.results["item"] == "FEED") & (run.results.phase == "")].set_index("property")
    assert (feed.loc["temperature", "unit"], feed.loc["pressure", "unit"]) == ("degC", "kPa")


def test_a_unit_file_changed_between_reads_is_read_again(tmp_path):
    units = tmp_path / "own.units"
    temperatures = []
    for line in ["temperature = degC", "temperature = K", "temperature = degF"]:
        units.write_text(line + "\n")
        results = tqmapper.read(SAMPLE, units=units).results
        feed = results[(results["item"] == "FEED") & (results.property == "temperature")]
        temperatures.append(feed["unit"].iloc[0])
    assert temperatures == ["degC", "K", "degF"]


def test_the_reader_is_open_on_the_file_for_everything_else():
    run = tqmapper.read(SAMPLE)
    assert (run.name, run.units, run.reader_name) == ("Methanol flash demo", "si", "DWSIM")
    streams = run.results[run.results.kind == "stream"]["item"].unique().tolist()
    assert [s.ID for s in run.reader.StreamIDs()] == streams
    assert run.reader.BlockGraphic("H-101", "Heater", "Main").X == 140
    fixture = tqmapper.read("again.run", reader=FixtureReader())
    assert [b.ID for b in fixture.reader.BlockIDs()] == ["H-1", "V-1"]


def test_paths_may_be_path_objects():
    import pathlib
    assert tqmapper.read(pathlib.Path(SAMPLE)).path == SAMPLE


@needs_cases
@pytest.mark.parametrize("path", CASES, ids=name)
def test_the_stream_balance_holds_each_streams_values_and_its_ends(path):
    run = tqmapper.read(path, units="engineering")
    streams = run.streams
    [(sheet, columns, rows, _)] = run._walked.balance()  # one flowsheet: the rows' result names
    assert streams.columns.tolist() == [stream for stream, _, _ in columns]
    assert streams.index.tolist()[:2] == [("From", "", ""), ("To", "", "")]
    assert streams.index.tolist()[2:] == [(label, component, unit) for label, component, unit, _, _ in rows]
    # The balance spells units as the workbook does (°C), the tidy table as the CSV does (degC).
    mixture = run.results[(run.results.kind == "stream") & (run.results.phase == "")]
    values = {(item, prop, component): (unit, value, text) for item, prop, component, unit, value, text in
              mixture[["item", "property", "component", "unit", "value", "text"]].itertuples(index=False)}
    spelled = {}
    for (label, component, unit, prop, _), (_, cells) in zip(rows, streams.iloc[2:].iterrows()):
        for stream, cell in cells.items():
            found = values.get((stream, prop, component))
            if found is None:
                assert cell is None, (stream, label)
                continue
            data_unit, value, text = found
            assert spelled.setdefault(data_unit, unit) == unit, (stream, label, data_unit)
            if isinstance(cell, str):
                assert cell == text and math.isnan(value)
            elif math.isnan(cell):
                assert math.isnan(value), (stream, label)
            else:  # a converted value to 15 significant digits, as the workbook holds it
                assert cell == pytest.approx(value, rel=1e-14, abs=0), (stream, label)
    assert spelled["degC"] == "°C"
    # From and To are the blocks whose ports name the stream as outlet and inlet.
    ends = {stream: ([], []) for stream in streams.columns}
    for block, block_type in run.blocks[("type", "")].items():
        for port in run.reader.Connectivity(block, block_type, sheet):
            if port.StreamName in ends:
                ends[port.StreamName][1 if port.DirectIn else 0].append(block)
    for stream, (leaves, enters) in ends.items():
        assert streams.loc[("From", "", ""), stream] == ", ".join(dict.fromkeys(leaves))
        assert streams.loc[("To", "", ""), stream] == ", ".join(dict.fromkeys(enters))


@needs_cases
def test_a_columns_profiles_are_its_stages():
    [path] = [case for case in CASES if "distillation" in case]
    run = tqmapper.read(path)
    profiles = run.profiles("T-101")
    results = run.results[(run.results["item"] == "T-101") & (run.results.property == "Results.Tf")]
    assert profiles.index.tolist() == results.component.tolist()
    assert profiles[("Temperature", "K")].tolist() == results.value.tolist()
    assert ("x Benzene", "") in profiles.columns and profiles.dtypes.eq(numpy.float64).all()
    with pytest.raises(ValueError, match="no stage profiles"):
        run.profiles("HX-1")
    with pytest.raises(KeyError):
        run.profiles("T-999")


def workbook_balance(path, sheet_name):
    """A balance sheet of the report's workbook read back: the stream names, then
    (label, component, unit) -> the row's cells, From and To first."""
    import openpyxl
    sheet = openpyxl.load_workbook(path, read_only=False)[sheet_name]
    rows = list(sheet.iter_rows())
    header = next(i for i, row in enumerate(rows) if row[0].value == "Stream")
    streams = [cell.value for cell in rows[header][2:] if cell.value is not None]
    table, group = [], None
    for row in rows[header + 1:]:
        label, unit = row[0].value, row[1].value or ""
        if label is None or label == "Energy stream":
            break
        cells = [cell.value for cell in row[2:2 + len(streams)]]
        if row[0].alignment.indent:  # a compound under its quantity's heading
            table.append(((group[0], label, group[1]), cells))
        elif label not in ("From", "To") and all(cell is None for cell in cells):
            group = (label, unit)  # the heading of a quantity given per compound
        else:
            table.append(((label, "", unit), cells))
    return streams, table


@needs_report
@needs_cases
@pytest.mark.parametrize("units", UNIT_SETS)
def test_the_stream_balance_is_the_workbooks_balance_sheet(units, tmp_path):
    for path in CASES:
        workbook = tmp_path / "run.xlsx"
        subprocess.run([REPORT, "--units", units, "--xlsx", str(workbook), path], check=True, capture_output=True)
        streams, table = workbook_balance(workbook, "Main")
        frame = tqmapper.read(path, units).streams
        assert frame.columns.tolist() == streams, name(path)
        assert frame.index.tolist() == [key for key, _ in table], name(path)
        for (key, cells), (_, got) in zip(table, frame.iterrows()):
            for cell, value in zip(cells, got.tolist()):
                if key[0] in ("From", "To"):
                    assert value == ("" if cell == "—" else cell), (name(path), key)
                elif isinstance(value, str):
                    assert cell == value, (name(path), key)
                elif value is None or math.isnan(value):
                    assert cell is None, (name(path), key)
                elif math.isinf(value):  # no cell holds an infinity: its text does
                    assert cell == ("Infinity" if value > 0 else "-Infinity"), (name(path), key)
                else:  # the workbook holds 16 significant digits
                    assert cell == pytest.approx(value, rel=1e-15, abs=0), (name(path), key)


@pytest.mark.parametrize("blob, ends, texts", [
    (b"", [], []),
    (b"300K\xc2\xb0C", [3, 4, 7], ["300", "K", "°C"]),
    (b"ab", [1, 3], None),  # past the end
    (b"ab", [2, 1], None),  # backwards
])
def test_the_compact_texts_decode_or_are_refused(blob, ends, texts):
    ends = numpy.array(ends, dtype=numpy.int64).tobytes()
    if texts is None:
        with pytest.raises(ValueError, match="do not fit"):
            tqmapper._core.texts(blob, ends)
    else:
        assert tqmapper._core.texts(blob, ends) == texts
