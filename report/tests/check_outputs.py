#!/usr/bin/python3
"""tqmapper-report's CSV, XLSX and JSON read back as their users read them.

For each run file: the model is the walk with every value as the reader's own
text (tqmapper-walk-dump). The CSV must load with Python's csv and with pandas
and hold one row per result in the run's order with the model's numbers; the
XLSX must open with openpyxl and its stream sheets hold the model's numbers
per stream column; the JSON must validate against report.schema.json and carry
the model's numbers as JSON numbers (whole numbers exactly). CSV and JSON
spell the model's units as UDUNITS-2 does (DWSIM's brackets as parentheses),
the workbook as people read them (kJ/(kg·K)). With --units engineering the
temperatures must be the model's less 273.15, in degC for programs and to 15
significant digits in the workbook.

usage: check_outputs.py --program tqmapper-report --dump tqmapper-walk-dump
                        --schema report.schema.json RUN-FILE...
"""

import argparse
import csv
import io
import json
import math
import pathlib
import re
import subprocess
import sys
import tempfile

import jsonschema
import openpyxl
import pandas

NUMBER = re.compile(r"-?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?|-?(NaN|Infinity|inf|nan)")
HEADER = ["flowsheet", "kind", "item", "phase", "property", "component", "value", "unit"]


def model_number(text):
    """The number a reader's value spells, or None for a text."""
    return float(text) if NUMBER.fullmatch(text) else None


def same(a, b):
    return (math.isnan(a) and math.isnan(b)) or a == b


def udunits_spelling(unit):
    """The model's unit as CSV and JSON spell it."""
    return {"m-1": "1/m"}.get(unit, unit.replace("[", "(").replace("]", ")"))


def plain_spelling(shown):
    """A unit as people read it (the workbook's) in UDUNITS' ASCII."""
    return shown.replace("·", ".").replace("²", "2").replace("³", "3")


def split_phase(name):
    phase, dot, rest = name.partition(".")
    if not dot or not phase or not rest or " " in phase or "\t" in phase:
        return "", name
    return phase, rest


def expected_rows(model):
    """The CSV's rows as the documented order makes them from the model."""
    rows = []
    for component in model["components"]:
        for r in component["results"]:
            rows.append(["", "component", component["id"], "", r["name"], r["component"], r["value"],
                         udunits_spelling(r["unit"])])
    for sheet in model["sheets"]:
        for index in sheet["streams"]:
            stream = model["streams"][index]
            for r in stream["results"]:
                phase, prop = split_phase(r["name"])
                rows.append([sheet["name"], "stream", stream["id"], phase, prop, r["component"], r["value"],
                             udunits_spelling(r["unit"])])
        for index in sheet["blocks"]:
            block = model["blocks"][index]
            for r in block["results"]:
                rows.append([sheet["name"], "block", block["id"], "", r["name"], r["component"], r["value"],
                             udunits_spelling(r["unit"])])
            for text, count in block["errors"]:
                rows.append([sheet["name"], "error", block["id"], "", text, "", str(count), ""])
    return rows


class Check:
    def __init__(self, run):
        self.run = run
        self.failures = []

    def expect(self, condition, what):
        if not condition:
            self.failures.append(what)
        return condition

    def value(self, shown, model_text, where):
        """A value written as text (CSV) against the model's text."""
        number = model_number(model_text)
        if number is None:
            return self.expect(shown == model_text, f"{where}: text {shown!r}, model {model_text!r}")
        return self.expect(model_number(shown) is not None and same(float(shown), number),
                           f"{where}: {shown!r}, model {model_text!r}")


