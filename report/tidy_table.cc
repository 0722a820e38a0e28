/*
 * Turns a walked run into rows handed to a callback one at a time, each result converted just
 * before its call, so the table is never held whole.
 */
#include "report/tidy_table.h"

#include <string>

namespace tqmapper::report {
namespace {

void result_rows(std::string_view sheet, std::string_view kind_name, std::string_view item,
                 const std::vector<ResultValue>& results, ItemKind kind, const Units& units,
                 const std::function<void(const TidyRow&)>& row) {
  for (const auto& result : results) {
    // The row only refers to this local, which ends with the iteration, so a callback that keeps a
    // result must copy it.
    const ShownResult shown = shown_result(result, kind, units);
    row({sheet, kind_name, item, shown});
  }
}

}  // namespace

void for_each_tidy_row(const WalkedRun& run, const Units& units, const std::function<void(const TidyRow&)>& row) {
  for (const auto& component : run.components)
    result_rows("", "component", component.id, component.results, ItemKind::component, units, row);
  // Streams and blocks are reached only through a sheet's entries, so one that no sheet lists, not
  // even a nameless one, gives no rows.
  for (const auto& sheet : run.sheets) {
    for (const auto& on_sheet : sheet.streams) {
      const WalkedStream& stream = run.streams[on_sheet.stream];
      result_rows(sheet.name, "stream", stream.id, stream.results, ItemKind::stream, units, row);
    }
    for (const auto& on_sheet : sheet.blocks) {
      const WalkedBlock& block = run.blocks[on_sheet.block];
      result_rows(sheet.name, "block", block.id, block.results, ItemKind::block, units, row);
      for (const auto& error : block.errors) {
        // A message with count 3 becomes one row with number 3 and text "3", not three rows.
        ShownResult tally;
        tally.name = tally.property = error.text;
        tally.number = error.count;
        tally.text = std::to_string(error.count);
        row({sheet.name, "error", block.id, tally});
      }
    }
  }
}

}  // namespace tqmapper::report
