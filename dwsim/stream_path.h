#pragma once
// The paths the streams of a flowsheet are drawn along, every segment
// horizontal or vertical.
//
// A stream's path runs from the upstream object's connector to the stream's
// inlet, across the stream's own box, and from its outlet to the downstream
// object's connector; an end attached to nothing starts or stops at the
// stream's own connector. All lines of a flowsheet are routed together by the
// drawing's router (drawing/stream_route.h): around the box of every unit
// operation and every other stream, out of and into each connector square
// with a short stub, and apart from one another where they would run on top
// of each other.

#include <string>
#include <unordered_map>
#include <vector>

#include "drawing/stream_route.h"
#include "dwsim/simulation.h"

namespace tqmapper::dwsim {

using drawing::Box;

struct StreamPaths {
  std::unordered_map<std::string, std::vector<Point>> by_id;  // by the stream drawing's id
};

// The path of every material and energy stream drawing of `simulation`.
StreamPaths stream_paths(const Simulation& simulation);

// The box a drawing covers on the flowsheet, with its rotation.
Box drawn_box(const Drawing& drawing);

}  // namespace tqmapper::dwsim
