#pragma once
// The walked run's tidy table (tidy_table.h) as CSV (UTF-8, RFC 4180: CRLF
// line ends, fields holding a comma, a quote or a line break quoted, quotes
// doubled):
//
//   flowsheet,kind,item,phase,property,component,value,unit
//
// one row per result, in the tidy table's order.
// `value` is the number where the result is one (shortest round-trip digits;
// NaN, Infinity, -Infinity) and the reader's text otherwise. Units are
// spelled as UDUNITS-2 parses them (units.h).

#include <initializer_list>
#include <ostream>
#include <string_view>

#include "report/units.h"
#include "report/walked_run.h"

namespace tqmapper::report {

// How the table will be read.
struct CsvStyle {
  // Start with UTF-8's byte-order mark, by which Excel and LibreOffice tell
  // UTF-8 from their locale's code page when they open a CSV file as it is.
  bool byte_order_mark = false;
  // By default every field holds the data exactly, as pandas and the like
  // want it. This guards each field that a spreadsheet would take for a
  // formula (one beginning with =, +, -, @, a tab or a carriage return that is
  // no number, such as =HYPERLINK(...)) with an apostrophe before it, so that
  // opening the file runs nothing; the spreadsheet then shows the apostrophe.
  bool for_spreadsheets = false;
};

void write_csv(const WalkedRun& run, const Units& units, std::ostream& out, const CsvStyle& style = {});

// One record of fields, quoted as above and guarded as `style` says, written at once.
void write_csv_row(std::ostream& out, std::initializer_list<std::string_view> fields, const CsvStyle& style = {});

}  // namespace tqmapper::report
