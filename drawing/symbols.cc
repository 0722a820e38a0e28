/*
 * A symbol name is turned into a Shape by shape_of, and write_symbol draws that shape as SVG
 * elements. Drawing goes through Pen, which maps fractions of the box to coordinates round the
 * origin, so one set of strokes serves any size and the caller can turn, mirror and place the
 * result by a transform. Most elements name a fill but no stroke, and so take the stroke of the
 * group they are written into. Elements are painted in the order written, and several shapes rely
 * on later ones covering parts of earlier ones.
 */
#include "drawing/symbols.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

#include "drawing/svg_text.h"

namespace tqmapper::drawing {
namespace {

constexpr const char* kFill = "#dae6f0";
constexpr const char* kLetter = "#4682b4";

// Changes ASCII letters alone, so the result does not depend on the locale.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Case counts here: callers pass a lowered text, so the part must be in lower case too.
bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

using Spot = std::pair<double, double>;  // fractions of the box, (0,0) its top-left corner

// Writes elements in a box centred on the origin, placed by fractions of it
// as DWSIM's graphic classes place their strokes.
class Pen {
 public:
  // Holds a reference to the stream, so a Pen must not outlive it.
  Pen(std::ostream& out, double width, double height, bool mirrored)
      : out_(out), w_(width), h_(height), mirrored_(mirrored) {}

  // With a width of 40, fractions 0, 0.5 and 1 give -20, 0 and 20. Fractions outside 0 to 1 are
  // allowed and fall outside the box, as the stirrer shaft and the orifice plate's stem do.
  double x(double f) const { return (f - 0.5) * w_; }
  double y(double f) const { return (f - 0.5) * h_; }
  double w() const { return w_; }
  double h() const { return h_; }

  void polygon(std::initializer_list<Spot> spots, const char* fill = kFill, const char* stroke = nullptr) {
    out_ << "<polygon points=\"" << points(spots) << "\" fill=\"" << fill << "\"" << stroke_of(stroke) << "/>";
  }
  void polyline(std::initializer_list<Spot> spots) {
    out_ << "<polyline fill=\"none\" points=\"" << points(spots) << "\"/>";
  }
  void line(double fx1, double fy1, double fx2, double fy2) { polyline({{fx1, fy1}, {fx2, fy2}}); }
  // The corners are fractions, but rx and ry are lengths in drawing units. A negative ry means the
  // same as rx, and with rx at 0 no rounding is written.
  void rect(double fx1, double fy1, double fx2, double fy2, double rx = 0, double ry = -1, const char* fill = kFill) {
    out_ << "<rect x=\"" << svg_number(x(fx1)) << "\" y=\"" << svg_number(y(fy1)) << "\" width=\"" << svg_number((fx2 - fx1) * w_)
         << "\" height=\"" << svg_number((fy2 - fy1) * h_) << "\"";
    if (rx > 0) out_ << " rx=\"" << svg_number(rx) << "\" ry=\"" << svg_number(ry < 0 ? rx : ry) << "\"";
    out_ << " fill=\"" << fill << "\"/>";
  }
  // Takes the corners of the enclosing box, not a centre and radii: 0.1 to 0.9 across gives a
  // centre at 0.5 and a radius of 0.4 of the width.
  void ellipse(double fx1, double fy1, double fx2, double fy2, const char* fill = kFill, const char* stroke = nullptr) {
    out_ << "<ellipse cx=\"" << svg_number(x((fx1 + fx2) / 2)) << "\" cy=\"" << svg_number(y((fy1 + fy2) / 2)) << "\" rx=\""
         << svg_number((fx2 - fx1) * w_ / 2) << "\" ry=\"" << svg_number((fy2 - fy1) * h_ / 2) << "\" fill=\"" << fill << "\""
         << stroke_of(stroke) << "/>";
  }
  // Text centred on a spot; inside a mirrored symbol it is mirrored back, so that it reads.
  void letter(double fx, double fy, double size, const std::string& text, const char* colour = kLetter) {
    // SVG places text by its baseline, so it is lowered by 0.36 of its size to look centred: 3.6
    // for size 10. The mirroring stands after the translation and thus acts about the text's own
    // middle, which leaves it in place.
    out_ << "<text transform=\"translate(" << svg_number(x(fx)) << "," << svg_number(y(fy) + size * 0.36) << ")"
         << (mirrored_ ? " scale(-1,1)" : "") << "\" font-size=\"" << svg_number(size)
         << "\" text-anchor=\"middle\" font-weight=\"bold\" stroke=\"none\" fill=\"" << colour << "\">" << xml_text(text)
         << "</text>";
  }