def check_csv(check, path, model):
    text = pathlib.Path(path).read_bytes().decode("utf-8")
    rows = list(csv.reader(io.StringIO(text, newline="")))
    check.expect(rows and rows[0] == HEADER, f"CSV header {rows[:1]}")
    expected = expected_rows(model)
    body = rows[1:]
    if not check.expect(len(body) == len(expected), f"CSV has {len(body)} rows, the model {len(expected)} results"):
        return
    for number, (row, want) in enumerate(zip(body, expected), start=2):
        where = f"CSV row {number}"
        if check.expect(row[:6] + row[7:] == want[:6] + want[7:], f"{where}: {row} != {want}"):
            check.value(row[6], want[6], where)
    # pandas reads the same table as python/README.md shows; its numbers are the model's.
    # (pandas' own float parser, which to_numeric uses, may miss the last digit.)
    pandas.read_csv(path)
    frame = pandas.read_csv(path, keep_default_na=False, converters={"value": number_or_text})
    check.expect(list(frame.columns) == HEADER, f"pandas columns {list(frame.columns)}")
    check.expect(len(frame) == len(expected), f"pandas reads {len(frame)} rows")
    for number, (value, want) in enumerate(zip(frame["value"], expected), start=2):
        wanted = model_number(want[6])
        if wanted is None:
            check.expect(value == want[6], f"pandas row {number}: {value!r} != {want[6]!r}")
        else:
            check.expect(isinstance(value, float) and same(value, wanted), f"pandas row {number}: {value!r} != {want[6]}")
    streams = frame[frame.kind == "stream"]
    keys = ["phase", "property", "component", "unit"]
    table = streams.pivot(index=keys, columns="item", values="value").reindex(
        index=pandas.MultiIndex.from_frame(streams[keys].drop_duplicates()), columns=streams["item"].unique())
    first_sheet = model["sheets"][0]
    check.expect(list(table.columns) == [model["streams"][i]["id"] for i in first_sheet["streams"]] or
                 len(model["sheets"]) > 1, f"pandas stream table columns {list(table.columns)}")


def number_or_text(value):
    try:
        return float(value)
    except ValueError:
        return value


def check_xlsx(check, path, model):
    book = openpyxl.load_workbook(path, read_only=False)
    names = book.sheetnames
    flowsheets = len(model["sheets"])
    check.expect(names[2 * flowsheets:] in (["Block summary", "Components", "Blocks", "Ports", "Errors"],
                                             ["Block summary", "Profiles", "Components", "Blocks", "Ports", "Errors"]),
                 f"sheets {names}")
    for sheet_index, sheet in enumerate(model["sheets"]):
        # Each flowsheet's balance comes first; its full stream table follows all of them.
        table = book[names[flowsheets + sheet_index]]
        check.expect(table.freeze_panes == "E2", f"{table.title}: frozen at {table.freeze_panes}")
        rows = list(table.iter_rows(values_only=True))
        streams = [model["streams"][i] for i in sheet["streams"]]
        check.expect(list(rows[0]) == ["Property", "Component", "Phase", "Unit"] + [s["id"] for s in streams],
                     f"{table.title}: header {rows[0]}")
        seen = 0
        for row_number, row in enumerate(rows[1:], start=2):
            prop, component, phase, unit = (cell or "" for cell in row[:4])
            name = phase + "." + prop if phase else prop
            for column, stream in enumerate(streams):
                cell = row[4 + column] if 4 + column < len(row) else None
                if cell is None:
                    continue
                seen += 1
                matches = [r for r in stream["results"] if r["name"] == name and r["component"] == component
                           and udunits_spelling(r["unit"]) == plain_spelling(unit)]
                where = f"{table.title}!{openpyxl.utils.get_column_letter(5 + column)}{row_number} ({name} {component})"
                if not check.expect(len(matches) == 1, f"{where}: {len(matches)} model results"):
                    continue
                want = matches[0]["value"]
                number = model_number(want)
                if number is not None and math.isnan(number):
                    check.expect(False, f"{where}: NaN is an empty cell, found {cell!r}")
                elif number is not None and math.isfinite(number):
                    # libxlsxwriter as Debian builds it writes numbers with 16 significant digits.
                    check.expect(isinstance(cell, (int, float)) and cell == float("%.16g" % number),
                                 f"{where}: {cell!r} != {want}")
                else:
                    check.expect(cell == want or (number is not None and cell == want),
                                 f"{where}: {cell!r} != {want!r}")
        # NaN, a value not calculated, is an empty cell.
        total = sum(1 for s in streams for r in s["results"]
                    if not (model_number(r["value"]) is not None and math.isnan(model_number(r["value"]))))
        check.expect(seen == total, f"{table.title}: {seen} values, the model's streams have {total}")


