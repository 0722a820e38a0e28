#include "report/csv_report.h"

#include <cmath>
#include <optional>
#include <string>

#include "report/number_text.h"
#include "report/tidy_table.h"

namespace tqmapper::report {
namespace {

// Quotes only where needed: plain text goes through unchanged, while a "b", c becomes "a ""b"",
// c".
void field(std::string& line, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    line.append(text);
    return;
  }
  line.push_back('"');
  for (char c : text) {
    if (c == '"') line.push_back('"');
    line.push_back(c);
  }
  line.push_back('"');
}

// Whether a spreadsheet would read the text as a formula: it begins as one,
// and is no number (-2.5 and 1e-07 stay numbers).
bool reads_as_formula(std::string_view text) {
  if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string_view::npos) return false;
  const std::optional<double> number = number_in(text);
  return !number || !std::isfinite(*number);
}

}  // namespace

// A record made whole and then written at once: a table of millions of
// fields would otherwise go to the stream a piece at a time.
void write_csv_row(std::ostream& out, std::initializer_list<std::string_view> fields, const CsvStyle& style) {
  std::string line;
  bool first = true;
  for (std::string_view text : fields) {
    if (!first) line.push_back(',');
    if (style.for_spreadsheets && reads_as_formula(text)) field(line, std::string(1, '\'').append(text));
    else field(line, text);
    first = false;
  }
  line.append("\r\n");
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

void write_csv(const WalkedRun& run, const Units& units, std::ostream& out, const CsvStyle& style) {
  if (style.byte_order_mark) out.write("\xEF\xBB\xBF", 3);
  write_csv_row(out, {"flowsheet", "kind", "item", "phase", "property", "component", "value", "unit"}, style);
  for_each_tidy_row(run, units, [&](const TidyRow& row) {
    const ShownResult& r = row.result;
    write_csv_row(out, {row.flowsheet, row.kind, row.item, r.phase, r.property, r.component, r.text, r.data_unit},
                  style);
  });
}

}  // namespace tqmapper::report
