#pragma once
// What the drawing is made from: per sheet its blocks, each with its symbol
// and where it stands, and its streams, each with its path. Whoever draws a
// diagram (the report, from a walked run) fills these; sheet_layout.h works
// the drawing out and svg_drawing.h writes it.
//
// Coordinates are the giver's own, y downwards. A block's `centre` is the
// centre of its box, which is 40 units wide times `scale` (sheet_layout.h
// says how tall); it is mirrored left to right when `reflected`, then turned
// clockwise by `rotation` degrees about the centre. A label place is the
// centre of the text's baseline where the giver would put it.

#include <string>
#include <vector>

#include "drawing/geometry.h"

namespace tqmapper::drawing {

struct BlockFigure {
  std::string id;      // its name: the label and the SVG's data-id
  std::string symbol;  // symbols.h: a DWSIM ObjectType, a unit's class or any name
  Point centre;
  double scale = 1;
  double rotation = 0;  // degrees, clockwise on the page
  bool reflected = false;
  Point label;
  std::string shown{};  // the label when it differs from the id (invisible characters escaped)
};

struct StreamFigure {
  std::string id;  // its name: the label and the SVG's data-id
  bool energy = false;
  std::vector<Point> path;
  Point label;
  std::string duty;  // an energy stream's duty, shown under its name ("2,562.12 kW")
  // It runs into, or out of, a recycle block: that line is dotted.
  bool into_recycle = false, out_of_recycle = false;
  std::string shown{};  // the label when it differs from the id (invisible characters escaped)
};

// The text a figure is labelled with: its id unless the giver shows it otherwise.
template <class Figure>
const std::string& label_of(const Figure& figure) {
  return figure.shown.empty() ? figure.id : figure.shown;
}

struct SheetFigure {
  std::string name;  // "" for the items no sheet claims
  std::vector<BlockFigure> blocks;
  std::vector<StreamFigure> streams;
};

struct Picture {
  std::string title;
  std::vector<SheetFigure> sheets;  // every sheet, drawn or not: several get titles
};

}  // namespace tqmapper::drawing
