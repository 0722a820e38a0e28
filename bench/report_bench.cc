// The report's outputs at scale: a run of N compounds with ten results each,
// written as a workbook (the Components sheet, a row per compound) and, as
// the baseline, as JSON, which writes the same results in one pass. Named
// report_write/components/<xlsx|json>/<N>; `ops` is N, so time per operation
// is time per compound, flat in N when the writer is linear. Registered in
// tqmapper_dwsim_bench, which links the report.
#include "bench/report_bench.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <ostream>
#include <streambuf>
#include <string>

#include "report/json_report.h"
#include "report/units.h"
#include "report/walked_run.h"
#include "report/xlsx_report.h"

namespace tqmapper::bench {
namespace {

constexpr size_t kCompounds[] = {1000, 10000, 30000, 100000};
constexpr const char* kProperties[] = {"MolecularWeight",      "CriticalTemperature", "CriticalPressure",
                                       "AcentricFactor",       "NormalBoilingPoint",  "CriticalVolume",
                                       "CriticalCompressibility", "IdealGasEnthalpyOfFormation",
                                       "IdealGasGibbsEnergyOfFormation", "LiquidDensity"};
constexpr const char* kUnits[] = {"kg/kmol", "K", "Pa", "", "K", "m3/kmol", "", "kJ/kg", "kJ/kg", "kg/m3"};

// A run whose results view texts it keeps itself.
struct CompoundRun {
  std::deque<std::string> texts;
  report::WalkedRun run;

  explicit CompoundRun(size_t compounds) {
    run.file = "compounds.run";
    for (size_t n = 0; n < compounds; ++n) {
      const std::string number = std::to_string(n);
      report::WalkedComponent component{std::string("C").append(number), std::string("Compound ").append(number), {}};
      for (size_t k = 0; k < std::size(kProperties); ++k) {
        const std::string& value = texts.emplace_back(std::to_string(1.0 + static_cast<double>(n * 10 + k) * 0.37));
        component.results.push_back({kProperties[k], value, kUnits[k], ""});
      }
      run.components.push_back(std::move(component));
    }
  }
};

// Counts what it is given and keeps nothing.
class Discard : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize size) override { return size; }
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

void write_components(benchmark::State& state, bool workbook, size_t compounds) {
  const CompoundRun made(compounds);
  const report::Units units;
  for (auto _ : state) {
    Discard discarded;
    std::ostream out(&discarded);
    if (workbook) report::write_xlsx(made.run, units, out);
    else report::write_json(made.run, units, out);
  }
  state.counters["ops"] = static_cast<double>(compounds);
}

}  // namespace

void register_report_benchmarks() {
  for (const bool workbook : {true, false}) {
    for (const size_t compounds : kCompounds) {
      // Appended, not "/" + string&&, which g++ 12 at -O3 warns on falsely (-Wrestrict).
      const std::string name = std::string("report_write/components/")
                                   .append(workbook ? "xlsx" : "json")
                                   .append("/")
                                   .append(std::to_string(compounds));
      benchmark::RegisterBenchmark(name.c_str(), write_components, workbook, compounds)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  }
}

}  // namespace tqmapper::bench
