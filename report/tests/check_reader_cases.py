#!/usr/bin/python3
"""tqmapper-report driving readers written in Python that a file could never
make the DWSIM reader be (scripted_reader.py), every output read back as its
users read it: JSON with Python's json, CSV with Python's csv, the workbook
with openpyxl, the drawing and the page as XML, the text report as text.

Cases: a reader that sets a comma-decimal numeric locale (every number of
every output still has a decimal point); ids apart only by lone surrogates
(apart in every output); a stream list that shrinks while the walk reads it
(no crash); lists of the wrong class (a type mismatch naming the member);
flowsheet names Excel would refuse or take for one (the workbook opens).

usage: check_reader_cases.py --program tqmapper-report --reader scripted_reader.py
(LOCPATH must hold a de_DE.UTF-8 locale)
"""

import argparse
import csv
import io
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import xml.dom.minidom

import openpyxl

OUTPUTS = ["json", "csv", "xlsx", "html", "svg"]


def run(program, reader, folder, name, script, outputs=OUTPUTS):
    run_file = folder / (name + ".scripted")
    run_file.write_text(json.dumps(script), encoding="utf-8")
    arguments = [program, "--reader-module", reader, "--width", "200"]
    for output in outputs:
        arguments += ["--" + output, str(folder / (name + "." + output))]
    done = subprocess.run(arguments + [str(run_file)], capture_output=True)
    return done, {output: folder / (name + "." + output) for output in outputs}


def texts_of(paths, done):
    """Every output as text (the workbook's cells joined), the text report too."""
    book = openpyxl.load_workbook(paths["xlsx"])
    cells = [str(cell) for sheet in book.worksheets for row in sheet.iter_rows(values_only=True)
             for cell in row if cell is not None]
    return {"text": done.stdout.decode("utf-8"), "json": paths["json"].read_text("utf-8"),
            "csv": paths["csv"].read_text("utf-8"), "html": paths["html"].read_text("utf-8"),
            "svg": paths["svg"].read_text("utf-8"), "xlsx": "\n".join(cells + book.sheetnames)}


def check_comma_locale(program, reader, folder, failures):
    streams = [["FEED", [["temperature", "300.5", "K"], ["pressure", "101325.25", "Pa"]]]]
    graphics = {"FEED": [[10.25, 20.5], [150.75, 20.5]], "HX": [120.5, 60.25]}
    done, paths = run(program, reader, folder, "comma", {
        "locale": "de_DE.UTF-8", "streams": streams, "graphics": graphics, "scale": 1.5,
        "blocks": [["HX", "Heater", [["DeltaT", "12.5", "K"]], []]]})
    if done.returncode != 0:
        return failures.append("comma locale: exit %d: %s" % (done.returncode, done.stderr.decode()))
    run_json = json.loads(paths["json"].read_text("utf-8"))
    numbers = [r["value"] for s in run_json["streams"] for r in s["results"]]
    if numbers != [300.5, 101325.25]:
        failures.append("comma locale: JSON values %r" % numbers)
    rows = list(csv.reader(io.StringIO(paths["csv"].read_text("utf-8"), newline="")))
    if [r[6] for r in rows[1:] if r[1] == "stream"] != ["300.5", "101325.25"]:
        failures.append("comma locale: CSV values %r" % rows)
    book = openpyxl.load_workbook(paths["xlsx"])  # fails on <v>300,5</v>
    values = [row[4] for row in book["All results"].iter_rows(min_row=2, values_only=True)]
    if values != [300.5, 101325.25]:
        failures.append("comma locale: workbook values %r" % values)
    svg = xml.dom.minidom.parse(str(paths["svg"])).documentElement
    for attribute in ("viewBox", "width", "height"):
        if "," in svg.getAttribute(attribute):
            failures.append("comma locale: SVG %s=%r" % (attribute, svg.getAttribute(attribute)))
    for line in svg.getElementsByTagName("polyline"):
        if line.getAttribute("points") != "10.25,20.5 150.75,20.5":
            failures.append("comma locale: SVG points %r" % line.getAttribute("points"))
    page = paths["html"].read_text("utf-8")
    text = done.stdout.decode("utf-8")
    for where, content in (("page", page), ("text report", text)):
        if "300.5" not in content or "300,5" in content:
            failures.append("comma locale: %s without 300.5" % where)
    if run_json["scale_factor"] != 1.5:
        failures.append("comma locale: JSON scale factor %r" % run_json["scale_factor"])


