// The drawing at scale: a shared case copied onto a grid (25, 100, 400 and
// 1,600 copies) and stacked on its own place (50 and 200 copies, every box on
// its twins), read, walked and drawn by tqmapper-report as the program runs
// (`--svg`, the text report to /dev/null), against xmllint's parse of the
// same document (libxml2-utils, `xmllint --noout`), a process of its own.
// Also the steps of the drawing alone on the same document: the routing of
// every stream line (dwsim/stream_path.h, on the model read beforehand) with
// its look-ups, and the layout and SVG of the walked run (walked beforehand).
// Named drawing_scale/<arrangement>/<implementation>/<copies>; `ops` is the
// number of copies, so time per operation is time per copy. And the layout
// and SVG of one stream whose path has 20,000 and 80,000 points
// (drawing_label/staircase/layout_svg/<points>, `ops` its points).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "bench/repeated_case.h"
#include "core/text.h"
#include "drawing/svg_drawing.h"
#include "drawing/work_meter.h"
#include "dwsim/document_source.h"
#include "dwsim/dwsim_reader.h"
#include "dwsim/read_simulation.h"
#include "dwsim/stream_path.h"
#include "report/drawn_run.h"
#include "report/report_program.h"
#include "report/walk.h"

extern char** environ;

namespace tqmapper::bench {
namespace {

constexpr const char* kCase = "steam-methane-reforming-h2";

struct Scale {
  Arrangement arrangement;
  const char* name;
  size_t copies;
};
constexpr Scale kScales[] = {{Arrangement::grid, "grid", 25},
                             {Arrangement::grid, "grid", 100},
                             {Arrangement::grid, "grid", 400},
                             {Arrangement::grid, "grid", 1600},
                             {Arrangement::stacked, "stacked", 50},
                             {Arrangement::stacked, "stacked", 200}};

struct Generated {
  std::string path;
  RepeatedCase made;
};

// The documents are written into the build folder when first asked for and
// removed when the run ends, or when a larger one is asked for: the largest
// is some gigabytes.
class GeneratedFiles {
 public:
  ~GeneratedFiles() { drop(); }
  const Generated& get(const Scale& scale) {
    const std::string path = std::string(BENCH_OUTPUT_DIR) + "/" + kCase + "-" + scale.name + "-" +
                             std::to_string(scale.copies) + ".dwxml";
    if (current_ && current_->path == path) return *current_;
    drop();
    if (case_xml_.empty()) {
      const dwsim::DocumentText text = dwsim::load_document_text(std::string(DWSIM_CASES_DIR) + "/" + kCase + ".dwxmz");
      case_xml_.assign(text.xml.view());
    }
    current_ = Generated{path, write_copies(case_xml_, scale.copies, scale.arrangement, path)};
    return *current_;
  }

 private:
  void drop() {
    if (current_) std::filesystem::remove(current_->path);
    current_.reset();
  }
  std::string case_xml_;
  std::optional<Generated> current_;
};

GeneratedFiles& files() {
  static GeneratedFiles kept;
  return kept;
}

void set_figures(benchmark::State& state, const Generated& generated) {
  state.counters["ops"] = static_cast<double>(generated.made.copies);
  state.counters["xml_bytes"] = static_cast<double>(generated.made.bytes);
  state.counters["streams"] = static_cast<double>(generated.made.streams);
}

void xmllint_parse(benchmark::State& state, Scale scale) {
  const Generated& generated = files().get(scale);
  for (auto _ : state) {
    std::string program = TQMAPPER_XMLLINT, quiet = "--noout", file = generated.path;
    char* argv[] = {program.data(), quiet.data(), file.data(), nullptr};
    pid_t child = 0;
    int status = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      state.SkipWithError("xmllint did not parse the document");
  }
  set_figures(state, generated);
}

void report_svg(benchmark::State& state, Scale scale) {
  const Generated& generated = files().get(scale);
  const std::string svg = generated.path + ".svg";
  for (auto _ : state) {
    std::ofstream text("/dev/null");
    std::ostringstream errors;
    if (report::run_report({"--svg", svg, generated.path}, text, errors) != 0)
      state.SkipWithError(("tqmapper-report failed: " + errors.str()).c_str());
  }
  std::filesystem::remove(svg);
  set_figures(state, generated);
}

void route_streams(benchmark::State& state, Scale scale) {
  const Generated& generated = files().get(scale);
  const dwsim::Simulation simulation = dwsim::read_simulation(generated.path);
  uint64_t steps = 0;
  for (auto _ : state) {
    drawing::look_up_steps = 0;
    const dwsim::StreamPaths paths = dwsim::stream_paths(simulation);
    steps = drawing::look_up_steps;
    benchmark::DoNotOptimize(paths.by_id.size());
  }
  set_figures(state, generated);
  // The routing's look-up work: a figure that load on the machine leaves alone.
  state.counters["steps"] = static_cast<double>(steps);
}

void lay_out_and_write(benchmark::State& state, Scale scale) {
  const Generated& generated = files().get(scale);
  const report::WalkedRun run = [&] {
    auto reader = make<dwsim::DwsimReader>();
    return report::walk_run(*reader, generated.path);
  }();
  for (auto _ : state) {
    std::ofstream out("/dev/null");
    report::write_svg(run, out);
  }
  set_figures(state, generated);
}

// One stream of `points` points (a staircase, as a reader may give one) laid
// out and written: the label is weighed at a few places however long the path.
void long_path(benchmark::State& state, size_t points) {
  drawing::Picture picture;
  picture.sheets.emplace_back();
  drawing::StreamFigure stream{"long", false, {}, {0, 30}, ""};
  for (size_t i = 0; i < points; ++i)
    stream.path.push_back({static_cast<double>((i + 1) / 2 * 2), static_cast<double>(i / 2 * 2)});
  picture.sheets.back().streams.push_back(std::move(stream));
  for (auto _ : state) {
    std::ofstream out("/dev/null");
    drawing::write_svg(picture, out);
  }
  state.counters["ops"] = static_cast<double>(points);
}

void register_all() {
  // By document, so that each is written once.
  for (const Scale& scale : kScales) {
    const std::string tail = std::string("/").append(std::to_string(scale.copies));
    const std::string head = std::string("drawing_scale/").append(scale.name).append("/");
    using Run = void (*)(benchmark::State&, Scale);
    const std::pair<const char*, Run> runs[] = {{"xmllint_parse", xmllint_parse},
                                                {"report_svg", report_svg},
                                                {"route", route_streams},
                                                {"layout_svg", lay_out_and_write}};
    for (const auto& [name, run] : runs)
      benchmark::RegisterBenchmark((head + name + tail).c_str(), run, scale)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
  }
  for (size_t points : {20'000, 80'000})
    benchmark::RegisterBenchmark(("drawing_label/staircase/layout_svg/" + std::to_string(points)).c_str(), long_path,
                                 points)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}

}  // namespace
}  // namespace tqmapper::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tqmapper::bench::register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
