/*
 * Lays out a Balance as plain text for a page of a given width. print_balance writes the run's
 * header and notices, then hands the sheets to print_sheet, which goes on through streams, energy
 * streams and blocks down to a column's stage profile. The tabular parts are first gathered as
 * finished strings in a Table, and print_table settles their widths, wrapping, eliding and paging.
 * Nothing is kept between calls: the functions share the output stream, the width and the rule
 * that a Table's rows have a cell for each header.
 */
#include "report/balance_text.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/number_text.h"
#include "report/printable.h"
#include "report/text_report.h"

namespace tqmapper::report {
namespace {

// At most `limit` columns of `text`, which is printable already: a longer
// text elided, with its length where it is long (printable_within).
std::string fitted(const std::string& text, size_t limit) { return printable_within(text, limit); }

// `text`, printable already, in lines of at most `limit` columns, broken at blanks where it can.
std::vector<std::string> wrapped(const std::string& text, size_t limit) { return printable_lines(text, limit); }

// The width of the longest word of `text`.
size_t words_width(const std::string& text) {
  // The loop also runs at start == size (an empty text, or one ending in a blank), where substr is
  // still valid and gives an empty word. "Molar flow" gives 5.
  size_t longest = 0;
  for (size_t start = 0; start <= text.size();) {
    const size_t blank = std::min(text.find(' ', start), text.size());
    longest = std::max(longest, columns_of(std::string_view(text).substr(start, blank - start)));
    start = blank + 1;
  }
  return longest;
}

// Appends and never cuts: a text wider than `width` goes in whole and pushes the rest of the line
// to the right, so callers fit or wrap it first. The fill is counted in columns, not bytes, since
// the two can differ: the dash of list_or_dash takes three bytes in UTF-8.
void pad(std::string& line, std::string_view text, size_t width, bool right) {
  const size_t used = columns_of(text);
  const size_t fill = used >= width ? 0 : width - used;
  if (right) line.append(fill, ' ');
  line.append(text);
  if (!right) line.append(fill, ' ');
}

// Cells are padded to their column's full width, so a short or blank last cell leaves blanks at
// the line's end, which are dropped here. A row of blank cells comes out as an empty line.
void print_line(std::ostream& out, std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  out << text << '\n';
}

// A value at six significant digits; NaN (DWSIM's "not calculated") as no text.
std::string shown(const BalanceCell& cell) {
  // Where the cell has a number its text is not used, not even for NaN.
  if (cell.number) return std::isnan(*cell.number) ? std::string() : rounded_text(*cell.number, 6);
  return printable(cell.text);
}

// A table whose first `labels` columns are repeated on every page of columns.
struct Table {
  // Must not exceed the number of headers, as print_table indexes headers and widths by it. The
  // stream table sets 2, for label and unit.
  size_t labels = 1;
  std::vector<std::string> headers;  // per column, wrapped to the column's width
  std::vector<bool> right;           // per column
  // A row needs a cell for each header, since print_table reads row[c] without a check; a blank
  // cell is an empty string.
  std::vector<std::vector<std::string>> rows;
};

// Caps on the width a column gets from its content: a longer cell is elided by fitted(), a longer
// header wrapped.
constexpr size_t kDataColumnLimit = 16;
constexpr size_t kLabelColumnLimit = 36;

// Works in three steps: a wished width per column from its cells and header; then narrowing until
// the label columns and the widest value column fit the page; then groups of value columns, with
// the label columns in front of each group. Headers are wrapped again, and cells elided, to the
// final widths.
void print_table(std::ostream& out, const Table& table, size_t page_width, const std::string& indent) {
  const size_t count = table.headers.size();
  std::vector<size_t> widths(count, 0);
  for (size_t c = 0; c < count; ++c) {
    const size_t limit = c < table.labels ? kLabelColumnLimit : kDataColumnLimit;
    for (const auto& row : table.rows) widths[c] = std::max(widths[c], std::min(columns_of(row[c]), limit));
    // A header wraps to the column's values, but keeps its words whole where
    // they fit the limit.
    size_t header = 0;
    // With values 6 wide, "Molar flow rate" wraps at max(6, 5) = 6 columns and so costs lines, not
    // width. With values 3 wide it wraps at 5, its longest word.
    for (const auto& line : wrapped(table.headers[c], std::max(widths[c], std::min(words_width(table.headers[c]), limit))))
      header = std::max(header, columns_of(line));
    widths[c] = std::max(widths[c], std::min(header, limit));
  }
  // The label columns and one column of values fit the page: labels give way
  // first, down to 8 columns each, then the values.
  const auto lead_width = [&] {
    // The 2 added to a width is the gap written after a cell.
    size_t lead = indent.size();
    for (size_t c = 0; c < table.labels && c < count; ++c) lead += widths[c] + 2;
    return lead;
  };
  size_t widest_value = 0;
  for (size_t c = table.labels; c < count; ++c) widest_value = std::max(widest_value, widths[c]);
  // With a page of 60, an indent of 2, labels of 36 and 6 and a value column of 16, the sum is 2 +
  // 38 + 8 + 16 + 2 = 66, so the first label loses six columns and ends at 30. Taking one column
  // at a time from the widest label spares the narrow ones.
  while (lead_width() + widest_value + 2 > page_width) {
    const auto widest_label = std::max_element(widths.begin(), widths.begin() + std::min(table.labels, count));
    // Ends the loop where nothing more can be taken: there are no label columns, or the widest is
    // down to 8. The end is tested before the dereference. What is still too wide then falls to
    // the value columns.
    if (widest_label == widths.begin() + std::min(table.labels, count) || *widest_label <= 8) break;
    --*widest_label;
  }
  const size_t lead = lead_width();
  // Value columns shrink to the room beside the labels but are not cut below 4, so on a very
  // narrow page lines can run past page_width. The comparison comes before the subtraction because
  // size_t would wrap round.
  for (size_t c = table.labels; c < count; ++c)
    widths[c] = std::min(widths[c], std::max<size_t>(4, page_width > lead + 2 ? page_width - lead - 2 : 0));
  // The second condition lets a table without value columns through once, so its labels are still
  // printed; the break at the end of the body then stops it.
  for (size_t first = table.labels; first < count || first == table.labels;) {
    // A group takes its first column whatever its width, so `first` moves on and the loop ends.
    // With a page of 80, a lead of 20 and columns 12 wide, a column takes 14: four reach 76, and a
    // fifth would reach 90, so it starts the next group.
    size_t last = first, used = lead;
    while (last < count && (last == first || used + widths[last] + 2 <= page_width)) used += widths[last++] + 2;
    std::vector<size_t> shown_columns;
    for (size_t c = 0; c < table.labels; ++c) shown_columns.push_back(c);
    for (size_t c = first; c < last; ++c) shown_columns.push_back(c);
    std::vector<std::vector<std::string>> header_lines;
    size_t depth = 0;
    for (size_t c : shown_columns) {
      // An empty header gives no lines, so a table whose headers are all empty has depth 0 and
      // starts straight with its rows, as a block's key figures do.
      header_lines.push_back(table.headers[c].empty() ? std::vector<std::string>{} : wrapped(table.headers[c], widths[c]));
      depth = std::max(depth, header_lines.back().size());
    }
    for (size_t line = 0; line < depth; ++line) {
      std::string text = indent;
      for (size_t k = 0; k < shown_columns.size(); ++k) {
        const size_t c = shown_columns[k];
        // Headers sit on the bottom lines, over their values.
        const size_t offset = depth - header_lines[k].size();
        pad(text, line >= offset ? header_lines[k][line - offset] : "", widths[c], table.right[c]);
        text += "  ";
      }
      print_line(out, text);
    }
    for (const auto& row : table.rows) {
      std::string text = indent;
      for (size_t c : shown_columns) {
        pad(text, fitted(row[c], widths[c]), widths[c], table.right[c]);
        text += "  ";
      }
      print_line(out, text);
    }
    if (last >= count) break;
    out << '\n';
    first = last;
  }
}

// An empty list gives a dash, not a blank cell. The names go through printable here, so callers
// pass them raw.
std::string list_or_dash(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + printable(name);
  return out.empty() ? "—" : out;
}

// `text` over as many lines as the page needs, each after `indent`.
void print_wrapped(std::ostream& out, const std::string& text, const std::string& indent, size_t width) {
  // At least 8 columns are kept for the text, so the subtraction cannot wrap below zero. With a
  // width of 12 and an indent of 6, lines may thus reach 14 columns.
  for (const auto& line : wrapped(text, width > indent.size() + 8 ? width - indent.size() : 8)) out << indent << line << '\n';
}

// Only a count of 1 takes the singular: 0 gives "0 blocks".
std::string plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Streams become columns and properties rows. The order of sheet.streams fixes the columns, so
// row.cells must hold one cell per stream in that same order.
void print_streams(std::ostream& out, const SheetBalance& sheet, size_t width) {
  Table table;
  table.labels = 2;
  table.headers = {"", ""};
  table.right = {false, false};
  for (const auto& stream : sheet.streams) {
    table.headers.push_back(printable(stream.name));
    table.right.push_back(true);
  }
  // `cell` turns a stream into its text; the unit column stays blank.
  const auto text_row = [&](const char* label, auto&& cell) {
    std::vector<std::string> row{label, ""};
    for (const auto& stream : sheet.streams) row.push_back(cell(stream));
    table.rows.push_back(std::move(row));
  };
  text_row("From", [](const StreamColumn& s) { return list_or_dash(s.from); });
  text_row("To", [](const StreamColumn& s) { return list_or_dash(s.to); });
  std::string group;
  for (const auto& row : sheet.rows) {
    std::vector<std::string> cells;
    if (row.component.empty()) {
      group.clear();
      cells = {printable(row.label), printable(row.unit)};
    } else {
      // One heading serves a run of component rows with the same label and unit, and the
      // components follow indented under it. The joined text always holds a newline, so a cleared
      // `group` never matches it: components after a plain row get their heading again.
      if (group != row.label + "\n" + row.unit) {
        group = row.label + "\n" + row.unit;
        std::vector<std::string> heading{printable(row.label), printable(row.unit)};
        // Fills the stream columns with empty cells; without them print_table would read past the
        // row's end.
        heading.resize(table.headers.size());
        table.rows.push_back(std::move(heading));
      }
      cells = {"  " + printable(row.component), ""};
    }
    for (const auto& cell : row.cells) cells.push_back(shown(cell));
    table.rows.push_back(std::move(cells));
  }
  out << "\n  Material streams\n";
  print_table(out, table, width, "  ");
}

// With the default single label column only the name is repeated on further groups. From and To
// count as value columns, so their cells are elided beyond 16 columns.
void print_energy_streams(std::ostream& out, const SheetBalance& sheet, size_t width) {
  Table table;
  table.headers = {"Energy", "From", "To", "Duty", ""};
  table.right = {false, false, false, true, false};
  for (const auto& stream : sheet.energy_streams)
    table.rows.push_back({printable(stream.name), list_or_dash(stream.from), list_or_dash(stream.to),
                          shown(stream.duty), printable(stream.unit)});
  out << "\n";
  print_table(out, table, width, "  ");
}

// One row per stage. column.values is indexed by stage without a check, so it must be at least as
// long as profile.stages.
void print_profile(std::ostream& out, const ColumnProfile& profile, size_t width) {
  Table table;
  table.headers = {"Stage"};
  table.right = {false};
  for (const auto& column : profile.columns) {
    table.headers.push_back(printable(column.label) + (column.unit.empty() ? "" : " (" + printable(column.unit) + ")"));
    table.right.push_back(true);
  }
  for (size_t stage = 0; stage < profile.stages.size(); ++stage) {
    std::vector<std::string> row{printable(profile.stages[stage])};
    for (const auto& column : profile.columns) {
      const auto& value = column.values[stage];
      // A missing value and a NaN both give an empty cell, which keeps the later columns in place.
      row.push_back(value && !std::isnan(*value) ? rounded_text(*value, 6) : std::string());
    }
    table.rows.push_back(std::move(row));
  }
  out << "    Stage profile\n";
  print_table(out, table, width, "      ");
}

// Parts the block lacks are left out, down to the id line alone.
void print_block(std::ostream& out, const BlockSummary& block, size_t width) {
  out << "\n";
  print_wrapped(out, printable(block.id) + (block.type.empty() ? "" : " (" + printable(block.type_label) + ")"), "  ",
                width);
  if (!block.inlets.empty()) print_wrapped(out, "in:  " + list_or_dash(block.inlets), "    ", width);
  if (!block.outlets.empty()) print_wrapped(out, "out: " + list_or_dash(block.outlets), "    ", width);
  Table table;
  table.headers = {"", "", ""};
  table.right = {false, true, false};
  // A figure that belongs to a component carries it in the label, as in "label (H2O)", since the
  // table has no column for it.
  for (const auto& figure : block.key_figures)
    table.rows.push_back({printable(figure.component.empty() ? figure.label : figure.label + " (" + figure.component + ")"),
                          shown(figure.value), printable(figure.unit)});
  if (!table.rows.empty()) print_table(out, table, width, "      ");
  if (!block.other_results.empty())
    print_wrapped(out, "(" + plural(block.other_results.size(), "more result", "more results") + ": --all shows them)",
                  "      ", width);
  for (const auto& error : block.errors)
    print_wrapped(out, "Error x" + std::to_string(error.count) + ": " + printable(error.text), "    ", width);
  if (block.profile) print_profile(out, *block.profile, width);
}

// The heading counts what follows, as in "Flowsheet Main: 3 material streams, 1 energy stream, 2
// blocks". Empty sections are skipped here because print_streams and print_energy_streams would
// print their headings even over no data.
void print_sheet(std::ostream& out, const SheetBalance& sheet, size_t width) {
  out << "\n";
  print_wrapped(out,
                (sheet.name.empty() ? std::string("Not on any flowsheet") : "Flowsheet " + printable(sheet.name)) + ": " +
                    plural(sheet.streams.size(), "material stream", "material streams") + ", " +
                    plural(sheet.energy_streams.size(), "energy stream", "energy streams") + ", " +
                    plural(sheet.blocks.size(), "block", "blocks"),
                "", width);
  if (sheet.property_packages.size() == 1)
    print_wrapped(out, "Property package: " + printable(sheet.property_packages[0]), "  ", width);
  else if (!sheet.property_packages.empty())
    print_wrapped(out, "Property packages: " + list_or_dash(sheet.property_packages), "  ", width);
  if (!sheet.streams.empty()) print_streams(out, sheet, width);
  if (!sheet.energy_streams.empty()) print_energy_streams(out, sheet, width);
  if (!sheet.blocks.empty()) out << "\n  Blocks\n";
  for (const auto& block : sheet.blocks) print_block(out, block, width);
}

}  // namespace

void print_balance(const Balance& balance, std::ostream& out, size_t width) {
  // A label and its value, whose further lines are indented as far as the label is wide.
  const auto line = [&](const std::string& label, const std::string& value) {
    // An empty value leaves out its line, label and all.
    if (value.empty()) return;
    // The labels passed below are 10 columns wide, so at a width of 80 the value wraps at 70.
    // Below a width of 30 it still gets 20 columns and can run past the page.
    const std::vector<std::string> lines = printable_lines(value, width > label.size() + 20 ? width - label.size() : 20);
    for (size_t i = 0; i < lines.size(); ++i) out << (i == 0 ? label : std::string(label.size(), ' ')) << lines[i] << "\n";
  };
  line("Run       ", balance.run_name);
  line("File      ", balance.file);
  line("Saved     ", balance.saved_on);
  line("Saved by  ", balance.saved_by);
  line("Units     ", balance.unit_set);
  print_notices(balance.notices, balance.file, out, width);
  if (!balance.graphics) {
    out << "\n";
    print_wrapped(out, "The reader gave no graphics: no ports, so no From and To.", "", width);
  }
  for (const auto& sheet : balance.sheets) print_sheet(out, sheet, width);
  out << "\n";
  print_wrapped(out, "(--all shows every result of every item, as read)", "", width);
}

}  // namespace tqmapper::report
