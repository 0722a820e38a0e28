#!/usr/bin/env python3
"""The workbook as a user prints it: tqmapper-report writes each run's
workbook, LibreOffice (headless, a profile of its own) opens it and converts
it to PDF, and poppler reads the PDF back. The balance sheet of each run must
print on landscape pages one page wide: its first page holds the title and
every material stream's name. Its cells are read back with openpyxl: numbers
as numbers, no text "NaN", From and To rows and the key rows under DWSIM's
captions, the property package by its name.

usage: print_check.py --program P --soffice S --pdfinfo I --pdftotext T RUN-FILE...
"""
import argparse
import pathlib
import re
import subprocess
import sys
import tempfile

import openpyxl


def balance_table(path):
    """The first sheet's stream names and the rows under them."""
    sheet = openpyxl.load_workbook(path).worksheets[0]
    rows = list(sheet.iter_rows(values_only=True))
    header = next(i for i, row in enumerate(rows) if row[0] == "Stream")
    names = [name for name in rows[header][2:] if name is not None]
    return sheet.title, names, rows[header + 1:]


# From and To under the names, then the key rows under DWSIM's own captions, on every case.
FIRST_ROWS = ["From", "To", "Temperature", "Pressure", "Vapor Fraction", "Mass Flow", "Molar Flow"]
# What DWSIM's files use for a reference, such as PP-c579b55c-... for a property package.
IDENTIFIER = re.compile(r"^[A-Z]+-[0-9a-f]{8}-")


def title_block(path):
    """The first sheet's rows above the stream table, label to value."""
    rows = list(openpyxl.load_workbook(path).worksheets[0].iter_rows(values_only=True))
    return {row[0]: row[1] for row in rows[:next(i for i, row in enumerate(rows) if row[0] == "Stream")] if row[0]}


def main():
    parser = argparse.ArgumentParser()
    for option in ("--program", "--soffice", "--pdfinfo", "--pdftotext"):
        parser.add_argument(option, required=True)
    parser.add_argument("runs", nargs="+")
    arguments = parser.parse_args()
    failures = []

    def expect(condition, message):
        if not condition:
            failures.append(message)
        return condition

    with tempfile.TemporaryDirectory() as folder:
        out = pathlib.Path(folder)
        books = []
        for index, run in enumerate(arguments.runs):
            book = out / f"run{index}.xlsx"
            subprocess.run([arguments.program, "--xlsx", book, run], check=True, stdout=subprocess.DEVNULL)
            books.append((run, book))
        # One LibreOffice for all the books; its profile is the test's own.
        subprocess.run([arguments.soffice, f"-env:UserInstallation={(out / 'profile').as_uri()}", "--headless",
                        "--convert-to", "pdf", "--outdir", out] + [book for _, book in books],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
        for run, book in books:
            name = pathlib.Path(run).name
            pdf = book.with_suffix(".pdf")
            if not expect(pdf.exists(), f"{name}: LibreOffice wrote no PDF"):
                continue
            info = subprocess.run([arguments.pdfinfo, "-f", "1", "-l", "1", pdf], check=True, capture_output=True,
                                  text=True).stdout
            size = re.search(r"Page\s+1 size:\s+([\d.]+) x ([\d.]+)", info)
            expect(size and float(size.group(1)) > float(size.group(2)), f"{name}: the first page is not landscape: {info}")
            first_page = subprocess.run([arguments.pdftotext, "-f", "1", "-l", "1", "-layout", pdf, "-"], check=True,
                                        capture_output=True, text=True).stdout
            expect("Heat and material balance" in first_page, f"{name}: no title on the first page")
            title, streams, rows = balance_table(book)
            words = set(first_page.split())
            for stream in streams:
                missing = [word for word in str(stream).split() if word not in words]
                expect(not missing, f"{name}: sheet {title} does not print one page wide: stream {stream!r} "
                                    f"is not on the first page")
            labels = [row[0] for row in rows[:len(FIRST_ROWS)]]
            expect(labels == FIRST_ROWS, f"{name}: the balance's first rows are {labels}, not {FIRST_ROWS}")
            package = title_block(book).get("Property package")
            expect(not package or not IDENTIFIER.match(str(package)),
                   f"{name}: the property package is shown by its identifier {package!r}, not by its name")
            for row in rows[2:]:
                for cell in row[2:]:
                    expect(cell != "NaN", f"{name}: a text NaN in row {row[0]!r}")
                    expect(not isinstance(cell, str) or not re.fullmatch(r"-?[\d.]+(E[-+]?\d+)?", cell),
                           f"{name}: a number stored as text in row {row[0]!r}: {cell!r}")
            print(f"{name}: {len(streams)} streams on the first landscape page of {title}")

    for failure in failures[:40]:
        print("FAIL", failure)
    print(f"{len(arguments.runs) - len({f.split(':')[0] for f in failures})} passed, "
          f"{len({f.split(':')[0] for f in failures})} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
