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

#include <ostream>

#include "report/units.h"
#include "report/walked_run.h"

namespace tqmapper::report {

// Throws std::runtime_error when the workbook cannot be made: a text longer
// than a cell holds, more streams than a sheet has columns, no room for the
// temporary file.
void write_xlsx(const WalkedRun& run, const Units& units, std::ostream& out);

}  // namespace tqmapper::report
