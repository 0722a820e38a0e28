/*
 * Turns a walked run into the plain picture that the SVG writer draws, and formats the duties
 * written on it. picture_of makes one figure per sheet through figure_of, which copies the blocks
 * and streams that have drawing data and resolves their indices into run.blocks and run.streams.
 * Recycle blocks are gathered before the streams, because each stream then looks up by its id
 * whether it enters or leaves one. Ids pass unchanged, and a separate shown text is filled only
 * where the printable form differs.
 */
#include "report/drawn_run.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "drawing/svg_drawing.h"
#include "report/number_text.h"
#include "report/printable.h"

namespace tqmapper::report {
namespace {

// Only A to Z change, whatever the locale, so the bytes of a UTF-8 name beyond ASCII pass through
// untouched.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool is_recycle(const std::string& name) { return lower(name).find("recycle") != std::string::npos; }

drawing::Point as_drawn(Point p) { return {p.x, p.y}; }

// A name shown on the drawing as the terminal shows it: a right-to-left
// override or a zero-width space would otherwise pass unseen. The id stays
// as it is, since it ties the drawing to the page's tables.
std::string shown_unless_same(const std::string& id) {
  std::string shown = printable(id);
  return shown == id ? std::string() : shown;
}

// The stream's duty, from its EnergyFlow result: "2,562.12 kW".
std::string duty_of(const WalkedStream& stream) {
  for (const auto& result : stream.results) {
    // The first match without a component wins. Its value is grouped only if it reads as a finite
    // number, and is otherwise shown as it stands.
    if (lower(std::string(result.name)) != "energyflow" || !result.component.empty()) continue;
    const std::string text(result.value);
    const std::optional<double> value = number_in(text);
    const std::string shown = value && std::isfinite(*value) ? grouped_number(*value) : text;
    return result.unit.empty() ? shown : shown + " " + std::string(result.unit);
  }
  return "";
}

drawing::SheetFigure figure_of(const WalkedRun& run, const WalkedSheet& sheet) {
  drawing::SheetFigure figure;
  figure.name = sheet.name;
  for (const auto& on_sheet : sheet.blocks) {
    if (!on_sheet.placement) continue;
    const BlockPlacement& p = *on_sheet.placement;
    figure.blocks.push_back({run.blocks[on_sheet.block].id, p.symbol, as_drawn(p.centre), p.scale, p.rotation,
                             p.reflected, as_drawn(p.label), shown_unless_same(run.blocks[on_sheet.block].id)});
  }

  // By stream: whether it runs into a recycle block, and out of one.
  std::unordered_map<std::string_view, std::pair<bool, bool>> recycle_ports;
  // Blocks without a placement count here too, since their type alone can mark them as recycle.
  // The keys are views into the sheet's ports, which outlive the map.
  for (const auto& block : sheet.blocks) {
    const bool recycle =
        is_recycle(run.blocks[block.block].type) || (block.placement && is_recycle(block.placement->symbol));
    if (!recycle) continue;
    for (const auto& port : block.ports) {
      auto& [into, out_of] = recycle_ports[port.stream];
      (port.inlet ? into : out_of) = true;
    }
  }

  for (const auto& on_sheet : sheet.streams) {
    if (!on_sheet.drawing) continue;
    const StreamDrawing& drawn = *on_sheet.drawing;
    drawing::StreamFigure stream;
    stream.id = run.streams[on_sheet.stream].id;
    stream.shown = shown_unless_same(stream.id);
    stream.energy = lower(on_sheet.type) == "energy";
    stream.path.reserve(drawn.path.size());
    for (const Point& p : drawn.path) stream.path.push_back(as_drawn(p));
    stream.label = as_drawn(drawn.label);
    if (stream.energy) stream.duty = duty_of(run.streams[on_sheet.stream]);
    if (const auto ports = recycle_ports.find(stream.id); ports != recycle_ports.end())
      std::tie(stream.into_recycle, stream.out_of_recycle) = ports->second;
    figure.streams.push_back(std::move(stream));
  }
  return figure;
}

}  // namespace

drawing::Picture picture_of(const WalkedRun& run) {
  drawing::Picture picture;
  picture.title = run.name.empty() ? run.file : run.name;
  for (const auto& sheet : run.sheets) picture.sheets.push_back(figure_of(run, sheet));
  return picture;
}

void write_svg(const WalkedRun& run, std::ostream& out) { drawing::write_svg(picture_of(run), out); }

std::string grouped_number(double value) {
  // Locale-free digits (to_chars), grouped by hand: "2,562.12". Room for the
  // widest double in fixed notation.
  char buffer[400];
  // The sign is left off here so that the grouping below counts digits only. The widest double has
  // 309 digits before the point, so 312 characters are enough.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed, 2);
  const std::string_view digits(buffer, error == std::errc() ? static_cast<size_t>(end - buffer) : 0);
  // Infinity and NaN are written without a point, so their whole text counts as the part before
  // it.
  const size_t point = std::min(digits.find('.'), digits.size());
  std::string text;
  // -0.001 rounds to 0.00 and gets no minus, because no digit other than zero is left.
  if (value < 0 && digits.find_first_not_of("0.") != std::string_view::npos) text += '-';
  for (size_t i = 0; i < point; ++i) {
    // For 2562.12 the point is at index 4, so the comma goes in before index 1, where three digits
    // remain.
    if (i > 0 && (point - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  text.append(digits.substr(point));
  return text;
}

}  // namespace tqmapper::report
