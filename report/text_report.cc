#include "report/text_report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace tqmapper::report {
namespace {

// Display width of UTF-8 text: one per code point.
size_t columns_of(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

std::string padded(const std::string& text, size_t width, bool right = false) {
  const size_t used = columns_of(text);
  if (used >= width) return text;
  const std::string fill(width - used, ' ');
  return right ? fill + text : text + fill;
}

// Numbers to six significant digits; any other text as the reader wrote it.
std::string shown(const std::string& value) {
  if (value.empty()) return value;
  errno = 0;
  char* end = nullptr;
  const double number = std::strtod(value.c_str(), &end);
  if (end != value.c_str() + value.size() || errno == ERANGE || !std::isfinite(number)) return value;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", number);
  return buffer;
}

struct Row {
  std::string label;
  std::string unit;
  std::vector<std::string> cells;  // empty for a group's heading
};

// Rows for the results of several items side by side: every result name in the
// order first met, and under a name its per-component values, grouped.
std::vector<Row> result_rows(const std::vector<const std::vector<ResultValue>*>& items) {
  struct Group {
    std::vector<std::string> components;  // "" first when present
    std::map<std::string, std::vector<const ResultValue*>> cells;  // component -> per item
  };
  std::vector<std::string> order;
  std::map<std::string, Group> groups;
  for (size_t item = 0; item < items.size(); ++item) {
    for (const ResultValue& result : *items[item]) {
      auto [at, fresh] = groups.try_emplace(result.name);
      if (fresh) order.push_back(result.name);
      Group& group = at->second;
      auto& cells = group.cells[result.component];
      if (cells.empty()) {
        cells.resize(items.size(), nullptr);
        if (result.component.empty()) group.components.insert(group.components.begin(), "");
        else group.components.push_back(result.component);
      }
      if (cells[item] == nullptr) cells[item] = &result;
    }
  }
  std::vector<Row> rows;
  for (const std::string& name : order) {
    const Group& group = groups[name];
    std::string unit;
    bool one_unit = true, first = true;
    for (const auto& [component, cells] : group.cells)
      for (const ResultValue* cell : cells) {
        if (cell == nullptr) continue;
        if (first) unit = cell->unit;
        else if (cell->unit != unit) one_unit = false;
        first = false;
      }
    auto cells_of = [&](const std::vector<const ResultValue*>& cells) {
      std::vector<std::string> shown_cells;
      for (const ResultValue* cell : cells) {
        if (cell == nullptr) shown_cells.emplace_back();
        else if (one_unit || cell->unit.empty()) shown_cells.push_back(shown(cell->value));
        else shown_cells.push_back(shown(cell->value) + " " + cell->unit);
      }
      return shown_cells;
    };
    const std::string row_unit = one_unit ? unit : std::string();
    const bool per_component = group.components.size() > 1 || !group.components.front().empty();
    if (!per_component) {
      rows.push_back({name, row_unit, cells_of(group.cells.at(""))});
      continue;
    }
    for (const std::string& component : group.components) {
      if (component.empty()) rows.push_back({name, row_unit, cells_of(group.cells.at(""))});
      else {
        if (&component == &group.components.front()) rows.push_back({name, row_unit, {}});
        rows.push_back({"  " + component, "", cells_of(group.cells.at(component))});
      }
    }
  }
  return rows;
}

void print_line(std::ostream& out, std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  out << text << "\n";
}

// A table with one column per item, split into pages of columns that fit `width`.
void print_columns(std::ostream& out, const std::string& corner, const std::vector<std::string>& names,
                   const std::vector<Row>& rows, size_t width) {
  if (names.empty()) return;
  size_t label_width = columns_of(corner), unit_width = 4;
  for (const Row& row : rows) {
    label_width = std::max(label_width, columns_of(row.label));
    unit_width = std::max(unit_width, columns_of(row.unit));
  }
  std::vector<size_t> widths(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    widths[i] = std::max<size_t>(columns_of(names[i]), 6);
    for (const Row& row : rows)
      if (i < row.cells.size()) widths[i] = std::max(widths[i], columns_of(row.cells[i]));
  }
  const size_t lead = 2 + label_width + 2 + unit_width;
  for (size_t first = 0; first < names.size();) {
    size_t last = first, used = lead + 2 + widths[first];
    while (last + 1 < names.size() && used + 2 + widths[last + 1] <= width) used += 2 + widths[++last];
    std::string heading = "  " + padded(corner, label_width) + "  " + padded("", unit_width);
    for (size_t i = first; i <= last; ++i) heading += "  " + padded(names[i], widths[i], true);
    print_line(out, heading);
    for (const Row& row : rows) {
      std::string text = "  " + padded(row.label, label_width) + "  " + padded(row.unit, unit_width);
      if (!row.cells.empty())
        for (size_t i = first; i <= last; ++i) text += "  " + padded(row.cells[i], widths[i], true);
      print_line(out, text);
    }
    first = last + 1;
    if (first < names.size()) out << "\n";
  }
}

void print_results_list(std::ostream& out, const std::vector<ResultValue>& results, const char* indent) {
  size_t name_width = 0, value_width = 0;
  auto label = [](const ResultValue& r) { return r.component.empty() ? r.name : r.name + " (" + r.component + ")"; };
  for (const auto& result : results) {
    name_width = std::max(name_width, columns_of(label(result)));
    value_width = std::max(value_width, columns_of(shown(result.value)));
  }
  for (const auto& result : results)
    out << indent << padded(label(result), name_width) << "  " << padded(shown(result.value), value_width, true)
        << (result.unit.empty() ? "" : " ") << result.unit << "\n";
}

std::string plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

void print_sheet(const WalkedRun& run, const WalkedSheet& sheet, std::ostream& out, size_t width) {
  out << "\n" << (sheet.name.empty() ? std::string("Not on any flowsheet") : "Flowsheet " + sheet.name) << ": "
      << plural(sheet.streams.size(), "stream", "streams") << ", " << plural(sheet.blocks.size(), "block", "blocks")
      << "\n";

  if (!sheet.streams.empty()) {
    std::vector<std::string> names;
    std::vector<const std::vector<ResultValue>*> items;
    for (const auto& on_sheet : sheet.streams) {
      names.push_back(run.streams[on_sheet.stream].id);
      items.push_back(&run.streams[on_sheet.stream].results);
    }
    out << "\n";
    print_columns(out, "Stream", names, result_rows(items), width);
  }

  size_t reports = 0, texts = 0, blocks_with_errors = 0;
  for (const auto& on_sheet : sheet.blocks) {
    const WalkedBlock& block = run.blocks[on_sheet.block];
    out << "\n  Block " << block.id << (block.type.empty() ? "" : " (" + block.type + ")");
    if (!block.sub_id.empty()) out << " sub-block " << block.sub_id;
    out << "\n";
    print_results_list(out, block.results, "      ");
    if (!block.errors.empty()) {
      ++blocks_with_errors;
      out << "    Errors:\n";
      for (const auto& error : block.errors) {
        out << "      x" << error.count << "  " << error.text << "\n";
        reports += static_cast<size_t>(std::max(error.count, 0));
        ++texts;
      }
    }
    if (!on_sheet.connectivity_oid) continue;
    out << "    Ports:" << (on_sheet.ports.empty() ? " none" : "") << "\n";
    size_t port_width = 0, stream_width = 0;
    for (const auto& port : on_sheet.ports) {
      port_width = std::max(port_width, columns_of(port.port_name));
      stream_width = std::max(stream_width, columns_of(port.stream));
    }
    for (const auto& port : on_sheet.ports)
      out << "      " << (port.inlet ? "in   " : "out  ") << padded(port.port_name, port_width) << "  "
          << padded(port.stream, stream_width) << "  " << port.stream_type << "\n";
  }
  if (!sheet.blocks.empty())
    out << "\n  Error tally: " << plural(reports, "report", "reports") << " of " << plural(texts, "message", "messages")
        << " on " << blocks_with_errors << " of " << plural(sheet.blocks.size(), "block", "blocks") << "\n";
}

}  // namespace

void print_report(const WalkedRun& run, std::ostream& out, size_t width) {
  out << "Run          " << run.name << "\n"
      << "Date         " << run.date << "\n"
      << "Description  " << run.description << "\n"
      << "File         " << run.file << (run.reader.empty() ? "" : " (" + run.reader + " reader)") << "\n"
      << "Scale factor " << run.scale_factor << "\n";

  out << "\nComponents: " << run.components.size() << "\n";
  if (!run.components.empty()) {
    std::vector<std::string> names;
    std::vector<const std::vector<ResultValue>*> items;
    std::vector<std::string> aliases;
    for (const auto& component : run.components) {
      names.push_back(component.id);
      items.push_back(&component.results);
      aliases.push_back(component.alias);
    }
    std::vector<Row> rows = result_rows(items);
    rows.insert(rows.begin(), {"Alias", "", aliases});
    out << "\n";
    print_columns(out, "Component", names, rows, width);
  }

  if (!run.sheet_connections.empty()) {
    out << "\nSheet connections: " << run.sheet_connections.size() << "\n";
    for (const auto& connection : run.sheet_connections)
      out << "  " << connection.stream1 << " -> " << connection.stream2 << " (direction " << connection.direction
          << ")\n";
  }
  if (run.graphics_opened == 0) out << "\nThe reader gave no graphics: no ports and no drawing.\n";
  for (const auto& sheet : run.sheets) print_sheet(run, sheet, out, width);
}

}  // namespace tqmapper::report
