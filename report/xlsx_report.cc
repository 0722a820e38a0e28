#include "report/xlsx_report.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/text.h"
#include "report/balance.h"
#include "report/number_text.h"
#include "report/removed_on_signal.h"
#include "report/shown_results.h"

namespace tqmapper::report {
namespace {

constexpr size_t kMaxSheetName = 31;
// Beyond these a workbook holds no number: Excel reads a smaller magnitude as 0
// and refuses a larger one, so such numbers are written as their text.
constexpr double kSmallestCellNumber = 2.2250738585072014e-308;
constexpr double kLargestCellNumber = 9.99999999999999e307;

// Code points in UTF-8 text.
size_t length_of(const std::string& text) {
  size_t count = 0;
  // Bytes of the form 10xxxxxx continue a character begun earlier, so just the other bytes count:
  // "é" is the two bytes C3 A9 and counts as one.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// At most `limit` UTF-16 units of `text`, a surrogate pair kept whole.
Text cut(const Text& text, size_t limit) {
  if (text.size() <= limit) return text;
  const bool splits_a_pair = limit > 0 && text[limit - 1] >= 0xD800 && text[limit - 1] <= 0xDBFF;
  return text.substr(0, splits_a_pair ? limit - 1 : limit);
}

// Characters of UTF-8 text as Excel counts them: UTF-16 code units, two for a
// character beyond U+FFFF (a four-byte sequence).
size_t excel_length(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) count += ((c & 0xC0) != 0x80) + (c >= 0xF0);
  return count;
}

// The longest start of `text` of at most `limit` characters as Excel counts them, cut between characters.
std::string_view excel_prefix(std::string_view text, size_t limit) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    count += 1 + (c >= 0xF0);
    if (count > limit) return text.substr(0, i);
  }
  return text;
}

Text without_apostrophes_around(Text name) {
  while (!name.empty() && name.front() == u'\'') name.erase(0, 1);
  while (!name.empty() && name.back() == u'\'') name.pop_back();
  return name;
}

// Sheet names as Excel takes them: without the characters it forbids (and
// controls, which the workbook's XML cannot hold), at most 31 characters as
// Excel counts them (UTF-16 units), neither beginning nor ending with an
// apostrophe after the cut, unique ignoring letter case as Excel compares
// them ("Ärger" and "ärger" are one name; Unicode simple case folding), and
// never "History", which Excel keeps for itself.
class SheetNames {
 public:
  SheetNames() { taken_.insert(fold_case(u"history")); }

  std::string take(const std::string& wanted) {
    Text name;
    for (char16_t c : text_from_utf8(wanted))
      name += std::u16string_view(u"[]:*?/\\").find(c) != std::u16string_view::npos || c < 0x20 || c == 0x7F ||
                      c == 0xFFFE || c == 0xFFFF
                  ? u'_'
                  : c;
    name = without_apostrophes_around(name);
    if (name.empty()) name = u"Sheet";
    Text candidate = without_apostrophes_around(cut(name, kMaxSheetName));
    for (int n = 2; !taken_.insert(fold_case(candidate)).second; ++n) {
      const std::string number = std::to_string(n);
      const Text suffix = u" (" + Text(number.begin(), number.end()) + u")";
      candidate = without_apostrophes_around(cut(name, kMaxSheetName - suffix.size())) + suffix;
    }
    return utf8_from_text(candidate);
  }

 private:
  std::set<Text> taken_;
};

// What the workbook did to fit a limit of its format, for the Errors sheet.
struct WorkbookNote {
  std::string place;  // a sheet, or a sheet's cell
  std::string message;
};