def check_json(check, path, model, validator):
    document = json.loads(pathlib.Path(path).read_text(encoding="utf-8"))
    errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
    for error in errors[:5]:
        check.expect(False, f"JSON schema: {'/'.join(map(str, error.path))}: {error.message[:200]}")
    for kind in ("components", "streams", "blocks"):
        for item, model_item in zip(document[kind], model[kind]):
            for r, want in zip(item["results"], model_item["results"]):
                where = f"JSON {kind} {item['id']} {r['name']} {r['component']}"
                check.expect(r["unit"] == udunits_spelling(want["unit"]), f"{where}: unit {r['unit']!r}")
                number = model_number(want["value"])
                if number is None:
                    check.expect(r["value"] == want["value"], f"{where}: {r['value']!r} != {want['value']!r}")
                elif not math.isfinite(number):
                    check.expect(r["value"] is None and same(float(r["text"]), number), f"{where}: {r}")
                elif re.fullmatch(r"-?(0|[1-9]\d*)", want["value"]):
                    check.expect(type(r["value"]) is int and r["value"] == int(want["value"]), f"{where}: {r['value']!r}")
                else:
                    check.expect(type(r["value"]) in (int, float) and r["value"] == number, f"{where}: {r['value']!r}")


def check_engineering(check, path, book_path, model):
    rows = list(csv.reader(open(path, encoding="utf-8", newline="")))[1:]
    expected = expected_rows(model)
    check.expect(len(rows) == len(expected), "engineering CSV has other rows")
    converted = 0
    kelvins = {}  # (stream, phase, property) -> the model's temperature
    for row, want in zip(rows, expected):
        if want[7] == "K" and want[4].lower().endswith("temperature") and model_number(want[6]) is not None:
            kelvin = model_number(want[6])
            if not math.isfinite(kelvin):
                continue
            converted += 1
            check.expect(row[7] == "degC" and math.isclose(float(row[6]), kelvin - 273.15, rel_tol=1e-12, abs_tol=1e-9),
                         f"engineering {want[2]} {want[4]}: {row[6]} {row[7]} for {want[6]} K")
            if want[1] == "stream" and not want[5]:
                kelvins[(want[2], want[3], want[4])] = kelvin
    check.expect(converted > 0, "no temperature to convert")
    # The workbook's temperatures: the CSV's to 15 significant digits, as the double nearest them
    # (the first flowsheet's full stream table, after every flowsheet's balance).
    book = openpyxl.load_workbook(book_path)
    table = book[book.sheetnames[len(model["sheets"])]]
    rows = list(table.iter_rows(values_only=True))
    streams = rows[0][4:]
    seen = 0
    for row in rows[1:]:
        prop, component, phase, unit = (cell or "" for cell in row[:4])
        for stream, cell in zip(streams, row[4:]):
            kelvin = kelvins.get((stream, phase, prop))
            if kelvin is None or unit != "°C" or component or cell is None:
                continue
            seen += 1
            check.expect(cell == float("%.15g" % (kelvin - 273.15)),
                         f"engineering workbook {stream} {phase} {prop}: {cell!r} for {kelvin} K")
    check.expect(seen > 0, "no temperature in the engineering workbook")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--dump", required=True)
    parser.add_argument("--schema", required=True)
    parser.add_argument("runs", nargs="+")
    arguments = parser.parse_args()
    validator = jsonschema.Draft202012Validator(json.loads(pathlib.Path(arguments.schema).read_text()))

    passed = failed = 0
    for run in arguments.runs:
        check = Check(run)
        with tempfile.TemporaryDirectory(prefix="tqmapper-outputs-") as folder:
            out = pathlib.Path(folder)
            model = json.loads(subprocess.run([arguments.dump, run], check=True, capture_output=True).stdout)
            subprocess.run([arguments.program, "--csv", out / "run.csv", "--xlsx", out / "run.xlsx",
                            "--json", out / "run.json", run], check=True, stdout=subprocess.DEVNULL)
            subprocess.run([arguments.program, "--units", "engineering", "--csv", out / "engineering.csv",
                            "--json", out / "engineering.json", "--xlsx", out / "engineering.xlsx", run],
                           check=True, stdout=subprocess.DEVNULL)
            check_csv(check, out / "run.csv", model)
            check_xlsx(check, out / "run.xlsx", model)
            check_json(check, out / "run.json", model, validator)
            document = json.loads((out / "engineering.json").read_text(encoding="utf-8"))
            for error in list(validator.iter_errors(document))[:3]:
                check.expect(False, f"engineering JSON schema: {error.message[:200]}")
            check_engineering(check, out / "engineering.csv", out / "engineering.xlsx", model)
        for failure in check.failures[:20]:
            print(f"FAIL {run}: {failure}")
        if check.failures:
            failed += 1
        else:
            passed += 1
            print(f"ok {run}")
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
