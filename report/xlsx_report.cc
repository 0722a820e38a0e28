#include "report/xlsx_report.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <utility>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "report/balance.h"
#include "report/shown_results.h"

namespace tqmapper::report {
namespace {

constexpr size_t kMaxSheetName = 31;
constexpr size_t kMaxCellText = 32767;

// Code points in UTF-8 text.
size_t length_of(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// At most `limit` code points of `text`.
std::string cut(const std::string& text, size_t limit) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit) return text.substr(0, i);
  }
  return text;
}

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Sheet names: without the characters Excel forbids, 31 characters at most,
// unique ignoring letter case.
class SheetNames {
 public:
  std::string take(const std::string& wanted) {
    std::string name;
    for (char c : wanted) name += std::string_view("[]:*?/\\").find(c) == std::string_view::npos ? c : '_';
    while (!name.empty() && name.front() == '\'') name.erase(0, 1);
    while (!name.empty() && name.back() == '\'') name.pop_back();
    if (name.empty()) name = "Sheet";
    std::string candidate = cut(name, kMaxSheetName);
    for (int n = 2; !taken_.insert(lower_ascii(candidate)).second; ++n) {
      const std::string suffix = " (" + std::to_string(n) + ")";
      candidate = cut(name, kMaxSheetName - suffix.size()) + suffix;
    }
    return candidate;
  }

 private:
  std::set<std::string> taken_;
};