// Writes into one workbook, meets the format's limits on each cell (a text cut
// with a mark saying so, a number beyond a cell's range as its text, each
// noted) and turns libxlsxwriter's refusals into an exception naming the cell.
class Workbook {
 public:
  Workbook(const std::string& path, std::string tmpdir, const WorkbookLimits& limits)
      : limits_(limits), tmpdir_(std::move(tmpdir)) {
    lxw_workbook_options options{};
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

  const WorkbookLimits& limits() const { return limits_; }

  // Sheets are filled one after the other: each cell goes on the sheet added last.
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

  void text(lxw_worksheet* sheet, size_t row, size_t column, std::string_view value, lxw_format* format = nullptr) {
    const size_t length = excel_length(value);
    std::string cell(value);
    if (length > limits_.cell_text) {
      const std::string mark = "\xE2\x80\xA6 [cut: " + grouped_count(length) +
                               " characters in all; --json and --csv write the whole text]";
      cell = std::string(excel_prefix(value, limits_.cell_text - std::min(limits_.cell_text, excel_length(mark)))) + mark;
      cell.resize(excel_prefix(cell, limits_.cell_text).size());
      note(cell_name(row, column), "a text of " + grouped_count(length) + " characters cut to the " +
                                       grouped_count(limits_.cell_text) + " a cell holds");
    }
    check(worksheet_write_string(sheet, index_row(row), index_column(row, column), cell.c_str(), format), row, column);
  }
  void number(lxw_worksheet* sheet, size_t row, size_t column, double value, lxw_format* format) {
    check(worksheet_write_number(sheet, index_row(row), index_column(row, column), value, format), row, column);
  }
  // A value: a number as a number, NaN (a value not calculated) as an empty
  // cell, so that formulas over the row work, and anything else (an
  // infinity, a text) as text.
  void value(lxw_worksheet* sheet, size_t row, size_t column, const std::optional<double>& number_value,
             const std::string& text_value, lxw_format* format) {
    if (number_value && std::isfinite(*number_value)) {
      const double magnitude = std::fabs(*number_value);
      if (magnitude == 0 || (magnitude >= kSmallestCellNumber && magnitude <= kLargestCellNumber))
        return number(sheet, row, column, *number_value, format);
      note(cell_name(row, column), "the number " + text_value + " is beyond what a cell holds as a number (" +
                                       "2.2250738585072E-308 to 9.99999999999999E+307 in magnitude) and is its text");
      text(sheet, row, column, text_value, right_);
    } else if (!(number_value && std::isnan(*number_value))) {
      text(sheet, row, column, text_value, right_);
    }
  }
  void value(lxw_worksheet* sheet, size_t row, size_t column, const ShownResult& result, lxw_format* format) {
    value(sheet, row, column, result.number ? std::optional(full_number(result)) : std::nullopt, result.text, format);
  }
  void value(lxw_worksheet* sheet, size_t row, size_t column, const BalanceCell& cell, lxw_format* format) {
    value(sheet, row, column, cell.number, cell.text, format);
  }

  void note(std::string place, std::string message) { notes_.push_back({std::move(place), std::move(message)}); }
  const std::vector<WorkbookNote>& notes() const { return notes_; }

  void close() {
    const lxw_error error = workbook_close(book_);
    // workbook_close frees the book even when it reports an error, so the pointer is cleared
    // before the throw; otherwise the destructor would close it a second time.
    book_ = nullptr;
    if (error != LXW_NO_ERROR) throw std::runtime_error(std::string("cannot write the workbook: ") + lxw_strerror(error));
  }

 private:
  std::string cell_name(size_t row, size_t column) const {
    char name[LXW_MAX_CELL_NAME_LENGTH];
    lxw_rowcol_to_cell(name, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column));
    return "sheet \"" + sheet_name_ + "\" cell " + name;
  }
  // The sheets below keep within the limits; past them is a fault of this file.
  lxw_row_t index_row(size_t row) const {
    if (row >= limits_.rows) fail(row, 0, "more rows than a sheet has (" + std::to_string(limits_.rows) + ")");
    return static_cast<lxw_row_t>(row);
  }
  lxw_col_t index_column(size_t row, size_t column) const {
    if (column >= limits_.columns)
      fail(row, column, "more columns than a sheet has (" + std::to_string(limits_.columns) + ")");
    return static_cast<lxw_col_t>(column);
  }
  void check(lxw_error error, size_t row, size_t column) const {
    if (error != LXW_NO_ERROR) fail(row, column, lxw_strerror(error));
  }
  [[noreturn]] void fail(size_t row, size_t column, const std::string& problem) const {
    throw std::runtime_error("sheet \"" + sheet_name_ + "\" row " + std::to_string(row + 1) + " column " +
                             std::to_string(column + 1) + ": " + problem);
  }

  WorkbookLimits limits_;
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
  std::vector<WorkbookNote> notes_;
};

