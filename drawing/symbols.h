#pragma once
// The symbols blocks are drawn with, in the spirit of DWSIM's own: which
// shape a block graphic's Symbol names, and the shape drawn as SVG.

#include <ostream>
#include <string>

namespace tqmapper::drawing {

enum class Shape {
  heater, cooler, exchanger, compressor, expander, pump, valve, mixer, splitter, vessel, tank, reactor,
  cstr, pfr, column, shortcut_column, absorption_column, recycle, energy_recycle, adjust, spec, pipe,
  orifice_plate, separator, filter, script, spreadsheet, sub_flowsheet, cape_open, solar_panel,
  electrolyser, generic
};

// DWSIM's ObjectType (or an external unit's class) names the shape exactly;
// other names are matched by the words in them ("Flash Drum" is a vessel).
Shape shape_of(const std::string& symbol);

// Height over width of the shape as DWSIM first draws it.
double usual_aspect(Shape shape);

// The symbol centred on the origin in a `width` x `height` box, as SVG
// elements; `mirrored` keeps letters reading inside a mirrored symbol.
void write_symbol(std::ostream& out, const std::string& symbol, double width, double height, bool mirrored);

}  // namespace tqmapper::drawing
