#pragma once
// The walked run as a heat-and-material-balance workbook (libxlsxwriter): per
// flowsheet a balance sheet (title block, material streams as columns with
// From and To and the labelled rows of balance.h, energy streams), then per
// flowsheet "All results" (a row per result: Property, Component, Phase,
// Unit, a column per stream), "Block summary", "Profiles" (when a block has
// a stage profile), Components, Blocks (a row per result), Ports and Errors.
// Numbers are numbers with a number format per row; NaN is an empty cell so
// that formulas over a row work, infinities the texts "Infinity",
// "-Infinity". Every sheet prints landscape, one page wide (up to 40
// columns), with its header rows and label columns on each page. libxlsxwriter
// as Debian builds it writes a number with 16 significant digits ("%.16G").

#include <cstddef>
#include <ostream>

#include "report/units.h"
#include "report/walked_run.h"

namespace tqmapper::report {

// The format's limits on a sheet, which tests may make smaller. A text longer
// than a cell holds (as Excel counts: UTF-16 code units) is cut and ends in a
// mark giving its whole length and where it is whole; rows past a sheet's go
// on in a sheet named after it ("Blocks (2)") under the same headings, as do
// streams, component results and profile quantities past its columns; a
// number beyond a cell's range is its text. Each such step is a row of the
// Errors sheet (From "workbook").
struct WorkbookLimits {
  size_t rows = 1048576;
  size_t columns = 16384;
  size_t cell_text = 32767;
};

// Throws std::runtime_error when the workbook cannot be made: no room for the
// temporary file, or libxlsxwriter refusing a step (naming the sheet and cell).
void write_xlsx(const WalkedRun& run, const Units& units, std::ostream& out, const WorkbookLimits& limits = {});

}  // namespace tqmapper::report