// A table on as many sheets as its rows need: each sheet starts with the
// table's headings (`start` writes them and gives the rows they take) and is
// ended by `finish` with its row count; a further sheet is named after the
// first ("Blocks (2)"), and the workbook notes where the table goes on.
class Table {
 public:
  using Start = std::function<size_t(lxw_worksheet*)>;
  using Finish = std::function<void(lxw_worksheet*, size_t rows)>;
  Table(Workbook& book, SheetNames& names, std::string first_name, Start start, Finish finish = nullptr)
      : book_(book), names_(names), first_name_(std::move(first_name)), start_(std::move(start)),
        finish_(std::move(finish)) {
    open(first_name_);
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  struct Place {
    lxw_worksheet* sheet;
    size_t row;
  };
  // Where the table's next row goes.
  Place next_row() {
    if (rows_ >= book_.limits().rows) {
      close();
      const std::string name = names_.take(first_name_);
      book_.note("sheet \"" + name + "\"", "goes on from sheet \"" + sheet_name_ + "\", whose " +
                                                grouped_count(book_.limits().rows) + " rows are full");
      open(name);
    }
    return {sheet_, rows_++};
  }
  // A row left empty, unless it would begin a sheet.
  void skip_row() {
    if (rows_ < book_.limits().rows) ++rows_;
  }
  void close() {
    if (finish_ && sheet_ != nullptr) finish_(sheet_, rows_);
    sheet_ = nullptr;
  }

 private:
  void open(const std::string& name) {
    sheet_ = book_.sheet(name);
    sheet_name_ = name;
    rows_ = start_(sheet_);
  }

  Workbook& book_;
  SheetNames& names_;
  std::string first_name_, sheet_name_;
  Start start_;
  Finish finish_;
  lxw_worksheet* sheet_ = nullptr;
  size_t rows_ = 0;
};

// Runs of at most `per_sheet` of `count` columns: [first, end) each, one at least.
std::vector<std::pair<size_t, size_t>> column_runs(size_t count, size_t per_sheet) {
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t first = 0; first == 0 || first < count; first += per_sheet)
    runs.emplace_back(first, std::min(count, first + per_sheet));
  return runs;
}

// The name of a sheet in a run of columns: the first's, or a further one's, noted with what it holds.
std::string run_sheet(Workbook& book, SheetNames& names, const std::string& first_name, size_t first, size_t end,
                      const char* held) {
  if (first == 0) return first_name;
  const std::string name = names.take(first_name);
  book.note("sheet \"" + name + "\"", std::string("holds ") + held + " " + grouped_count(first + 1) + " to " +
                                            grouped_count(end) + " of sheet \"" + first_name + "\", whose " +
                                            grouped_count(book.limits().columns) + " columns are full");
  return name;
}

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

