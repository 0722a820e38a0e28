#pragma once
// The whole walked run as one JSON document (UTF-8), described by
// report/report.schema.json. A result's value is a JSON number where the
// reader's value is a number (whole numbers exactly as written, others in
// their shortest round-trip form, in the unit set asked for) and a string
// otherwise; NaN and infinities, which JSON lacks, are null with the text
// ("NaN", "Infinity", "-Infinity") kept beside it under "text".

#include <ostream>

#include "report/units.h"
#include "report/walked_run.h"

namespace tqmapper::report {

void write_json(const WalkedRun& run, const Units& units, std::ostream& out);

}  // namespace tqmapper::report
