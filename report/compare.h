#pragma once
// Two runs compared value by value through their tidy tables (tidy_table.h).
//
// A row of run A and one of run B hold the same value when flowsheet, kind,
// item, phase, property, component and unit agree (the n-th of rows that agree
// in all of these with the n-th: a component may file a name twice); a value
// in another unit is another value. Two numbers differ when they are further
// apart than the tolerance, |a - b| > max(relative * max(|a|, |b|), absolute)
// (so that A against B lists what B against A lists); NaN equals NaN and an
// infinity only itself. Any other pair differs when the texts do. Numbers are
// weighed, and their relative change worked out, as the reader gave them (its
// SI, absolute temperatures), whatever unit set shows them.
//
// The differences come in A's order (values changed or only in A), then the
// values only in B in B's order.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "report/csv_report.h"
#include "report/shown_results.h"
#include "report/units.h"
#include "report/walked_run.h"

namespace tqmapper::report {

struct Tolerance {
  double relative = 1e-6;
  double absolute = 0;
};

enum class Difference { changed, only_in_a, only_in_b };

// "changed", "only in a", "only in b".
const char* difference_name(Difference difference);

struct ComparedValue {
  Difference difference = Difference::changed;
  std::string flowsheet, kind, item, phase, property, component;
  std::string unit;       // as people read it (the text)
  std::string data_unit;  // as UDUNITS-2 parses it (the CSV)
  std::optional<ShownResult> a, b;  // the value in each run that has it
  // (b - a) / |a| for two finite numbers as read (an infinity when a is 0), else NaN.
  double relative_change = 0;
};

struct Comparison {
  std::vector<ComparedValue> values;
  size_t changed = 0, only_in_a = 0, only_in_b = 0;
};

// Whether two values differ beyond the tolerance, as above.
bool values_differ(const ShownResult& a, const ShownResult& b, const Tolerance& tolerance);

// Both runs are shown in `units`.
Comparison compare_runs(const WalkedRun& a, const WalkedRun& b, const Units& units, const Tolerance& tolerance);

// As a table for a terminal: a header naming both runs, the unit set and the
// tolerance, the counts, then a row per difference (texts made printable).
void write_comparison_text(const Comparison& comparison, const WalkedRun& a, const WalkedRun& b, const Units& units,
                           const Tolerance& tolerance, std::ostream& out);

// As CSV (csv_report.h's quoting):
//   flowsheet,kind,item,phase,property,component,unit,difference,a,b,relative_change
// with each value as the results CSV writes it, empty where a run has none, and
// relative_change in shortest round-trip digits, empty where it is NaN.
void write_comparison_csv(const Comparison& comparison, std::ostream& out, const CsvStyle& style = {});

}  // namespace tqmapper::report