// Every result of a flowsheet's streams: Property, Component, Phase, Unit,
// then a column per stream (on further sheets past a sheet's columns).
void stream_sheets(Workbook& book, SheetNames& names, const std::string& first_name, const WalkedRun& run,
                   const WalkedSheet& on_sheet, const Units& units) {
  constexpr size_t kLabels = 4;
  std::vector<std::vector<ShownResult>> results;
  results.reserve(on_sheet.streams.size());
  for (const auto& stream : on_sheet.streams)
    results.push_back(shown_results(run.streams[stream.stream].results, ItemKind::stream, units));
  std::vector<const std::vector<ShownResult>*> items;
  for (const auto& item : results) items.push_back(&item);
  std::vector<ItemRow> rows;
  for (ItemRow& row : item_rows(items, true))
    if (!row.heading) rows.push_back(std::move(row));
  std::vector<lxw_format*> formats;
  for (const ItemRow& row : rows) formats.push_back(book.number_format(format_for(row.cells)));

  for (const auto& [first, end] : column_runs(on_sheet.streams.size(), book.limits().columns - kLabels)) {
    const size_t columns = kLabels + end - first;
    const auto start = [&, first = first, end = end](lxw_worksheet* sheet) -> size_t {
      std::vector<std::string> titles{"Property", "Component", "Phase", "Unit"};
      for (size_t i = first; i < end; ++i) titles.push_back(run.streams[on_sheet.streams[i].stream].id);
      headers(book, sheet, 0, titles);
      worksheet_set_column(sheet, 0, 0, 24, nullptr);
      worksheet_set_column(sheet, 1, 2, 16, nullptr);
      worksheet_set_column(sheet, 3, 3, 12, nullptr);
      if (end > first) worksheet_set_column(sheet, kLabels, last_column(columns - 1), 14, nullptr);
      worksheet_freeze_panes(sheet, 1, kLabels);
      print_setup(sheet, std::make_pair(size_t{0}, size_t{0}), 1, columns);
      return 1;
    };
    const auto finish = [columns](lxw_worksheet* sheet, size_t used) {
      if (used > 1) worksheet_autofilter(sheet, 0, 0, last_row(used - 1), last_column(columns - 1));
    };
    Table table(book, names, run_sheet(book, names, first_name, first, end, "streams"), start, finish);
    for (size_t r = 0; r < rows.size(); ++r) {
      const ItemRow& item_row = rows[r];
      const auto [sheet, row] = table.next_row();
      book.text(sheet, row, 0, item_row.property);
      book.text(sheet, row, 1, item_row.component);
      book.text(sheet, row, 2, item_row.phase);
      book.text(sheet, row, 3, item_row.unit);
      for (size_t i = first; i < end; ++i)
        if (item_row.cells[i] != nullptr) book.value(sheet, row, kLabels + i - first, *item_row.cells[i], formats[r]);
    }
    table.close();
  }
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out.empty() ? std::string("—") : out;
}

