#pragma once
// The walked run as one tidy table (UTF-8, RFC 4180: CRLF line ends, fields
// holding a comma, a quote or a line break quoted, quotes doubled):
//
//   flowsheet,kind,item,phase,property,component,value,unit
//
// one row per result in the run's own order: the components (no flowsheet),
// then per flowsheet its streams and its blocks, each block's error tally after
// its results (kind "error", the message as property, the count as value).
// `kind` is component, stream, block or error; `phase` is empty for a
// stream's mixture; `value` is the number where the result is one (shortest
// round-trip digits; NaN, Infinity, -Infinity) and the reader's text otherwise.
// An item on several flowsheets has its rows under each; items on none have
// an empty flowsheet. Units are spelled as UDUNITS-2 parses them (units.h).

#include <ostream>

#include "report/units.h"
#include "report/walked_run.h"

namespace tqmapper::report {

struct CsvStyle {
  // Start with UTF-8's byte-order mark, by which Excel and LibreOffice tell
  // UTF-8 from their locale's code page when they open a CSV file as it is.
  bool byte_order_mark = false;
};

void write_csv(const WalkedRun& run, const Units& units, std::ostream& out, const CsvStyle& style = {});

}  // namespace tqmapper::report
