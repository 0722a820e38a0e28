/*
 * Turns a walked run into one JSON object in a single pass, each member going to a JsonWriter as
 * it is reached. The run's own fields come first, then notices, components, streams, blocks and
 * sheet connections, and last the flowsheets, whose items name blocks and streams by id and leave
 * the results to the arrays before them. write_results serves components, streams and blocks
 * alike. The writer checks no nesting, so each begin needs its end and, inside an object, each
 * value needs its key.
 */
#include "report/json_report.h"

#include <cmath>
#include <string>

#include "report/json_writer.h"
#include "report/shown_results.h"

namespace tqmapper::report {
namespace {

// The kind is only passed on to shown_result, so one loop serves every sort of item. An empty list
// still gives the "results" key, with an empty array.
void write_results(JsonWriter& json, const std::vector<ResultValue>& results, ItemKind kind, const Units& units) {
  json.key("results");
  json.begin_array();
  for (const auto& result : results) {
    const ShownResult shown = shown_result(result, kind, units);
    json.begin_object();
    json.field("name", shown.name);
    json.field("phase", shown.phase);
    json.field("property", shown.property);
    json.field("component", shown.component);
    // The key is written once for all three branches, and each branch must then write exactly one
    // value.
    json.key("value");
    if (!shown.number) {
      json.value(shown.text);
    } else if (std::isfinite(*shown.number)) {
      // The text goes out without quotes or escapes, so it has to be in JSON's number form
      // already.
      json.number_text(shown.text);
    } else {
      // The null completes the pending key before field() starts the next one; without it "text"
      // would follow "value": directly and break the document.
      json.null();
      json.field("text", shown.text);
    }
    json.field("unit", shown.data_unit);
    json.end_object();
  }
  json.end_array();
}

// Writes its own key, so it can be called only inside an object. The points of a path, which have
// no keys, are written as arrays instead.
void write_point(JsonWriter& json, const char* name, Point point) {
  json.key(name);
  json.begin_object();
  json.field("x", point.x);
  json.field("y", point.y);
  json.end_object();
}

}  // namespace

void write_json(const WalkedRun& run, const Units& units, std::ostream& out) {
  JsonWriter json(out);
  json.begin_object();
  json.field("file", run.file);
  json.field("reader", run.reader);
  json.field("name", run.name);
  json.field("date", run.date);
  json.field("description", run.description);
  json.field("units", units.name());
  json.field("scale_factor", run.scale_factor);
  json.field("graphics_opened", run.graphics_opened);

  json.key("notices");
  json.begin_array();
  for (const auto& notice : run.notices) {
    json.begin_object();
    json.field("file", notice.file);
    json.field("place", notice.place);
    json.field("message", notice.message);
    json.end_object();
  }
  json.end_array();

  json.key("components");
  json.begin_array();
  for (const auto& component : run.components) {
    json.begin_object();
    json.field("id", component.id);
    json.field("alias", component.alias);
    write_results(json, component.results, ItemKind::component, units);
    json.end_object();
  }
  json.end_array();

  json.key("streams");
  json.begin_array();
  for (const auto& stream : run.streams) {
    json.begin_object();
    json.field("id", stream.id);
    json.field("display_name", stream.display_name);
    write_results(json, stream.results, ItemKind::stream, units);
    json.end_object();
  }
  json.end_array();

  json.key("blocks");
  json.begin_array();
  for (const auto& block : run.blocks) {
    json.begin_object();
    json.field("id", block.id);
    json.field("sub_id", block.sub_id);
    json.field("type", block.type);
    json.field("display_name", block.display_name);
    write_results(json, block.results, ItemKind::block, units);
    // Written for every block, so a block without errors has an empty array here and not a missing
    // key.
    json.key("errors");
    json.begin_array();
    for (const auto& error : block.errors) {
      json.begin_object();
      json.field("text", error.text);
      json.field("count", error.count);
      json.end_object();
    }
    json.end_array();
    json.end_object();
  }
  json.end_array();

  json.key("sheet_connections");
  json.begin_array();
  for (const auto& connection : run.sheet_connections) {
    json.begin_object();
    json.field("stream1", connection.stream1);
    json.field("stream2", connection.stream2);
    json.field("direction", connection.direction);
    json.end_object();
  }
  json.end_array();

  json.key("flowsheets");
  json.begin_array();
  for (const auto& sheet : run.sheets) {
    json.begin_object();
    json.key("name");
    if (sheet.name.empty()) json.null();  // the items no flowsheet claimed
    else json.value(sheet.name);
    json.key("blocks");
    json.begin_array();
    for (const auto& on_sheet : sheet.blocks) {
      json.begin_object();
      // on_sheet.block is a position in run.blocks and must be within it. Only the id is repeated
      // here; a reader of the JSON finds the results under the top-level "blocks".
      json.field("id", run.blocks[on_sheet.block].id);
      // Without a connectivity oid both "oid" and "ports" are left out, which differs from a block
      // that has the oid but no ports: that one gets an empty array.
      if (on_sheet.connectivity_oid) {
        json.field("oid", *on_sheet.connectivity_oid);
        json.key("ports");
        json.begin_array();
        for (const auto& port : on_sheet.ports) {
          json.begin_object();
          json.field("port_name", port.port_name);
          json.field("stream", port.stream);
          json.field("stream_type", port.stream_type);
          json.field("inlet", port.inlet);
          json.end_object();
        }
        json.end_array();
      }
      // Binds a reference and tests it in one step, so the placement is not copied; without one
      // there is no "graphic" key.
      if (const auto& placement = on_sheet.placement) {
        json.key("graphic");
        json.begin_object();
        json.field("oid", placement->oid);
        json.field("name", placement->name);
        json.field("symbol", placement->symbol);
        write_point(json, "centre", placement->centre);
        json.field("scale", placement->scale);
        json.field("rotation", placement->rotation);
        json.field("reflected", placement->reflected);
        write_point(json, "label", placement->label);
        json.end_object();
      }
      json.end_object();
    }
    json.end_array();
    json.key("streams");
    json.begin_array();
    for (const auto& on_sheet : sheet.streams) {
      json.begin_object();
      json.field("id", run.streams[on_sheet.stream].id);
      json.field("type", on_sheet.type);
      if (const auto& drawing = on_sheet.drawing) {
        json.key("graphic");
        json.begin_object();
        json.field("oid", drawing->oid);
        json.field("name", drawing->name);
        json.key("path");
        json.begin_array();
        // Each point is a pair, x before y: a path through (1, 2) and (3, 2) becomes [[1, 2], [3,
        // 2]].
        for (const Point& point : drawing->path) {
          json.begin_array();
          json.value(point.x);
          json.value(point.y);
          json.end_array();
        }
        json.end_array();
        write_point(json, "label", drawing->label);
        json.end_object();
      }
      json.end_object();
    }
    json.end_array();
    json.end_object();
  }
  json.end_array();
  json.end_object();
  // The writer holds text back in its own buffer, so it is flushed before the newline goes to the
  // stream directly. Otherwise the newline would come ahead of the text still held, which the
  // writer's destructor would add only afterwards.
  json.flush();
  out << "\n";
}

}  // namespace tqmapper::report
