#pragma once
// A consumer written in C++: it knows a reader only as an ITQMapperReader and
// the library's classes, opens the files, walks the run (components, streams
// and blocks with their results and error tallies, sheet connections, and per
// flowsheet the block graphics with their ports and the stream polylines) and
// closes the files. Lets a Python reader be checked against a C++ consumer.

#include <string>

#include "reader/itqmapper_reader.h"

namespace tqmapper::python {

// The walk as lines of UTF-8 text. Throws the failure of a reader's member.
std::string outline(ITQMapperReader& reader, const Text& results_file, const Text& graphics_file);

}  // namespace tqmapper::python
