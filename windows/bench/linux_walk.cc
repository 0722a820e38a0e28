// The Linux side of the Windows reader's benchmark: the DWSIM reader and
// tqmapper-report's walk (report/walk.cc) on the same file that
// reader_walk.exe reads through TQMapperDwsim.dll, timed the same way, from
// making the reader to letting go of everything.
//   tqmapper-linux-walk FILE [ROUNDS]
// Prints each round's time, then the fastest round:
//   LINUX-WALK ms=... streams=... results_read=...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "core/text.h"
#include "dwsim/dwsim_reader.h"
#include "report/walk.h"

namespace {

struct Round {
  double ms = 0;
  size_t streams = 0, results = 0;
};

Round walk(const std::string& file) {
  const auto started = std::chrono::steady_clock::now();
  Round round;
  {
    auto reader = tqmapper::make<tqmapper::dwsim::DwsimReader>();
    const tqmapper::report::WalkedRun run = tqmapper::report::walk_run(*reader, file);
    round.streams = run.streams.size();
    for (const auto& component : run.components) round.results += component.results.size();
    for (const auto& stream : run.streams) round.results += stream.results.size();
    for (const auto& block : run.blocks) round.results += block.results.size();
  }
  round.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: tqmapper-linux-walk FILE [ROUNDS]\n", stderr);
    return 2;
  }
  const int rounds = argc == 3 ? std::atoi(argv[2]) : 3;
  if (rounds < 1) {
    std::fputs("tqmapper-linux-walk: ROUNDS wants a whole number above 0\n", stderr);
    return 2;
  }
  try {
    Round best;
    for (int i = 0; i < rounds; ++i) {
      const Round round = walk(argv[1]);
      std::printf("round %d: %.1f ms\n", i + 1, round.ms);
      if (i == 0 || round.ms < best.ms) best = round;
    }
    std::printf("LINUX-WALK ms=%.1f streams=%zu results_read=%zu\n", best.ms, best.streams, best.results);
  } catch (const tqmapper::report::OpenRefused&) {
    std::fprintf(stderr, "tqmapper-linux-walk: the reader refused %s\n", argv[1]);
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tqmapper-linux-walk: %s\n", error.what());
    return 1;
  }
  return 0;
}
