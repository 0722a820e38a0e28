// tqmapper-report: prints a simulation run as a reader gives it (see report_program.h).

#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "report/report_program.h"

namespace {

size_t terminal_columns() {
  winsize size{};
  if (isatty(STDOUT_FILENO) == 0 || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace

int main(int argc, char** argv) {
  // Standard output gets a buffer of its own instead of a call into C's stdio
  // for every piece: a report writes millions of them, and nothing here
  // writes through stdio.
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return tqmapper::report::run_report(arguments, std::cout, std::cerr, isatty(STDERR_FILENO) != 0,
                                      terminal_columns());
}
