#include "report/json_report.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace tqmapper::report {
namespace {

class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(const char* name) {
    separate();
    string(name);
    out_ << ": ";
    after_key_ = true;
  }
  void value(const std::string& text) {
    separate();
    string(text);
  }
  void value(double number) {
    separate();
    if (!std::isfinite(number)) {
      out_ << "null";  // JSON has no NaN or infinity
      return;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", number);
    out_ << buffer;
  }
  void value(bool truth) {
    separate();
    out_ << (truth ? "true" : "false");
  }
  void null() {
    separate();
    out_ << "null";
  }
  template <class T>
  void field(const char* name, const T& v) {
    key(name);
    value(v);
  }

 private:
  void open(char bracket) {
    separate();
    out_ << bracket;
    ++depth_;
    first_ = true;
  }
  void close(char bracket) {
    --depth_;
    if (!first_) newline();
    out_ << bracket;
    first_ = false;
  }
  void separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (depth_ == 0) return;
    if (!first_) out_ << ',';
    newline();
    first_ = false;
  }
  void newline() { out_ << '\n' << std::string(static_cast<size_t>(depth_) * 2, ' '); }
  void string(const std::string& text) {
    out_ << '"';
    for (unsigned char c : text) {
      switch (c) {
        case '"': out_ << "\\\""; break;
        case '\\': out_ << "\\\\"; break;
        case '\n': out_ << "\\n"; break;
        case '\r': out_ << "\\r"; break;
        case '\t': out_ << "\\t"; break;
        default:
          if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out_ << buffer;
          } else {
            out_ << static_cast<char>(c);  // the walk's texts are valid UTF-8
          }
      }
    }
    out_ << '"';
  }

  std::ostream& out_;
  int depth_ = 0;
  bool first_ = true;
  bool after_key_ = false;
};

void write_results(JsonWriter& json, const std::vector<ResultValue>& results) {
  json.key("results");
  json.begin_array();
  for (const auto& result : results) {
    json.begin_object();
    json.field("name", result.name);
    json.field("value", result.value);
    json.field("unit", result.unit);
    json.field("component", result.component);
    json.end_object();
  }
  json.end_array();
}

void write_point(JsonWriter& json, const char* name, Point point) {
  json.key(name);
  json.begin_object();
  json.field("x", static_cast<double>(point.x));
  json.field("y", static_cast<double>(point.y));
  json.end_object();
}

}  // namespace

void write_json(const WalkedRun& run, std::ostream& out) {
  JsonWriter json(out);
  json.begin_object();
  json.field("file", run.file);
  json.field("reader", run.reader);
  json.field("name", run.name);
  json.field("date", run.date);
  json.field("description", run.description);
  json.field("scale_factor", run.scale_factor);
  json.field("graphics_opened", static_cast<double>(run.graphics_opened));

  json.key("components");
  json.begin_array();
  for (const auto& component : run.components) {
    json.begin_object();
    json.field("id", component.id);
    json.field("alias", component.alias);
    write_results(json, component.results);
    json.end_object();
  }
  json.end_array();

  json.key("streams");
  json.begin_array();
  for (const auto& stream : run.streams) {
    json.begin_object();
    json.field("id", stream.id);
    json.field("display_name", stream.display_name);
    write_results(json, stream.results);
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
    write_results(json, block.results);
    json.key("errors");
    json.begin_array();
    for (const auto& error : block.errors) {
      json.begin_object();
      json.field("text", error.text);
      json.field("count", static_cast<double>(error.count));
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
    json.field("direction", static_cast<double>(connection.direction));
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
      json.field("id", run.blocks[on_sheet.block].id);
      if (on_sheet.connectivity_oid) {
        json.field("oid", static_cast<double>(*on_sheet.connectivity_oid));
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
      if (const auto& placement = on_sheet.placement) {
        json.key("graphic");
        json.begin_object();
        json.field("oid", static_cast<double>(placement->oid));
        json.field("name", placement->name);
        json.field("symbol", placement->symbol);
        write_point(json, "centre", placement->centre);
        json.field("scale", static_cast<double>(placement->scale));
        json.field("rotation", static_cast<double>(placement->rotation));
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
        json.field("oid", static_cast<double>(drawing->oid));
        json.field("name", drawing->name);
        json.key("path");
        json.begin_array();
        for (const Point& point : drawing->path) {
          json.begin_array();
          json.value(static_cast<double>(point.x));
          json.value(static_cast<double>(point.y));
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
  out << "\n";
}

}  // namespace tqmapper::report