// A flowsheet's balance: a title block, then the material streams as columns
// (From, To, the labelled rows, compounds under their quantity), then the
// energy streams. Streams past a sheet's columns go on in a further sheet,
// rows past its rows too, each under the title block and the stream headings.
void balance_sheets(Workbook& book, SheetNames& names, const std::string& first_name, const Balance& balance,
                    const SheetBalance& flowsheet) {
  constexpr size_t kLabels = 2;
  std::string packages;
  for (const auto& name : flowsheet.property_packages) packages += (packages.empty() ? "" : ", ") + name;
  size_t label_width = 12, unit_width = 6;
  for (const BalanceRow& balance_row : flowsheet.rows) {
    const std::string& label = balance_row.component.empty() ? balance_row.label : balance_row.component;
    label_width = std::max(label_width, length_of(label) + (balance_row.component.empty() ? 1 : 3));
    unit_width = std::max(unit_width, length_of(balance_row.unit) + 1);
  }
  for (const auto& stream : flowsheet.energy_streams) label_width = std::max(label_width, length_of(stream.name) + 1);

  for (const auto& [first, end] : column_runs(flowsheet.streams.size(), book.limits().columns - kLabels)) {
    std::vector<double> widths;
    size_t lines = 1;
    for (size_t i = first; i < end; ++i) {
      const std::string& name = flowsheet.streams[i].name;
      const size_t width = std::clamp<size_t>(std::max(longest_word(name), std::min<size_t>(length_of(name), 14)), 11, 28);
      widths.push_back(static_cast<double>(width + 2));
      lines = std::max(lines, std::min<size_t>((length_of(name) + width - 1) / width, 4));
    }
    if (!flowsheet.energy_streams.empty())
      while (widths.size() < 3) widths.push_back(13);
    size_t header_row = 0, last_title_row = 0;
    const auto start = [&, first = first, end = end](lxw_worksheet* sheet) -> size_t {
      size_t row = 0;
      book.text(sheet, row++, 0, "Heat and material balance", book.title());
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
      header_row = row;
      book.text(sheet, row, 0, "Stream", book.header());
      book.text(sheet, row, 1, "Unit", book.header());
      for (size_t i = first; i < end; ++i)
        book.text(sheet, row, kLabels + i - first, flowsheet.streams[i].name, book.wrapped_header());
      worksheet_set_row(sheet, last_row(row), 15.0 * static_cast<double>(lines), nullptr);
      ++row;
      for (const bool from : {true, false}) {
        book.text(sheet, row, 0, from ? "From" : "To", book.bold());
        for (size_t i = first; i < end; ++i)
          book.text(sheet, row, kLabels + i - first, joined(from ? flowsheet.streams[i].from : flowsheet.streams[i].to),
                    book.right());
        ++row;
      }
      last_title_row = row - 1;
      worksheet_set_column(sheet, 0, 0, static_cast<double>(std::min<size_t>(label_width, 40)), nullptr);
      worksheet_set_column(sheet, 1, 1, static_cast<double>(std::min<size_t>(unit_width, 14)), nullptr);
      for (size_t i = 0; i < widths.size() && kLabels + i < book.limits().columns; ++i)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(kLabels + i), static_cast<lxw_col_t>(kLabels + i), widths[i],
                             nullptr);
      worksheet_freeze_panes(sheet, last_row(last_title_row + 1), kLabels);
      print_setup(sheet, std::make_pair(header_row, last_title_row), kLabels, kLabels + widths.size());
      return row;
    };
    Table table(book, names, run_sheet(book, names, first_name, first, end, "streams"), start);
    std::string group;
    for (const BalanceRow& balance_row : flowsheet.rows) {
      if (!balance_row.component.empty() && group != balance_row.label + "\n" + balance_row.unit) {
        group = balance_row.label + "\n" + balance_row.unit;
        const auto [sheet, row] = table.next_row();
        book.text(sheet, row, 0, balance_row.label, book.bold());
        book.text(sheet, row, 1, balance_row.unit);
      } else if (balance_row.component.empty()) {
        group.clear();
      }
      const auto [sheet, row] = table.next_row();
      const std::string& label = balance_row.component.empty() ? balance_row.label : balance_row.component;
      book.text(sheet, row, 0, label, balance_row.component.empty() ? nullptr : book.indented());
      if (balance_row.component.empty()) book.text(sheet, row, 1, balance_row.unit);
      lxw_format* format = book.number_format(format_for(balance_row.cells));
      for (size_t i = first; i < end; ++i) book.value(sheet, row, kLabels + i - first, balance_row.cells[i], format);
    }
    // The energy streams once, with the first of the sheets.
    if (first == 0 && !flowsheet.energy_streams.empty()) {
      table.skip_row();
      {
        const auto [sheet, row] = table.next_row();
        book.text(sheet, row, 0, "Energy stream", book.header());
        book.text(sheet, row, 1, "Unit", book.header());
        for (size_t c = 0; c < 3; ++c)
          book.text(sheet, row, kLabels + c, c == 0 ? "Duty" : c == 1 ? "From" : "To", book.wrapped_header());
      }
      for (const auto& stream : flowsheet.energy_streams) {
        const auto [sheet, row] = table.next_row();
        book.text(sheet, row, 0, stream.name);
        book.text(sheet, row, 1, stream.unit);
        book.value(sheet, row, kLabels, stream.duty, book.number_format(format_for({stream.duty})));
        book.text(sheet, row, kLabels + 1, joined(stream.from), book.right());
        book.text(sheet, row, kLabels + 2, joined(stream.to), book.right());
      }
    }
    table.close();
  }
}

// Every block's key figures, a row each.
void block_summary_sheets(Workbook& book, SheetNames& names, const std::string& first_name, const Balance& balance) {
  const auto start = [&](lxw_worksheet* sheet) -> size_t {
    headers(book, sheet, 0, {"Flowsheet", "Block", "Type", "Figure", "Component", "Value", "Unit"});
    worksheet_set_column(sheet, 0, 2, 16, nullptr);
    worksheet_set_column(sheet, 3, 3, 30, nullptr);
    worksheet_set_column(sheet, 4, 6, 14, nullptr);
    worksheet_freeze_panes(sheet, 1, 2);
    print_setup(sheet, std::make_pair(size_t{0}, size_t{0}), 0, 7);
    return 1;
  };
  const auto finish = [](lxw_worksheet* sheet, size_t rows) {
    if (rows > 1) worksheet_autofilter(sheet, 0, 0, last_row(rows - 1), 6);
  };
  Table table(book, names, first_name, start, finish);
  for (const auto& flowsheet : balance.sheets)
    for (const auto& block : flowsheet.blocks)
      for (const auto& figure : block.key_figures) {
        const auto [sheet, row] = table.next_row();
        book.text(sheet, row, 0, flowsheet.name);
        book.text(sheet, row, 1, block.id);
        book.text(sheet, row, 2, block.type_label);
        book.text(sheet, row, 3, figure.label);
        book.text(sheet, row, 4, figure.component);
        book.value(sheet, row, 5, figure.value, book.number_format(format_for({figure.value})));
        book.text(sheet, row, 6, figure.unit);
      }
  table.close();
}

