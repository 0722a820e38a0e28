/*
 * Writes a walked run as one HTML page with its style and script embedded. write_html sets the
 * order of the sections and hands the output stream to one helper per table. Cells carry
 * data-stream or data-block in the spelling of the drawing's data-id, which lets the script
 * highlight in the tables what is clicked in the drawing. Tables of class filterable take part in
 * the row filter. Text from the run enters the tables through html, and attributes through
 * plain_html or id_attribute.
 */
#include "report/html_report.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/svg_text.h"
#include "report/balance.h"
#include "report/drawn_run.h"
#include "report/number_text.h"
#include "report/printable.h"
#include "report/shown_results.h"

namespace tqmapper::report {
namespace {

// The class names here are shared with the markup written below and with the script, which sets
// marked at run time, so a rename has to be made in all three. The max-width on the drawing also
// caps the pixel width that sized_drawing sets, so a wide sheet shrinks to the page.
constexpr const char* kStyle = R"(
body { font-family: system-ui, sans-serif; margin: 1.5em; color: #222; background: #fff; }
h1 { margin: 0 0 0.2em; font-size: 1.6em; }
h2 { margin: 1.4em 0 0.4em; font-size: 1.25em; border-bottom: 1px solid #ccd; }
h3 { margin: 1em 0 0.3em; font-size: 1.05em; }
h3 small { color: #667; font-weight: normal; }
.meta { color: #556; margin: 0.1em 0; }
.filter { position: sticky; top: 0; background: #fff; padding: 0.5em 0; z-index: 2; border-bottom: 1px solid #eee; }
.filter input { font-size: 1em; padding: 0.25em 0.5em; width: 22em; }
#drawing svg { box-sizing: border-box; max-width: 100%; max-height: 80vh; height: auto; border: 1px solid #dde; touch-action: none; }
#drawing .zoom { margin: 0.2em 0; }
#drawing .zoom button { font-size: 0.9em; min-width: 2.2em; }
table.balance td:first-child, table.balance th:first-child { position: sticky; left: 0; background: #fff; }
table.balance th.stream { white-space: normal; max-width: 9em; text-align: right; vertical-align: bottom; }
table.balance tr.group td { font-weight: 600; }
table.balance tr.component td:first-child { padding-left: 1.6em; }
table.balance tr.ends td { color: #445; }
details { margin: 0.3em 0; }
summary { cursor: pointer; color: #335; }
svg.profile-plot { border: 1px solid #dde; margin: 0.3em 0.6em 0.3em 0; background: #fff; }
svg.profile-plot text { font-size: 11px; fill: #333; }
svg.profile-plot .axis { stroke: #888; stroke-width: 1; fill: none; }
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
table.notices td:first-child { color: #555; font-size: 0.85em; }
.none { color: #889; }
.escape { font-family: monospace; font-size: 0.85em; color: #a61e1e; background: #fdecea; border-radius: 2px; }
)";

// mark compares attribute values instead of building a selector from the id, so an id with quotes
// or brackets needs no escaping. Zooming keeps the sheet point under the pointer in place, or the
// middle of the view when a button is used. A move of more than 4 pixels counts as a drag, and the
// flag outlives pointerup so that the click that follows it marks nothing. The limit of 11.2 is
// eight times kPixelsPerUnit in sized_drawing, so the two change together. The raw string ends at
// the first closing bracket followed by a double quote, so the script cannot contain that pair.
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
  var svg = document.querySelector('#drawing svg');
  var dragged = false;
  if (svg) {
    var whole = svg.getAttribute('viewBox').split(/\s+/).map(Number);
    var view = whole.slice();
    // Pixels per sheet unit at most: the labels (10 units) at eight times the text's size.
    var largest = 11.2;
    var scale = function () { return svg.getScreenCTM().a; };
    // The view stays on the sheet: no larger than it, and panned no further than its edges.
    var show = function () {
      var w = Math.min(view[2], whole[2]), h = Math.min(view[3], whole[3]);
      var x = Math.max(whole[0], Math.min(view[0], whole[0] + whole[2] - w));
      var y = Math.max(whole[1], Math.min(view[1], whole[1] + whole[3] - h));
      view = [x, y, w, h];
      svg.setAttribute('viewBox', view.join(' '));
    };
    var zoom = function (factor, cx, cy) {
      if (factor > 1) factor = Math.max(1, Math.min(factor, largest / scale()));
      if (cx === undefined) { cx = view[0] + view[2] / 2; cy = view[1] + view[3] / 2; }
      var w = Math.min(whole[2], view[2] / factor), h = Math.min(whole[3], view[3] / factor);
      view = [cx - (cx - view[0]) * w / view[2], cy - (cy - view[1]) * h / view[3], w, h];
      show();
    };
    // Where the pointer is on the sheet; the screen's matrix knows the letterbox of a drawing
    // whose box is not of the sheet's shape.
    var point = function (event) {
      var at = new DOMPoint(event.clientX, event.clientY).matrixTransform(svg.getScreenCTM().inverse());
      return [at.x, at.y];
    };
    svg.addEventListener('wheel', function (event) {
      event.preventDefault();
      var at = point(event);
      zoom(event.deltaY < 0 ? 1.25 : 0.8, at[0], at[1]);
    }, { passive: false });
    var start = null;
    svg.addEventListener('pointerdown', function (event) {
      start = { x: event.clientX, y: event.clientY, view: view.slice(), scale: scale() };
      dragged = false;
    });
    window.addEventListener('pointermove', function (event) {
      if (!start) return;
      var dx = event.clientX - start.x, dy = event.clientY - start.y;
      if (Math.abs(dx) + Math.abs(dy) > 4) dragged = true;
      if (!dragged) return;
      view = [start.view[0] - dx / start.scale, start.view[1] - dy / start.scale, view[2], view[3]];
      show();
    });
    window.addEventListener('pointerup', function () { start = null; });
    document.getElementById('zoom-in').addEventListener('click', function () { zoom(1.5); });
    document.getElementById('zoom-out').addEventListener('click', function () { zoom(1 / 1.5); });
    document.getElementById('zoom-fit').addEventListener('click', function () { view = whole.slice(); show(); });
  }
  document.getElementById('drawing').addEventListener('click', function (event) {
    if (dragged) { dragged = false; return; }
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
      // A match in a folded section unfolds it.
      if (hit && query !== '') {
        for (var fold = row.closest('details'); fold; fold = fold.parentElement.closest('details')) fold.open = true;
      }
    });
    count.textContent = query === '' ? '' : shown + ' of ' + total + ' rows';
  });
})();
)";

// Each character is replaced once in a single pass, so the ampersand of an entity just written is
// not escaped again. Both kinds of quote are covered, which lets the result stand in an attribute
// as well as between tags.
void append_markup_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

// Text for the page: what the terminal shows escaped (controls, bidi
// overrides, zero-width characters) shown escaped and marked as such, markup
// escaped.
std::string html(std::string_view text) {
  std::string out;
  for_each_printable_piece(
      text, [&](std::string_view piece) { append_markup_escaped(out, piece); },
      [&](std::string_view escape) {
        // The escape is appended past append_markup_escaped, so its spelling must not contain
        // markup characters of its own.
        out.append("<span class=\"escape\" title=\"a character not shown as it is\">").append(escape).append("</span>");
      });
  return out;
}

// The same unmarked, for an attribute's value, a title and the inline SVG
// plots, where markup cannot go.
std::string plain_html(std::string_view text) {
  std::string out;
  // Markup escaping comes last so that it also covers whatever printable has put into the text.
  append_markup_escaped(out, printable(text));
  return out;
}

// An id as the drawing's data-id spells it, so that a click finds its column.
std::string id_attribute(std::string_view id) { return drawing::xml_text(std::string(id)); }

// A null cell still writes an empty td, because leaving it out would shift the later values of the
// row under the wrong columns. A number is rounded to six digits for reading, with its full text
// in the tooltip. stream_attribute must already be escaped, and an empty one leaves the attribute
// out, as the component table needs.
void value_cell(std::ostream& out, const ShownResult* cell, const std::string& stream_attribute) {
  out << "<td";
  if (!stream_attribute.empty()) out << " data-stream=\"" << stream_attribute << "\"";
  if (cell == nullptr) {
    out << "></td>";
    return;
  }
  if (cell->number) {
    out << " class=\"number\" title=\"" << plain_html(full_text(*cell)) << "\">" << rounded_text(*cell->number, 6) << "</td>";
    return;
  }
  out << ">" << html(cell->text) << "</td>";
}

// Streams are the columns and results the rows. The first loop writes the column headings and
// collects each stream's results, then item_rows lines these up into rows across all the streams.
void stream_table(std::ostream& out, const WalkedRun& run, const WalkedSheet& sheet, const Units& units) {
  if (sheet.streams.empty()) {
    out << "<p class=\"none\">No streams.</p>\n";
    return;
  }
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
  std::vector<const std::vector<ShownResult>*> items;
  // The pointers are taken only after results has stopped growing, since a reallocation would
  // leave them dangling.
  for (const auto& item : results) items.push_back(&item);
  for (const ItemRow& row : item_rows(items, true)) {
    // Heading rows are not needed here, as each row spells out its own property, component and
    // phase and can be read alone when the filter hides its neighbours.
    if (row.heading) continue;
    out << "<tr><td>" << html(row.property) << "</td><td>" << html(row.component) << "</td><td>" << html(row.phase)
        << "</td><td>" << html(row.unit) << "</td>";
    // Cell i belongs to stream i: ids and items were both filled in the order of sheet.streams, so
    // that order must stay the same for both.
    for (size_t i = 0; i < row.cells.size(); ++i) value_cell(out, row.cells[i], ids[i]);
    out << "</tr>\n";
  }
  out << "</tbody></table></div>\n";
}

// Unlike value_cell, this takes the tooltip straight from the cell's text. A number that is NaN
// leaves the visible cell empty but keeps that tooltip. The data-stream attribute is written even
// when empty, as it is for the block figures, and mark then matches it only for an empty id.
void balance_value_cell(std::ostream& out, const BalanceCell& cell, const std::string& stream_attribute) {
  out << "<td data-stream=\"" << stream_attribute << "\"";
  if (cell.number) {
    out << " class=\"number\" title=\"" << plain_html(cell.text) << "\">"
        << (std::isnan(*cell.number) ? std::string() : rounded_text(*cell.number, 6)) << "</td>";
    return;
  }
  out << ">" << html(cell.text) << "</td>";
}

// Ids are escaped one at a time because html may add span tags, and the result is therefore markup
// that must not be escaped again. Two ids V-1 and E-2 give "V-1, E-2", and an empty list gives a
// dash.
std::string block_list(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) out += (out.empty() ? "" : ", ") + html(id);
  return out.empty() ? "—" : out;
}

// A flowsheet's material streams as columns, then its energy streams.
void balance_tables(std::ostream& out, const SheetBalance& sheet) {
  if (sheet.streams.empty() && sheet.energy_streams.empty()) {
    out << "<p class=\"none\">No streams.</p>\n";
    return;
  }
  if (!sheet.streams.empty()) {
    std::vector<std::string> ids;
    out << "<h3>Material streams</h3>\n<div class=\"scroll\"><table class=\"streams balance filterable\">\n<thead><tr>"
           "<th>Stream</th><th>Unit</th>";
    for (const auto& stream : sheet.streams) {
      ids.push_back(id_attribute(stream.name));
      out << "<th class=\"stream\" data-stream=\"" << ids.back() << "\">" << html(stream.name) << "</th>";
    }
    out << "</tr></thead>\n<tbody>\n";
    // The same loop writes both rows above the figures, first the blocks each stream comes from
    // and then those it goes to. The empty second cell keeps the streams aligned past the Unit
    // column.
    for (const bool from : {true, false}) {
      out << "<tr class=\"ends\"><td>" << (from ? "From" : "To") << "</td><td></td>";
      for (size_t i = 0; i < sheet.streams.size(); ++i)
        out << "<td data-stream=\"" << ids[i] << "\">" << block_list(from ? sheet.streams[i].from : sheet.streams[i].to)
            << "</td>";
      out << "</tr>\n";
    }
    std::string group;
    for (const auto& row : sheet.rows) {
      // A run of component rows with the same label and unit gets one group row above it. The
      // newline keeps label and unit apart in the key, so "a" with "bc" differs from "ab" with
      // "c", and it also means that the empty starting value never equals a key. Rows Flow,
      // Fraction of Water and Fraction of Methanol thus give a key row, a Fraction group row and
      // two component rows.
      if (!row.component.empty() && group != row.label + "\n" + row.unit) {
        group = row.label + "\n" + row.unit;
        out << "<tr class=\"group\"><td>" << html(row.label) << "</td><td>" << html(row.unit) << "</td>";
        for (const auto& id : ids) out << "<td data-stream=\"" << id << "\"></td>";
        out << "</tr>\n";
      } else if (row.component.empty()) {
        // A row without a component ends the group, so component rows after it get a group row
        // again even if their label and unit are the same as before.
        group.clear();
      }
      // Both branches leave the unit cell open, and the closing tag after them serves either. A
      // component row has no unit in it because its group row already shows it.
      out << (row.component.empty() ? "<tr class=\"key\"><td>" + html(row.label) + "</td><td>" + html(row.unit)
                                    : "<tr class=\"component\"><td>" + html(row.component) + "</td><td>")
          << "</td>";
      for (size_t i = 0; i < row.cells.size(); ++i) balance_value_cell(out, row.cells[i], ids[i]);
      out << "</tr>\n";
    }
    out << "</tbody></table></div>\n";
  }
  if (!sheet.energy_streams.empty()) {
    out << "<h3>Energy streams</h3>\n<table class=\"streams energy filterable\"><thead><tr><th>Stream</th><th>From</th>"
           "<th>To</th><th>Duty</th><th>Unit</th></tr></thead>\n<tbody>\n";
    // Here a stream is a row instead of a column, so its cells carry data-stream one by one and a
    // click in the drawing highlights along the row.
    for (const auto& stream : sheet.energy_streams) {
      const std::string id = id_attribute(stream.name);
      out << "<tr><td data-stream=\"" << id << "\">" << html(stream.name) << "</td><td data-stream=\"" << id << "\">"
          << block_list(stream.from) << "</td><td data-stream=\"" << id << "\">" << block_list(stream.to) << "</td>";
      balance_value_cell(out, stream.duty, id);
      out << "<td>" << html(stream.unit) << "</td></tr>\n";
    }
    out << "</tbody></table>\n";
  }
}

// Writes rows only. The caller opens and closes the table, and the four cells have to follow the
// order of the head in block_summary_section.
void figure_rows(std::ostream& out, const std::vector<BlockFigure>& figures) {
  for (const auto& figure : figures) {
    out << "<tr><td>" << html(figure.label) << "</td><td>" << html(figure.component) << "</td>";
    balance_value_cell(out, figure.value, "");
    out << "<td>" << html(figure.unit) << "</td></tr>\n";
  }
}

// A coordinate to a tenth, whatever the locale.
std::string plot_number(double value) {
  // to_chars writes a point as the decimal separator in any locale, which SVG coordinates and CSS
  // lengths require: 123.46 gives 123.5. A value too long for the buffer gives an empty string.
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
  return std::string(buffer, error == std::errc() ? end : buffer);
}

// One quantity or several against the stage, stages top down as in the column.
void plot(std::ostream& out, const ColumnProfile& profile, const std::vector<const ProfileColumn*>& lines,
          const std::string& title) {
  // The margins leave an area of 310 by 232 for the lines: 420 - 90 - 20 across and 300 - 28 - 40
  // down. The wide left margin holds the stage names.
  constexpr int kWidth = 420, kHeight = 300, kLeft = 90, kRight = 20, kTop = 28, kBottom = 40;
  static constexpr const char* kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b", "#e377c2", "#17becf"};
  // The range starts inverted, so the first finite value sets both ends. All lines share one range
  // and so one scale.
  double low = INFINITY, high = -INFINITY;
  for (const auto* line : lines)
    for (const auto& value : line->values)
      if (value && std::isfinite(*value)) low = std::min(low, *value), high = std::max(high, *value);
  // With no finite value the range is still inverted, and nothing is written, not even an empty
  // frame.
  if (!(low <= high)) return;
  // Equal values would make x divide by zero. Widening the range by one puts them all on the left
  // edge instead.
  if (high == low) high = low + 1;
  // Several lines get a legend right of the axes, where it covers none of them.
  size_t longest = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the length is in
  // characters: "Größe" counts as 5, not 7.
  for (const auto* line : lines)
    longest = std::max<size_t>(longest, std::count_if(line->label.begin(), line->label.end(),
                                                       [](char c) { return (c & 0xC0) != 0x80; }));
  // The legend takes 30 pixels for its line sample and gaps and 7 for each character of the
  // longest label. A longest label of 8 characters adds 86 and makes the picture 506 wide. The
  // axes keep their size because x uses kWidth, not width.
  const int legend = lines.size() > 1 ? 30 + static_cast<int>(longest) * 7 : 0;
  const int width = kWidth + legend;
  const size_t stages = profile.stages.size();
  // Maps the range onto the axis: with low 60 and high 100, a value of 80 lands at 90 + 0.5 * 310
  // = 245.
  const auto x = [&](double value) { return kLeft + (value - low) / (high - low) * (kWidth - kLeft - kRight); };
  // The first stage is at 28 and the last at 260, so the second of five stages is at 28 + 0.25 *
  // 232 = 86. A single stage goes to the top, which avoids dividing by zero stages between.
  const auto y = [&](size_t stage) {
    return kTop + (stages > 1 ? static_cast<double>(stage) / static_cast<double>(stages - 1) : 0.0) * (kHeight - kTop - kBottom);
  };
  out << "<svg class=\"profile-plot\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << kHeight
      << "\" viewBox=\"0 0 " << width << " " << kHeight << "\" role=\"img\"><title>" << plain_html(title) << "</title>\n"
      << "<text x=\"" << kLeft << "\" y=\"16\" font-weight=\"bold\">" << plain_html(title) << "</text>\n"
      << "<path class=\"axis\" d=\"M" << kLeft << " " << kTop << " V" << kHeight - kBottom << " H" << kWidth - kRight << "\"/>\n"
      << "<text x=\"" << kLeft << "\" y=\"" << kHeight - kBottom + 16 << "\">" << plain_html(rounded_text(low, 4)) << "</text>\n"
      << "<text x=\"" << kWidth - kRight << "\" y=\"" << kHeight - kBottom + 16 << "\" text-anchor=\"end\">"
      << plain_html(rounded_text(high, 4)) << "</text>\n";
  // Only the first and last stages are named on the axis. stages is unsigned, so stages - 1 needs
  // at least one stage; a profile without values has already returned.
  for (const size_t stage : {size_t{0}, stages - 1})
    out << "<text x=\"" << kLeft - 4 << "\" y=\"" << plot_number(y(stage) + 4) << "\" text-anchor=\"end\">"
        << plain_html(profile.stages[stage]) << "</text>\n";
  for (size_t k = 0; k < lines.size(); ++k) {
    // There are eight colours, so the ninth line takes the first one again.
    const char* colour = kColours[k % (sizeof kColours / sizeof kColours[0])];
    out << "<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"1.6\" data-quantity=\""
        << plain_html(lines[k]->label) << "\" points=\"";
    for (size_t stage = 0; stage < stages; ++stage) {
      // values is indexed by stage, so a column needs one entry for each stage, empty where it has
      // no value.
      const auto& value = lines[k]->values[stage];
      // A missing or non-finite value adds no point, and the polyline then runs straight from the
      // stage before it to the one after.
      if (value && std::isfinite(*value)) out << plot_number(x(*value)) << "," << plot_number(y(stage)) << " ";
    }
    out << "\"/>\n";
    if (legend > 0) {
      // Legend rows are 16 pixels apart, the first at 32 and the second at 48. The text sits 4
      // lower so that its middle is level with the line sample.
      const int row = kTop + 16 * static_cast<int>(k) + 4;
      out << "<g class=\"legend\"><path d=\"M" << kWidth - kRight + 10 << " " << row << " h14\" stroke=\"" << colour
          << "\" stroke-width=\"2\"/><text x=\"" << kWidth - kRight + 28 << "\" y=\"" << row + 4 << "\">"
          << plain_html(lines[k]->label) << "</text></g>\n";
    }
  }
  // The caption is centred on the axis at (90 + 420 - 20) / 2 = 245, not on the picture, which a
  // legend makes wider.
  out << "<text x=\"" << (kLeft + kWidth - kRight) / 2 << "\" y=\"" << kHeight - 6 << "\" text-anchor=\"middle\">"
      << plain_html(lines.size() == 1 && !lines[0]->unit.empty() ? lines[0]->label + " (" + lines[0]->unit + ")" : "mole fraction")
      << "</text>\n</svg>\n";
}

// Picks the plotted columns by their quantity, which must match exactly, while the folded table
// below shows every column. The lists hold pointers into profile.columns and are used only during
// this call.
void profile_section(std::ostream& out, const ColumnProfile& profile) {
  out << "<div class=\"profile\">\n";
  std::vector<const ProfileColumn*> temperature, liquid;
  for (const auto& column : profile.columns) {
    if (column.quantity == "temperature") temperature.push_back(&column);
    if (column.quantity == "x") liquid.push_back(&column);
  }
  if (!temperature.empty()) plot(out, profile, temperature, "Temperature by stage");
  if (!liquid.empty()) plot(out, profile, liquid, "Liquid composition by stage");
  out << "<details><summary>Stage profile (" << profile.stages.size() << " stages)</summary>\n"
      << "<div class=\"scroll\"><table class=\"profile filterable\"><thead><tr><th>Stage</th>";
  for (const auto& column : profile.columns)
    out << "<th>" << html(column.label) << (column.unit.empty() ? "" : " (" + html(column.unit) + ")") << "</th>";
  out << "</tr></thead>\n<tbody>\n";
  for (size_t stage = 0; stage < profile.stages.size(); ++stage) {
    out << "<tr><td>" << html(profile.stages[stage]) << "</td>";
    for (const auto& column : profile.columns) {
      const auto& value = column.values[stage];
      // A missing value and NaN both give an empty cell, whereas an infinite value is written,
      // although plot leaves it out.
      out << "<td class=\"number\">" << (value && !std::isnan(*value) ? rounded_text(*value, 6) : std::string()) << "</td>";
    }
    out << "</tr>\n";
  }
  out << "</tbody></table></div></details>\n</div>\n";
}

// A block: its key figures, the rest folded away, its errors, ports and a column's profile.
void block_summary_section(std::ostream& out, const BlockSummary& block, const BlockOnSheet& on_sheet) {
  // data-block sits on the whole section, so a click on the block in the drawing outlines
  // everything about it. The section comes before the errors table, which makes it the element
  // that mark scrolls to.
  out << "<section class=\"unit-op\" data-block=\"" << id_attribute(block.id) << "\">\n<h3>" << html(block.id);
  if (!block.type.empty()) out << " <small>" << html(block.type_label) << "</small>";
  out << "</h3>\n";
  // Both result tables share this head, which keeps their columns the same and in step with
  // figure_rows.
  const auto head = "<table class=\"results filterable\"><thead><tr><th>Result</th><th>Component</th><th>Value</th>"
                    "<th>Unit</th></tr></thead>\n<tbody>\n";
  if (block.key_figures.empty() && block.other_results.empty()) out << "<p class=\"none\">No results.</p>\n";
  if (!block.key_figures.empty()) {
    out << head;
    figure_rows(out, block.key_figures);
    out << "</tbody></table>\n";
  }
  // Errors come before the profile and outside any fold, so they are visible without opening
  // anything.
  if (!block.errors.empty()) {
    out << "<ul class=\"errors\">\n";
    for (const auto& error : block.errors) out << "<li>×" << error.count << " " << html(error.text) << "</li>\n";
    out << "</ul>\n";
  }
  if (block.profile) profile_section(out, *block.profile);
  if (!block.other_results.empty()) {
    out << "<details><summary>" << block.other_results.size() << " more results</summary>\n" << head;
    figure_rows(out, block.other_results);
    out << "</tbody></table></details>\n";
  }
  // The table needs both a connectivity_oid and at least one port. Its stream cells carry
  // data-stream, so clicking a stream also highlights it at the blocks it connects.
  if (on_sheet.connectivity_oid && !on_sheet.ports.empty()) {
    out << "<table class=\"ports filterable\"><thead><tr><th></th><th>Port</th><th>Stream</th><th>Type</th></tr>"
           "</thead>\n<tbody>\n";
    for (const auto& port : on_sheet.ports)
      out << "<tr><td>" << (port.inlet ? "in" : "out") << "</td><td>" << html(port.port_name)
          << "</td><td data-stream=\"" << id_attribute(port.stream) << "\">" << html(port.stream) << "</td><td>"
          << html(port.stream_type) << "</td></tr>\n";
    out << "</tbody></table>\n";
  }
  out << "</section>\n";
}

// The drawing at the text's size where it fits, else as wide as the page.
std::string sized_drawing(std::string drawing) {
  // The search is for plain text, so this relies on the attribute being written with double quotes
  // and on a space after the tag name.
  const size_t box = drawing.find("viewBox=\"");
  const size_t svg = drawing.find("<svg ");
  if (box == std::string::npos || svg == std::string::npos) return drawing;
  // The offset 9 is the length of the text searched for, up to and including the opening quote.
  // The 80 characters taken need to cover only the first three numbers.
  std::istringstream numbers(drawing.substr(box + 9, 80));
  double x = 0, y = 0, width = 0;
  numbers >> x >> y >> width;
  // The drawing's labels are 10 units high; 1.4 pixels a unit shows them at the page's 14 pixels.
  constexpr double kPixelsPerUnit = 1.4;
  // A view box that cannot be read leaves width at 0, and the drawing then keeps its own size.
  // Otherwise the style goes in right after the tag name: a width of 600 units gives 840.0px.
  if (width > 0)
    drawing.insert(svg + 5, "style=\"width: " + plot_number(width * kPixelsPerUnit) + "px\" ");
  return drawing;
}

// Components are the columns here, with the alias as a first row written by hand because it is a
// field of the component and not one of its results. The cells get no data-stream, since a
// component is nothing that can be clicked in the drawing.
void component_table(std::ostream& out, const WalkedRun& run, const Units& units) {
  out << "<section id=\"components\">\n<h2>Components</h2>\n";
  if (run.components.empty()) {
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
  for (const auto& component : run.components) out << "<td>" << html(component.alias) << "</td>";
  out << "</tr>\n";
  std::vector<const std::vector<ShownResult>*> items;
  for (const auto& item : results) items.push_back(&item);
  for (const ItemRow& row : item_rows(items, false)) {
    if (row.heading) continue;
    // A result that belongs to a component has it added in brackets after the property, as this
    // table has no column for it.
    out << "<tr><td>" << html(row.component.empty() ? row.property : row.property + " (" + row.component + ")")
        << "</td><td>" << html(row.unit) << "</td>";
    for (const ShownResult* cell : row.cells) value_cell(out, cell, "");
    out << "</tr>\n";
  }
  out << "</tbody></table></div>\n</section>\n";
}

// Goes through run.blocks and not the sheets, so errors are listed in one table whatever sheet a
// block is on. They are counted first, so that a run without errors gets a sentence instead of an
// empty table.
void error_table(std::ostream& out, const WalkedRun& run) {
  out << "<section id=\"errors\">\n<h2>Errors</h2>\n";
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

// Without notices the whole section is left out, heading included, unlike the errors and
// components, which say that there are none.
void notice_table(std::ostream& out, const WalkedRun& run) {
  if (run.notices.empty()) return;
  out << "<section id=\"notices\">\n<h2>Reader notices</h2>\n<table class=\"notices filterable\"><thead><tr><th>Where"
         "</th><th>Notice</th></tr></thead>\n<tbody>\n";
  // The file is named only for a notice from a file other than the run's own.
  for (const auto& notice : run.notices)
    out << "<tr><td>" << html(notice.file == run.file ? notice.place : notice.file + ": " + notice.place) << "</td><td>"
        << html(notice.message) << "</td></tr>\n";
  out << "</tbody></table>\n</section>\n";
}

}  // namespace

// The script looks up the filter box, its counter, the drawing section and the zoom buttons by id,
// so these ids have to stay as the script spells them.
void write_html(const WalkedRun& run, const Units& units, std::ostream& out) {
  const std::string title = run.name.empty() ? run.file : run.name;
  // The policy blocks every load except data: images and allows inline style and script, which the
  // embedded kStyle and kScript need. The title element cannot hold tags, so it takes plain_html
  // where the heading takes html.
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
         "script-src 'unsafe-inline'; img-src data:\">\n"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      << "<title>" << plain_html(title) << " - tqmapper-report</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n"
      << "<header>\n<h1>" << html(title) << "</h1>\n";
  if (!run.date.empty()) out << "<p class=\"meta\">Saved " << html(run.date) << "</p>\n";
  if (!run.description.empty()) out << "<p class=\"meta\">" << html(run.description) << "</p>\n";
  if (!run.saved_by.empty()) out << "<p class=\"meta\">Saved by " << html(run.saved_by) << "</p>\n";
  out << "<p class=\"meta\">" << html(run.file) << (run.reader.empty() ? "" : " (" + html(run.reader) + " reader)")
      << "; units: " << html(unit_set_label(units)) << "</p>\n</header>\n"
      << "<div class=\"filter\"><label>Filter rows <input type=\"search\" id=\"filter\" "
         "placeholder=\"temperature, Water, Vapor...\" autocomplete=\"off\"></label> <span id=\"filter-count\"></span>"
         "</div>\n";
  notice_table(out, run);

  // The drawing is written to a string first because it is changed twice before it goes out: its
  // XML declaration is removed and a width is added.
  std::ostringstream svg;
  write_svg(run, svg);
  std::string drawing = svg.str();
  // An XML declaration has no place inside an HTML body, so the first line goes. Without a line
  // break find gives npos, npos + 1 wraps to 0, and nothing is erased.
  if (drawing.rfind("<?xml", 0) == 0) drawing.erase(0, drawing.find('\n') + 1);
  out << "<section id=\"drawing\">\n<div class=\"zoom\"><button type=\"button\" id=\"zoom-in\" title=\"Zoom in\">+</button>"
         "<button type=\"button\" id=\"zoom-out\" title=\"Zoom out\">−</button><button type=\"button\" id=\"zoom-fit\">"
         "Whole sheet</button> <small>wheel to zoom, drag to pan</small></div>\n"
      << sized_drawing(drawing) << "</section>\n";

  // balance.sheets is read with the same index as run.sheets, and its blocks with the same index
  // as the sheet's blocks, so both must keep the run's order and length.
  const Balance balance = make_balance(run, units);
  for (size_t s = 0; s < run.sheets.size(); ++s) {
    const WalkedSheet& sheet = run.sheets[s];
    const SheetBalance& sheet_balance = balance.sheets[s];
    // A sheet without a name stands for what is on no flowsheet, and gets a heading that says so.
    out << "<section class=\"sheet\">\n<h2>"
        << (sheet.name.empty() ? std::string("Not on any flowsheet") : "Flowsheet " + html(sheet.name)) << "</h2>\n";
    if (!sheet_balance.property_packages.empty()) {
      std::string packages;
      for (const auto& name : sheet_balance.property_packages) packages += (packages.empty() ? "" : ", ") + html(name);
      out << "<p class=\"meta\">Property package: " << packages << "</p>\n";
    }
    balance_tables(out, sheet_balance);
    if (!sheet.blocks.empty()) out << "<h3>Blocks</h3>\n";
    for (size_t b = 0; b < sheet.blocks.size(); ++b) block_summary_section(out, sheet_balance.blocks[b], sheet.blocks[b]);
    out << "</section>\n";
  }
  // These tables are folded because they are long. The filter still searches them and opens the
  // fold when a row matches.
  out << "<section id=\"all-results\">\n<h2>All results</h2>\n<details><summary>Every result of every stream, as read"
         "</summary>\n";
  for (const auto& sheet : run.sheets) {
    // With a single sheet the heading would add nothing, so it is written only to tell several
    // apart.
    if (run.sheets.size() > 1)
      out << "<h3>" << (sheet.name.empty() ? std::string("Not on any flowsheet") : "Flowsheet " + html(sheet.name)) << "</h3>\n";
    stream_table(out, run, sheet, units);
  }
  out << "</details>\n</section>\n";
  error_table(out, run);
  component_table(out, run, units);
  // The script comes last in the body because it looks up its elements as soon as it runs, and
  // they must exist by then.
  out << "<script>" << kScript << "</script>\n</body>\n</html>\n";
}

}  // namespace tqmapper::report
