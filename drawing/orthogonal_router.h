#pragma once
// An orthogonal line router in the spirit of libavoid (Adaptagrams), which
// Debian does not package: boxes are obstacles, lines run on a sparse
// orthogonal visibility graph (the lines through every box edge and every
// line end), each line is the cheapest path in it where a bend costs as much
// as a stretch of length, and lines of different groups that still run along
// one another are nudged apart afterwards.
//
// Every line leaves its start with a straight stub along the start's facing
// and arrives at its end with a straight stub against the end's facing, so
// its first and last segments meet the ends square. Apart from those stubs a
// line keeps `clearance` away from every box, its own ends' boxes included.
// When no such path exists (an end buried in another box), the boxes holding
// the ends are given up first, and as a last resort the line is a plain
// elbow between its stubs; routing never fails.

#include <vector>

#include "drawing/geometry.h"

namespace tqmapper::drawing {

// One end of a line: where it is, the way out of its box there, and the index
// of that box among the obstacles (-1: it belongs to none).
struct LineEnd {
  Point at;
  Heading facing = Heading::right;
  int owner = -1;
};

struct LineRequest {
  LineEnd from;   // the line leaves along from.facing
  LineEnd to;     // and arrives against to.facing
  int group = 0;  // lines of one group may share runs (the legs of one stream)
};

struct RouterOptions {
  double clearance = 5;     // lines keep this far from the boxes
  double stub = 10;         // the straight run out of a start and into an end
  double bend_cost = 30;    // a bend costs as much as this much length
  double shared_cost = 4;   // each unit run along a line of another group, or closer than least_separation, this much more
  double hug_cost = 0.2;    // and each unit along a box's side (5 units out) this much: lines take the open
  double centre_cost = 0.02;  // at most this much per unit for a run away from half way between the ends
  double separation = 4;    // lines of different groups side by side end up this far apart
  double least_separation = 2;  // or at least this far, within the clearance; else they are left on one another
  double window = 200;      // a line first looks for its path this far around its ends
};

// The path of each of `lines`, in order, from `from.at` to `to.at`.
std::vector<std::vector<Point>> route_lines(const std::vector<Box>& obstacles, const std::vector<LineRequest>& lines,
                                            const RouterOptions& options = {});

// Drops repeated points and points in the middle of a straight run.
std::vector<Point> simplified(const std::vector<Point>& path);

}  // namespace tqmapper::drawing
