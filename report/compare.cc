/*
 * Matches the tidy rows of two runs by what they name, and lists those whose values are too far
 * apart or that only one run has. rows_of walks a run twice, to give a row both its shown and its
 * as-read result. compare_runs files B's rows by key_of, lets A's rows take them in order and
 * gathers the outcome in a Comparison, which the two writers then format as an aligned table or as
 * CSV. Differences are weighed on the as-read results, while the values printed are the shown
 * ones.
 */
#include "report/compare.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "report/balance.h"
#include "report/csv_report.h"
#include "report/number_text.h"
#include "report/printable.h"
#include "report/tidy_table.h"

namespace tqmapper::report {
namespace {

struct Row {
  // What the row is about, in strings of its own; with parts of `result` they make up key_of.
  std::string flowsheet, kind, item;
  ShownResult result;  // in the unit set shown
  ShownResult as_read;  // as the reader gave it, on which the tolerance is weighed
};

// A unit set's offsets and scales must not change what differs (0.5 and 0.6 °C
// are 20% apart, their kelvins 0.04%): values are weighed as the reader gave
// them and shown in the set asked for, row for row the same table.
std::vector<Row> rows_of(const WalkedRun& run, const Units& units) {
  std::vector<Row> rows;
  for_each_tidy_row(run, units, [&](const TidyRow& row) {
    rows.push_back({std::string(row.flowsheet), std::string(row.kind), std::string(row.item), row.result, {}});
  });
  const Units as_read(UnitSet::si);
  // The second walk fills the rows of the first by position, so both must visit the same rows in
  // the same order whatever the unit set; one row more would write past the end.
  size_t at = 0;
  for_each_tidy_row(run, as_read, [&](const TidyRow& row) {
    rows[at].as_read = row.result;
    rows[at++].as_read.data_unit = {};  // it views as_read, gone on return; only the value is weighed
  });
  return rows;
}

// Seven parts, empty ones included, each closed by the separator: a phase "X" with no property and
// a property "X" with no phase give different keys. The unit is one of the parts, so a value shown
// in mol/s does not match one shown in kmol/h.
std::string key_of(const Row& row) {
  const ShownResult& r = row.result;
  std::string key;
  for (std::string_view part : {std::string_view(row.flowsheet), std::string_view(row.kind),
                                std::string_view(row.item), std::string_view(r.phase), std::string_view(r.property),
                                std::string_view(r.component), r.data_unit}) {
    key += part;
    key += '\x1F';  // the unit separator, which no field holds
  }
  return key;
}

// Fills in what the row names and leaves both values empty and the change NaN; the caller adds the
// sides that exist. data_unit is only a view in the result and gets a string of its own here.
ComparedValue compared(Difference difference, const Row& row) {
  const ShownResult& r = row.result;
  ComparedValue value{difference, row.flowsheet, row.kind, row.item, r.phase, r.property, r.component, r.unit,
                      std::string(r.data_unit), std::nullopt, std::nullopt, std::nan("")};
  return value;
}

double relative_change(const ShownResult& a, const ShownResult& b) {
  if (!a.number || !b.number) return std::nan("");
  const double x = *a.number, y = *b.number;
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nan("");
  // There is no ratio to zero: 0 to -3 gives minus infinity, 0 to 0 gives 0.
  if (x == 0) return y == 0 ? 0 : std::copysign(INFINITY, y);
  // Dividing by |x| makes the sign the direction of the change: -10 to -5 gives 5 / 10 = 0.5, a
  // rise.
  return (y - x) / std::fabs(x);
}

// A rise is marked with a plus, so 0.1 gives "+0.1". NaN gives an empty text, which lets
// write_comparison_text drop the column when no difference has a change.
std::string change_text(double change) {
  if (std::isnan(change)) return "";
  const std::string text = rounded_text(change, 3);
  return change > 0 ? "+" + text : text;
}

}  // namespace

const char* difference_name(Difference difference) {
  switch (difference) {
    case Difference::changed: return "changed";
    case Difference::only_in_a: return "only in a";
    case Difference::only_in_b: return "only in b";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

// The order of the tests matters. NaN and infinities are settled before the arithmetic: a
// comparison with NaN is false, and with a relative tolerance above 0 an infinity makes `allowed`
// infinite, so nothing would exceed it.
bool values_differ(const ShownResult& a, const ShownResult& b, const Tolerance& tolerance) {
  // A number against a text ends here too, and is judged by its text.
  if (!a.number || !b.number) return a.text != b.text;
  const double x = *a.number, y = *b.number;
  if (std::isnan(x) || std::isnan(y)) return std::isnan(x) != std::isnan(y);
  if (std::isinf(x) || std::isinf(y)) return x != y;
  // For 100 and 101 at a relative 0.01, 1.01 is allowed and the distance of 1 passes; for 101.5,
  // 1.015 is allowed and 1.5 does not. Against 0 the relative part hardly helps (1e-12 at 1e-6
  // allows 1e-18), which leaves `absolute` to decide. A distance equal to `allowed` still counts
  // as the same.
  const double allowed = std::max(tolerance.relative * std::max(std::fabs(x), std::fabs(y)), tolerance.absolute);
  return std::fabs(x - y) > allowed;
}

Comparison compare_runs(const WalkedRun& a, const WalkedRun& b, const Units& units, const Tolerance& tolerance) {
  const std::vector<Row> rows_a = rows_of(a, units), rows_b = rows_of(b, units);
  // Per key, B's rows in order and how many of them A has taken.
  struct Filed {
    std::vector<size_t> rows;
    size_t taken = 0;
  };
  std::unordered_map<std::string, Filed> filed;
  filed.reserve(rows_b.size());
  // The indices go in ascending, so `taken` hands them out in B's order and the n-th row of a key
  // in A gets the n-th in B.
  for (size_t i = 0; i < rows_b.size(); ++i) filed[key_of(rows_b[i])].rows.push_back(i);
  std::vector<bool> matched(rows_b.size(), false);

  Comparison comparison;
  for (const Row& row : rows_a) {
    const auto found = filed.find(key_of(row));
    // Also true when B has the key but fewer rows of it: with three in A and two in B, the third
    // is only in A.
    if (found == filed.end() || found->second.taken == found->second.rows.size()) {
      ComparedValue value = compared(Difference::only_in_a, row);
      value.a = row.result;
      comparison.values.push_back(std::move(value));
      ++comparison.only_in_a;
      continue;
    }
    const size_t other = found->second.rows[found->second.taken++];
    // Marked before the values are weighed; otherwise a row equal in both runs would be listed as
    // only in B.
    matched[other] = true;
    const Row& in_b = rows_b[other];
    if (!values_differ(row.as_read, in_b.as_read, tolerance)) continue;
    ComparedValue value = compared(Difference::changed, row);
    value.a = row.result;
    value.b = in_b.result;
    // 360 K to 396 K gives 0.1 here, where the same temperatures in °C (86.85 and 122.85) would
    // give about 0.41.
    value.relative_change = relative_change(row.as_read, in_b.as_read);
    comparison.values.push_back(std::move(value));
    ++comparison.changed;
  }
  for (size_t i = 0; i < rows_b.size(); ++i) {
    if (matched[i]) continue;
    ComparedValue value = compared(Difference::only_in_b, rows_b[i]);
    value.b = rows_b[i].result;
    comparison.values.push_back(std::move(value));
    ++comparison.only_in_b;
  }
  return comparison;
}

void write_comparison_text(const Comparison& comparison, const WalkedRun& a, const WalkedRun& b, const Units& units,
                           const Tolerance& tolerance, std::ostream& out) {
  out << "A: " << printable(a.file) << (a.name.empty() ? "" : " (" + printable(a.name) + ")") << "\n"
      << "B: " << printable(b.file) << (b.name.empty() ? "" : " (" + printable(b.name) + ")") << "\n"
      << "Units " << printable(unit_set_label(units)) << "; numbers differ when further apart than "
      << shortest_text(tolerance.relative) << " of the larger or " << shortest_text(tolerance.absolute) << "\n";
  if (comparison.values.empty()) {
    out << "No differences.\n";
    return;
  }
  out << comparison.changed << " changed, " << comparison.only_in_a << " only in A, " << comparison.only_in_b
      << " only in B\n\n";

  std::vector<std::vector<std::string>> table;
  table.push_back({"Difference", "Flowsheet", "Kind", "Item", "Phase", "Property", "Component", "Unit", "A", "B",
                   "Relative change"});
  // Texts are made printable before the widths are measured, so the padding fits what is written.
  for (const ComparedValue& value : comparison.values)
    table.push_back({difference_name(value.difference), printable(value.flowsheet), value.kind, printable(value.item),
                     printable(value.phase), printable(value.property), printable(value.component),
                     printable(value.unit), value.a ? printable(value.a->text) : "",
                     value.b ? printable(value.b->text) : "", change_text(value.relative_change)});
  // A column that no difference fills (no phases, say) is left out.
  std::vector<size_t> widths(table.front().size(), 0);
  // Widths start from the rows below the heading, so 0 marks a column without content, and
  // headings then widen only the others. A padded cell is thus never wider than its column, which
  // keeps the subtraction in the fill from wrapping round.
  for (size_t r = 1; r < table.size(); ++r)
    for (size_t c = 0; c < widths.size(); ++c) widths[c] = std::max(widths[c], columns_of(table[r][c]));
  for (size_t c = 0; c < widths.size(); ++c)
    if (widths[c] != 0) widths[c] = std::max(widths[c], columns_of(table.front()[c]));
  std::string line;
  for (const auto& cells : table) {
    line.clear();
    for (size_t c = 0; c < cells.size(); ++c) {
      if (widths[c] == 0) continue;
      line += cells[c];
      if (c + 1 < cells.size()) line.append(widths[c] - columns_of(cells[c]) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
}

void write_comparison_csv(const Comparison& comparison, std::ostream& out, const CsvStyle& style) {
  // The UTF-8 mark counts only as the very first bytes, so it goes out ahead of the heading row.
  if (style.byte_order_mark) out.write("\xEF\xBB\xBF", 3);
  write_csv_row(out, {"flowsheet", "kind", "item", "phase", "property", "component", "unit", "difference", "a", "b",
                      "relative_change"},
                style);
  for (const ComparedValue& value : comparison.values) {
    // Full digits here, where the text table rounds the change to three.
    const std::string change = std::isnan(value.relative_change) ? "" : shortest_text(value.relative_change);
    write_csv_row(out, {value.flowsheet, value.kind, value.item, value.phase, value.property, value.component,
                        value.data_unit, difference_name(value.difference), value.a ? value.a->text : "",
                        value.b ? value.b->text : "", change},
                  style);
  }
}

}  // namespace tqmapper::report
