/*
 * Writes the walked run to one stream from front to back: head and style, page header, filter box,
 * drawing, sheets, errors, components and last the script. write_html sets that order and the
 * functions above it each append one closed piece of markup. Sheets refer to streams and blocks by
 * index into the run, results are turned into display form by shown_results, and for the wide
 * tables item_rows turns them into rows with one cell per column. The class names, element ids and
 * data attributes in the markup are shared with the style and script texts, so a rename has to
 * reach all of them.
 */
#include "report/html_report.h"

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "report/number_text.h"
#include "report/printable.h"
#include "report/shown_results.h"
#include "report/svg_drawing.h"
#include "report/svg_text.h"

namespace tqmapper::report {
namespace {

// A raw string ends at the first closing parenthesis followed by a double quote, so that pair
// can't occur inside. The drawing has marking rules of its own, with stroke and fill, because a
// background colour does nothing on SVG groups. The filter bar's z-index keeps it above the table
// heads, which are sticky too.
constexpr const char* kStyle = R"(
body { font-family: system-ui, sans-serif; margin: 1.5em; color: #222; background: #fff; }
h1 { margin: 0 0 0.2em; font-size: 1.6em; }
h2 { margin: 1.4em 0 0.4em; font-size: 1.25em; border-bottom: 1px solid #ccd; }
h3 { margin: 1em 0 0.3em; font-size: 1.05em; }
h3 small { color: #667; font-weight: normal; }
.meta { color: #556; margin: 0.1em 0; }
.filter { position: sticky; top: 0; background: #fff; padding: 0.5em 0; z-index: 2; border-bottom: 1px solid #eee; }
.filter input { font-size: 1em; padding: 0.25em 0.5em; width: 22em; }
#drawing svg { max-width: 100%; max-height: 60vh; width: auto; height: auto; border: 1px solid #dde; }
#drawing g.stream, #drawing g.block { cursor: pointer; }
#drawing g.marked polyline { stroke: #d9480f; stroke-width: 3; }
#drawing g.marked text { fill: #d9480f; font-weight: bold; }
#drawing g.block.marked { stroke: #d9480f; stroke-width: 2.5; }
.scroll { overflow-x: auto; max-width: 100%; }
table { border-collapse: collapse; font-size: 0.9em; margin: 0.3em 0; }
th, td { padding: 0.15em 0.6em; border-bottom: 1px solid #eef; white-space: nowrap; }
thead th { background: #f2f5fa; position: sticky; top: 0; text-align: left; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
tr.key td { font-weight: 600; }
.marked, td.marked, th.marked { background: #fff0b3; }
section.unit-op.marked { outline: 3px solid #f0b400; outline-offset: 4px; }
ul.errors { color: #a61e1e; margin: 0.3em 0; }
.none { color: #889; }
)";

// A click first clears the old marks, then compares attribute values in code instead of building
// them into a selector, so ids with quotes or brackets need no CSS escaping. It scrolls to the
// first match in page order. The filter looks for a lower-cased substring in a row's visible text,
// so the full value kept in a cell's title is not searched. Its count runs over the filterable
// tables together: 3 hits among 40 rows show as "3 of 40 rows".
constexpr const char* kScript = R"(
(function () {
  'use strict';
  function each(selector, action) {
    Array.prototype.forEach.call(document.querySelectorAll(selector), action);
  }
  function mark(kind, id) {
    each('.marked', function (element) { element.classList.remove('marked'); });
    var attribute = kind === 'stream' ? 'data-stream' : 'data-block';
    var first = null;
    each('[' + attribute + ']', function (element) {
      if (element.getAttribute(attribute) !== id) return;
      element.classList.add('marked');
      if (!first) first = element;
    });
    each('#drawing g.' + kind, function (group) {
      if (group.getAttribute('data-id') === id) group.classList.add('marked');
    });
    if (first) first.scrollIntoView({ block: 'nearest', inline: 'center' });
  }
  document.getElementById('drawing').addEventListener('click', function (event) {
    var group = event.target.closest('g.stream, g.block');
    if (group) mark(group.classList.contains('stream') ? 'stream' : 'block', group.getAttribute('data-id'));
  });
  var filter = document.getElementById('filter');
  var count = document.getElementById('filter-count');
  filter.addEventListener('input', function () {
    var query = filter.value.trim().toLowerCase();
    var shown = 0, total = 0;
    each('table.filterable tbody tr', function (row) {
      var hit = query === '' || row.textContent.toLowerCase().indexOf(query) >= 0;
      row.hidden = !hit;
      total += 1;
      if (hit) shown += 1;
    });
    count.textContent = query === '' ? '' : shown + ' of ' + total + ' rows';
  });
})();
)";

// Text for the page: escapes shown as the terminal shows them, markup escaped.
std::string html(std::string_view text) {
  // Goes through the text once, so the ampersand of a replacement is not escaped again. Both kinds
  // of quote are replaced as well, which lets value_cell put the result inside a quoted title
  // attribute.
  std::string out;
  for (char c : printable(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// An id as the drawing's data-id spells it, so that a click finds its column.
std::string id_attribute(std::string_view id) { return xml_text(std::string(id)); }

// The stream attribute must arrive already escaped, as id_attribute returns it, because it is
// written as it stands. An empty one leaves the attribute out, as the block and component tables
// need.
void value_cell(std::ostream& out, const ShownResult* cell, const std::string& stream_attribute) {
  out << "<td";
  if (!stream_attribute.empty()) out << " data-stream=\"" << stream_attribute << "\"";
  // An item without this result still gets its cell: without it the later values would slide one
  // column to the left. The cell keeps its stream attribute, so a marked column has no gaps.
  if (cell == nullptr) {
    out << "></td>";
    return;
  }
  // Tests whether there is a number, not its value, so a zero is shown as a number too. The cell
  // shows the rounded form and its title the text before rounding.
  if (cell->number) {
    out << " class=\"number\" title=\"" << html(cell->text) << "\">" << rounded_text(*cell->number, 6) << "</td>";
    return;
  }
  out << ">" << html(cell->text) << "</td>";
}

// Streams become columns and results become rows. A single loop fills the ids, the results and the
// head cells, so one index means the same stream in all three.
void stream_table(std::ostream& out, const WalkedRun& run, const WalkedSheet& sheet, const Units& units) {
  if (sheet.streams.empty()) {
    out << "<p class=\"none\">No streams.</p>\n";
    return;
  }
  // Escaped once here and used again for each row's cells.
  std::vector<std::string> ids;
  std::vector<std::vector<ShownResult>> results;
  results.reserve(sheet.streams.size());
  out << "<div class=\"scroll\"><table class=\"streams filterable\">\n<thead><tr><th>Property</th><th>Component</th>"
         "<th>Phase</th><th>Unit</th>";
  for (const auto& on_sheet : sheet.streams) {
    const WalkedStream& stream = run.streams[on_sheet.stream];
    ids.push_back(id_attribute(stream.id));
    results.push_back(shown_results(stream.results, ItemKind::stream, units));
    out << "<th data-stream=\"" << ids.back() << "\">" << html(stream.id) << "</th>";
  }
  out << "</tr></thead>\n<tbody>\n";
  // These point into the results vector, which must not grow from here on: a reallocation would
  // leave them dangling.
  std::vector<const std::vector<ShownResult>*> items;
  for (const auto& item : results) items.push_back(&item);
  for (const ItemRow& row : item_rows(items, true)) {
    // Headings are skipped because property, component and phase have columns of their own in each
    // row.
    if (row.heading) continue;
    out << "<tr><td>" << html(row.property) << "</td><td>" << html(row.component) << "</td><td>" << html(row.phase)
        << "</td><td>" << html(row.unit) << "</td>";
    // Cells come in the order of the items handed to item_rows, so cell i belongs to the stream of
    // ids[i].
    for (size_t i = 0; i < row.cells.size(); ++i) value_cell(out, row.cells[i], ids[i]);
    out << "</tr>\n";
  }
  out << "</tbody></table></div>\n";
}

// A block without results gets a line saying so, while empty error and port lists are left out.
// Should a block stand on two sheets, each sheet gets a section with the same data-block, and a
// click marks both and scrolls to the first.
void block_section(std::ostream& out, const WalkedRun& run, const BlockOnSheet& on_sheet, const Units& units) {
  const WalkedBlock& block = run.blocks[on_sheet.block];
  out << "<section class=\"unit-op\" data-block=\"" << id_attribute(block.id) << "\">\n<h3>" << html(block.id);
  if (!block.type.empty()) out << " <small>" << html(block.type) << "</small>";
  if (!block.sub_id.empty()) out << " <small>sub-block " << html(block.sub_id) << "</small>";
  out << "</h3>\n";
  const std::vector<ShownResult> results = shown_results(block.results, ItemKind::block, units);
  if (results.empty()) {
    out << "<p class=\"none\">No results.</p>\n";
  } else {
    out << "<table class=\"results filterable\"><thead><tr><th>Result</th><th>Component</th><th>Value</th>"
           "<th>Unit</th></tr></thead>\n<tbody>\n";
    for (const ShownResult& result : results) {
      out << "<tr><td>" << html(result.property) << "</td><td>" << html(result.component) << "</td>";
      value_cell(out, &result, "");
      out << "<td>" << html(result.unit) << "</td></tr>\n";
    }
    out << "</tbody></table>\n";
  }
  if (!block.errors.empty()) {
    out << "<ul class=\"errors\">\n";
    // The count leads the message, so a text reported 3 times begins with "×3".
    for (const auto& error : block.errors) out << "<li>×" << error.count << " " << html(error.text) << "</li>\n";
    out << "</ul>\n";
  }
  // Needs both the connectivity record and at least one port, or the table would be a bare head.
  if (on_sheet.connectivity_oid && !on_sheet.ports.empty()) {
    out << "<table class=\"ports filterable\"><thead><tr><th></th><th>Port</th><th>Stream</th><th>Type</th></tr>"
           "</thead>\n<tbody>\n";
    // The stream cell carries the stream's id, so clicking a stream also marks the ports it is
    // joined to.
    for (const auto& port : on_sheet.ports)
      out << "<tr><td>" << (port.inlet ? "in" : "out") << "</td><td>" << html(port.port_name)
          << "</td><td data-stream=\"" << id_attribute(port.stream) << "\">" << html(port.stream) << "</td><td>"
          << html(port.stream_type) << "</td></tr>\n";
    out << "</tbody></table>\n";
  }
  out << "</section>\n";
}

// Built like the stream table with components as columns, but without data attributes, since a
// click marks only streams and blocks.
void component_table(std::ostream& out, const WalkedRun& run, const Units& units) {
  out << "<section id=\"components\">\n<h2>Components</h2>\n";
  if (run.components.empty()) {
    // The early return has to close the section itself.
    out << "<p class=\"none\">No components.</p>\n</section>\n";
    return;
  }
  std::vector<std::vector<ShownResult>> results;
  results.reserve(run.components.size());
  out << "<div class=\"scroll\"><table class=\"components filterable\">\n<thead><tr><th>Property</th><th>Unit</th>";
  for (const auto& component : run.components) {
    results.push_back(shown_results(component.results, ItemKind::component, units));
    out << "<th>" << html(component.id) << "</th>";
  }
  out << "</tr></thead>\n<tbody>\n<tr><td>Alias</td><td></td>";
  // The alias is a field of the component and not one of its results, so its row is written by
  // hand ahead of the others. It is a body row, so the filter can hide it.
  for (const auto& component : run.components) out << "<td>" << html(component.alias) << "</td>";
  out << "</tr>\n";
  std::vector<const std::vector<ShownResult>*> items;
  for (const auto& item : results) items.push_back(&item);
  for (const ItemRow& row : item_rows(items, false)) {
    if (row.heading) continue;
    // There is no component column here, so a result's own component joins the property:
    // "Fraction" with "Water" reads "Fraction (Water)".
    out << "<tr><td>" << html(row.component.empty() ? row.property : row.property + " (" + row.component + ")")
        << "</td><td>" << html(row.unit) << "</td>";
    for (const ShownResult* cell : row.cells) value_cell(out, cell, "");
    out << "</tr>\n";
  }
  out << "</tbody></table></div>\n</section>\n";
}

// Goes over the run's blocks and not the sheets, so a block is listed once however many sheets
// show it.
void error_table(std::ostream& out, const WalkedRun& run) {
  out << "<section id=\"errors\">\n<h2>Errors</h2>\n";
  // Counts messages, not occurrences: two messages reported 3 times and once make 2. Only zero
  // matters here.
  size_t count = 0;
  for (const auto& block : run.blocks) count += block.errors.size();
  if (count == 0) {
    out << "<p class=\"none\">No block reported an error.</p>\n</section>\n";
    return;
  }
  out << "<table class=\"errors filterable\"><thead><tr><th>Block</th><th>Type</th><th>Message</th><th>Count</th></tr>"
         "</thead>\n<tbody>\n";
  for (const auto& block : run.blocks)
    for (const auto& error : block.errors)
      out << "<tr><td data-block=\"" << id_attribute(block.id) << "\">" << html(block.id) << "</td><td>"
          << html(block.type) << "</td><td>" << html(error.text) << "</td><td class=\"number\">" << error.count
          << "</td></tr>\n";
  out << "</tbody></table>\n</section>\n";
}

// With no default case, a compiler can warn when a new unit set lacks a name. The empty string
// after the switch covers values outside the enumeration.
const char* unit_set_name(UnitSet set) {
  switch (set) {
    case UnitSet::si: return "SI, as the reader gives them";
    case UnitSet::engineering: return "engineering";
    case UnitSet::us: return "US customary";
  }
  return "";
}

}  // namespace

void write_html(const WalkedRun& run, const Units& units, std::ostream& out) {
  const std::string title = run.name.empty() ? run.file : run.name;
  // The policy has to allow inline style and script, or the browser would ignore both texts
  // embedded below.
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
         "script-src 'unsafe-inline'; img-src data:\">\n"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      << "<title>" << html(title) << " - tqmapper-report</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n"
      << "<header>\n<h1>" << html(title) << "</h1>\n";
  if (!run.date.empty()) out << "<p class=\"meta\">Saved " << html(run.date) << "</p>\n";
  if (!run.description.empty()) out << "<p class=\"meta\">" << html(run.description) << "</p>\n";
  out << "<p class=\"meta\">" << html(run.file) << (run.reader.empty() ? "" : " (" + html(run.reader) + " reader)")
      << "; units: " << unit_set_name(units.set()) << "</p>\n</header>\n"
      << "<div class=\"filter\"><label>Filter rows <input type=\"search\" id=\"filter\" "
         "placeholder=\"temperature, Water, Vapor...\" autocomplete=\"off\"></label> <span id=\"filter-count\"></span>"
         "</div>\n";

  // Collected in a string first, because the XML declaration must come off before the drawing can
  // stand inside HTML.
  std::ostringstream svg;
  write_svg(run, svg);
  std::string drawing = svg.str();
  // Searching backwards from position 0 tests only the start of the text. A declaration of 21
  // characters has its newline at index 21, so 22 are erased. Without a newline, npos + 1 wraps to
  // 0 and nothing is erased.
  if (drawing.rfind("<?xml", 0) == 0) drawing.erase(0, drawing.find('\n') + 1);
  out << "<section id=\"drawing\">\n" << drawing << "</section>\n";

  for (const auto& sheet : run.sheets) {
    out << "<section class=\"sheet\">\n<h2>"
        << (sheet.name.empty() ? std::string("Not on any flowsheet") : "Flowsheet " + html(sheet.name)) << "</h2>\n";
    stream_table(out, run, sheet, units);
    for (const auto& on_sheet : sheet.blocks) block_section(out, run, on_sheet, units);
    out << "</section>\n";
  }
  // Comes after the sheets, so that a click on a block scrolls to its section there and not to its
  // row in this table.
  error_table(out, run);
  component_table(out, run, units);
  // The script runs as soon as it is read and looks up the drawing and the filter box at once, so
  // it must follow them.
  out << "<script>" << kScript << "</script>\n</body>\n</html>\n";
}

}  // namespace tqmapper::report
