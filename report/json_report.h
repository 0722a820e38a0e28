#pragma once
// The whole walked run as one JSON document (UTF-8). Values stay the texts the
// reader wrote; drawings keep their numbers.

#include <ostream>

#include "report/walked_run.h"

namespace tqmapper::report {

void write_json(const WalkedRun& run, std::ostream& out);

}  // namespace tqmapper::report
