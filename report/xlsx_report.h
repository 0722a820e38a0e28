#pragma once
// The walked run as a heat-and-material-balance workbook (libxlsxwriter): a
// sheet per flowsheet with its streams as columns in the flowsheet's order and
// a row per result (Property, Component, Phase, Unit, then a column per
// stream), the mixture's key rows first; then the sheets Components (one row
// each), Blocks (one row per result), Ports and Errors. Numbers are numbers
// with a number format per row; NaN and infinities, which a workbook cannot
// hold as numbers, are the texts "NaN", "Infinity", "-Infinity". Header rows
// and label columns are frozen. libxlsxwriter as Debian builds it writes a
// number with 16 significant digits ("%.16G"), one more than Excel shows, so a
// double that needs 17 to round-trip comes back within one unit of the 16th.

#include <ostream>

#include "report/units.h"
#include "report/walked_run.h"

namespace tqmapper::report {

// Throws std::runtime_error when the workbook cannot be made: a text longer
// than a cell holds, more streams than a sheet has columns, no room for the
// temporary file.
void write_xlsx(const WalkedRun& run, const Units& units, std::ostream& out);

}  // namespace tqmapper::report