// Writes into one workbook and turns each of libxlsxwriter's refusals into an exception naming the cell.
class Workbook {
 public:
  explicit Workbook(const std::string& path) {
    lxw_workbook_options options{};
    tmpdir_ = std::filesystem::path(path).parent_path().string();
    options.tmpdir = tmpdir_.data();
    book_ = workbook_new_opt(path.c_str(), &options);
    if (book_ == nullptr) throw std::runtime_error("cannot start the workbook");
    header_ = workbook_add_format(book_);
    format_set_bold(header_);
    format_set_bottom(header_, LXW_BORDER_THIN);
    wrapped_header_ = workbook_add_format(book_);
    format_set_bold(wrapped_header_);
    format_set_bottom(wrapped_header_, LXW_BORDER_THIN);
    format_set_text_wrap(wrapped_header_);
    format_set_align(wrapped_header_, LXW_ALIGN_RIGHT);
    format_set_align(wrapped_header_, LXW_ALIGN_VERTICAL_BOTTOM);
    title_ = workbook_add_format(book_);
    format_set_bold(title_);
    format_set_font_size(title_, 14);
    bold_ = workbook_add_format(book_);
    format_set_bold(bold_);
    indented_ = workbook_add_format(book_);
    format_set_indent(indented_, 1);
    right_ = workbook_add_format(book_);
    format_set_align(right_, LXW_ALIGN_RIGHT);
  }
  ~Workbook() {
    if (book_ != nullptr) {
      // A workbook given up on is still closed so that libxlsxwriter frees it.
      workbook_close(book_);
    }
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  lxw_worksheet* sheet(const std::string& name) {
    lxw_worksheet* sheet = workbook_add_worksheet(book_, name.c_str());
    if (sheet == nullptr) throw std::runtime_error("cannot add the sheet \"" + name + "\"");
    sheet_name_ = name;
    return sheet;
  }

  lxw_format* number_format(const char* pattern) {
    auto [at, fresh] = formats_.try_emplace(pattern, nullptr);
    if (fresh) {
      at->second = workbook_add_format(book_);
      format_set_num_format(at->second, pattern);
    }
    return at->second;
  }
  lxw_format* header() const { return header_; }
  lxw_format* wrapped_header() const { return wrapped_header_; }
  lxw_format* title() const { return title_; }
  lxw_format* bold() const { return bold_; }
  lxw_format* indented() const { return indented_; }
  lxw_format* right() const { return right_; }

  void text(lxw_worksheet* sheet, size_t row, size_t column, const std::string& value, lxw_format* format = nullptr) {
    if (length_of(value) > kMaxCellText)
      fail(row, column, "a text of " + std::to_string(length_of(value)) + " characters is longer than a cell holds (" +
                            std::to_string(kMaxCellText) + ")");
    check(worksheet_write_string(sheet, index_row(row), index_column(row, column), value.c_str(), format), row, column);
  }
  void number(lxw_worksheet* sheet, size_t row, size_t column, double value, lxw_format* format) {
    check(worksheet_write_number(sheet, index_row(row), index_column(row, column), value, format), row, column);
  }
  // A value: a number as a number, NaN (a value not calculated) as an empty
  // cell, so that formulas over the row work, and anything else (an
  // infinity, a text) as text.
  void value(lxw_worksheet* sheet, size_t row, size_t column, const std::optional<double>& number_value,
             const std::string& text_value, lxw_format* format) {
    if (number_value && std::isfinite(*number_value)) number(sheet, row, column, *number_value, format);
    else if (!(number_value && std::isnan(*number_value))) text(sheet, row, column, text_value, right_);
  }
  void value(lxw_worksheet* sheet, size_t row, size_t column, const ShownResult& result, lxw_format* format) {
    value(sheet, row, column, result.number ? std::optional(full_number(result)) : std::nullopt, result.text, format);
  }
  void value(lxw_worksheet* sheet, size_t row, size_t column, const BalanceCell& cell, lxw_format* format) {
    value(sheet, row, column, cell.number, cell.text, format);
  }

  void close() {
    const lxw_error error = workbook_close(book_);
    book_ = nullptr;
    if (error != LXW_NO_ERROR) throw std::runtime_error(std::string("cannot write the workbook: ") + lxw_strerror(error));
  }

 private:
  lxw_row_t index_row(size_t row) const {
    if (row >= LXW_ROW_MAX) fail(row, 0, "more rows than a sheet has (" + std::to_string(LXW_ROW_MAX) + ")");
    return static_cast<lxw_row_t>(row);
  }
  lxw_col_t index_column(size_t row, size_t column) const {
    if (column >= LXW_COL_MAX) fail(row, column, "more columns than a sheet has (" + std::to_string(LXW_COL_MAX) + ")");
    return static_cast<lxw_col_t>(column);
  }
  void check(lxw_error error, size_t row, size_t column) const {
    if (error != LXW_NO_ERROR) fail(row, column, lxw_strerror(error));
  }
  [[noreturn]] void fail(size_t row, size_t column, const std::string& problem) const {
    throw std::runtime_error("sheet \"" + sheet_name_ + "\" row " + std::to_string(row + 1) + " column " +
                             std::to_string(column + 1) + ": " + problem);
  }

  std::string tmpdir_;
  lxw_workbook* book_ = nullptr;
  lxw_format* header_ = nullptr;
  lxw_format* wrapped_header_ = nullptr;
  lxw_format* title_ = nullptr;
  lxw_format* bold_ = nullptr;
  lxw_format* indented_ = nullptr;
  lxw_format* right_ = nullptr;
  std::map<std::string, lxw_format*> formats_;
  std::string sheet_name_;
};

// A format that shows a row's numbers to a sensible precision, from the
// largest of them.
const char* format_for_largest(double largest) {
  if (largest == 0) return "0.000";
  if (largest >= 1e7 || largest < 1e-3) return "0.000E+00";
  if (largest >= 1000) return "#,##0.0";
  if (largest >= 1) return "0.000";
  return "0.00000";
}

const char* format_for(const std::vector<const ShownResult*>& cells) {
  double largest = 0;
  for (const ShownResult* cell : cells)
    if (cell != nullptr && cell->number && std::isfinite(*cell->number))
      largest = std::max(largest, std::fabs(*cell->number));
  return format_for_largest(largest);
}

const char* format_for(const std::vector<BalanceCell>& cells) {
  double largest = 0;
  for (const BalanceCell& cell : cells)
    if (cell.number && std::isfinite(*cell.number)) largest = std::max(largest, std::fabs(*cell.number));
  return format_for_largest(largest);
}

lxw_row_t last_row(size_t row) { return static_cast<lxw_row_t>(std::min<size_t>(row, LXW_ROW_MAX - 1)); }
lxw_col_t last_column(size_t column) { return static_cast<lxw_col_t>(std::min<size_t>(column, LXW_COL_MAX - 1)); }

// Landscape A4, as wide as one page (unless the sheet has more columns than
// a page shows readably) and as long as it takes, the header rows and label
// columns printed on every page, page numbers at the foot.
constexpr size_t kColumnsOnAPage = 40;
void print_setup(lxw_worksheet* sheet, std::optional<std::pair<size_t, size_t>> title_rows, size_t label_columns,
                 size_t columns) {
  worksheet_set_landscape(sheet);
  worksheet_set_paper(sheet, 9);
  if (columns <= kColumnsOnAPage) worksheet_fit_to_pages(sheet, 1, 0);
  worksheet_set_margins(sheet, 0.4, 0.4, 0.5, 0.6);
  worksheet_set_footer(sheet, "&L&A&RPage &P of &N");
  if (title_rows) worksheet_repeat_rows(sheet, last_row(title_rows->first), last_row(title_rows->second));
  if (label_columns > 0) worksheet_repeat_columns(sheet, 0, last_column(label_columns - 1));
}

// Code points of the longest word of `text`.
size_t longest_word(const std::string& text) {
  size_t longest = 0, run = 0;
  for (unsigned char c : text) {
    if (c == ' ') run = 0;
    else if ((c & 0xC0) != 0x80) longest = std::max(longest, ++run);
  }
  return longest;
}

void headers(Workbook& book, lxw_worksheet* sheet, size_t row, const std::vector<std::string>& names) {
  for (size_t column = 0; column < names.size(); ++column) book.text(sheet, row, column, names[column], book.header());
}

void stream_sheet(Workbook& book, lxw_worksheet* sheet, const WalkedRun& run, const WalkedSheet& on_sheet,
                  const Units& units) {
  std::vector<std::string> names{"Property", "Component", "Phase", "Unit"};
  constexpr size_t kLabels = 4;
  std::vector<std::vector<ShownResult>> results;
  results.reserve(on_sheet.streams.size());
  for (const auto& stream : on_sheet.streams) {
    names.push_back(run.streams[stream.stream].id);
    results.push_back(shown_results(run.streams[stream.stream].results, ItemKind::stream, units));
  }
  std::vector<const std::vector<ShownResult>*> items;
  for (const auto& item : results) items.push_back(&item);
  headers(book, sheet, 0, names);
  size_t row = 1;
  for (const ItemRow& item_row : item_rows(items, true)) {
    if (item_row.heading) continue;
    book.text(sheet, row, 0, item_row.property);
    book.text(sheet, row, 1, item_row.component);
    book.text(sheet, row, 2, item_row.phase);
    book.text(sheet, row, 3, item_row.unit);
    lxw_format* format = book.number_format(format_for(item_row.cells));
    for (size_t i = 0; i < item_row.cells.size(); ++i)
      if (item_row.cells[i] != nullptr) book.value(sheet, row, kLabels + i, *item_row.cells[i], format);
    ++row;
  }
  worksheet_set_column(sheet, 0, 0, 24, nullptr);
  worksheet_set_column(sheet, 1, 2, 16, nullptr);
  worksheet_set_column(sheet, 3, 3, 12, nullptr);
  if (names.size() > kLabels)
    worksheet_set_column(sheet, kLabels, static_cast<lxw_col_t>(std::min<size_t>(names.size(), LXW_COL_MAX) - 1), 14,
                         nullptr);
  worksheet_freeze_panes(sheet, 1, kLabels);
  if (row > 1) worksheet_autofilter(sheet, 0, 0, last_row(row - 1), last_column(names.size() - 1));
  print_setup(sheet, std::make_pair(size_t{0}, size_t{0}), 1, names.size());
}

// A flowsheet's balance: a title block, then the material streams as columns
// (From, To, the labelled rows, compounds under their quantity), then the
// energy streams.
void balance_sheet(Workbook& book, lxw_worksheet* sheet, const Balance& balance, const SheetBalance& flowsheet) {
  constexpr size_t kLabels = 2;
  size_t row = 0;
  book.text(sheet, row++, 0, "Heat and material balance", book.title());
  std::string packages;
  for (const auto& name : flowsheet.property_packages) packages += (packages.empty() ? "" : ", ") + name;
  for (const auto& [label, value] : std::vector<std::pair<const char*, std::string>>{
           {"File", balance.file},
           {"Saved", balance.saved_on},
           {"Saved by", balance.saved_by},
           {"Flowsheet", flowsheet.name.empty() ? "Not on any flowsheet" : flowsheet.name},
           {"Unit set", balance.unit_set},
           {"Property package", packages}}) {
    book.text(sheet, row, 0, label, book.bold());
    book.text(sheet, row++, 1, value);
  }
  ++row;
  const size_t header_row = row;
  book.text(sheet, row, 0, "Stream", book.header());
  book.text(sheet, row, 1, "Unit", book.header());
  size_t lines = 1;
  std::vector<double> widths;
  for (size_t i = 0; i < flowsheet.streams.size(); ++i) {
    const std::string& name = flowsheet.streams[i].name;
    book.text(sheet, row, kLabels + i, name, book.wrapped_header());
    const size_t width = std::clamp<size_t>(std::max(longest_word(name), std::min<size_t>(length_of(name), 14)), 11, 28);
    widths.push_back(static_cast<double>(width + 2));
    lines = std::max(lines, std::min<size_t>((length_of(name) + width - 1) / width, 4));
  }
  worksheet_set_row(sheet, last_row(row), 15.0 * static_cast<double>(lines), nullptr);
  ++row;
  const auto ends = [&](const char* label, bool from) {
    book.text(sheet, row, 0, label, book.bold());
    for (size_t i = 0; i < flowsheet.streams.size(); ++i) {
      std::string names;
      for (const auto& block : from ? flowsheet.streams[i].from : flowsheet.streams[i].to)
        names += (names.empty() ? "" : ", ") + block;
      book.text(sheet, row, kLabels + i, names.empty() ? "—" : names, book.right());
    }
    ++row;
  };
  ends("From", true);
  ends("To", false);
  const size_t last_title_row = row - 1;
  size_t label_width = 12, unit_width = 6;
  std::string group;
  for (const BalanceRow& balance_row : flowsheet.rows) {
    if (!balance_row.component.empty() && group != balance_row.label + "\n" + balance_row.unit) {
      group = balance_row.label + "\n" + balance_row.unit;
      book.text(sheet, row, 0, balance_row.label, book.bold());
      book.text(sheet, row++, 1, balance_row.unit);
    } else if (balance_row.component.empty()) {
      group.clear();
    }
    const std::string& label = balance_row.component.empty() ? balance_row.label : balance_row.component;
    book.text(sheet, row, 0, label, balance_row.component.empty() ? nullptr : book.indented());
    if (balance_row.component.empty()) book.text(sheet, row, 1, balance_row.unit);
    label_width = std::max(label_width, length_of(label) + (balance_row.component.empty() ? 1 : 3));
    unit_width = std::max(unit_width, length_of(balance_row.unit) + 1);
    lxw_format* format = book.number_format(format_for(balance_row.cells));
    for (size_t i = 0; i < balance_row.cells.size(); ++i) book.value(sheet, row, kLabels + i, balance_row.cells[i], format);
    ++row;
  }
  if (!flowsheet.energy_streams.empty()) {
    ++row;
    book.text(sheet, row, 0, "Energy stream", book.header());
    book.text(sheet, row, 1, "Unit", book.header());
    for (size_t c = 0; c < 3; ++c) book.text(sheet, row, kLabels + c, c == 0 ? "Duty" : c == 1 ? "From" : "To", book.wrapped_header());
    ++row;
    for (const auto& stream : flowsheet.energy_streams) {
      book.text(sheet, row, 0, stream.name);
      book.text(sheet, row, 1, stream.unit);
      book.value(sheet, row, kLabels, stream.duty, book.number_format(format_for({stream.duty})));
      const auto list = [](const std::vector<std::string>& names) {
        std::string out;
        for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
        return out.empty() ? std::string("—") : out;
      };
      book.text(sheet, row, kLabels + 1, list(stream.from), book.right());
      book.text(sheet, row, kLabels + 2, list(stream.to), book.right());
      label_width = std::max(label_width, length_of(stream.name) + 1);
      ++row;
    }
    while (widths.size() < 3) widths.push_back(13);
  }
  worksheet_set_column(sheet, 0, 0, static_cast<double>(std::min<size_t>(label_width, 40)), nullptr);
  worksheet_set_column(sheet, 1, 1, static_cast<double>(std::min<size_t>(unit_width, 14)), nullptr);
  for (size_t i = 0; i < widths.size() && kLabels + i < LXW_COL_MAX; ++i)
    worksheet_set_column(sheet, static_cast<lxw_col_t>(kLabels + i), static_cast<lxw_col_t>(kLabels + i), widths[i], nullptr);
  worksheet_freeze_panes(sheet, last_row(last_title_row + 1), kLabels);
  print_setup(sheet, std::make_pair(header_row, last_title_row), kLabels, kLabels + widths.size());
}

// Every block's key figures, a row each.
void block_summary_sheet(Workbook& book, lxw_worksheet* sheet, const Balance& balance) {
  headers(book, sheet, 0, {"Flowsheet", "Block", "Type", "Figure", "Component", "Value", "Unit"});
  size_t row = 1;
  for (const auto& flowsheet : balance.sheets)
    for (const auto& block : flowsheet.blocks)
      for (const auto& figure : block.key_figures) {
        book.text(sheet, row, 0, flowsheet.name);
        book.text(sheet, row, 1, block.id);
        book.text(sheet, row, 2, block.type_label);
        book.text(sheet, row, 3, figure.label);
        book.text(sheet, row, 4, figure.component);
        book.value(sheet, row, 5, figure.value, book.number_format(format_for({figure.value})));
        book.text(sheet, row, 6, figure.unit);
        ++row;
      }
  worksheet_set_column(sheet, 0, 2, 16, nullptr);
  worksheet_set_column(sheet, 3, 3, 30, nullptr);
  worksheet_set_column(sheet, 4, 6, 14, nullptr);
  worksheet_freeze_panes(sheet, 1, 2);
  if (row > 1) worksheet_autofilter(sheet, 0, 0, last_row(row - 1), 6);
  print_setup(sheet, std::make_pair(size_t{0}, size_t{0}), 0, 7);
}

// Each column's stage profile: a title row, a header row, a row per stage.
void profile_sheet(Workbook& book, lxw_worksheet* sheet, const Balance& balance) {
  size_t row = 0, widest = 1;
  for (const auto& flowsheet : balance.sheets)
    for (const auto& block : flowsheet.blocks) {
      if (!block.profile) continue;
      const ColumnProfile& profile = *block.profile;
      book.text(sheet, row++, 0, block.id + " (" + block.type_label + ")", book.bold());
      book.text(sheet, row, 0, "Stage", book.header());
      for (size_t c = 0; c < profile.columns.size(); ++c) {
        const ProfileColumn& column = profile.columns[c];
        book.text(sheet, row, 1 + c, column.unit.empty() ? column.label : column.label + " (" + column.unit + ")",
                  book.wrapped_header());
      }
      worksheet_set_row(sheet, last_row(row), 30, nullptr);
      ++row;
      widest = std::max(widest, profile.columns.size());
      for (size_t stage = 0; stage < profile.stages.size(); ++stage) {
        book.text(sheet, row, 0, profile.stages[stage]);
        for (size_t c = 0; c < profile.columns.size(); ++c) {
          const auto& value = profile.columns[c].values[stage];
          if (value) book.value(sheet, row, 1 + c, BalanceCell{value, ""}, book.number_format("0.000E+00"));
        }
        ++row;
      }
      ++row;
    }
  worksheet_set_column(sheet, 0, 0, 16, nullptr);
  worksheet_set_column(sheet, 1, last_column(widest), 13, nullptr);
  print_setup(sheet, std::nullopt, 1, widest + 1);
}

// Components as rows, their results as columns: a header row of names and one of units.
void component_sheet(Workbook& book, lxw_worksheet* sheet, const WalkedRun& run, const Units& units) {
  std::vector<std::vector<ShownResult>> results;
  results.reserve(run.components.size());
  for (const auto& component : run.components)
    results.push_back(shown_results(component.results, ItemKind::component, units));
  std::vector<const std::vector<ShownResult>*> items;
  for (const auto& item : results) items.push_back(&item);
  std::vector<ItemRow> columns;
  for (ItemRow& row : item_rows(items, false))
    if (!row.heading) columns.push_back(std::move(row));
  book.text(sheet, 0, 0, "Component", book.header());
  book.text(sheet, 0, 1, "Alias", book.header());
  book.text(sheet, 1, 0, "", book.header());
  book.text(sheet, 1, 1, "", book.header());
  for (size_t c = 0; c < columns.size(); ++c) {
    const ItemRow& column = columns[c];
    book.text(sheet, 0, 2 + c, column.component.empty() ? column.property : column.property + " (" + column.component + ")",
              book.header());
    book.text(sheet, 1, 2 + c, column.unit, book.header());
  }
  for (size_t i = 0; i < run.components.size(); ++i) {
    book.text(sheet, 2 + i, 0, run.components[i].id);
    book.text(sheet, 2 + i, 1, run.components[i].alias);
    for (size_t c = 0; c < columns.size(); ++c)
      if (const ShownResult* cell = columns[c].cells[i])
        book.value(sheet, 2 + i, 2 + c, *cell, book.number_format(format_for(columns[c].cells)));
  }
  worksheet_set_column(sheet, 0, 0, 20, nullptr);
  worksheet_set_column(sheet, 1, static_cast<lxw_col_t>(std::min<size_t>(columns.size() + 1, LXW_COL_MAX - 1)), 16,
                       nullptr);
  worksheet_freeze_panes(sheet, 2, 1);
}

void block_sheet(Workbook& book, lxw_worksheet* sheet, const WalkedRun& run, const Units& units) {
  headers(book, sheet, 0, {"Block", "Type", "Sub-block", "Property", "Component", "Value", "Unit"});
  size_t row = 1;
  for (const auto& block : run.blocks) {
    const std::vector<ShownResult> results = shown_results(block.results, ItemKind::block, units);
    for (const ShownResult& result : results) {
      book.text(sheet, row, 0, block.id);
      book.text(sheet, row, 1, block.type);
      book.text(sheet, row, 2, block.sub_id);
      book.text(sheet, row, 3, result.property);
      book.text(sheet, row, 4, result.component);
      book.value(sheet, row, 5, result, book.number_format(format_for({&result})));
      book.text(sheet, row, 6, result.unit);
      ++row;
    }
  }
  worksheet_set_column(sheet, 0, 4, 18, nullptr);
  worksheet_set_column(sheet, 5, 6, 14, nullptr);
  worksheet_freeze_panes(sheet, 1, 1);
  if (row > 1) worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(row - 1), 6);
}

