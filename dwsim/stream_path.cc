/*
 * Turns the drawings of a flowsheet into the input of the drawing's router and files the routed
 * lines by stream id. Blocks and streams become obstacle boxes; each stream then gets up to four
 * line ends, and each end carries the number of the box it sits on. The obstacle list must
 * therefore be complete before the first end is made. Streams, ends and lines run in parallel, so
 * one position means the same stream in all three.
 */
#include "dwsim/stream_path.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "dwsim/connector_layout.h"

namespace tqmapper::dwsim {
namespace {

using drawing::LineEnd;
using drawing::StreamEnds;

bool is_stream(const Drawing& drawing) {
  return drawing.object_type == "MaterialStream" || drawing.object_type == "EnergyStream";
}

const Connector* connector_of(const Drawing& drawing, ConnectorList list, int index) {
  // Compares the connector's own index, not its place in the vector, which holds the connectors of
  // all lists together.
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
  const ConnectorList list = near.attached_index < 0         ? ConnectorList::energy
                             : near.list == ConnectorList::input ? ConnectorList::output
                                                                 : ConnectorList::input;
  // An attached_index of -1 only selects the energy list, where the connector is then sought at
  // index 0. An inlet attached with index 2 seeks output 2.
  const Connector* connector = connector_of(*other, list, list == ConnectorList::energy ? 0 : near.attached_index);
  if (connector == nullptr) return std::nullopt;
  return FarEnd{connector, other};
}

}  // namespace

Box drawn_box(const Drawing& drawing) {
  const Point first = place_on_box(0, 0, drawing);
  Box box{first.x, first.y, first.x, first.y};
  // Rotation can make any corner the outermost, so all four count. A 40 by 20 drawing at (100, 50)
  // turned by 90 degrees covers 110 to 130 across and 40 to 80 down.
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
    // Other drawings get no box, so the router does not learn of them and owner() gives -1.
    if (!blocks.count(drawing.id) && !is_stream(drawing)) continue;
    obstacle_of[&drawing] = static_cast<int>(obstacles.size());
    obstacles.push_back(drawn_box(drawing));
  }
  const auto owner = [&](const Drawing* drawing) {
    const auto found = obstacle_of.find(drawing);
    return found == obstacle_of.end() ? -1 : found->second;
  };

  // Each stream's ends: its own inlet and outlet, and the connectors they are attached to.
  std::vector<const Drawing*> streams;
  std::vector<StreamEnds> ends;
  for (const auto& drawing : simulation.drawings) {
    if (!is_stream(drawing)) continue;
    StreamEnds these;
    if (const Connector* inlet = connector_of(drawing, ConnectorList::input, 0)) {
      these.inlet = LineEnd{inlet->position, inlet->facing, owner(&drawing)};
      if (const auto source = far_end(simulation, *inlet))
        these.source = LineEnd{source->connector->position, source->connector->facing, owner(source->drawing)};
    }
    if (const Connector* outlet = connector_of(drawing, ConnectorList::output, 0)) {
      these.outlet = LineEnd{outlet->position, outlet->facing, owner(&drawing)};
      if (const auto target = far_end(simulation, *outlet))
        these.target = LineEnd{target->connector->position, target->connector->facing, owner(target->drawing)};
    }
    streams.push_back(&drawing);
    ends.push_back(these);
  }

  std::vector<std::vector<Point>> lines = drawing::route_streams(obstacles, ends);
  StreamPaths paths;
  // Relies on route_streams returning one line per entry of ends, in the same order.
  for (size_t s = 0; s < streams.size(); ++s) paths.by_id[streams[s]->id] = std::move(lines[s]);
  return paths;
}

}  // namespace tqmapper::dwsim
