#pragma once
// tqmapper-report as a function, so that tests run it exactly as the program
// does: picks a reader for the file, walks the run through ITQMapperReader,
// prints the report and writes the outputs asked for.

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace tqmapper::report {

// Exit status: 0 done, 1 the file could not be read or an output not written,
// 2 a wrong command line. `show_progress` draws a progress line on `err`;
// `terminal_width` is the width of the terminal `out` goes to (0 for none),
// the report's width unless --width says otherwise.
int run_report(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               bool show_progress = false, size_t terminal_width = 0);

}  // namespace tqmapper::report
