// dwsim-repeat-case CASE.dwxmz|CASE.dwxml STREAMS OUT.dwxml: writes the case
// repeated to at least STREAMS streams (see repeated_case.h).
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "bench/repeated_case.h"
#include "dwsim/document_source.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: dwsim-repeat-case CASE.dwxmz|CASE.dwxml STREAMS OUT.dwxml\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long long streams = std::strtoull(argv[2], &end, 10);
  // strtoull stops at the first character it cannot use: "12x" leaves end on the x and is refused,
  // while an empty argument converts nothing, gives 0 and fails the second test.
  if (*end != '\0' || streams == 0) {
    std::fprintf(stderr, "dwsim-repeat-case: STREAMS wants a whole number above 0, not \"%s\"\n", argv[2]);
    return 2;
  }
  try {
    // `text` has to outlive the call below, which receives only a view of the characters. Failures
    // in loading or writing arrive as exceptions and exit with 1, wrong usage with 2.
    const tqmapper::dwsim::DocumentText text = tqmapper::dwsim::load_document_text(argv[1]);
    const auto made = tqmapper::bench::write_repeated_case(text.xml.view(), streams, argv[3]);
    std::printf("%s: %zu copies, %zu streams, %zu objects, %zu bytes\n", argv[3], made.copies, made.streams,
                made.objects, made.bytes);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dwsim-repeat-case: %s\n", error.what());
    return 1;
  }
  return 0;
}
