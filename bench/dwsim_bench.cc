// The DWSIM reader at scale: a shared case repeated to 1,000 ... 20,000
// streams, read through DwsimReader and walked as tqmapper-report walks it,
// against pugixml alone parsing the same document in the same run. Named
// dwsim_read/<case>/<implementation>/<streams asked for>; `ops` is the number
// of streams the document holds, so time per operation is time per stream.
// And tqmapper-report as a user runs it, with every output, on each of DWSIM's
// samples and the shared cases: dwsim_report/<file>/every_output/1.
// Memory is the peak resident memory of the run over what was resident before
// it (the kernel's high-water mark, reset for each run): no allocation is
// counted one by one, which would slow the reader's many small ones more than
// pugixml's few large ones.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/repeated_case.h"
#include "bench/report_bench.h"
#include "core/text.h"
#include "dwsim/document_source.h"
#include "dwsim/dwsim_reader.h"
#include "report/report_program.h"
#include "report/walk.h"

namespace tqmapper::bench {
namespace {

constexpr size_t kStreams[] = {1000, 2000, 5000, 10000, 20000};
constexpr const char* kCase = "methanol-synthesis-syngas";

struct Generated {
  std::string path;
  RepeatedCase made;
};

// The documents are written into the build folder when first asked for and
// removed when the run ends; they are never kept in the source tree.
class GeneratedFiles {
 public:
  ~GeneratedFiles() {
    for (const auto& [streams, generated] : files_) std::filesystem::remove(generated.path);
  }
  const Generated& get(size_t streams) {
    if (auto found = files_.find(streams); found != files_.end()) return found->second;
    if (case_xml_.empty()) {
      const dwsim::DocumentText text = dwsim::load_document_text(std::string(DWSIM_CASES_DIR) + "/" + kCase + ".dwxmz");
      case_xml_.assign(text.xml.view());
    }
    Generated generated;
    generated.path = std::string(BENCH_OUTPUT_DIR) + "/" + kCase + "-" + std::to_string(streams) + ".dwxml";
    generated.made = write_repeated_case(case_xml_, streams, generated.path);
    return files_.emplace(streams, std::move(generated)).first->second;
  }

 private:
  std::string case_xml_;
  std::map<size_t, Generated> files_;
};

GeneratedFiles& files() {
  static GeneratedFiles kept;
  return kept;
}

// Kilobytes of a line of /proc/self/status ("VmRSS:", "VmHWM:").
int64_t status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size()));
  return 0;
}

class ResidentPeak {
 public:
  ResidentPeak() {
    malloc_trim(0);  // what earlier runs freed goes back, so that it is not counted as in use
    before_ = status_kib("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to the current VmRSS
  }
  int64_t bytes() const { return (status_kib("VmHWM:") - before_) * 1024; }

 private:
  int64_t before_ = 0;
};

void set_figures(benchmark::State& state, const Generated& generated, int64_t peak) {
  state.counters["ops"] = static_cast<double>(generated.made.streams);
  state.counters["xml_bytes"] = static_cast<double>(generated.made.bytes);
  state.counters["peak_bytes"] = static_cast<double>(peak);
}

void pugixml_parse(benchmark::State& state, size_t streams) {
  const Generated& generated = files().get(streams);
  int64_t peak = 0;
  for (auto _ : state) {
    const ResidentPeak resident;
    {
      pugi::xml_document document;
      if (!document.load_file(generated.path.c_str())) state.SkipWithError("pugixml cannot parse the document");
      benchmark::DoNotOptimize(document.first_child());
    }
    peak = resident.bytes();
  }
  set_figures(state, generated, peak);
}

void reader_walk(benchmark::State& state, size_t streams) {
  const Generated& generated = files().get(streams);
  int64_t peak = 0;
  for (auto _ : state) {
    const ResidentPeak resident;
    {
      auto reader = make<dwsim::DwsimReader>();
      try {
        const report::WalkedRun run = report::walk_run(*reader, generated.path);
        benchmark::DoNotOptimize(run.streams.data());
        if (run.streams.size() != generated.made.streams) state.SkipWithError("the walk lost streams");
      } catch (const report::OpenRefused&) {
        state.SkipWithError(utf8_from_text(reader->LastError()).c_str());
      }
    }
    peak = resident.bytes();
  }
  set_figures(state, generated, peak);
}

// Standard output to nowhere: the text report is made and written, but kept by no one.
class Discard : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

void report_file(benchmark::State& state, const std::string& path) {
  const std::string folder = std::string(BENCH_OUTPUT_DIR) + "/report-outputs";
  std::filesystem::create_directories(folder);
  std::vector<std::string> arguments;
  for (const char* output : {"json", "csv", "xlsx", "html", "svg"})
    arguments.insert(arguments.end(), {std::string("--") + output, folder + "/out." + output});
  arguments.push_back(path);
  Discard nowhere;
  for (auto _ : state) {
    std::ostream out(&nowhere);
    std::ostringstream err;
    if (report::run_report(arguments, out, err) != 0) state.SkipWithError(err.str().c_str());
  }
  std::filesystem::remove_all(folder);
  state.counters["ops"] = 1;
  state.counters["xml_bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

// The flowsheets of a folder, by name.
std::vector<std::filesystem::path> flowsheets_in(const std::string& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code absent;
  for (const auto& entry : std::filesystem::directory_iterator(folder, absent))
    if (entry.path().extension() == ".dwxmz" || entry.path().extension() == ".dwxml") found.push_back(entry.path());
  std::sort(found.begin(), found.end());
  return found;
}

void register_all() {
  for (const char* folder : {DWSIM_SAMPLES_DIR, DWSIM_CASES_DIR})
    for (const auto& file : flowsheets_in(folder))
      benchmark::RegisterBenchmark(("dwsim_report/" + file.stem().string() + "/every_output/1").c_str(), report_file,
                                   file.string())
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
  for (size_t streams : kStreams) {
    // Appended, not "/" + string&&, which g++ 12 at -O3 warns on falsely (-Wrestrict).
    const std::string n = std::string("/").append(std::to_string(streams));
    benchmark::RegisterBenchmark((std::string("dwsim_read/") + kCase + "/pugixml_parse" + n).c_str(), pugixml_parse,
                                 streams)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark((std::string("dwsim_read/") + kCase + "/reader_walk" + n).c_str(), reader_walk,
                                 streams)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
}

}  // namespace
}  // namespace tqmapper::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tqmapper::bench::register_all();
  tqmapper::bench::register_report_benchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
