#pragma once
// The lines of a diagram's streams: a stream has its own box with an inlet
// and an outlet, and its line runs from whatever feeds the inlet to it,
// across its own box, and from its outlet to whatever it feeds. All streams
// are routed at once (orthogonal_router.h), each a group of its own, so that
// one stream's two legs may share runs and different streams keep apart.

#include <optional>
#include <vector>

#include "drawing/orthogonal_router.h"

namespace tqmapper::drawing {

struct StreamEnds {
  std::optional<LineEnd> inlet, outlet;   // the stream's own connectors
  std::optional<LineEnd> source, target;  // what feeds the inlet, what the outlet feeds
};

// The path of each of `streams`, in order: the leg from source to inlet
// (where both are known), else the inlet alone; then the leg from outlet to
// target, else the outlet alone; joined, with an elbow where two points are
// not in line. A stream with no end at all gets an empty path.
std::vector<std::vector<Point>> route_streams(const std::vector<Box>& obstacles, const std::vector<StreamEnds>& streams,
                                              const RouterOptions& options = {});

}  // namespace tqmapper::drawing
