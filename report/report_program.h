#pragma once
// tqmapper-report as a function, so that tests run it exactly as the program
// does: picks a reader for the file, walks the run through ITQMapperReader,
// prints the report and writes the JSON and SVG asked for.

#include <ostream>
#include <string>
#include <vector>

namespace tqmapper::report {

// Exit status: 0 done, 1 the file could not be read or an output not written,
// 2 a wrong command line. `show_progress` draws a progress line on `err`.
int run_report(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               bool show_progress = false);

}  // namespace tqmapper::report