void port_sheet(Workbook& book, lxw_worksheet* sheet, const WalkedRun& run) {
  headers(book, sheet, 0, {"Flowsheet", "Block", "Direction", "Port", "Stream", "Stream type"});
  size_t row = 1;
  for (const auto& on_sheet : run.sheets)
    for (const auto& block : on_sheet.blocks)
      for (const auto& port : block.ports) {
        book.text(sheet, row, 0, on_sheet.name);
        book.text(sheet, row, 1, run.blocks[block.block].id);
        book.text(sheet, row, 2, port.inlet ? "in" : "out");
        book.text(sheet, row, 3, port.port_name);
        book.text(sheet, row, 4, port.stream);
        book.text(sheet, row, 5, port.stream_type);
        ++row;
      }
  worksheet_set_column(sheet, 0, 5, 18, nullptr);
  worksheet_freeze_panes(sheet, 1, 0);
}

void error_sheet(Workbook& book, lxw_worksheet* sheet, const WalkedRun& run) {
  headers(book, sheet, 0, {"Block", "Type", "Message", "Count"});
  size_t row = 1;
  for (const auto& block : run.blocks)
    for (const auto& error : block.errors) {
      book.text(sheet, row, 0, block.id);
      book.text(sheet, row, 1, block.type);
      book.text(sheet, row, 2, error.text);
      book.number(sheet, row, 3, error.count, book.number_format("0"));
      ++row;
    }
  worksheet_set_column(sheet, 0, 1, 18, nullptr);
  worksheet_set_column(sheet, 2, 2, 60, nullptr);
  worksheet_freeze_panes(sheet, 1, 0);
}