def check_lone_surrogates(program, reader, folder, failures):
    ids = ["\udcfe", "\udcff", "\ud800"]
    streams = [[stream_id, [["temperature", "300", "K"]]] for stream_id in ids]
    graphics = {stream_id: [[0, 10 * n], [50, 10 * n]] for n, stream_id in enumerate(ids)}
    done, paths = run(program, reader, folder, "surrogates", {"streams": streams, "graphics": graphics,
                                                              "flowsheets": ["\udcfe"]})
    if done.returncode != 0:
        return failures.append("lone surrogates: exit %d: %s" % (done.returncode, done.stderr.decode()))
    shown = ["\\uDCFE", "\\uDCFF", "\\uD800"]
    for output, content in texts_of(paths, done).items():
        missing = [s for s in shown if s not in content]
        if missing or "\ufffd" in content:
            failures.append("lone surrogates: %s lacks %r or holds U+FFFD" % (output, missing))
    run_json = json.loads(paths["json"].read_text("utf-8"))
    if [s["id"] for s in run_json["streams"]] != shown:
        failures.append("lone surrogates: JSON ids %r" % [s["id"] for s in run_json["streams"]])


def check_shrinking_list(program, reader, folder, failures):
    streams = [["S%d" % n, [["temperature", str(300 + n), "K"]]] for n in range(1, 7)]
    done, paths = run(program, reader, folder, "shrinking", {"streams": streams, "shrinking": True})
    if done.returncode != 0:
        return failures.append("shrinking list: exit %d: %s" % (done.returncode, done.stderr.decode()))
    ids = [s["id"] for s in json.loads(paths["json"].read_text("utf-8"))["streams"]]
    if ids != ["S%d" % n for n in range(1, 7)]:
        failures.append("shrinking list: streams %r, not the list as first read" % ids)


def check_wrong_lists(program, reader, folder, failures):
    for instead, wrong in (("blocks", "MapperBlocks"), ("reader", "ITQMapperReader")):
        done, paths = run(program, reader, folder, "wrong-" + instead,
                          {"streams": [["S1", []]], "stream_ids": instead}, outputs=["json"])
        message = "Type mismatch: StreamIDs gave %s where MapperStreams belongs" % wrong
        if done.returncode != 1 or message not in done.stderr.decode():
            failures.append("StreamIDs as %s: exit %d: %s" % (instead, done.returncode, done.stderr.decode()))
        if paths["json"].exists():
            failures.append("StreamIDs as %s: an output was written" % instead)


def check_sheet_names(program, reader, folder, failures):
    long_name = "A" * 30 + "'" + "tail"
    sheets = [long_name, "Ärger", "ärger", "'quoted'", "History", "ǅ title", "ǆ title"]
    done, paths = run(program, reader, folder, "sheets", {"flowsheets": sheets, "streams": [["S1", [["t", "1", "K"]]]]},
                      outputs=["xlsx"])
    if done.returncode != 0:
        return failures.append("sheet names: exit %d: %s" % (done.returncode, done.stderr.decode()))
    names = openpyxl.load_workbook(paths["xlsx"]).sheetnames
    folded = [n.casefold() for n in names]
    if len(set(folded)) != len(names) or "history" in folded:
        failures.append("sheet names: not apart as Excel compares them: %r" % names)
    if any(n.startswith("'") or n.endswith("'") or len(n.encode("utf-16-le")) > 62 for n in names):
        failures.append("sheet names: not valid for Excel: %r" % names)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--reader", required=True)
    args = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for check in (check_comma_locale, check_lone_surrogates, check_shrinking_list, check_wrong_lists,
                      check_sheet_names):
            try:
                check(args.program, args.reader, pathlib.Path(folder), failures)
            except Exception as error:  # an output its users' tools cannot read
                failures.append("%s: %s: %s" % (check.__name__, type(error).__name__, error))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
