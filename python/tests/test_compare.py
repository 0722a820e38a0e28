"""tqmapper.compare: the values that differ between two runs, as
tqmapper-report --compare lists them."""
import csv
import io
import math
import subprocess

import pytest

import tqmapper
from runs import CASES, REPORT, SAMPLE, UNIT_FILE

pd = pytest.importorskip("pandas")

COLUMNS = ["flowsheet", "kind", "item", "phase", "property", "component", "unit", "difference", "a", "b", "text_a",
           "text_b", "relative_change"]


@pytest.fixture
def changed_sample(tmp_path):
    """Our sample with one saved value changed: the heater's duty, 2120 kW to 2332 kW."""
    path = tmp_path / "changed.dwxml"
    with open(SAMPLE, encoding="utf-8") as sample:
        text = sample.read()
    assert text.count("<DeltaQ>2120</DeltaQ>") == 1
    path.write_text(text.replace("<DeltaQ>2120</DeltaQ>", "<DeltaQ>2332</DeltaQ>"), encoding="utf-8")
    return str(path)


def test_a_run_against_itself_differs_nowhere():
    run = tqmapper.read(SAMPLE)
    differences = tqmapper.compare(run, run)
    assert list(differences.columns) == COLUMNS and differences.empty


def test_one_value_changed_is_that_value(changed_sample):
    differences = tqmapper.compare(SAMPLE, changed_sample)
    assert len(differences) == 1
    row = differences.iloc[0]
    assert (row.kind, row["item"], row.property, row.unit, row.difference) == ("block", "H-101", "DeltaQ", "kW", "changed")
    assert (row.a, row.b, row.text_a, row.text_b) == (2120.0, 2332.0, "2120", "2332")
    assert row.relative_change == pytest.approx(0.1)
    # Beyond the tolerance only: 212 kW is 9.09% of the larger.
    assert tqmapper.compare(SAMPLE, changed_sample, rtol=0.091).empty
    assert len(tqmapper.compare(SAMPLE, changed_sample, rtol=0.09)) == 1
    assert tqmapper.compare(SAMPLE, changed_sample, rtol=0, atol=212).empty


def test_paths_are_read_in_the_unit_set_of_the_run_beside_them():
    engineering = tqmapper.read(SAMPLE, units="engineering")
    with open(SAMPLE, encoding="utf-8") as sample:
        assert "<temperature>360</temperature>" in sample.read()
    differences = tqmapper.compare(engineering, SAMPLE)
    assert differences.empty
    with pytest.raises(ValueError, match="different units"):
        tqmapper.compare(engineering, tqmapper.read(SAMPLE))


@pytest.mark.skipif(len(CASES) < 2, reason="no shared DWSIM cases")
def test_another_case_has_its_own_streams():
    a, b = tqmapper.read(CASES[0]), tqmapper.read(CASES[1])
    differences = tqmapper.compare(a, b)
    streams = {run: set(run.results.loc[run.results.kind == "stream", "item"]) for run in (a, b)}
    listed = differences[differences.kind == "stream"]
    for run, other, only in [(a, b, "only in a"), (b, a, "only in b")]:
        rows = listed[listed.difference == only]
        own = streams[run] - streams[other]
        assert own and own <= set(rows["item"])
        side = "text_a" if only == "only in a" else "text_b"
        assert rows[side].notna().all() and rows["text_b" if side == "text_a" else "text_a"].isna().all()
    changed = differences[differences.difference == "changed"]
    assert changed["text_a"].ne(changed["text_b"]).all()


@pytest.mark.skipif(not REPORT, reason="no tqmapper-report given (TQMAPPER_REPORT)")
@pytest.mark.parametrize("units, label", [
    ("si", "SI"), ("engineering", "engineering"), (UNIT_FILE, "from " + UNIT_FILE),
])
def test_the_programs_comparison_is_the_same(units, label, changed_sample):
    b = CASES[0] if CASES else changed_sample
    done = subprocess.run([REPORT, "--compare", "--units", units, "--csv", "-", SAMPLE, b], capture_output=True,
                          check=True)
    rows = list(csv.reader(io.StringIO(done.stdout.decode("utf-8"), newline="")))
    assert rows[0] == COLUMNS[:8] + ["a", "b", "relative_change"]
    frame = tqmapper.compare(SAMPLE, b, units=units)
    assert len(rows) - 1 == len(frame) > 0
    for row, got in zip(rows[1:], frame.itertuples(index=False)):
        assert row[:8] == list(got[:8])
        assert (row[8], row[9]) == (got.text_a or "", got.text_b or "")
        if math.isnan(got.relative_change):
            assert row[10] == ""
        else:
            assert float(row[10]) == got.relative_change  # shortest round-trip digits
    text = subprocess.run([REPORT, "--compare", "--units", units, SAMPLE, b], capture_output=True, check=True).stdout
    counts = frame.difference.value_counts()
    summary = f"{counts.get('changed', 0)} changed, {counts.get('only in a', 0)} only in A, {counts.get('only in b', 0)} only in B"
    assert summary in text.decode() and f"Units {label};" in text.decode()
