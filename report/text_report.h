#pragma once
// The printed report of a walked run: the run header, the components, and per
// flowsheet a stream table (streams as columns, results as rows, per-compound
// rows grouped under their result) and the blocks with their results, error
// tallies and ports.

#include <cstddef>
#include <ostream>

#include "report/walked_run.h"

namespace tqmapper::report {

// `width` is the page width in characters; wide tables are split into pages
// of columns that fit it.
void print_report(const WalkedRun& run, std::ostream& out, size_t width = 132);

}  // namespace tqmapper::report
