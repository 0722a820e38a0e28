#include "report/text_report.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "report/number_text.h"
#include "report/printable.h"
#include "report/shown_results.h"

namespace tqmapper::report {
namespace {

// How wide each kind of column may grow on a page `width` columns wide, so that
// no column is wider than the page and one long text cannot widen a table:
// longer texts are cut with their length (printable_within).
struct ColumnCaps {
  size_t label, unit, cell;
};

ColumnCaps caps_for(size_t width) {
  return {std::max<size_t>(12, width * 3 / 8), std::clamp<size_t>(width / 8, 4, 16), std::max<size_t>(40, width / 4)};
}

// Values up to this wide line up on the right of a results list; a longer text starts where they do.
constexpr size_t kAlignedValue = 24;

// `text` padded to `width` columns on `line`, which a table reuses for every
// line: a table of many items writes millions of cells.
void append_padded(std::string& line, std::string_view text, size_t width, bool right = false) {
  const size_t used = columns_of(text);
  const size_t fill = used >= width ? 0 : width - used;
  if (right) line.append(fill, ' ');
  line.append(text);
  if (!right) line.append(fill, ' ');
}

// Numbers to six significant digits; any other text as the reader wrote it, within `width` columns.
std::string shown(const ShownResult& result, size_t width) {
  return result.number ? rounded_text(*result.number, 6) : printable_within(result.text, width);
}

// A row of its own above an item table's rows (the components' aliases).
struct LeadingRow {
  std::string label;
  std::vector<std::string> cells;
};

// What rows_left_out needs of a table's rows whatever the page: for each row
// the rows above it of the same property, component and unit (none for a
// heading), and where each group of a result and its component rows ends.
struct RowRelations {
  std::vector<std::vector<size_t>> same_above;
  std::vector<std::pair<size_t, size_t>> groups;  // [first, end)
};

RowRelations relations_of(const std::vector<ItemRow>& rows) {
  RowRelations relations;
  relations.same_above.resize(rows.size());
  std::map<std::tuple<std::string_view, std::string_view, std::string_view>, std::vector<size_t>> earlier;
  for (size_t r = 0; r < rows.size(); ++r) {
    const ItemRow& row = rows[r];
    if (row.heading) continue;
    auto& same_key = earlier[{row.property, row.component, row.unit}];
    relations.same_above[r] = same_key;
    same_key.push_back(r);
  }
  for (size_t group = 0; group < rows.size();) {
    size_t end = group + 1;
    while (end < rows.size() && !rows[end].component.empty() && rows[end].phase == rows[group].phase &&
           rows[end].property == rows[group].property && rows[end].unit == rows[group].unit)
      ++end;
    relations.groups.emplace_back(group, end);
    group = end;
  }
  return relations;
}

// Which rows a page of columns [first, last] leaves out: rows without a value
// there and, unless `all_rows`, phase rows each of whose values there is also
// the value of the same property, component and unit in the mixture or a
// phase above. A group's first row (heading or whole-item row) stays while any
// of its component rows does. `folded` is set when a repeating row is left out.
std::vector<bool> rows_left_out(const std::vector<ItemRow>& rows, const RowRelations& relations, size_t first,
                                size_t last, bool all_rows, bool& folded) {
  std::vector<bool> out(rows.size(), false);
  for (size_t r = 0; r < rows.size(); ++r) {
    const ItemRow& row = rows[r];
    if (row.heading) continue;
    bool empty = true, repeats = !row.phase.empty();
    for (size_t i = first; i <= last; ++i) {
      const ShownResult* cell = row.cells[i];
      if (cell == nullptr) continue;
      empty = false;
      bool found = false;
      for (size_t q : relations.same_above[r]) {
        const ShownResult* other = rows[q].cells[i];
        found = found || (other != nullptr && other->text == cell->text);
      }
      repeats = repeats && found;
    }
    out[r] = empty || (!all_rows && repeats);
    folded = folded || (!empty && out[r]);
  }
  for (const auto& [group, end] : relations.groups) {
    bool all = rows[group].heading || out[group];
    for (size_t k = group + 1; k < end; ++k) all = all && out[k];
    out[group] = all;
  }
  return out;
}

void print_line(std::ostream& out, std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.put('\n');
}

// A table with one column per item, split into pages of columns that fit
// `style.width`; phases under a heading of their own, components indented
// under their result. `names` and the leading rows' cells are the reader's
// texts. Returns whether repeating phase rows were left out.
bool print_item_table(std::ostream& out, const std::string& corner, const std::vector<std::string>& names,
                      const std::vector<LeadingRow>& leading, const std::vector<ItemRow>& rows,
                      const TextStyle& style) {
  if (names.empty()) return false;
  const ColumnCaps caps = caps_for(style.width);
  std::vector<std::string> labels, units;
  for (const ItemRow& row : rows) {
    const size_t indent = row.phase.empty() ? 0 : 2;
    const bool first_of_group = row.component.empty();  // a heading or a whole-item row
    labels.push_back(std::string(indent, ' ') + (first_of_group ? printable_within(row.property, caps.label - indent)
                                                                : "  " + printable_within(row.component, caps.label - indent - 2)));
    units.push_back(first_of_group ? printable_within(row.unit, caps.unit) : std::string());
  }
  size_t label_width = columns_of(corner), unit_width = 4;
  for (const auto& row : leading) label_width = std::max(label_width, columns_of(row.label));
  for (size_t r = 0; r < rows.size(); ++r) {
    label_width = std::max(label_width, columns_of(labels[r]));
    unit_width = std::max(unit_width, columns_of(units[r]));
  }
  const size_t lead = 2 + label_width + 2 + unit_width;
  // A page holds at least one column, however narrow.
  const size_t cell_cap = std::max<size_t>(6, std::min(caps.cell, style.width > lead + 2 ? style.width - lead - 2 : 0));
  // An item's column: each row's text and the column's width, made when its
  // page is laid out and let go once it is printed, so that a table of
  // thousands of items holds a page of texts at a time.
  struct Column {
    std::string name;
    std::vector<std::string> leading, cells;
    size_t width = 0;
  };
  std::map<size_t, Column> columns;
  const auto column = [&](size_t i) -> const Column& {
    auto [at, fresh] = columns.try_emplace(i);
    if (!fresh) return at->second;
    Column& made = at->second;
    made.name = printable_within(names[i], cell_cap);
    made.width = std::max<size_t>(columns_of(made.name), 6);
    for (const auto& row : leading) {
      made.leading.push_back(printable_within(row.cells[i], cell_cap));
      made.width = std::max(made.width, columns_of(made.leading.back()));
    }
    made.cells.reserve(rows.size());
    for (const ItemRow& row : rows) {
      const ShownResult* cell = i < row.cells.size() ? row.cells[i] : nullptr;
      made.cells.push_back(cell == nullptr ? std::string() : shown(*cell, cell_cap));
      made.width = std::max(made.width, columns_of(made.cells.back()));
    }
    return made;
  };
  std::string text;  // the line being made
  auto line = [&](std::string_view label, std::string_view unit) {
    text.assign("  ");
    append_padded(text, label, label_width);
    text.append("  ");
    append_padded(text, unit, unit_width);
  };
  auto cell = [&](std::string_view cell_text, size_t width) {
    text.append("  ");
    append_padded(text, cell_text, width, true);
  };
  const RowRelations relations = relations_of(rows);
  bool folded = false;
  for (size_t first = 0; first < names.size();) {
    size_t last = first, used = lead + 2 + column(first).width;
    while (last + 1 < names.size() && used + 2 + column(last + 1).width <= style.width) used += 2 + column(++last).width;
    line(corner, "");
    for (size_t i = first; i <= last; ++i) cell(column(i).name, column(i).width);
    print_line(out, text);
    for (size_t k = 0; k < leading.size(); ++k) {
      line(leading[k].label, "");
      for (size_t i = first; i <= last; ++i) cell(column(i).leading[k], column(i).width);
      print_line(out, text);
    }
    const std::vector<bool> left_out = rows_left_out(rows, relations, first, last, style.all_rows, folded);
    std::string phase;
    for (size_t r = 0; r < rows.size(); ++r) {
      if (left_out[r]) continue;
      if (rows[r].phase != phase) {
        phase = rows[r].phase;
        if (!phase.empty()) {
          line(printable_within(phase, caps.label) + " phase", "");  // no cells: it may run on over the units
          print_line(out, text);
        }
      }
      line(labels[r], units[r]);
      if (!rows[r].heading)
        for (size_t i = first; i <= last; ++i) cell(column(i).cells[r], column(i).width);
      print_line(out, text);
    }
    columns.erase(columns.begin(), columns.upper_bound(last));
    first = last + 1;
    if (first < names.size()) out << "\n";
  }
  return folded;
}

// One line per result: its name, its value (numbers lined up on the right,
// longer texts from where they start, cut to the page) and its unit.
void print_results_list(std::ostream& out, const std::vector<ShownResult>& results, const char* indent,
                        const TextStyle& style) {
  const ColumnCaps caps = caps_for(style.width);
  size_t name_width = 0, unit_width = 0, value_width = 0;
  std::vector<std::string> labels, values, units;
  labels.reserve(results.size());
  units.reserve(results.size());
  for (const auto& r : results) {
    labels.push_back(r.component.empty() ? printable_within(r.property, caps.label)
                                         : printable_within(r.property + " (" + r.component + ")", caps.label));
    units.push_back(printable_within(r.unit, caps.unit));
    name_width = std::max(name_width, columns_of(labels.back()));
    unit_width = std::max(unit_width, columns_of(units.back()));
  }
  const size_t used = std::string_view(indent).size() + name_width + 2 + (unit_width == 0 ? 0 : 1 + unit_width);
  const size_t value_room = std::max<size_t>(6, style.width > used ? style.width - used : 0);
  const size_t aligned = std::min(kAlignedValue, value_room);
  values.reserve(results.size());
  for (const auto& r : results) {
    values.push_back(shown(r, value_room));
    if (columns_of(values.back()) <= aligned) value_width = std::max(value_width, columns_of(values.back()));
  }
  std::string text;
  for (size_t i = 0; i < results.size(); ++i) {
    text.assign(indent);
    append_padded(text, labels[i], name_width);
    text.append("  ");
    append_padded(text, values[i], value_width, true);
    if (!units[i].empty()) text.append(" ").append(units[i]);
    text.append("\n");
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
}

// `lead` then `text`'s lines, each further line indented as far as `lead` is wide.
void print_wrapped(std::ostream& out, const std::string& lead, std::string_view text, size_t width) {
  const size_t indent = columns_of(lead);
  const std::vector<std::string> lines = printable_lines(text, width > indent + 20 ? width - indent : 20);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = (i == 0 ? lead : std::string(indent, ' ')) + lines[i];
    print_line(out, line);
  }
}

std::string plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

void print_sheet(const WalkedRun& run, const WalkedSheet& sheet, const Units& units, std::ostream& out,
                 const TextStyle& style) {
  const ColumnCaps caps = caps_for(style.width);
  out << "\n"
      << (sheet.name.empty() ? std::string("Not on any flowsheet")
                             : "Flowsheet " + printable_within(sheet.name, style.width / 2))
      << ": " << plural(sheet.streams.size(), "stream", "streams") << ", "
      << plural(sheet.blocks.size(), "block", "blocks") << "\n";

  if (!sheet.streams.empty()) {
    std::vector<std::string> names;
    std::vector<std::vector<ShownResult>> results;
    results.reserve(sheet.streams.size());
    for (const auto& on_sheet : sheet.streams) {
      const WalkedStream& stream = run.streams[on_sheet.stream];
      names.push_back(stream.id);
      results.push_back(shown_results(stream.results, ItemKind::stream, units));
    }
    std::vector<const std::vector<ShownResult>*> items;
    for (const auto& item : results) items.push_back(&item);
    out << "\n";
    if (print_item_table(out, "Stream", names, {}, item_rows(items, true), style))
      print_wrapped(out, "  ", "(phase rows that repeat the mixture or another phase are left out; --all shows them)",
                    style.width);
  }

  size_t reports = 0, texts = 0, blocks_with_errors = 0;
  for (const auto& on_sheet : sheet.blocks) {
    const WalkedBlock& block = run.blocks[on_sheet.block];
    // "  Block <id> (<type>) sub-block <sub-block>", each part cut to what the page leaves it.
    std::string heading = "  Block " + printable_within(block.id, style.width / 2);
    const auto room = [&](size_t around) {
      const size_t used = columns_of(heading) + around;
      return std::max<size_t>(8, style.width > used ? style.width - used : 0);
    };
    if (!block.type.empty()) heading += " (" + printable_within(block.type, std::min(caps.label, room(3))) + ")";
    if (!block.sub_id.empty()) heading += " sub-block " + printable_within(block.sub_id, room(11));
    print_line(out, heading);
    print_results_list(out, shown_results(block.results, ItemKind::block, units), "      ", style);
    if (!block.errors.empty()) {
      ++blocks_with_errors;
      out << "    Errors:\n";
      for (const auto& error : block.errors) {
        print_wrapped(out, "      x" + std::to_string(error.count) + "  ", error.text, style.width);
        reports += static_cast<size_t>(std::max(error.count, 0));
        ++texts;
      }
    }
    if (!on_sheet.connectivity_oid) continue;
    out << "    Ports:" << (on_sheet.ports.empty() ? " none" : "") << "\n";
    std::vector<std::string> port_names, stream_names, stream_types;
    size_t port_width = 0, stream_width = 0, type_width = 0;
    for (const auto& port : on_sheet.ports) {
      stream_types.push_back(printable_within(port.stream_type, caps.unit));
      type_width = std::max(type_width, columns_of(stream_types.back()));
    }
    // "      in   " before the port's and the stream's name, two blanks after each.
    const size_t name_cap = std::max<size_t>(8, style.width > 15 + type_width ? (style.width - 15 - type_width) / 2 : 0);
    for (const auto& port : on_sheet.ports) {
      port_names.push_back(printable_within(port.port_name, std::min(caps.label, name_cap)));
      stream_names.push_back(printable_within(port.stream, std::min(caps.label, name_cap)));
      port_width = std::max(port_width, columns_of(port_names.back()));
      stream_width = std::max(stream_width, columns_of(stream_names.back()));
    }
    for (size_t p = 0; p < on_sheet.ports.size(); ++p) {
      const WalkedPort& port = on_sheet.ports[p];
      std::string line = std::string("      ") + (port.inlet ? "in   " : "out  ");
      append_padded(line, port_names[p], port_width);
      line.append("  ");
      append_padded(line, stream_names[p], stream_width);
      line.append("  ").append(stream_types[p]);
      print_line(out, line);
    }
  }
  if (!sheet.blocks.empty()) {
    out << "\n";
    print_wrapped(out, "  Error tally: ",
                  plural(reports, "report", "reports") + " of " + plural(texts, "message", "messages") + " on " +
                      std::to_string(blocks_with_errors) + " of " + plural(sheet.blocks.size(), "block", "blocks"),
                  style.width);
  }
}

}  // namespace

void print_notices(const std::vector<ReaderNotice>& notices, const std::string& file, std::ostream& out, size_t width) {
  if (notices.empty()) return;
  out << "\nReader notices: " << notices.size() << "\n";
  for (const auto& notice : notices)
    print_wrapped(out, "  - ", (notice.file == file ? std::string() : notice.file + ": ") + notice.place + ": " + notice.message,
                  width);
}

void print_report(const WalkedRun& run, const Units& units, std::ostream& out, const TextStyle& style) {
  print_wrapped(out, "Run          ", run.name, style.width);
  print_wrapped(out, "Date         ", run.date, style.width);
  print_wrapped(out, "Description  ", run.description, style.width);
  print_wrapped(out, "File         ", run.reader.empty() ? run.file : run.file + " (" + run.reader + " reader)",
                style.width);
  out << "Scale factor " << shortest_text(run.scale_factor) << "\n";

  print_notices(run.notices, run.file, out, style.width);

  out << "\nComponents: " << run.components.size() << "\n";
  if (!run.components.empty()) {
    std::vector<std::string> names, aliases;
    std::vector<std::vector<ShownResult>> results;
    results.reserve(run.components.size());
    for (const auto& component : run.components) {
      names.push_back(component.id);
      aliases.push_back(component.alias);
      results.push_back(shown_results(component.results, ItemKind::component, units));
    }
    std::vector<const std::vector<ShownResult>*> items;
    for (const auto& item : results) items.push_back(&item);
    out << "\n";
    print_item_table(out, "Component", names, {{"Alias", aliases}}, item_rows(items, false), style);
  }

  if (!run.sheet_connections.empty()) {
    out << "\nSheet connections: " << run.sheet_connections.size() << "\n";
    const size_t name_width = std::max<size_t>(12, style.width / 2 - 16);
    for (const auto& connection : run.sheet_connections)
      out << "  " << printable_within(connection.stream1, name_width) << " -> "
          << printable_within(connection.stream2, name_width) << " (direction " << connection.direction << ")\n";
  }
  if (run.graphics_opened == 0) {
    out << "\n";
    print_wrapped(out, "", "The reader gave no graphics: no ports and no drawing.", style.width);
  }
  for (const auto& sheet : run.sheets) print_sheet(run, sheet, units, out, style);
}

}  // namespace tqmapper::report