// A file of our own in the temporary folder, removed however the writing ends.
class TemporaryFile {
 public:
  TemporaryFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tqmapper-report-XXXXXX.xlsx").string();
    const int descriptor = mkstemps(pattern.data(), 5);
    if (descriptor < 0) throw std::runtime_error("cannot make a temporary file for the workbook in " + pattern);
    ::close(descriptor);
    path_ = pattern;
  }
  ~TemporaryFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

void write_xlsx(const WalkedRun& run, const Units& units, std::ostream& out) {
  TemporaryFile file;
  {
    Workbook book(file.path());
    SheetNames names;
    const std::vector<std::string> fixed{names.take("Components"), names.take("Blocks"), names.take("Ports"),
                                         names.take("Errors"), names.take("Block summary"), names.take("Profiles")};
    const Balance balance = make_balance(run, units);
    std::vector<std::string> balance_names, all_names;
    for (const auto& sheet : run.sheets)
      balance_names.push_back(names.take(sheet.name.empty() ? "Not on any flowsheet" : sheet.name));
    for (const auto& sheet : run.sheets)
      all_names.push_back(names.take(run.sheets.size() == 1 ? "All results"
                                                             : "All results " + (sheet.name.empty() ? std::string("Not on any flowsheet") : sheet.name)));
    for (size_t i = 0; i < run.sheets.size(); ++i) balance_sheet(book, book.sheet(balance_names[i]), balance, balance.sheets[i]);
    for (size_t i = 0; i < run.sheets.size(); ++i) stream_sheet(book, book.sheet(all_names[i]), run, run.sheets[i], units);
    block_summary_sheet(book, book.sheet(fixed[4]), balance);
    bool profiles = false;
    for (const auto& sheet : balance.sheets)
      for (const auto& block : sheet.blocks) profiles = profiles || block.profile.has_value();
    if (profiles) profile_sheet(book, book.sheet(fixed[5]), balance);
    component_sheet(book, book.sheet(fixed[0]), run, units);
    block_sheet(book, book.sheet(fixed[1]), run, units);
    port_sheet(book, book.sheet(fixed[2]), run);
    error_sheet(book, book.sheet(fixed[3]), run);
    book.close();
  }
  std::ifstream in(file.path(), std::ios::binary);
  out << in.rdbuf();
  if (!in) throw std::runtime_error("cannot read back the workbook from " + file.path());
}

}  // namespace tqmapper::report
