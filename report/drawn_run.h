#pragma once
// A walked run as the drawing sees it (drawing/picture.h): per flowsheet each
// placed block with its symbol and each drawn stream with its path, the
// streams into and out of recycle blocks marked, an energy stream's duty from
// its EnergyFlow result. write_svg draws it.

#include <ostream>
#include <string>

#include "drawing/picture.h"
#include "report/walked_run.h"

namespace tqmapper::report {

drawing::Picture picture_of(const WalkedRun& run);

// The run's flowsheets as one SVG document (drawing/svg_drawing.h).
void write_svg(const WalkedRun& run, std::ostream& out);

// A number with two decimals and thousands separated: "2,562.12".
std::string grouped_number(double value);

}  // namespace tqmapper::report