 private:
  std::string points(std::initializer_list<Spot> spots) const {
    std::string text;
    for (const auto& [fx, fy] : spots) {
      if (!text.empty()) text += ' ';  // not "literal" + string&&, which g++ 12 -O3 warns on falsely
      text.append(svg_number(x(fx))).append(1, ',').append(svg_number(y(fy)));
    }
    return text;
  }
  // A null stroke gives no attribute, so that the enclosing group's stroke applies.
  static std::string stroke_of(const char* stroke) {
    return stroke == nullptr ? std::string() : std::string(" stroke=\"") + stroke + "\"";
  }

  std::ostream& out_;
  double w_, h_;
  bool mirrored_;
};

// A share of the shorter side, but at least 1, so that a tiny box does not get a font size near
// zero.
double letter_size(const Pen& pen, double share) { return std::max(1.0, share * std::min(pen.w(), pen.h())); }

// DWSIM's drum with nozzles, shared by the reactors, separators and filters.
void nozzle_drum(Pen& pen, const std::string& letters) {
  // Corners are rounded by a tenth of the width, up to 5: 4 for a width of 40, 5 for 100.
  pen.rect(0.25, 0, 0.75, 1, std::min(5.0, 0.1 * pen.w()));
  pen.rect(0.11, 0.43, 0.25, 0.57);
  pen.rect(0.75, 0.1, 0.89, 0.24);
  pen.rect(0.75, 0.76, 0.89, 0.9);
  pen.line(0.25, 0.3, 0.75, 0.3);
  pen.line(0.25, 0.7, 0.75, 0.7);
  pen.line(0.25, 0.3, 0.75, 0.7);
  pen.line(0.25, 0.7, 0.75, 0.3);
  // The letters stand below the crossed lines, which end at 0.7, and stop growing at size 10.
  pen.letter(0.5, 0.85, std::min(10.0, letter_size(pen, 0.2)), letters);
}

// Seven trays at heights 0.2 to 0.8, ending just short of the shell's right wall at 0.3125.
// Counting in whole numbers avoids adding up rounding errors.
void trays(Pen& pen) {
  for (int tray = 2; tray <= 8; ++tray) pen.line(0.0625, tray / 10.0, 0.31, tray / 10.0);
}

void column_shell(Pen& pen) {
  // The shell is a quarter of the box wide and its corners are rounded by a quarter of that: 10
  // for a box 160 wide. The vertical radius is held to a tenth of the height, so that a low box
  // keeps straight walls.
  const double round = 0.25 * 0.25 * pen.w();
  pen.rect(0.0625, 0.1, 0.3125, 0.9, round, std::min(round, 0.1 * pen.h()));
}

// The rigorous column: shell with trays, condenser and reboiler on the right,
// their lines ending at the right edge where duties and products leave.
void column(Pen& pen) {
  column_shell(pen);
  pen.polyline({{0.175, 0.1}, {0.175, 0.02}, {0.75, 0.02}, {0.75, 0.1}});
  pen.polyline({{0.175, 0.9}, {0.175, 0.98}, {0.75, 0.98}, {0.75, 0.9}});
  pen.ellipse(0.65625, 0.1, 0.84375, 0.25);
  pen.ellipse(0.65625, 0.75, 0.84375, 0.9);
  pen.line(0.75, 0.25, 0.75, 0.3);
  pen.line(0.75, 0.75, 0.75, 0.7);
  pen.line(0.75, 0.3, 0.3125, 0.3);
  pen.line(0.75, 0.7, 0.3125, 0.7);
  pen.line(0.75, 0.98, 1, 0.98);
  pen.line(0.75, 0.3, 1, 0.3);
  // The duty lines zigzag through the middle of the condenser, at 0.175, and of the reboiler, at
  // 0.825.
  pen.polyline({{0.5, 0.175}, {0.6875, 0.175}, {0.71875, 0.125}, {0.78125, 0.225}, {0.8125, 0.175}, {1, 0.175}});
  pen.polyline({{0.5, 0.825}, {0.6875, 0.825}, {0.71875, 0.875}, {0.78125, 0.775}, {0.8125, 0.825}, {1, 0.825}});
  trays(pen);
}

void absorption_column(Pen& pen) {
  column_shell(pen);
  pen.polyline({{0.175, 0.1}, {0.175, 0.02}, {1, 0.02}});
  pen.polyline({{0.175, 0.9}, {0.175, 0.98}, {1, 0.98}});
  trays(pen);
}

// A logical block: a disc with its letter, in DWSIM's colours.
void disc(Pen& pen, const char* fill, const char* stroke, const char* text) {
  // The disc fills the whole box and is an ellipse where the box is not square. Outline and letter
  // share one colour.
  pen.ellipse(0, 0, 1, 1, fill, stroke);
  pen.letter(0.5, 0.5, letter_size(pen, 0.6), text, stroke);
}

void named_box(Pen& pen, const std::string& text) {
  pen.rect(0.1, 0, 0.9, 1, 2);
  pen.letter(0.5, 0.5, std::min(10.0, letter_size(pen, 0.3)), text);
}

// A type name as up to three lines of words: "UnitOp_BiogasUpgrader" gives "Biogas", "Upgrader".
std::vector<std::string> words_of(const std::string& name) {
  // Prefixes are matched in the name's own case and at its start. They are tried in turn on what
  // is left, so a name with two of them in this order loses both.
  std::string text = name;
  for (const char* prefix : {"UnitOp_", "Reactor_", "OT_"})
    if (text.rfind(prefix, 0) == 0) text = text.substr(std::string(prefix).size());
  std::vector<std::string> words;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool upper = c >= 'A' && c <= 'Z';
    if (c == '_' || c == ' ') {
      // A separator opens a new word only after a word with letters, so several in a row count as
      // one. A trailing one leaves an empty word, which is taken off after the loop.
      if (!words.empty() && !words.back().empty()) words.emplace_back();
      continue;
    }
    // A capital starts a word only if the character before it is not a capital, so runs of
    // capitals hold together: "PEMFuelCell" gives "PEMFuel" and "Cell", "CO2Absorber" gives "CO2"
    // and "Absorber". The last test avoids a second empty word right after a separator.
    if (words.empty() || (upper && i > 0 && !(text[i - 1] >= 'A' && text[i - 1] <= 'Z') && !words.back().empty()))
      words.emplace_back();
    words.back() += c;
  }
  while (!words.empty() && words.back().empty()) words.pop_back();
  // Words after the third are dropped without a mark.
  if (words.size() > 3) words.resize(3);
  return words;
}

void generic(Pen& pen, const std::string& name) {
  pen.rect(0, 0, 1, 1, 0.1 * pen.w());
  const std::vector<std::string> words = words_of(name);
  // Starting at 2 avoids a division by zero for a name without words and keeps very short words
  // from growing too wide.
  size_t longest = 2;
  for (const auto& word : words) longest = std::max(longest, word.size());
  // The font is limited by the height and by the longest word. For "Biogas" and "Upgrader" in a
  // box of 40 by 40 that is min(10, 1.6 * 40 / 8) = 8.
  const double font = std::min(0.25 * pen.h(), 1.6 * pen.w() / static_cast<double>(longest));
  for (size_t i = 0; i < words.size(); ++i) {
    // Lines stand one font size apart, evenly about the middle: two lines at font 8 get -4 and +4,
    // which in a box 40 high are the fractions 0.4 and 0.6. The casts come before the subtraction
    // so that it is not done in unsigned numbers.
    const double offset = font * (static_cast<double>(i) - (static_cast<double>(words.size()) - 1) / 2);
    pen.letter(0.5, 0.5 + offset / pen.h(), font, words[i]);
  }
}

// Expects the lowered name; a reactor of no listed kind gets "R".
std::string reactor_letter(const std::string& s) {
  if (has(s, "gibbs")) return "G";
  if (has(s, "equilibrium")) return "E";
  if (has(s, "conversion")) return "C";
  return "R";
}

}  // namespace

