/*
 * Draws the sheets of a run as one SVG picture, stacked one below the other. write_svg makes two
 * passes: bounds_of measures each sheet from its block boxes, stream points and labels, since the
 * picture's size has to stand at its head, and then draw_sheet writes each sheet that has an
 * extent, moved to its place. Both passes share drawable and size_of, so a block left out of one
 * is left out of the other. A block's symbol is picked from its name by shape_of and drawn about
 * the origin; the transforms around it move, turn and mirror it.
 */
#include "report/svg_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace tqmapper::report {
namespace {

constexpr double kSymbolWidth = 40.0;
constexpr double kFontSize = 10.0;
constexpr double kMargin = 20.0;
constexpr double kSheetGap = 40.0;
constexpr double kMaxPixels = 1600.0;
constexpr const char* kStroke = "#2b5f8e";
constexpr const char* kFill = "#dce9f5";
constexpr const char* kEnergy = "#c98a00";

// Writes a coordinate with at most two decimals and no needless zeros: 12.5 gives "12.5", 3 gives
// "3", and -0.001 is printed as "-0.00", cut to "-0" and returned as "0".
std::string num(double value) {
  char buffer[48];
  if (std::fabs(value) >= 1e9) {  // far out: no fixed-point digits
    std::snprintf(buffer, sizeof buffer, "%.9g", value);
    return buffer;
  }
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  // The format puts a point in every finite number, and the point ends the loop: "100.00" becomes
  // "100." and then "100", not "1".
  std::string text = buffer;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

// Text for XML: escaped, and without the control characters XML 1.0 forbids.
std::string xml(const std::string& text) {
  std::string out;
  // The bytes are taken as unsigned so that those of a multi-byte UTF-8 character count as 0x80
  // and above. As negative chars they would fall under 0x20 and turn into spaces.
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') out += ' ';
        else out += static_cast<char>(c);
    }
  }
  return out;
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

enum class Shape { column, vessel, tank, heater, cooler, exchanger, compressor, expander, pump, valve, mixer,
                   splitter, reactor, recycle, solar_panel, electrolyser, generic };

// The first match wins, so the order of the tests is part of the result: a name holding both
// "tank" and "reactor" is a tank, and one holding both "reactor" and "vessel" is a reactor. Put a
// new test before any broader one that would also catch its names.
Shape shape_of(const std::string& symbol) {
  const std::string s = lower(symbol);
  if (has(s, "column") || has(s, "absorber")) return Shape::column;
  if (has(s, "recycle")) return Shape::recycle;
  if (has(s, "digester") || has(s, "tank")) return Shape::tank;
  if (has(s, "solar")) return Shape::solar_panel;
  if (has(s, "electroly")) return Shape::electrolyser;
  if (has(s, "rct") || has(s, "reactor")) return Shape::reactor;
  if (has(s, "vessel") || has(s, "separator") || has(s, "flash") || has(s, "drum")) return Shape::vessel;
  if (has(s, "exchanger")) return Shape::exchanger;
  if (has(s, "heater")) return Shape::heater;
  if (has(s, "cooler")) return Shape::cooler;
  if (has(s, "compressor")) return Shape::compressor;
  if (has(s, "expander") || has(s, "turbine")) return Shape::expander;
  if (has(s, "pump")) return Shape::pump;
  if (has(s, "valve")) return Shape::valve;
  if (has(s, "nodein") || has(s, "mixer")) return Shape::mixer;
  if (has(s, "nodeout") || has(s, "splitter")) return Shape::splitter;
  return Shape::generic;
}

double aspect_of(Shape shape) { return shape == Shape::column ? 1.25 : 1.0; }

// The reactor's letter from its type: Gibbs, equilibrium, conversion, plug flow, stirred tank.
std::string reactor_letter(const std::string& symbol) {
  const std::string s = lower(symbol);
  if (has(s, "gibbs")) return "G";
  if (has(s, "equilibrium")) return "E";
  if (has(s, "conversion")) return "C";
  if (has(s, "pfr")) return "P";
  if (has(s, "cstr")) return "S";
  return "R";
}

// Starts inside out, left at plus infinity and right at minus infinity, so the first point added
// sets all four sides. A box of one point has left equal to right and is not empty. Points that
// are not finite are passed over, as one of them would spoil the size of the whole picture.
struct Box {
  double left = std::numeric_limits<double>::infinity(), top = left;
  double right = -left, bottom = -left;
  bool empty() const { return !(left <= right); }
  void add(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
};

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// An estimate of 0.55 of the font size per character. UTF-8 continuation bytes (10xxxxxx) are not
// counted, so "Feed" is 4 characters and 22 units wide, and an accented letter of two bytes counts
// once.
double text_width(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return 0.55 * kFontSize * static_cast<double>(count);
}

// `at` is the middle of the baseline, matching the label style's middle anchor. The box reaches a
// full font size above it and 0.3 of one below for descenders: a baseline at y 50 covers 40 to 53.
void add_label(Box& box, Point at, const std::string& text) {
  if (!finite(at) || text.empty()) return;
  const double half = text_width(text) / 2;
  box.add(at.x - half, at.y - kFontSize);
  box.add(at.x + half, at.y + kFontSize * 0.3);
}

struct Size {
  double w, h;
};

// The sign of the scale is dropped, as mirroring comes from `reflected` alone. A column at scale
// 1.5 is 60 wide and 75 tall.
Size size_of(const BlockPlacement& placement) {
  const double w = kSymbolWidth * std::fabs(static_cast<double>(placement.scale));
  return {w, w * aspect_of(shape_of(placement.symbol))};
}

bool drawable(const BlockPlacement& placement) {
  return finite(placement.centre) && std::isfinite(placement.scale) && std::isfinite(placement.rotation);
}

Box bounds_of(const WalkedRun& run, const WalkedSheet& sheet) {
  Box box;
  for (const auto& on_sheet : sheet.blocks) {
    if (!on_sheet.placement || !drawable(*on_sheet.placement)) continue;
    const BlockPlacement& p = *on_sheet.placement;
    const Size size = size_of(p);
    const double radians = p.rotation * M_PI / 180.0;
    // Half the extent of the upright rectangle around the turned symbol. A column of 40 by 50
    // turned by 90 degrees gives hw = 25 and hh = 20. Mirroring needs no term here, because the
    // box is symmetric about its centre.
    const double hw = (std::fabs(std::cos(radians)) * size.w + std::fabs(std::sin(radians)) * size.h) / 2;
    const double hh = (std::fabs(std::sin(radians)) * size.w + std::fabs(std::cos(radians)) * size.h) / 2;
    box.add(p.centre.x - hw, p.centre.y - hh);
    box.add(p.centre.x + hw, p.centre.y + hh);
    add_label(box, p.label, run.blocks[on_sheet.block].id);
  }
  for (const auto& on_sheet : sheet.streams) {
    if (!on_sheet.drawing) continue;
    for (const Point& point : on_sheet.drawing->path) box.add(point.x, point.y);
    add_label(box, on_sheet.drawing->label, run.streams[on_sheet.stream].id);
  }
  return box;
}

void polygon(std::ostream& out, std::initializer_list<std::pair<double, double>> points, const char* fill = kFill) {
  out << "<polygon points=\"";
  bool first = true;
  for (auto [x, y] : points) {
    out << (first ? "" : " ") << num(x) << "," << num(y);
    first = false;
  }
  out << "\" fill=\"" << fill << "\"/>";
}

void line(std::ostream& out, double x1, double y1, double x2, double y2) {
  out << "<line x1=\"" << num(x1) << "\" y1=\"" << num(y1) << "\" x2=\"" << num(x2) << "\" y2=\"" << num(y2)
      << "\"/>";
}

void circle(std::ostream& out, double cx, double cy, double r) {
  out << "<circle cx=\"" << num(cx) << "\" cy=\"" << num(cy) << "\" r=\"" << num(r) << "\" fill=\"" << kFill
      << "\"/>";
}

void capsule(std::ostream& out, double x, double y, double w, double h, double round) {
  out << "<rect x=\"" << num(x) << "\" y=\"" << num(y) << "\" width=\"" << num(w) << "\" height=\"" << num(h)
      << "\" rx=\"" << num(round) << "\" fill=\"" << kFill << "\"/>";
}

// Text inside a symbol; inside a mirrored symbol it is mirrored back, so that it reads.
void letter(std::ostream& out, double x, double y, double size, const std::string& text, bool mirrored) {
  // SVG places text by its baseline, so y is lowered by 0.35 of the size to centre a capital on
  // the point given: 7 units for size 20. The mirroring comes after the move, so the letter flips
  // about its own middle and stays in place.
  out << "<text transform=\"translate(" << num(x) << "," << num(y + size * 0.35) << ")" << (mirrored ? " scale(-1,1)" : "")
      << "\" font-size=\"" << num(size) << "\" text-anchor=\"middle\" fill=\"" << kStroke
      << "\" stroke=\"none\" font-weight=\"bold\">" << xml(text) << "</text>";
}

// A type name as up to three lines of words: "UnitOp_BiogasUpgrader" gives "Biogas", "Upgrader".
std::vector<std::string> words_of(const std::string& name) {
  std::string text = name;
  // Each prefix is tried in turn on what the one before it left.
  for (const char* prefix : {"UnitOp_", "Reactor_", "OT_"})
    if (text.rfind(prefix, 0) == 0) text = text.substr(std::string(prefix).size());
  std::vector<std::string> words;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool upper = c >= 'A' && c <= 'Z';
    if (c == '_' || c == ' ') {
      // A separator opens an empty word for the next letter to fill. Separators at the start or in
      // a row add nothing, and an empty word left at the end is dropped below.
      if (!words.empty() && !words.back().empty()) words.emplace_back();
      continue;
    }
    // A capital starts a word unless it follows another capital, so a run such as "CSTR" stays
    // whole. After a separator the empty word is already there, and no second one is opened.
    if (words.empty() || (upper && i > 0 && !(text[i - 1] >= 'A' && text[i - 1] <= 'Z') && !words.back().empty()))
      words.emplace_back();
    words.back() += c;
  }
  while (!words.empty() && words.back().empty()) words.pop_back();
  if (words.size() > 3) words.resize(3);
  return words;
}

// Runs through the origin's surroundings from -r to r, so the caller moves the origin to the
// circle's centre first.
void zigzag(std::ostream& out, double r) {
  out << "<polyline fill=\"none\" points=\"" << num(-r) << ",0 " << num(-r / 3) << "," << num(-r * 0.6) << " "
      << num(r / 3) << "," << num(r * 0.6) << " " << num(r) << ",0\"/>";
}

// The symbol in its own frame: centred on the origin, `size` wide and tall.
void symbol(std::ostream& out, const std::string& name, Size size, bool mirrored) {
  // Every shape is written as fractions of w and h, so it scales with the block. Strokes that meet
  // a stream should end on the box's edge, at hw or hh, because size_of is also what bounds_of
  // measures with.
  const double w = size.w, h = size.h, hw = w / 2, hh = h / 2;
  switch (shape_of(name)) {
    case Shape::column: {
      // The shell on the left, condenser and reboiler on the right, their lines
      // reaching the box's right edge where the duty, distillate and bottoms leave.
      const double left = -0.4375 * w, shell = 0.27 * w, top = -0.42 * h, bottom = 0.42 * h;
      capsule(out, left, top, shell, bottom - top, shell * 0.3);
      for (int tray = 1; tray < 8; ++tray) {
        const double y = top + (bottom - top) * tray / 8;
        line(out, left, y, left + shell, y);
      }
      const double mid = left + shell / 2, side = left + shell, cx = 0.1 * w, r = 0.1 * w;
      // In a box of 40 by 50 the shell spans x -17.5 to -6.7, and the condenser and reboiler are
      // circles of radius 4 about x 4, at y -16.25 and 16.25.
      const double condenser = -0.325 * h, reboiler = 0.325 * h, distillate = -0.2 * h, boilup = 0.2 * h;
      auto path = [&](std::initializer_list<std::pair<double, double>> points) {
        out << "<polyline fill=\"none\" points=\"";
        bool first = true;
        for (auto [x, y] : points) {
          out << (first ? "" : " ") << num(x) << "," << num(y);
          first = false;
        }
        out << "\"/>";
      };
      // The overhead line leaves the shell's top, rises to 0.48 h above the centre and comes down
      // on the condenser's upper edge. The bottoms line further on mirrors it, but runs on to the
      // box's right edge.
      path({{mid, top}, {mid, -0.48 * h}, {cx, -0.48 * h}, {cx, condenser - r}});
      path({{cx, condenser + r}, {cx, distillate}});
      path({{side, distillate}, {hw, distillate}});
      path({{cx + r, condenser}, {hw, condenser}});
      path({{side, boilup}, {cx, boilup}, {cx, reboiler - r}});
      path({{cx + r, reboiler}, {hw, reboiler}});
      path({{mid, bottom}, {mid, 0.48 * h}, {hw, 0.48 * h}});
      path({{cx, reboiler + r}, {cx, 0.48 * h}});
      for (double cy : {condenser, reboiler}) {
        // Both circles get a group of their own, since zigzag draws about the origin.
        out << "<g transform=\"translate(" << num(cx) << "," << num(cy) << ")\">";
        circle(out, 0, 0, r);
        zigzag(out, r);
        out << "</g>";
      }
      break;
    }
    case Shape::vessel:  // its walls where DWSIM's drum has its nozzles, a quarter in from the box
      capsule(out, -0.25 * w, -hh, 0.5 * w, h, 0.22 * w);
      break;
    case Shape::tank:
      capsule(out, -hw, -hh, w, h, 0.08 * w);
      line(out, -hw, -0.25 * h, hw, -0.25 * h);
      break;
    case Shape::heater:
    case Shape::cooler:
      polygon(out, {{0, -hh}, {hw, 0}, {0, hh}, {-hw, 0}});
      letter(out, 0, 0, 0.5 * h, shape_of(name) == Shape::heater ? "H" : "C", mirrored);
      break;
    case Shape::exchanger:
      circle(out, 0, 0, hw);
      out << "<polyline fill=\"none\" points=\"" << num(-hw) << "," << num(0.6 * hh) << " " << num(-0.3 * hw) << ","
          << num(-0.4 * hh) << " " << num(0.3 * hw) << "," << num(0.4 * hh) << " " << num(hw) << "," << num(-0.6 * hh)
          << "\"/>";
      break;
    case Shape::compressor:
      polygon(out, {{-hw, -hh}, {hw, -0.4 * hh}, {hw, 0.4 * hh}, {-hw, hh}});
      break;
    case Shape::expander:
      polygon(out, {{-hw, -0.4 * hh}, {hw, -hh}, {hw, hh}, {-hw, 0.4 * hh}});
      break;
    case Shape::pump:
      circle(out, 0, 0, hw);
      // Left unfilled, so that the circle's fill shows through the triangle.
      polygon(out, {{-0.5 * hw, -0.6 * hh}, {0.7 * hw, 0}, {-0.5 * hw, 0.6 * hh}}, "none");
      break;
    case Shape::valve:
      // The corners are listed so that the outline crosses itself at the centre, which makes the
      // two facing triangles of a valve. Listed round the edge they would make a plain rectangle.
      polygon(out, {{-hw, -0.6 * hh}, {hw, 0.6 * hh}, {hw, -0.6 * hh}, {-hw, 0.6 * hh}});
      break;
    case Shape::mixer:
      polygon(out, {{-hw, -hh}, {hw, 0}, {-hw, hh}});
      break;
    case Shape::splitter:
      polygon(out, {{hw, -hh}, {-hw, 0}, {hw, hh}});
      break;
    case Shape::reactor:  // a vessel with nozzles out to the box's sides
      capsule(out, -0.39 * w, -hh, 0.78 * w, h, 0.12 * w);
      line(out, -0.39 * w, -0.2 * h, 0.39 * w, 0.2 * h);
      line(out, -0.39 * w, 0.2 * h, 0.39 * w, -0.2 * h);
      line(out, -hw, 0, -0.39 * w, 0);
      line(out, 0.39 * w, -0.33 * h, hw, -0.33 * h);
      line(out, 0.39 * w, 0.33 * h, hw, 0.33 * h);
      // Set low, at 0.36 h, to stay beneath the crossed lines, which end at 0.2 h.
      letter(out, 0, 0.36 * h, 0.22 * h, reactor_letter(name), mirrored);
      break;
    case Shape::recycle:
      circle(out, 0, 0, hw);
      letter(out, 0, 0, 0.6 * h, "R", mirrored);
      break;
    case Shape::solar_panel:
      polygon(out, {{-hw, -0.1 * h}, {0.4 * w, -0.35 * h}, {hw, 0.1 * h}, {-0.4 * w, 0.3 * h}});
      for (double t : {0.33, 0.66}) {
        // Each line joins points the same fraction t along the panel's upper and lower edges, so
        // the two lines split it into three strips that follow its slant.
        line(out, -hw + t * 0.9 * w, -0.1 * h - t * 0.25 * h, -0.4 * w + t * 0.9 * w, 0.3 * h - t * 0.2 * h);
      }
      line(out, 0, 0.1 * h, 0, hh);
      line(out, -0.3 * w, hh, 0.3 * w, hh);
      break;
    case Shape::electrolyser:
      capsule(out, -0.4 * w, -0.4 * h, 0.8 * w, 0.8 * h, 0.04 * w);
      for (int plate = 1; plate < 8; ++plate) {
        const double x = -0.4 * w + 0.8 * w * plate / 8;
        line(out, x, -0.3 * h, x, 0.3 * h);
      }
      line(out, -hw, 0, -0.4 * w, 0);
      line(out, 0.4 * w, -h / 6, hw, -h / 6);
      line(out, 0.4 * w, h / 6, hw, h / 6);
      break;
    case Shape::generic: {
      capsule(out, -hw, -hh, w, h, 0.1 * w);
      const std::vector<std::string> words = words_of(name);
      // Starting from 2 keeps the division below from meeting zero when the name yields no words.
      size_t longest = 2;
      for (const auto& word : words) longest = std::max(longest, word.size());
      // The height sets the usual size and the longest word may shrink it. In a box of 40 by 40,
      // "Upgrader" has 8 letters, so the font is min(10, 64 / 8) = 8.
      const double font = std::min(0.25 * h, 1.6 * w / static_cast<double>(longest));
      // The lines are spaced by one font size and centred on the origin as a group: two words at
      // font 8 stand at -4 and 4, three at -8, 0 and 8.
      for (size_t i = 0; i < words.size(); ++i)
        letter(out, 0, font * (static_cast<double>(i) - (static_cast<double>(words.size()) - 1) / 2), font, words[i],
               mirrored);
      break;
    }
  }
}

void label(std::ostream& out, Point at, const std::string& text) {
  if (!finite(at) || text.empty()) return;
  out << "<text class=\"label\" x=\"" << num(at.x) << "\" y=\"" << num(at.y) << "\">" << xml(text) << "</text>";
}

// A small arrowhead on the stream where its label is: on the segment nearest the label.
void direction_mark(std::ostream& out, const std::vector<Point>& path, Point at, const char* colour) {
  // For each segment the label is projected on the line, and the nearest foot wins. With a segment
  // from (0,0) to (100,0) and a label at (50,30), t is 0.5, the foot is (50,0) and the direction
  // is (1,0).
  double best = std::numeric_limits<double>::infinity();
  double bx = 0, by = 0, dx = 0, dy = 0;
  for (size_t i = 1; i < path.size(); ++i) {
    const double x1 = path[i - 1].x, y1 = path[i - 1].y, x2 = path[i].x, y2 = path[i].y;
    const double sx = x2 - x1, sy = y2 - y1, length = std::hypot(sx, sy);
    // Segments hardly longer than the mark are passed over, and so are repeated points, whose zero
    // length would otherwise be a divisor. When no segment is left, `best` stays infinite and
    // nothing is drawn.
    if (!(length > 8.0) || !std::isfinite(length)) continue;
    double t = ((at.x - x1) * sx + (at.y - y1) * sy) / (length * length);
    // Holds the mark away from the segment's ends, so that it does not sit on a corner of the
    // path.
    t = std::clamp(t, 0.2, 0.8);
    const double px = x1 + t * sx, py = y1 + t * sy, distance = std::hypot(at.x - px, at.y - py);
    if (distance < best) {
      best = distance;
      bx = px;
      by = py;
      dx = sx / length;
      dy = sy / length;
    }
  }
  if (!std::isfinite(best)) return;
  // Near the end the end's own arrowhead says it already.
  if (std::hypot(path.back().x - bx, path.back().y - by) < 15.0) return;
  const double a = 5.0, b = 3.5;  // arrowhead length and half width
  // The tip lies 5 units ahead of the foot and the two base corners 3.5 to either side, along the
  // normal (-dy, dx). In the case above the corners are (55,0), (50,3.5) and (50,-3.5).
  out << "<polygon class=\"direction\" fill=\"" << colour << "\" stroke=\"none\" points=\"" << num(bx + dx * a) << ","
      << num(by + dy * a) << " " << num(bx - dy * b) << "," << num(by + dx * b) << " " << num(bx + dy * b) << ","
      << num(by - dx * b) << "\"/>";
}

// Streams are written before blocks because SVG paints in document order: the filled symbols then
// cover line ends that reach into them.
void draw_sheet(const WalkedRun& run, const WalkedSheet& sheet, std::ostream& out) {
  for (const auto& on_sheet : sheet.streams) {
    if (!on_sheet.drawing) continue;
    const StreamDrawing& drawing = *on_sheet.drawing;
    const bool energy = lower(on_sheet.type) == "energy";
    out << "<g class=\"stream\" data-id=\"" << xml(run.streams[on_sheet.stream].id) << "\">";
    // Points that are not finite are dropped and their neighbours joined directly. With fewer than
    // two left there is no line, but the label is still written; direction_mark relies on this
    // check when it calls path.back().
    std::vector<Point> path;
    for (const Point& point : drawing.path)
      if (finite(point)) path.push_back(point);
    if (path.size() >= 2) {
      out << "<polyline class=\"" << (energy ? "energy" : "material") << "\" points=\"";
      for (size_t i = 0; i < path.size(); ++i) out << (i ? " " : "") << num(path[i].x) << "," << num(path[i].y);
      out << "\" marker-end=\"url(#" << (energy ? "energy-arrow" : "arrow") << ")\"/>";
      direction_mark(out, path, drawing.label, energy ? kEnergy : kStroke);
    }
    label(out, drawing.label, run.streams[on_sheet.stream].id);
    out << "</g>\n";
  }
  for (const auto& on_sheet : sheet.blocks) {
    if (!on_sheet.placement || !drawable(*on_sheet.placement)) continue;
    const BlockPlacement& p = *on_sheet.placement;
    const WalkedBlock& block = run.blocks[on_sheet.block];
    out << "<g class=\"block\" data-id=\"" << xml(block.id) << "\" data-symbol=\"" << xml(p.symbol) << "\">";
    // Mirror first, then turn: SVG applies the rightmost transform first.
    out << "<g transform=\"translate(" << num(p.centre.x) << "," << num(p.centre.y) << ")";
    if (p.rotation != 0) out << " rotate(" << num(p.rotation) << ")";
    if (p.reflected) out << " scale(-1,1)";
    out << "\">";
    symbol(out, p.symbol, size_of(p), p.reflected);
    out << "</g>";
    // Written outside the transformed group, so the tag stays upright and readable however the
    // symbol is turned or mirrored.
    label(out, p.label, block.id);
    out << "</g>\n";
  }
}

}  // namespace

