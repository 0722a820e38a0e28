#include "report/csv_report.h"

#include <string>
#include <string_view>

#include "report/shown_results.h"

namespace tqmapper::report {
namespace {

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

// A record made whole and then written at once: a table of millions of
// fields would otherwise go to the stream a piece at a time.
void row(std::ostream& out, std::initializer_list<std::string_view> fields) {
  std::string line;
  bool first = true;
  for (std::string_view text : fields) {
    if (!first) line.push_back(',');
    field(line, text);
    first = false;
  }
  line.append("\r\n");
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

void result_rows(std::ostream& out, std::string_view sheet, std::string_view kind_name, std::string_view item,
                 const std::vector<ResultValue>& results, ItemKind kind, const Units& units) {
  for (const auto& result : results) {
    const ShownResult shown = shown_result(result, kind, units);
    row(out, {sheet, kind_name, item, shown.phase, shown.property, shown.component, shown.text, shown.data_unit});
  }
}

}  // namespace

void write_csv(const WalkedRun& run, const Units& units, std::ostream& out, const CsvStyle& style) {
  if (style.byte_order_mark) out.write("\xEF\xBB\xBF", 3);
  row(out, {"flowsheet", "kind", "item", "phase", "property", "component", "value", "unit"});
  for (const auto& component : run.components)
    result_rows(out, "", "component", component.id, component.results, ItemKind::component, units);
  for (const auto& sheet : run.sheets) {
    for (const auto& on_sheet : sheet.streams) {
      const WalkedStream& stream = run.streams[on_sheet.stream];
      result_rows(out, sheet.name, "stream", stream.id, stream.results, ItemKind::stream, units);
    }
    for (const auto& on_sheet : sheet.blocks) {
      const WalkedBlock& block = run.blocks[on_sheet.block];
      result_rows(out, sheet.name, "block", block.id, block.results, ItemKind::block, units);
      for (const auto& error : block.errors)
        row(out, {sheet.name, "error", block.id, "", error.text, "", std::to_string(error.count), ""});
    }
  }
}

}  // namespace tqmapper::report