Shape shape_of(const std::string& symbol) {
  // Built once, at the first call. Keys must be in lower case, since the name is lowered before
  // the lookup. Exact names come first because the word tests below would place some differently:
  // "solidseparator" is a separator here but would become a vessel there.
  static const std::unordered_map<std::string, Shape> exact{
      {"heater", Shape::heater},
      {"heatercooler", Shape::heater},
      {"cooler", Shape::cooler},
      {"heatexchanger", Shape::exchanger},
      {"compressor", Shape::compressor},
      {"compressorexpander", Shape::compressor},
      {"expander", Shape::expander},
      {"pump", Shape::pump},
      {"valve", Shape::valve},
      {"nodein", Shape::mixer},
      {"nodeout", Shape::splitter},
      {"vessel", Shape::vessel},
      {"tpvessel", Shape::vessel},
      {"tank", Shape::tank},
      {"rct_conversion", Shape::reactor},
      {"rct_equilibrium", Shape::reactor},
      {"rct_gibbs", Shape::reactor},
      {"rct_cstr", Shape::cstr},
      {"rct_pfr", Shape::pfr},
      {"distillationcolumn", Shape::column},
      {"refluxedabsorber", Shape::column},
      {"reboiledabsorber", Shape::column},
      {"shortcutcolumn", Shape::shortcut_column},
      {"absorptioncolumn", Shape::absorption_column},
      {"ot_recycle", Shape::recycle},
      {"ot_energyrecycle", Shape::energy_recycle},
      {"ot_adjust", Shape::adjust},
      {"ot_spec", Shape::spec},
      {"pipe", Shape::pipe},
      {"orificeplate", Shape::orifice_plate},
      {"componentseparator", Shape::separator},
      {"solidseparator", Shape::separator},
      {"filter", Shape::filter},
      {"customuo", Shape::script},
      {"exceluo", Shape::spreadsheet},
      {"flowsheetuo", Shape::sub_flowsheet},
      {"capeopenuo", Shape::cape_open},
      {"solarpanel", Shape::solar_panel},
      {"waterelectrolyzer", Shape::electrolyser},
      {"reactor_anaerobicdigester", Shape::tank},
      // DWSIM draws it as a picture filling its box, its connectors on the box's sides.
      {"reactor_reaktorogibbs", Shape::generic},
  };
  const std::string s = lower(symbol);
  if (const auto found = exact.find(s); found != exact.end()) return found->second;
  // From here the first word found decides, so narrower words must stand before wider ones:
  // "absorption" before "column", "energyrecycle" before "recycle", "digester", "cstr" and "pfr"
  // before "reactor". A name like "rct_cstr2" thus becomes a cstr and not a plain reactor.
  if (has(s, "absorption")) return Shape::absorption_column;
  if (has(s, "column") || has(s, "absorber")) return Shape::column;
  if (has(s, "energyrecycle")) return Shape::energy_recycle;
  if (has(s, "recycle")) return Shape::recycle;
  if (has(s, "digester") || has(s, "tank")) return Shape::tank;
  if (has(s, "solar")) return Shape::solar_panel;
  if (has(s, "electroly")) return Shape::electrolyser;
  if (has(s, "cstr")) return Shape::cstr;
  if (has(s, "pfr")) return Shape::pfr;
  if (has(s, "rct") || has(s, "reactor")) return Shape::reactor;
  if (has(s, "vessel") || has(s, "separator") || has(s, "flash") || has(s, "drum")) return Shape::vessel;
  if (has(s, "exchanger")) return Shape::exchanger;
  // A name with both "heater" and "cooler" counts as a heater, in line with "heatercooler" in the
  // table; likewise the compressor goes before the expander.
  if (has(s, "heater")) return Shape::heater;
  if (has(s, "cooler")) return Shape::cooler;
  if (has(s, "compressor")) return Shape::compressor;
  if (has(s, "expander") || has(s, "turbine")) return Shape::expander;
  if (has(s, "pump")) return Shape::pump;
  if (has(s, "valve")) return Shape::valve;
  if (has(s, "mixer")) return Shape::mixer;
  if (has(s, "splitter")) return Shape::splitter;
  return Shape::generic;
}

