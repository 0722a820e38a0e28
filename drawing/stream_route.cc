/*
 * Both legs of all streams go to route_lines in one call, and each stream notes the index of its
 * requests so that its lines can be found again in the answer. The second pass walks the streams
 * in the same order, joins the two legs by append and tidies the result with simplified, so paths
 * stay parallel to the input.
 */
#include "drawing/stream_route.h"

namespace tqmapper::drawing {
namespace {

// A repeated point is dropped where legs meet. The elbow goes sideways first: (0,0) then (10,5)
// gets (10,0) in between.
void append(std::vector<Point>& path, const std::vector<Point>& more) {
  for (const Point& point : more) {
    if (!path.empty() && path.back().x == point.x && path.back().y == point.y) continue;
    // Two points that are not in line (a box turned by an odd angle) get an elbow between them.
    if (!path.empty() && path.back().x != point.x && path.back().y != point.y) path.push_back({point.x, path.back().y});
    path.push_back(point);
  }
}

}  // namespace

std::vector<std::vector<Point>> route_streams(const std::vector<Box>& obstacles, const std::vector<StreamEnds>& streams,
                                              const RouterOptions& options) {
  struct Legs {
    // -1 means no such leg was requested; 0 is a valid index, hence the tests for >= 0 below.
    int in = -1, out = -1;
  };
  std::vector<Legs> legs;
  std::vector<LineRequest> requests;
  for (size_t s = 0; s < streams.size(); ++s) {
    const StreamEnds& stream = streams[s];
    const int group = static_cast<int>(s);
    Legs these;
    if (stream.inlet && stream.source) {
      these.in = static_cast<int>(requests.size());
      requests.push_back({*stream.source, *stream.inlet, group});
    }
    if (stream.outlet && stream.target) {
      these.out = static_cast<int>(requests.size());
      requests.push_back({*stream.outlet, *stream.target, group});
    }
    legs.push_back(these);
  }

  const std::vector<std::vector<Point>> lines = route_lines(obstacles, requests, options);
  std::vector<std::vector<Point>> paths;
  paths.reserve(streams.size());
  for (size_t s = 0; s < streams.size(); ++s) {
    std::vector<Point> path;
    if (legs[s].in >= 0) append(path, lines[static_cast<size_t>(legs[s].in)]);
    else if (streams[s].inlet) append(path, {streams[s].inlet->at});
    if (legs[s].out >= 0) append(path, lines[static_cast<size_t>(legs[s].out)]);
    else if (streams[s].outlet) append(path, {streams[s].outlet->at});
    paths.push_back(simplified(path));
  }
  return paths;
}

}  // namespace tqmapper::drawing
