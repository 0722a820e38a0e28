#pragma once
// The printed report of a walked run: the run header, the components, and per
// flowsheet a stream table (streams as columns; the mixture's key rows first,
// then its other results, then each phase's, per-compound rows grouped under
// their result) and the blocks with their results, error tallies and ports.
// Every text a reader gave is shown through printable(), escapes escaped.

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "report/units.h"
#include "report/walked_run.h"

namespace tqmapper::report {

struct TextStyle {
  size_t width = 132;     // page width; wide tables continue below in groups of columns that fit
  bool all_rows = false;  // also the phase rows that repeat the mixture or an earlier phase
};

void print_report(const WalkedRun& run, const Units& units, std::ostream& out, const TextStyle& style = {});

// The reader's notices under a heading of their own, each wrapped to `width`;
// a notice of a file other than `file` names it. Nothing when there are none.
void print_notices(const std::vector<ReaderNotice>& notices, const std::string& file, std::ostream& out, size_t width);

}  // namespace tqmapper::report