// Shapes not listed get 1, so a new Shape needs an entry here only if its ratio differs.
double usual_aspect(Shape shape) {
  switch (shape) {
    case Shape::column:
    case Shape::shortcut_column:
    case Shape::absorption_column: return 1.25;
    case Shape::pfr: return 20.0 / 70.0;
    default: return 1.0;
  }
}

// The mirrored flag affects letters alone. Strokes are written unmirrored, and the caller's
// transform has to flip them.
void write_symbol(std::ostream& out, const std::string& symbol, double width, double height, bool mirrored) {
  Pen pen(out, width, height, mirrored);
  const std::string s = lower(symbol);
  switch (shape_of(symbol)) {
    case Shape::heater:
    case Shape::cooler:
      pen.polygon({{0, 0.5}, {0.5, 0}, {1, 0.5}, {0.5, 1}});
      // Heater and cooler share the diamond and differ in the letter.
      pen.letter(0.5, 0.5, letter_size(pen, 0.5), shape_of(symbol) == Shape::heater ? "H" : "C");
      break;
    case Shape::exchanger:
      pen.ellipse(0, 0, 1, 1);
      pen.polyline({{0, 1}, {0.25, 0.375}, {0.75, 0.625}, {1, 0}});
      break;
    case Shape::compressor: pen.polygon({{0, 0}, {1, 0.3}, {1, 0.7}, {0, 1}}); break;
    case Shape::expander: pen.polygon({{1, 0}, {0, 0.3}, {0, 0.7}, {1, 1}}); break;
    // The circle is drawn last and covers the inner parts of the outlet and the foot.
    case Shape::pump:
      pen.polygon({{0.5, 0}, {1, 0}, {1, 0.25}, {0.5, 0.25}});
      pen.polygon({{0.1, 1}, {0.2, 0.65}, {0.8, 0.65}, {0.9, 1}});
      pen.ellipse(0, 0, 1, 1);
      break;
    // The outline passes through the centre twice, which makes two triangles meeting at their
    // tips.
    case Shape::valve: pen.polygon({{0, 0.2}, {0.5, 0.5}, {1, 0.2}, {1, 0.8}, {0.5, 0.5}, {0, 0.8}}); break;
    case Shape::mixer: pen.polygon({{1, 0.5}, {0.5, 0}, {0, 0}, {0, 1}, {0.5, 1}}); break;
    case Shape::splitter: pen.polygon({{0, 0.5}, {0.5, 0}, {1, 0}, {1, 1}, {0.5, 1}}); break;
    // The horizontal radius is half the width of this rectangle, so both ends are full arches
    // without a flat part.
    case Shape::vessel: pen.rect(0.25, 0, 0.75, 1, 0.25 * width, 0.2 * height); break;
    case Shape::tank:
      // The order makes the cylinder: the body covers the upper half of the bottom ellipse, and
      // the lid is laid over the body's upper edge.
      pen.ellipse(0.1, 0.8, 0.9, 1);
      pen.rect(0.1, 0.1, 0.9, 0.9);
      pen.ellipse(0.1, 0, 0.9, 0.2);
      break;
    case Shape::reactor: nozzle_drum(pen, reactor_letter(s)); break;
    case Shape::separator: nozzle_drum(pen, has(s, "solid") ? "SS" : "CS"); break;
    case Shape::filter: nozzle_drum(pen, "F"); break;
    case Shape::cstr:
      pen.ellipse(0.1, 0.8, 0.9, 1);
      pen.rect(0.1, 0.1, 0.9, 0.9);
      pen.ellipse(0.1, 0, 0.9, 0.2);
      // The shaft starts above the box, through the lid. The blades have no fill, so the body
      // shows through them.
      pen.line(0.5, -0.1, 0.5, 0.7);
      pen.ellipse(0.2, 0.6, 0.5, 0.7, "none");
      pen.ellipse(0.5, 0.6, 0.8, 0.7, "none");
      break;
    case Shape::pfr:
      pen.rect(0.1, 0, 0.9, 1);
      // Seven slanted strokes, from 0.2 to 0.8. The limit lies half a step past the last one, so
      // rounding in the repeated addition neither drops a stroke nor adds one.
      for (double f = 0.2; f < 0.85; f += 0.1) pen.line(f, 0.15, f + 0.05, 0.85);
      break;
    case Shape::column: column(pen); break;
    case Shape::shortcut_column:
      column(pen);
      pen.letter(0.5, 0.5, std::min(10.0, letter_size(pen, 0.15)), "SC");
      break;
    case Shape::absorption_column: absorption_column(pen); break;
    case Shape::recycle: disc(pen, "#90ee90", "#008000", "R"); break;
    case Shape::energy_recycle: disc(pen, "#ffffe0", "#4682b4", "R"); break;
    case Shape::adjust: disc(pen, "#ffa07a", "#ff0000", "A"); break;
    case Shape::spec: disc(pen, "#add8e6", "#0000ff", "S"); break;
    case Shape::pipe:
      pen.rect(0.1, 0, 0.9, 1);
      pen.line(0.1, 0.5, 0.9, 0.5);
      break;
    case Shape::orifice_plate:
      // The stem stands on top of the box, outside it, so the symbol reaches higher than its given
      // height.
      pen.rect(0.4, -0.3, 0.6, 0);
      pen.ellipse(0, 0, 1, 1);
      pen.ellipse(0.3, 0.3, 0.7, 0.7, "white");
      break;
    case Shape::script: named_box(pen, "PS"); break;
    case Shape::spreadsheet: named_box(pen, "SPR"); break;
    case Shape::sub_flowsheet: named_box(pen, "FS"); break;
    case Shape::cape_open: named_box(pen, "CO"); break;
    case Shape::solar_panel:
      pen.polygon({{0, 0.4}, {0.9, 0.15}, {1, 0.6}, {0.1, 0.8}});
      pen.line(0.3, 0.345, 0.4, 0.745);
      pen.line(0.6, 0.26, 0.7, 0.68);
      pen.line(0.5, 0.6, 0.5, 1);
      pen.line(0.2, 1, 0.8, 1);
      break;
    case Shape::electrolyser:
      pen.rect(0.1, 0.1, 0.9, 0.9, 0.04 * width);
      // Seven plates at 0.2 to 0.8 across divide the cell, which spans 0.1 to 0.9, into eight
      // equal parts.
      for (int plate = 1; plate < 8; ++plate) pen.line(0.1 + 0.8 * plate / 8, 0.2, 0.1 + 0.8 * plate / 8, 0.8);
      pen.line(0, 0.5, 0.1, 0.5);
      pen.line(0.9, 1.0 / 3.0, 1, 1.0 / 3.0);
      pen.line(0.9, 2.0 / 3.0, 1, 2.0 / 3.0);
      break;
    // Gets the name as given, not the lowered one, because words_of splits it at its capitals.
    case Shape::generic: generic(pen, symbol); break;
  }
}

}  // namespace tqmapper::drawing
