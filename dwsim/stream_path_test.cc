// Stream paths of whole flowsheets: the shape every path must have on the
// shared cases, and where the ends of our sample's paths are.

#include "dwsim/stream_path.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dwsim/read_simulation.h"
#include "dwsim/test_support.h"

namespace tqmapper::dwsim {
namespace {

using dwsim_test::case_path;

const Drawing& drawing_tagged(const Simulation& simulation, const std::string& tag) {
  for (const auto& drawing : simulation.drawings)
    if (drawing.tag == tag) return drawing;
  throw std::runtime_error("no drawing " + tag);
}

Heading direction(Point a, Point b) {
  if (std::fabs(b.y - a.y) < 1e-9) return b.x > a.x ? Heading::right : Heading::left;
  return b.y > a.y ? Heading::down : Heading::up;
}

// In every case each path is made of horizontal and vertical segments, starts
// and ends at the connectors it joins, and leaves and arrives square to them.
TEST(StreamPaths, AreOrthogonalAndMeetTheirConnectorsSquare) {
  if (!dwsim_test::cases_available()) GTEST_SKIP() << "no shared DWSIM cases";
  for (const auto& name : dwsim_test::case_names()) {
    const Simulation simulation = read_simulation(case_path(name));
    const auto paths = stream_paths(simulation).by_id;
    for (const auto& stream : simulation.drawings) {
      if (stream.object_type != "MaterialStream" && stream.object_type != "EnergyStream") continue;
      const auto& path = paths.at(stream.id);
      ASSERT_GE(path.size(), 2u) << stream.tag;
      for (size_t i = 1; i < path.size(); ++i) {
        const bool straight = std::fabs(path[i].x - path[i - 1].x) < 1e-9 || std::fabs(path[i].y - path[i - 1].y) < 1e-9;
        EXPECT_TRUE(straight) << name << " " << stream.tag << " segment " << i;
      }
      for (const auto& connector : stream.connectors) {
        if (connector.list == ConnectorList::energy || !connector.attached) continue;
        const Drawing* other = simulation.find_drawing(connector.attached_id);
        for (const auto& far : other->connectors) {
          const bool joined = far.attached && far.attached_id == stream.id && far.index == connector.attached_index &&
                              far.list != connector.list;
          if (!joined) continue;
          // The far end is the path's first point for an inlet, its last for an outlet.
          const bool inlet = connector.list == ConnectorList::input;
          const Point end = inlet ? path.front() : path.back();
          EXPECT_NEAR(end.x, far.position.x, 1e-9) << name << " " << stream.tag;
          EXPECT_NEAR(end.y, far.position.y, 1e-9) << name << " " << stream.tag;
          const Heading along = inlet ? direction(path[0], path[1]) : direction(path[path.size() - 2], path.back());
          EXPECT_EQ(along, inlet ? far.facing : opposite(far.facing)) << name << " " << stream.tag << " at " << other->tag;
        }
      }
    }
  }
}

TEST(StreamPaths, UnattachedEndsStopAtTheStream) {
  const Simulation sample = read_simulation(dwsim_test::sample_path());
  const auto paths = stream_paths(sample).by_id;
  const auto& feed = paths.at(drawing_tagged(sample, "FEED").id);
  ASSERT_EQ(feed.size(), 2u);  // straight from the stream's inlet into the heater
  EXPECT_DOUBLE_EQ(feed[0].x, 40);
  EXPECT_DOUBLE_EQ(feed[1].x, 120);
  EXPECT_DOUBLE_EQ(feed[1].y, 120);
  const Drawing& liquid = drawing_tagged(sample, "LIQUID");
  const auto& path = paths.at(liquid.id);
  // From the drum's light liquid outlet, at 5/7 of its 50-unit height, to the stream's free outlet.
  EXPECT_NEAR(path.front().y, 100 + 50 * 5.0 / 7, 1e-9);
  EXPECT_DOUBLE_EQ(path.back().x, liquid.position.x + liquid.width);
}

TEST(DrawnBox, CoversATurnedDrawing) {
  Drawing drawing;
  drawing.position = {100, 50};
  drawing.width = 40;
  drawing.height = 20;
  drawing.rotation = 90;
  const Box box = drawn_box(drawing);
  EXPECT_NEAR(box.left, 110, 1e-9);
  EXPECT_NEAR(box.right, 130, 1e-9);
  EXPECT_NEAR(box.top, 40, 1e-9);
  EXPECT_NEAR(box.bottom, 80, 1e-9);
}

}  // namespace
}  // namespace tqmapper::dwsim
