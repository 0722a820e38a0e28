#pragma once
// Walks a run through ITQMapperReader alone, as any consumer would, and copies
// what the reader hands out into a WalkedRun.

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "reader/itqmapper_reader.h"
#include "report/walked_run.h"

namespace tqmapper::report {

// The reader refused to open the file (OpenResultsFile answered false).
class OpenRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Told `done` of `total` steps after each item read; `total` is known up front.
using Progress = std::function<void(std::string_view what, size_t done, size_t total)>;

// Opens `file` as results and graphics file, reads everything and closes both.
// Items are placed on each flowsheet whose Connectivity, BlockGraphic or
// StreamGraphic answers for them, or whose blocks' ports name them; with a
// single flowsheet every item belongs to it. Items no flowsheet claims end up
// on a last sheet named "". Throws OpenRefused when the results file is refused;
// a refused graphics file leaves the run without ports and drawings.
WalkedRun walk_run(ITQMapperReader& reader, const std::string& file, const Progress& progress = {});

}  // namespace tqmapper::report
