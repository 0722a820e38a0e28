#pragma once
// The walked run as one tidy table: a row per result in the run's own order,
// the components first (no flowsheet), then per flowsheet its streams and its
// blocks, each block's error tally after its results (kind "error": the
// message as property, the count as value). An item on several flowsheets has
// its rows under each; items on none have an empty flowsheet. The CSV is this
// table; the Python package's frames and the comparison of two runs read it.

#include <functional>
#include <string_view>

#include "report/shown_results.h"
#include "report/units.h"
#include "report/walked_run.h"

namespace tqmapper::report {

struct TidyRow {
  std::string_view flowsheet;
  std::string_view kind;  // component, stream, block or error
  std::string_view item;
  const ShownResult& result;  // phase, property, component, number, text, unit
};

// Calls `row` for each row in order; the row's views last for the call only.
void for_each_tidy_row(const WalkedRun& run, const Units& units, const std::function<void(const TidyRow&)>& row);

}  // namespace tqmapper::report
