#pragma once
// One flowsheet's drawing worked out before it is written (svg_drawing.h
// writes it): each block's box, each stream's line with its arrowheads and
// the arrow DWSIM draws where the stream's own box is, every label placed
// where it touches no line, arrowhead, symbol or other label, and the
// stretches where lines of different streams lie on one another.
//
// How the figures are read (picture.h; the giver's units, y downwards):
// - a block's centre is the centre of its box, which is 40 units wide times
//   its scale; it is as tall as twice the distance from the centre down to
//   20 units above its label when the label is centred under it (the DWSIM
//   reader puts it so), else as tall as the symbol's shape is (a column 1.25
//   times its width, a plug-flow reactor 0.3, others square);
// - the symbol is mirrored left to right when reflected, then turned
//   clockwise by its rotation about the centre;
// - a stream whose label is centred 30 units under a point of its line has
//   its own 20-unit box there, as the DWSIM reader's streams do; the arrow
//   DWSIM draws for a stream is drawn at that point along the line.
// Labels first try the giver's place (the centre of the text's baseline),
// then places beside the symbol or beside the stream's longest segments.

#include <optional>
#include <string>
#include <vector>

#include "drawing/picture.h"

namespace tqmapper::drawing {

inline constexpr double kFontSize = 10.0;
inline constexpr double kLineHeight = 12.5;

// A filled outline (an arrowhead, a stream's arrow) and the box it covers.
struct Outline {
  std::vector<Point> points;
  Box box;
};

// Lines of text centred on `x`, the first baseline at `baseline`, each next
// line kLineHeight lower; `box` is what the text covers. `scale` is its size
// over the label font's (less than 1 where it fitted nowhere at full size).
struct TextBlock {
  double x = 0, baseline = 0;
  std::vector<std::string> lines;
  Box box;
  double scale = 1;
};

struct BlockLayout {
  size_t block = 0;  // into SheetFigure::blocks
  std::string symbol;
  Point centre;
  double width = 0, height = 0, rotation = 0;
  bool reflected = false;
  Box box;  // covered by the turned symbol
  TextBlock label;
};

// A stretch of a stream's line, drawn dotted or solid.
struct Run {
  std::vector<Point> points;
  bool dotted = false;
};

struct StreamLayout {
  size_t stream = 0;  // into SheetFigure::streams
  bool energy = false;
  bool recycle = false;              // attached to a recycle block
  std::vector<Point> path;           // the figure's finite points, in order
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

// A stretch where lines of different streams lie on one another, or closer
// than they can be told apart: the giver's geometry left no room to part them
// there, and the drawing marks it.
struct Overlap {
  Box box;                      // the stretch, a few units wider than its lines
  std::vector<size_t> streams;  // into SheetFigure::streams, the first few in the sheet's order
  size_t count = 0;             // how many streams run there
};

struct SheetLayout {
  std::vector<BlockLayout> blocks;
  std::vector<StreamLayout> streams;
  std::vector<Overlap> overlaps;
  Box bounds;  // everything drawn
  bool empty = true;
};

SheetLayout lay_out(const SheetFigure& sheet);

// The width of `text` in the drawing's label font (bold sans-serif at kFontSize).
double text_width(const std::string& text);

}  // namespace tqmapper::drawing
