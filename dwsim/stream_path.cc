/*
 * Turns the connectors of a flowsheet's stream drawings into one path per stream. Boxes of blocks
 * and streams are gathered as obstacles first, then up to two line requests are made per stream,
 * one into its inlet and one out of its outlet. A single route_lines call answers them together,
 * and the answers are joined in flow direction. Requests refer to obstacles, and streams to their
 * requests, by position in the lists, so those orders must not change in between.
 */
#include "dwsim/stream_path.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "dwsim/connector_layout.h"

namespace tqmapper::dwsim {
namespace {

bool is_stream(const Drawing& drawing) {
  return drawing.object_type == "MaterialStream" || drawing.object_type == "EnergyStream";
}

const Connector* connector_of(const Drawing& drawing, ConnectorList list, int index) {
  for (const auto& connector : drawing.connectors)
    if (connector.list == list && connector.index == index) return &connector;
  return nullptr;
}

struct FarEnd {
  const Connector* connector;
  const Drawing* drawing;
};

// The connector at the other end of `near`: an inlet is fed by the other
// object's outlet (its energy connector for index -1), an outlet feeds the
// other object's inlet (or energy connector).
std::optional<FarEnd> far_end(const Simulation& simulation, const Connector& near) {
  if (!near.attached) return std::nullopt;
  const Drawing* other = simulation.find_drawing(near.attached_id);
  if (other == nullptr) return std::nullopt;
  // A negative index means the energy connector, looked up as number 0. Otherwise the list flips:
  // an inlet attached to index 2 leads to output connector 2 of the other object.
  const ConnectorList list = near.attached_index < 0         ? ConnectorList::energy
                             : near.list == ConnectorList::input ? ConnectorList::output
                                                                 : ConnectorList::input;
  const Connector* connector = connector_of(*other, list, list == ConnectorList::energy ? 0 : near.attached_index);
  if (connector == nullptr) return std::nullopt;
  return FarEnd{connector, other};
}

// Joins a further run of points onto the path while keeping its segments horizontal or vertical.
// The elbow goes across first, then up or down: after (0, 0), the point (10, 5) is reached by way
// of (10, 0).
void append(std::vector<Point>& path, const std::vector<Point>& more) {
  for (const Point& point : more) {
    // Consecutive runs may meet in the same point, which is kept once.
    if (!path.empty() && path.back().x == point.x && path.back().y == point.y) continue;
    // Two points that are not in line (a box turned by an odd angle) get an elbow between them.
    if (!path.empty() && path.back().x != point.x && path.back().y != point.y) path.push_back({point.x, path.back().y});
    path.push_back(point);
  }
}

}  // namespace

Box drawn_box(const Drawing& drawing) {
  const Point first = place_on_box(0, 0, drawing);
  // Starting from a real corner rather than zeros keeps the origin from stretching the box.
  Box box{first.x, first.y, first.x, first.y};
  // Once turned, any corner may be the outermost one, so all four are measured. A 40 by 20 drawing
  // at (100, 50) turned by 90 degrees covers x 110 to 130 and y 40 to 80.
  for (const auto& [fx, fy] : {std::pair{1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}}) {
    const Point corner = place_on_box(fx, fy, drawing);
    box = {std::min(box.left, corner.x), std::min(box.top, corner.y), std::max(box.right, corner.x),
           std::max(box.bottom, corner.y)};
  }
  return box;
}

StreamPaths stream_paths(const Simulation& simulation) {
  // Blocks, and streams too: a line keeps off the run across another stream's box.
  std::unordered_set<std::string_view> blocks;
  for (const auto& unit : simulation.unit_operations) blocks.insert(unit.id);
  std::vector<Box> obstacles;
  std::unordered_map<const Drawing*, int> obstacle_of;
  for (const auto& drawing : simulation.drawings) {
    if (!blocks.count(drawing.id) && !is_stream(drawing)) continue;
    // Keyed by the drawing's address in simulation.drawings, which is also what find_drawing
    // returns, so owner() can match the far end of a leg.
    obstacle_of[&drawing] = static_cast<int>(obstacles.size());
    obstacles.push_back(drawn_box(drawing));
  }
  const auto owner = [&](const Drawing* drawing) {
    const auto found = obstacle_of.find(drawing);
    // -1 stands for a drawing that is not among the obstacles, being neither a listed unit
    // operation nor a stream.
    return found == obstacle_of.end() ? -1 : found->second;
  };

  // Each stream's two legs, the line into its inlet and the line out of its outlet.
  struct Legs {
    const Drawing* stream;
    const Connector* inlet;
    const Connector* outlet;
    // Positions in requests, and so in lines; -1 where that side has no connector or no far end
    // was found.
    int in_leg = -1, out_leg = -1;
  };
  std::vector<Legs> streams;
  std::vector<LineRequest> requests;
  for (const auto& drawing : simulation.drawings) {
    if (!is_stream(drawing)) continue;
    Legs legs{&drawing, connector_of(drawing, ConnectorList::input, 0), connector_of(drawing, ConnectorList::output, 0)};
    // Both legs of a stream carry the same group number, its position in streams.
    const int group = static_cast<int>(streams.size());
    if (legs.inlet != nullptr) {
      if (const auto source = far_end(simulation, *legs.inlet)) {
        legs.in_leg = static_cast<int>(requests.size());
        // Runs from the upstream object to the stream, so that its points are already in flow
        // order when the legs are joined.
        requests.push_back({{source->connector->position, source->connector->facing, owner(source->drawing)},
                            {legs.inlet->position, legs.inlet->facing, owner(&drawing)},
                            group});
      }
    }
    if (legs.outlet != nullptr) {
      if (const auto target = far_end(simulation, *legs.outlet)) {
        legs.out_leg = static_cast<int>(requests.size());
        requests.push_back({{legs.outlet->position, legs.outlet->facing, owner(&drawing)},
                            {target->connector->position, target->connector->facing, owner(target->drawing)},
                            group});
      }
    }
    streams.push_back(legs);
  }

  const std::vector<std::vector<Point>> lines = route_lines(obstacles, requests);
  StreamPaths paths;
  for (const Legs& legs : streams) {
    std::vector<Point> path;
    if (legs.in_leg >= 0) append(path, lines[static_cast<size_t>(legs.in_leg)]);
    else if (legs.inlet != nullptr) append(path, {legs.inlet->position});
    // If the inlet and outlet differ in height, append puts an elbow between them here.
    if (legs.out_leg >= 0) append(path, lines[static_cast<size_t>(legs.out_leg)]);
    else if (legs.outlet != nullptr) append(path, {legs.outlet->position});
    paths.by_id[legs.stream->id] = simplified(path);
  }
  return paths;
}

}  // namespace tqmapper::dwsim
