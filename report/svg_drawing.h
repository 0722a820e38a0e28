#pragma once
// The flowsheets of a walked run drawn from their graphics alone: each block as
// a symbol recognisable by its type, each stream as a polyline with arrowheads,
// labels where the graphics put them; sheets one below the other, scaled to fit.
//
// Drawing conventions (the reader's graphics, in its own units): y grows
// downwards; a block's X, Y is the centre of its symbol; a symbol is 40 units
// wide times ScaleFactor (a column 1.25 times as tall as wide, others square);
// it is mirrored left to right about its centre when Reflect is set, then
// turned clockwise by Rotate degrees. A label is centred on its X with its
// baseline at its Y.

#include <ostream>

#include "report/walked_run.h"

namespace tqmapper::report {

// Each block drawn is a <g class="block" data-id="...">, each stream a
// <g class="stream" data-id="...">; a sheet is a <g class="flowsheet">.
void write_svg(const WalkedRun& run, std::ostream& out);

}  // namespace tqmapper::report
