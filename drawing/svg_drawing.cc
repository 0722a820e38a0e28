/*
 * Writing goes in two passes, because the opening svg tag needs the size of the whole picture. The
 * first lays out each sheet, skips the empty ones and stacks the rest downwards while adding up
 * width and height. The second writes each sheet as a translated group, using the figure for ids
 * and names and the layout for geometry. Colours of lines and labels come mostly from the style
 * sheet by class, so class names in the helpers and the rules in write_svg must change together.
 */
#include "drawing/svg_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "drawing/sheet_layout.h"
#include "drawing/symbols.h"
#include "drawing/svg_text.h"

namespace tqmapper::drawing {
namespace {

constexpr double kMargin = 20.0;
constexpr double kSheetGap = 40.0;
// Limit for the longer side of the picture in pixels; see the scale in write_svg.
constexpr double kMaxPixels = 1600.0;
constexpr const char* kLine = "#4682b4";
constexpr const char* kFill = "#dae6f0";
constexpr const char* kEnergyLine = "#b8860b";
constexpr const char* kEnergyFill = "#ffffe0";
constexpr const char* kRecycleLine = "#f08c28";
constexpr const char* kOverlap = "#d62728";  // where the file leaves lines of several streams on one another

std::string points_of(const std::vector<Point>& points) {
  std::string text;
  // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + string&&.
  for (const Point& p : points) {
    if (!text.empty()) text += ' ';
    text.append(svg_number(p.x)).append(1, ',').append(svg_number(p.y));
  }
  return text;
}

// With no stroke given the attribute is left out, and the shape takes whatever stroke the style
// sheet or an enclosing group sets.
void outline(std::ostream& out, const char* css_class, const Outline& shape, const char* fill,
             const char* stroke = nullptr) {
  out << "<polygon class=\"" << css_class << "\" points=\"" << points_of(shape.points) << "\" fill=\"" << fill << "\"";
  if (stroke != nullptr) out << " stroke=\"" << stroke << "\"";
  out << "/>";
}

// A label drawn smaller than the label font says its size in its own style,
// which the style sheet's rule for labels does not override.
void text(std::ostream& out, const char* css_class, double x, double baseline, const std::string& content,
          double scale = 1) {
  out << "<text class=\"" << css_class << "\" x=\"" << svg_number(x) << "\" y=\"" << svg_number(baseline) << "\"";
  if (scale != 1) out << " style=\"font-size:" << svg_number(kFontSize * scale) << "px\"";
  out << ">" << xml_text(content) << "</text>";
}

// DWSIM's lightning mark before a duty, its left edge at x, on the baseline.
void bolt(std::ostream& out, double x, double baseline, double scale) {
  // Offsets are in unscaled units from the left end of the baseline; y grows downwards, so
  // negative ones lie above it.
  const auto at = [&](double dx, double dy) { return Point{x + dx * scale, baseline + dy * scale}; };
  const std::vector<Point> points{at(4.2, -8), at(0.6, -3), at(2.6, -3), at(1.2, 1.5), at(5, -4.4), at(3, -4.4)};
  out << "<polygon class=\"bolt\" points=\"" << points_of(points) << "\" fill=\"#ffd700\" stroke=\"" << kEnergyLine
      << "\" stroke-width=\"0.5\"/>";
}

void draw_stream(std::ostream& out, const SheetFigure& sheet, const StreamLayout& stream) {
  const char* kind = stream.energy ? "energy" : "material";
  // The arrowhead sits at the line's end, so it takes the colour of the last run, even when
  // earlier runs are solid.
  const bool dotted_end = !stream.runs.empty() && stream.runs.back().dotted;
  const char* line = dotted_end ? kRecycleLine : stream.energy ? kEnergyLine : kLine;
  out << "<g class=\"stream\" data-id=\"" << xml_text(sheet.streams[stream.stream].id) << "\" data-kind=\"" << kind << "\""
      << (stream.recycle ? " data-recycle=\"true\"" : "") << ">";
  // Each run is a polyline of its own because dots are set per element; a run of fewer than two
  // points has nothing to draw.
  for (const Run& run_of_line : stream.runs)
    if (run_of_line.points.size() >= 2)
      out << "<polyline class=\"" << kind << (run_of_line.dotted ? " recycle" : "") << "\" points=\""
          << points_of(run_of_line.points) << "\"/>";
  if (stream.arrowhead) outline(out, "arrow", *stream.arrowhead, line);
  // The icon keeps the colours of the stream's kind even where its line ends dotted.
  if (stream.icon) outline(out, "icon", *stream.icon, stream.energy ? kEnergyFill : kFill, stream.energy ? kEnergyLine : kLine);
  if (stream.direction) outline(out, "direction", *stream.direction, line);
  const TextBlock& label = stream.label;
  if (!label.lines.empty()) text(out, "label", label.x, label.baseline, label.lines[0], label.scale);
  if (label.lines.size() > 1) {
    // Bolt and duty are centred as one piece under the name. With label.x 100, scale 1 and a text
    // 33 wide, the piece is 40 wide and starts at 80; the text is anchored at its middle, so it
    // goes to 80 + 7 + 16.5 = 103.5 and ends at 120.
    const double width = text_width(label.lines[1]) * label.scale, bolt_width = 7.0 * label.scale;
    const double left = label.x - (width + bolt_width) / 2, baseline = label.baseline + kLineHeight * label.scale;
    bolt(out, left, baseline, label.scale);
    text(out, "duty", left + bolt_width + width / 2, baseline, label.lines[1], label.scale);
  }
  out << "</g>\n";
}

// A band over lines of different streams that lie on one another, naming them.
void draw_overlap(std::ostream& out, const SheetFigure& sheet, const Overlap& overlap) {
  const Box& box = overlap.box;
  out << "<rect class=\"overlap\" x=\"" << svg_number(box.left) << "\" y=\"" << svg_number(box.top) << "\" width=\""
      << svg_number(box.right - box.left) << "\" height=\"" << svg_number(box.bottom - box.top) << "\" rx=\"2\"><title>"
      << overlap.count << " streams run on one another here: ";
  for (size_t i = 0; i < overlap.streams.size(); ++i)
    out << (i == 0 ? "" : ", ") << xml_text(label_of(sheet.streams[overlap.streams[i]]));
  // The list of streams may be shorter than the count; the test also keeps the unsigned
  // subtraction from wrapping round.
  if (overlap.count > overlap.streams.size()) out << " and " << overlap.count - overlap.streams.size() << " more";
  out << "</title></rect>";
}

// The symbol is drawn round the origin, so turning and mirroring leave its centre in place and the
// translation then moves it to the block's centre. The label stays outside the symbol's group, so
// it is neither turned nor mirrored.
void draw_block(std::ostream& out, const SheetFigure& sheet, const BlockLayout& block) {
  out << "<g class=\"block\" data-id=\"" << xml_text(sheet.blocks[block.block].id) << "\" data-symbol=\"" << xml_text(block.symbol)
      << "\">";
  // Mirror first, then turn: SVG applies the rightmost transform first.
  out << "<g class=\"symbol\" transform=\"translate(" << svg_number(block.centre.x) << "," << svg_number(block.centre.y) << ")";
  if (block.rotation != 0) out << " rotate(" << svg_number(block.rotation) << ")";
  if (block.reflected) out << " scale(-1,1)";
  out << "\">";
  // The mirroring itself is done by the transform above; the flag is passed on so that letters
  // inside the symbol can be turned back to read normally.
  write_symbol(out, block.symbol, block.width, block.height, block.reflected);
  out << "</g>";
  if (!block.label.lines.empty()) text(out, "label", block.label.x, block.label.baseline, block.label.lines[0]);
  out << "</g>\n";
}

}  // namespace

void write_svg(const Picture& picture, std::ostream& out) {
  struct Placed {
    const SheetFigure* sheet;
    SheetLayout layout;
    double top;  // where the sheet starts in the picture
  };
  std::vector<Placed> placed;
  // Counts empty sheets too, so a sheet that is the only one drawn out of several still gets its
  // name.
  const bool titled = picture.sheets.size() > 1;
  double width = 0, height = 0;
  for (const auto& sheet : picture.sheets) {
    SheetLayout layout = lay_out(sheet);
    // An empty sheet takes neither room nor gap.
    if (layout.empty) continue;
    const double title = titled ? 2 * kFontSize : 0;
    if (!placed.empty()) height += kSheetGap;
    // Copied before the layout is moved from, as the sizes are still needed after that.
    const Box bounds = layout.bounds;
    // The top lies below the room for the title. Two titled sheets, each 100 high with a title
    // room of T, start at T and at 2T + 140, the 40 being the gap. The sheet is held by pointer,
    // so the picture must outlive this list.
    placed.push_back({&sheet, std::move(layout), height + title});
    height += title + (bounds.bottom - bounds.top);
    width = std::max(width, bounds.right - bounds.left);
  }
  width += 2 * kMargin;
  height += 2 * kMargin;
  // With nothing to draw, a small fixed picture holds the notice written below.
  if (placed.empty()) {
    width = 300;
    height = 60;
  }
  // Enlarges at most four times and shrinks until neither side passes the limit: 400 by 200 units
  // give 1600 by 800 pixels, 800 by 200 give 1600 by 400. The margins keep the width above zero
  // for the division.
  const double pixels = std::min({4.0, kMaxPixels / width, kMaxPixels / height});

  // The recycle rule has to follow those for material and energy: a dotted run carries both
  // classes, the selectors weigh the same, and so the later stroke wins.
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << svg_number(width * pixels) << "\" height=\""
      << svg_number(height * pixels) << "\" viewBox=\"0 0 " << svg_number(width) << " " << svg_number(height) << "\">\n"
      << "<title>" << xml_text(picture.title) << "</title>\n"
      << "<defs>\n<style>\n"
      << "  .block { stroke: " << kLine << "; stroke-width: 1; }\n"
      << "  .stream polyline { fill: none; stroke-width: 1.2; stroke-linejoin: round; }\n"
      << "  polyline.material { stroke: " << kLine << "; }\n"
      << "  polyline.energy { stroke: " << kEnergyLine << "; }\n"
      << "  polyline.recycle { stroke: " << kRecycleLine << "; stroke-dasharray: 1.5 2.5; }\n"
      << "  polygon.icon { stroke-width: 0.8; }\n";
  // This rule is written only if some sheet has an overlap.
  if (std::any_of(placed.begin(), placed.end(), [](const Placed& p) { return !p.layout.overlaps.empty(); }))
    out << "  rect.overlap { fill: " << kOverlap << "; fill-opacity: 0.25; stroke: " << kOverlap << "; stroke-width: 0.5; }\n";
  out << "  text { font-family: 'DejaVu Sans', sans-serif; }\n"
      << "  text.label, text.duty { font-size: " << svg_number(kFontSize) << "px; font-weight: bold; fill: " << kLine
      << "; stroke: none; text-anchor: middle; }\n"
      << "  text.title { font-size: " << svg_number(kFontSize * 1.2) << "px; fill: #333; font-weight: bold; }\n"
      << "</style>\n</defs>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  if (placed.empty())
    out << "<text class=\"title\" x=\"" << svg_number(kMargin) << "\" y=\"" << svg_number(kMargin + kFontSize)
        << "\">No drawing in this run</text>\n";
  for (const Placed& item : placed) {
    const Box& bounds = item.layout.bounds;
    // Brings the sheet's top-left corner to the margin and to its place in the stack: with
    // bounds.left at -50, dx is 70 and the left edge lands on 20.
    const double dx = kMargin - bounds.left, dy = kMargin + item.top - bounds.top;
    out << "<g class=\"flowsheet\" data-name=\"" << xml_text(item.sheet->name) << "\" transform=\"translate(" << svg_number(dx)
        << "," << svg_number(dy) << ")\">\n";
    // Written inside the translated group, hence in the sheet's own coordinates; its baseline
    // falls in the room kept above the bounds.
    if (titled)
      out << "<text class=\"title\" x=\"" << svg_number(bounds.left) << "\" y=\"" << svg_number(bounds.top - kFontSize * 0.6)
          << "\">" << xml_text(item.sheet->name.empty() ? "Not on any flowsheet" : "Flowsheet " + item.sheet->name)
          << "</text>\n";
    // SVG paints in document order: overlap bands cover the lines, and blocks come last so that
    // they lie over both.
    for (const auto& stream : item.layout.streams) draw_stream(out, *item.sheet, stream);
    if (!item.layout.overlaps.empty()) {
      out << "<g class=\"overlaps\">";
      for (const Overlap& overlap : item.layout.overlaps) draw_overlap(out, *item.sheet, overlap);
      out << "</g>\n";
    }
    for (const auto& block : item.layout.blocks) draw_block(out, *item.sheet, block);
    out << "</g>\n";
  }
  out << "</svg>\n";
}

}  // namespace tqmapper::drawing