// Each column's stage profile: a title row, a header row, a row per stage;
// quantities past a sheet's columns on further sheets.
void profile_sheets(Workbook& book, SheetNames& names, const std::string& first_name, const Balance& balance) {
  size_t widest = 1;
  for (const auto& flowsheet : balance.sheets)
    for (const auto& block : flowsheet.blocks)
      if (block.profile) widest = std::max(widest, block.profile->columns.size());
  for (const auto& [first, end] : column_runs(widest, book.limits().columns - 1)) {
    const auto start = [&, first = first, end = end](lxw_worksheet* sheet) -> size_t {
      worksheet_set_column(sheet, 0, 0, 16, nullptr);
      worksheet_set_column(sheet, 1, last_column(end - first), 13, nullptr);
      print_setup(sheet, std::nullopt, 1, end - first + 1);
      return 0;
    };
    Table table(book, names, run_sheet(book, names, first_name, first, end, "quantities"), start);
    for (const auto& flowsheet : balance.sheets)
      for (const auto& block : flowsheet.blocks) {
        if (!block.profile) continue;
        const ColumnProfile& profile = *block.profile;
        const size_t last = std::min(end, profile.columns.size());
        {
          const auto [sheet, row] = table.next_row();
          book.text(sheet, row, 0, block.id + " (" + block.type_label + ")", book.bold());
        }
        {
          const auto [sheet, row] = table.next_row();
          book.text(sheet, row, 0, "Stage", book.header());
          for (size_t c = first; c < last; ++c) {
            const ProfileColumn& column = profile.columns[c];
            book.text(sheet, row, 1 + c - first,
                      column.unit.empty() ? column.label : column.label + " (" + column.unit + ")", book.wrapped_header());
          }
          worksheet_set_row(sheet, last_row(row), 30, nullptr);
        }
        for (size_t stage = 0; stage < profile.stages.size(); ++stage) {
          const auto [sheet, row] = table.next_row();
          book.text(sheet, row, 0, profile.stages[stage]);
          for (size_t c = first; c < last; ++c)
            if (const auto& value = profile.columns[c].values[stage])
              book.value(sheet, row, 1 + c - first, BalanceCell{value, shortest_text(*value)},
                         book.number_format("0.000E+00"));
        }
        table.skip_row();
      }
    table.close();
  }
}

// Components as rows, their results as columns: a header row of names and one
// of units (results past a sheet's columns on further sheets).
void component_sheets(Workbook& book, SheetNames& names, const std::string& first_name, const WalkedRun& run,
                      const Units& units) {
  constexpr size_t kLabels = 2;
  std::vector<std::vector<ShownResult>> results;
  results.reserve(run.components.size());
  for (const auto& component : run.components)
    results.push_back(shown_results(component.results, ItemKind::component, units));
  std::vector<const std::vector<ShownResult>*> items;
  for (const auto& item : results) items.push_back(&item);
  std::vector<ItemRow> columns;
  for (ItemRow& row : item_rows(items, false))
    if (!row.heading) columns.push_back(std::move(row));
  // Each column's format found once, not once per cell.
  std::vector<lxw_format*> formats;
  for (const ItemRow& column : columns) formats.push_back(book.number_format(format_for(column.cells)));

  for (const auto& [first, end] : column_runs(columns.size(), book.limits().columns - kLabels)) {
    const auto start = [&, first = first, end = end](lxw_worksheet* sheet) -> size_t {
      book.text(sheet, 0, 0, "Component", book.header());
      book.text(sheet, 0, 1, "Alias", book.header());
      book.text(sheet, 1, 0, "", book.header());
      book.text(sheet, 1, 1, "", book.header());
      for (size_t c = first; c < end; ++c) {
        const ItemRow& column = columns[c];
        book.text(sheet, 0, kLabels + c - first,
                  column.component.empty() ? column.property : column.property + " (" + column.component + ")",
                  book.header());
        book.text(sheet, 1, kLabels + c - first, column.unit, book.header());
      }
      worksheet_set_column(sheet, 0, 0, 20, nullptr);
      worksheet_set_column(sheet, 1, last_column(kLabels + end - first - 1), 16, nullptr);
      worksheet_freeze_panes(sheet, 2, 1);
      return 2;
    };
    Table table(book, names, run_sheet(book, names, first_name, first, end, "results"), start);
    for (size_t i = 0; i < run.components.size(); ++i) {
      const auto [sheet, row] = table.next_row();
      book.text(sheet, row, 0, run.components[i].id);
      book.text(sheet, row, 1, run.components[i].alias);
      for (size_t c = first; c < end; ++c)
        if (const ShownResult* cell = columns[c].cells[i]) book.value(sheet, row, kLabels + c - first, *cell, formats[c]);
    }
    table.close();
  }
}

