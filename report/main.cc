// tqmapper-report: prints a simulation run as a reader gives it (see report_program.h).

#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "report/output_file.h"
#include "report/report_program.h"

namespace {

size_t terminal_columns() {
  winsize size{};
  if (isatty(STDOUT_FILENO) == 0 || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace

int main(int argc, char** argv) {
  // Standard output gets a buffer of its own over its descriptor instead of a
  // call into C's stdio for every piece (a report writes millions of them),
  // which also keeps the system's reason when a write fails. Nothing here
  // writes through stdio.
  std::ios::sync_with_stdio(false);
  tqmapper::report::DescriptorBuffer standard_output(STDOUT_FILENO, size_t{64} << 10);
  std::ostream out(&standard_output);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const int status =
      tqmapper::report::run_report(arguments, out, std::cerr, isatty(STDERR_FILENO) != 0, terminal_columns());
  out.flush();
  return status;
}
