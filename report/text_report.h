#pragma once
// The printed report of a walked run: the run header, the components, and per
// flowsheet a stream table (streams as columns; the mixture's key rows first,
// then its other results, then each phase's, per-compound rows grouped under
// their result) and the blocks with their results, error tallies and ports.
// Every text a reader gave is shown through printable(), escapes escaped.

#include <cstddef>
#include <ostream>

#include "report/units.h"
#include "report/walked_run.h"

namespace tqmapper::report {

struct TextStyle {
  size_t width = 132;     // page width; wide tables continue below in groups of columns that fit
  bool all_rows = false;  // also the phase rows that repeat the mixture or an earlier phase
};

void print_report(const WalkedRun& run, const Units& units, std::ostream& out, const TextStyle& style = {});

}  // namespace tqmapper::report
