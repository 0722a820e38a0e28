#!/usr/bin/python3
"""tqmapper-report on one file a user may have, with every output.

A flowsheet (.dwxmz, .dwxml) must be read with exit status 0 and give a text
report and an --all report whose lines fit the page and which are no more
than a few times the size of the JSON; JSON valid against report.schema.json;
CSV that Python's csv reads as the header's eight fields a row; a workbook
that openpyxl opens and reads every row of; an SVG that parses as XML; a page
whose elements all close in order. Any other DWSIM file (.dwrsd, a regression
study) must be turned away with exit status 2 and its message, and nothing
on standard output.

usage: check_samples.py --program tqmapper-report --schema report.schema.json FILE
"""

import argparse
import csv
import html.parser
import json
import pathlib
import subprocess
import sys
import tempfile
import xml.etree.ElementTree

import jsonschema
import openpyxl

WIDTH = 132
TEXT_OVER_JSON = 3  # "a few times" its JSON at most
HEADER = ["flowsheet", "kind", "item", "phase", "property", "component", "value", "unit"]
FLOWSHEETS = {".dwxmz", ".dwxml"}
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}


class Balance(html.parser.HTMLParser):
    """Every element of the page closed in the order it was opened (SVG's self-closed ones count as closed)."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open, self.faults = [], []

    def handle_starttag(self, tag, attrs):
        if tag not in VOID:
            self.open.append(tag)

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            self.faults.append(f"</{tag}> closes <{self.open[-1] if self.open else 'nothing'}> "
                               f"at line {self.getpos()[0]}")
        else:
            self.open.pop()


def run(program, arguments):
    return subprocess.run([program] + arguments, capture_output=True)


def page_fault(text, width):
    """The first line wider than the page, as a message, or None."""
    for number, line in enumerate(text.split("\n"), start=1):
        if len(line) > width:
            return f"line {number} is {len(line)} characters wide, the page {width}: {line[:80]!r}"
    return None


def check_flowsheet(program, schema, path, folder):
    faults = []
    out = {kind: folder / ("out." + kind) for kind in ("json", "csv", "xlsx", "html", "svg")}
    done = run(program, ["--width", str(WIDTH), "--json", str(out["json"]), "--csv", str(out["csv"]),
                         "--xlsx", str(out["xlsx"]), "--html", str(out["html"]), "--svg", str(out["svg"]), path])
    if done.returncode != 0:
        return [f"exit status {done.returncode}: {done.stderr.decode(errors='replace')[:400]}"]
    json_size = out["json"].stat().st_size
    everything = run(program, ["--width", str(WIDTH), "--all", path])
    if everything.returncode != 0:
        faults.append(f"--all: exit status {everything.returncode}")
    for name, report in (("text report", done.stdout), ("--all report", everything.stdout)):
        text = report.decode("utf-8")
        if fault := page_fault(text, WIDTH):
            faults.append(f"{name}: {fault}")
        if len(report) > TEXT_OVER_JSON * json_size:
            faults.append(f"{name}: {len(report):,} bytes, more than {TEXT_OVER_JSON} times the JSON's {json_size:,}")

    document = json.loads(out["json"].read_text(encoding="utf-8"))
    for error in list(jsonschema.Draft202012Validator(schema).iter_errors(document))[:3]:
        faults.append(f"JSON at {'/'.join(map(str, error.path))}: {error.message[:200]}")

    # A CAPE-OPEN unit's saved state or a fuel cell's report is far longer than the 128 KiB csv takes by default.
    csv.field_size_limit(sys.maxsize)
    with open(out["csv"], newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, strict=True))
    if not rows or rows[0] != HEADER:
        faults.append(f"CSV header {rows[0] if rows else None}")
    faults += [f"CSV row {n}: {len(row)} fields" for n, row in enumerate(rows, start=1) if len(row) != len(HEADER)][:3]

    book = openpyxl.load_workbook(out["xlsx"], read_only=True)
    if "Errors" not in book.sheetnames:
        faults.append(f"workbook sheets {book.sheetnames}")
    for sheet in book.worksheets:
        for _ in sheet.iter_rows(values_only=True):
            pass
    book.close()

    svg = xml.etree.ElementTree.parse(out["svg"]).getroot()
    if svg.tag != "{http://www.w3.org/2000/svg}svg":
        faults.append(f"SVG root <{svg.tag}>")

    page = Balance()
    page.feed(out["html"].read_text(encoding="utf-8"))
    page.close()
    faults += page.faults[:3]
    if page.open:
        faults.append(f"page ends with <{'><'.join(page.open)}> open")
    return faults


def check_other(program, path):
    done = run(program, [path])
    faults = []
    if done.returncode != 2:
        faults.append(f"exit status {done.returncode}, not 2")
    message = done.stderr.decode(errors="replace")
    if "no reader for this file type (known: .dwxmz, .dwxml)" not in message:
        faults.append(f"message {message!r}")
    if done.stdout:
        faults.append(f"{len(done.stdout)} bytes on standard output")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--schema", required=True)
    parser.add_argument("file")
    args = parser.parse_args()
    schema = json.loads(pathlib.Path(args.schema).read_text(encoding="utf-8"))
    with tempfile.TemporaryDirectory(prefix="tqmapper-sample-") as folder:
        if pathlib.Path(args.file).suffix.lower() in FLOWSHEETS:
            faults = check_flowsheet(args.program, schema, args.file, pathlib.Path(folder))
        else:
            faults = check_other(args.program, args.file)
    for fault in faults:
        print(f"{args.file}: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
