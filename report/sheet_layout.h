#pragma once
// One flowsheet's drawing worked out before it is written (svg_drawing.h
// writes it): each block's box, each stream's line with its arrowheads and
// the arrow DWSIM draws where the stream's own box is, and every label placed
// where it touches no line, arrowhead, symbol or other label.
//
// How the graphics are read (the reader's own units, y downwards):
// - a block graphic's X, Y is the centre of its box, which is 40 units wide
//   times ScaleFactor; it is as tall as twice the distance from the centre
//   down to 20 units above its label when the label is centred under it (the
//   DWSIM reader puts it so), else as tall as the symbol's shape is (a column
//   1.25 times its width, a plug-flow reactor 0.3, others square);
// - the symbol is mirrored left to right when Reflect is set, then turned
//   clockwise by Rotate degrees about the centre;
// - a stream whose label is centred 30 units under a point of its line has
//   its own 20-unit box there, as the DWSIM reader's streams do; the arrow
//   DWSIM draws for a stream is drawn at that point along the line.
// Labels first try the reader's place (a block's or stream's LabelX, LabelY:
// the centre of the text's baseline), then places beside the symbol or beside
// the stream's longest segments.

#include <optional>
#include <string>
#include <vector>

#include "report/walked_run.h"

namespace tqmapper::report {

inline constexpr double kFontSize = 10.0;
inline constexpr double kLineHeight = 12.5;

struct Rect {
  double left = 0, top = 0, right = 0, bottom = 0;

  // The insides meet.
  bool overlaps(const Rect& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
  Rect grown(double by) const { return {left - by, top - by, right + by, bottom + by}; }
};

struct Vertex {
  double x = 0, y = 0;
};

// A filled outline (an arrowhead, a stream's arrow) and the box it covers.
struct Outline {
  std::vector<Vertex> points;
  Rect box;
};

// Lines of text centred on `x`, the first baseline at `baseline`, each next
// line kLineHeight lower; `box` is what the text covers.
struct TextBlock {
  double x = 0, baseline = 0;
  std::vector<std::string> lines;
  Rect box;
};

struct BlockLayout {
  size_t block = 0;  // into WalkedRun::blocks
  std::string symbol;
  Vertex centre;
  double width = 0, height = 0, rotation = 0;
  bool reflected = false;
  Rect box;  // covered by the turned symbol
  TextBlock label;
};

// A stretch of a stream's line, drawn dotted or solid.
struct Run {
  std::vector<Vertex> points;
  bool dotted = false;
};

struct StreamLayout {
  size_t stream = 0;  // into WalkedRun::streams
  bool energy = false;
  bool recycle = false;              // attached to a recycle block
  std::vector<Vertex> path;          // the graphic's finite points, in order
  // The path as it is drawn: the line into or out of a recycle block dotted,
  // as DWSIM draws it (split where the stream's own box is; all of it when
  // that is not known). Their points joined give the path.
  std::vector<Run> runs;
  std::optional<Outline> arrowhead;  // at the end of the path
  std::optional<Outline> icon;       // DWSIM's stream arrow, where the stream's box is
  std::optional<Outline> direction;  // a small arrow mid-line when there is no icon
  std::string duty;                  // an energy stream's duty, "2,562.12 kW"
  TextBlock label;                   // the tag, and the duty under it
};

struct SheetLayout {
  std::vector<BlockLayout> blocks;
  std::vector<StreamLayout> streams;
  Rect bounds;  // everything drawn
  bool empty = true;
};

SheetLayout lay_out(const WalkedRun& run, const WalkedSheet& sheet);

// The width of `text` in the drawing's label font (bold sans-serif at kFontSize).
double text_width(const std::string& text);

// A number with two decimals and thousands separated: "2,562.12".
std::string grouped_number(double value);

}  // namespace tqmapper::report
