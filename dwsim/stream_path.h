#pragma once
// The path a stream is drawn along: from the upstream object's outlet to the
// stream's inlet, across the stream's own symbol, and from its outlet to the
// downstream object's inlet, every segment horizontal or vertical.
//
// Like DWSIM, each line leaves an outlet along the outlet's heading and meets
// an inlet along the inlet's heading; two ends facing the same way are joined
// by a run half way between them; a line that has to turn back first steps
// 10 units out of its connector and passes beside the boxes it would cross.

#include <vector>

#include "dwsim/simulation.h"

namespace tqmapper::dwsim {

// The line from connector `from` of `from_box` to connector `to` of `to_box`.
std::vector<Point> route_line(const Connector& from, const Drawing& from_box, const Connector& to,
                              const Drawing& to_box);

// The whole path of `stream` (a drawing of a material or energy stream).
// An end that is not attached starts or stops at the stream's own connector.
std::vector<Point> stream_path(const Simulation& simulation, const Drawing& stream);

}  // namespace tqmapper::dwsim