// Streams to `out` in one go once the sizes are known. Sheets with nothing to draw take no room,
// and a run without any drawing gets a small picture with a notice instead.
void write_svg(const WalkedRun& run, std::ostream& out) {
  struct Placed {
    const WalkedSheet* sheet;
    Box box;
    double top;  // where the sheet starts in the picture
  };
  std::vector<Placed> placed;
  double width = 0, height = 0;
  for (const auto& sheet : run.sheets) {
    const Box box = bounds_of(run, sheet);
    if (box.empty()) continue;
    // The title strip depends on the number of sheets in the run, not on how many are drawn, and
    // the same test guards the title's text below.
    const double title = run.sheets.size() > 1 ? 2 * kFontSize : 0;
    if (!placed.empty()) height += kSheetGap;
    // `top` is where the drawing starts, beneath its title. For two sheets 100 units tall the tops
    // are 20 and 20 + 100 + 40 + 20 = 180.
    placed.push_back({&sheet, box, height + title});
    height += title + (box.bottom - box.top);
    width = std::max(width, box.right - box.left);
  }
  width += 2 * kMargin;
  height += 2 * kMargin;
  if (placed.empty()) {
    width = 300;
    height = 60;
  }
  // Enlarges small drawings up to four times and shrinks large ones so that neither side passes
  // 1600 pixels. A picture of 800 by 400 units gets min(4, 2, 4) = 2 and comes out at 1600 by 800.
  // The margins keep width and height above zero.
  const double pixels = std::min({4.0, kMaxPixels / width, kMaxPixels / height});

  // The viewBox stays in drawing units, so the scale is applied here alone. In the markers, refX
  // 10 puts the arrow's tip on the line's last point; marker sizes count in stroke widths, so 7 at
  // a stroke of 1.2 makes an arrow 8.4 units long.
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << num(width * pixels) << "\" height=\""
      << num(height * pixels) << "\" viewBox=\"0 0 " << num(width) << " " << num(height) << "\">\n"
      << "<title>" << xml(run.name.empty() ? run.file : run.name) << "</title>\n"
      << "<defs>\n"
      << "<marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" markerWidth=\"7\" markerHeight=\"7\" "
         "orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\" fill=\""
      << kStroke << "\"/></marker>\n"
      << "<marker id=\"energy-arrow\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" markerWidth=\"7\" "
         "markerHeight=\"7\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\" fill=\""
      << kEnergy << "\"/></marker>\n"
      << "<style>\n"
      << "  .block { stroke: " << kStroke << "; stroke-width: 1.2; }\n"
      << "  polyline.material { fill: none; stroke: " << kStroke << "; stroke-width: 1.2; }\n"
      << "  polyline.energy { fill: none; stroke: " << kEnergy << "; stroke-width: 1.2; stroke-dasharray: 4 2; }\n"
      << "  text { font-family: sans-serif; }\n"
      << "  text.label { font-size: " << num(kFontSize) << "px; fill: " << kStroke
      << "; stroke: none; text-anchor: middle; }\n"
      << "  text.title { font-size: " << num(kFontSize * 1.2) << "px; fill: #333; font-weight: bold; }\n"
      << "</style>\n"
      << "</defs>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  if (placed.empty())
    out << "<text class=\"title\" x=\"" << num(kMargin) << "\" y=\"" << num(kMargin + kFontSize)
        << "\">No drawing in this run</text>\n";
  for (const Placed& item : placed) {
    // Shifts the sheet so that its box's left edge falls on the margin and its upper edge on
    // margin plus `top`. A box starting at (-30, 200) with top 20 moves by dx = 50 and dy = -160.
    const double dx = kMargin - item.box.left, dy = kMargin + item.top - item.box.top;
    out << "<g class=\"flowsheet\" data-name=\"" << xml(item.sheet->name) << "\">\n";
    if (run.sheets.size() > 1)
      out << "<text class=\"title\" x=\"" << num(kMargin) << "\" y=\"" << num(kMargin + item.top - kFontSize * 0.6)
          << "\">" << xml(item.sheet->name.empty() ? "Not on any flowsheet" : "Flowsheet " + item.sheet->name)
          << "</text>\n";
    // Opened after the title, which is placed in picture coordinates and must not move with the
    // sheet.
    out << "<g transform=\"translate(" << num(dx) << "," << num(dy) << ")\">\n";
    draw_sheet(run, *item.sheet, out);
    out << "</g>\n</g>\n";
  }
  out << "</svg>\n";
}

}  // namespace tqmapper::report
