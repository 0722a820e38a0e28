// tqmapper-walk-dump: the walked run of a file as JSON with every value as the
// reader's own text, for the output tests to compare the outputs with.

#include <iostream>
#include <string>

#include "report/json_writer.h"
#include "report/reader_kinds.h"
#include "report/walk.h"

namespace tqmapper::report {
namespace {

// Writes a key and its array, so the caller must have an object open. An empty list still gives an
// empty array.
void results(JsonWriter& json, const std::vector<ResultValue>& list) {
  json.key("results");
  json.begin_array();
  for (const auto& result : list) {
    json.begin_object();
    json.field("name", result.name);
    json.field("value", result.value);
    json.field("unit", result.unit);
    json.field("component", result.component);
    json.end_object();
  }
  json.end_array();
}

// Returns the exit status: 0 when all was written, 1 when standard output failed, 2 when no reader
// takes the file.
int dump(const std::string& file) {
  const ReaderKind* kind = reader_kind_for_file(file);
  if (kind == nullptr) {
    std::cerr << "tqmapper-walk-dump: no reader for " << file << "\n";
    return 2;
  }
  Ref<ITQMapperReader> reader = kind->make();
  // The whole walk is done before the first byte of JSON, so a reader that throws leaves no
  // half-written document.
  const WalkedRun run = walk_run(*reader, file);
  JsonWriter json(std::cout);
  json.begin_object();
  json.key("components");
  json.begin_array();
  for (const auto& component : run.components) {
    json.begin_object();
    json.field("id", component.id);
    results(json, component.results);
    json.end_object();
  }
  json.end_array();
  json.key("streams");
  json.begin_array();
  for (const auto& stream : run.streams) {
    json.begin_object();
    json.field("id", stream.id);
    results(json, stream.results);
    json.end_object();
  }
  json.end_array();
  json.key("blocks");
  json.begin_array();
  for (const auto& block : run.blocks) {
    json.begin_object();
    json.field("id", block.id);
    json.field("type", block.type);
    results(json, block.results);
    json.key("errors");
    json.begin_array();
    for (const auto& error : block.errors) {
      // Each error is a pair, its text and then its count, not an object with names.
      json.begin_array();
      json.value(error.text);
      json.value(error.count);
      json.end_array();
    }
    json.end_array();
    json.end_object();
  }
  json.end_array();
  json.key("sheets");
  json.begin_array();
  for (const auto& sheet : run.sheets) {
    json.begin_object();
    json.field("name", sheet.name);
    json.key("streams");
    json.begin_array();
    // Sheets refer to streams and blocks by index into the run's lists, which is also the position
    // in the "streams" and "blocks" arrays above.
    for (const auto& on_sheet : sheet.streams) json.value(static_cast<int64_t>(on_sheet.stream));
    json.end_array();
    json.key("blocks");
    json.begin_array();
    for (const auto& on_sheet : sheet.blocks) json.value(static_cast<int64_t>(on_sheet.block));
    json.end_array();
    json.end_object();
  }
  json.end_array();
  json.end_object();
  // The newline goes to std::cout directly, so the writer's own text has to be out first.
  json.flush();
  std::cout << "\n";
  // Flushing here makes a failed write, such as on a full disk, show in the exit status.
  return std::cout.flush() ? 0 : 1;
}

}  // namespace
}  // namespace tqmapper::report

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tqmapper-walk-dump RUN-FILE\n";
    return 2;
  }
  try {
    return tqmapper::report::dump(argv[1]);
  } catch (const std::exception& error) {
    // Messages go to standard error, which keeps standard output for the JSON alone.
    std::cerr << "tqmapper-walk-dump: " << argv[1] << ": " << error.what() << "\n";
    return 1;
  }
}