void block_sheets(Workbook& book, SheetNames& names, const std::string& first_name, const WalkedRun& run,
                  const Units& units) {
  const auto start = [&](lxw_worksheet* sheet) -> size_t {
    headers(book, sheet, 0, {"Block", "Type", "Sub-block", "Property", "Component", "Value", "Unit"});
    worksheet_set_column(sheet, 0, 4, 18, nullptr);
    worksheet_set_column(sheet, 5, 6, 14, nullptr);
    worksheet_freeze_panes(sheet, 1, 1);
    return 1;
  };
  const auto finish = [](lxw_worksheet* sheet, size_t rows) {
    if (rows > 1) worksheet_autofilter(sheet, 0, 0, last_row(rows - 1), 6);
  };
  Table table(book, names, first_name, start, finish);
  for (const auto& block : run.blocks) {
    const std::vector<ShownResult> results = shown_results(block.results, ItemKind::block, units);
    for (const ShownResult& result : results) {
      const auto [sheet, row] = table.next_row();
      book.text(sheet, row, 0, block.id);
      book.text(sheet, row, 1, block.type);
      book.text(sheet, row, 2, block.sub_id);
      book.text(sheet, row, 3, result.property);
      book.text(sheet, row, 4, result.component);
      book.value(sheet, row, 5, result, book.number_format(format_for({&result})));
      book.text(sheet, row, 6, result.unit);
    }
  }
  table.close();
}

void port_sheets(Workbook& book, SheetNames& names, const std::string& first_name, const WalkedRun& run) {
  const auto start = [&](lxw_worksheet* sheet) -> size_t {
    headers(book, sheet, 0, {"Flowsheet", "Block", "Direction", "Port", "Stream", "Stream type"});
    worksheet_set_column(sheet, 0, 5, 18, nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
    return 1;
  };
  Table table(book, names, first_name, start);
  for (const auto& on_sheet : run.sheets)
    for (const auto& block : on_sheet.blocks)
      for (const auto& port : block.ports) {
        const auto [sheet, row] = table.next_row();
        book.text(sheet, row, 0, on_sheet.name);
        book.text(sheet, row, 1, run.blocks[block.block].id);
        book.text(sheet, row, 2, port.inlet ? "in" : "out");
        book.text(sheet, row, 3, port.port_name);
        book.text(sheet, row, 4, port.stream);
        book.text(sheet, row, 5, port.stream_type);
      }
  table.close();
}

// The blocks' error tallies, the reader's notices, then what the workbook did
// to fit its format (notes made while this sheet is written included).
void error_sheets(Workbook& book, SheetNames& names, const std::string& first_name, const WalkedRun& run) {
  const auto start = [&](lxw_worksheet* sheet) -> size_t {
    headers(book, sheet, 0, {"From", "Item", "Type", "Message", "Count"});
    worksheet_set_column(sheet, 0, 0, 10, nullptr);
    worksheet_set_column(sheet, 1, 2, 18, nullptr);
    worksheet_set_column(sheet, 3, 3, 60, nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
    return 1;
  };
  Table table(book, names, first_name, start);
  for (const auto& block : run.blocks)
    for (const auto& error : block.errors) {
      const auto [sheet, row] = table.next_row();
      book.text(sheet, row, 0, "block");
      book.text(sheet, row, 1, block.id);
      book.text(sheet, row, 2, block.type);
      book.text(sheet, row, 3, error.text);
      book.number(sheet, row, 4, error.count, book.number_format("0"));
    }
  for (const auto& notice : run.notices) {
    const auto [sheet, row] = table.next_row();
    book.text(sheet, row, 0, "reader");
    book.text(sheet, row, 1, notice.file == run.file ? notice.place : notice.file + ": " + notice.place);
    book.text(sheet, row, 3, notice.message);
  }
  for (size_t n = 0; n < book.notes().size(); ++n) {
    const auto [sheet, row] = table.next_row();
    const WorkbookNote note = book.notes()[n];  // a copy: writing it may add a note
    book.text(sheet, row, 0, "workbook");
    book.text(sheet, row, 1, note.place);
    book.text(sheet, row, 3, note.message);
  }
  table.close();
}

// libxlsxwriter writes numbers with printf ("%.16G" and the like), which
// follows LC_NUMERIC: after a reader set a comma-decimal locale, a cell would
// read <v>300,5</v>. This thread uses the C locale while the workbook is made.
class ClassicNumbers {
 public:
  ClassicNumbers() : classic_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
    if (classic_ == static_cast<locale_t>(nullptr)) throw std::bad_alloc();
    previous_ = uselocale(classic_);
  }
  ~ClassicNumbers() {
    uselocale(previous_);
    freelocale(classic_);
  }
  ClassicNumbers(const ClassicNumbers&) = delete;
  ClassicNumbers& operator=(const ClassicNumbers&) = delete;

 private:
  locale_t classic_;
  locale_t previous_;
};

// libxlsxwriter writes a workbook only to a path, which it opens by name:
// the path is in a folder of our own (mode 0700) in the temporary folder, so
// that nobody else can put anything there. Both are removed however the
// writing ends, a signal included.
class TemporaryWorkbook {
 public:
  TemporaryWorkbook() {
    std::string pattern =
        std::filesystem::absolute(std::filesystem::temp_directory_path() / "tqmapper-report-XXXXXX").string();
    {
      const SignalsHeld held;
      if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder for the workbook in " + pattern + ": " +
                                 std::strerror(errno));
      folder_ = pattern;
      folder_removed_.emplace(AT_FDCWD, folder_, RemovedOnSignal::Kind::folder);
    }
    path_ = folder_ + "/workbook.xlsx";
    path_removed_.emplace(AT_FDCWD, path_);
  }
  ~TemporaryWorkbook() {
    const SignalsHeld held;
    ::unlink(path_.c_str());
    path_removed_.reset();
    ::rmdir(folder_.c_str());
    folder_removed_.reset();
  }
  TemporaryWorkbook(const TemporaryWorkbook&) = delete;
  TemporaryWorkbook& operator=(const TemporaryWorkbook&) = delete;
  const std::string& path() const { return path_; }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_, path_;
  std::optional<RemovedOnSignal> folder_removed_, path_removed_;
};

}  // namespace

void write_xlsx(const WalkedRun& run, const Units& units, std::ostream& out, const WorkbookLimits& limits) {
  const ClassicNumbers classic_numbers;
  TemporaryWorkbook file;
  {
    Workbook book(file.path(), file.folder(), limits);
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
    for (size_t i = 0; i < run.sheets.size(); ++i) balance_sheets(book, names, balance_names[i], balance, balance.sheets[i]);
    for (size_t i = 0; i < run.sheets.size(); ++i) stream_sheets(book, names, all_names[i], run, run.sheets[i], units);
    block_summary_sheets(book, names, fixed[4], balance);
    bool profiles = false;
    for (const auto& sheet : balance.sheets)
      for (const auto& block : sheet.blocks) profiles = profiles || block.profile.has_value();
    if (profiles) profile_sheets(book, names, fixed[5], balance);
    component_sheets(book, names, fixed[0], run, units);
    block_sheets(book, names, fixed[1], run, units);
    port_sheets(book, names, fixed[2], run);
    error_sheets(book, names, fixed[3], run);
    book.close();
  }
  std::ifstream in(file.path(), std::ios::binary);
  std::vector<char> chunk(size_t{1} << 16);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    out.write(chunk.data(), in.gcount());
  }
  if (!in.eof()) throw std::runtime_error("cannot read back the workbook from " + file.path());
}

}  // namespace tqmapper::report
