// Stream paths: checked against routes measured on DWSIM's own pictures of the
// shared cases, and for the shape every path must have.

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

void expect_path(const std::vector<Point>& path, const std::vector<Point>& expected) {
  ASSERT_EQ(path.size(), expected.size());
  for (size_t i = 0; i < path.size(); ++i) {
    EXPECT_NEAR(path[i].x, expected[i].x, 1e-6) << i;
    EXPECT_NEAR(path[i].y, expected[i].y, 1e-6) << i;
  }
}

// Routes read off DWSIM's pictures (collinear points merged, so a path
// starts at a stream's free inlet): a recycle line back over the cycle, a
// duty line that runs past the column and turns in, a feed that climbs over
// the exchanger into its top nozzle.
TEST(StreamPath, FollowsDwsimsRoutes) {
  if (!dwsim_test::cases_available()) GTEST_SKIP() << "no shared DWSIM cases";
  const Simulation propane = read_simulation(case_path("propane-refrigeration-cycle"));
  expect_path(stream_path(propane, drawing_tagged(propane, "1 suction")),
              {{2000, 345}, {2010, 345}, {2010, 298.75}, {1100, 298.75}, {1100, 252.5},  // recycle to the stream
               {1140, 252.5}, {1140, 232.5}, {1205, 232.5}, {1205, 252.5}});           // over into the compressor
  const Simulation benzene = read_simulation(case_path("benzene-toluene-distillation"));
  expect_path(stream_path(benzene, drawing_tagged(benzene, "reb duty")),
              {{399, 333.5}, {484, 333.5}, {484, 248.5}, {474, 248.5}});
  expect_path(stream_path(benzene, drawing_tagged(benzene, "raw feed")),
              {{125, 60}, {185, 60}, {185, 40}, {160, 40}, {160, 60}});
}

// In every case each path is made of horizontal and vertical segments, starts
// and ends at the connectors it joins, and leaves and arrives along their headings.
TEST(StreamPath, IsOrthogonalAndMeetsItsConnectorsAlongTheirHeadings) {
  if (!dwsim_test::cases_available()) GTEST_SKIP() << "no shared DWSIM cases";
  for (const auto& name : dwsim_test::case_names()) {
    const Simulation simulation = read_simulation(case_path(name));
    for (const auto& stream : simulation.drawings) {
      if (stream.object_type != "MaterialStream" && stream.object_type != "EnergyStream") continue;
      const auto path = stream_path(simulation, stream);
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
          const Point end = connector.list == ConnectorList::input ? path.front() : path.back();
          const Point next = connector.list == ConnectorList::input ? path[1] : path[path.size() - 2];
          EXPECT_NEAR(end.x, far.position.x, 1e-9) << name << " " << stream.tag;
          EXPECT_NEAR(end.y, far.position.y, 1e-9) << name << " " << stream.tag;
          const double dx = connector.list == ConnectorList::input ? next.x - end.x : end.x - next.x;
          const double dy = connector.list == ConnectorList::input ? next.y - end.y : end.y - next.y;
          const Heading heading = far.heading;
          const bool along = (heading == Heading::right && dx > 0) || (heading == Heading::left && dx < 0) ||
                             (heading == Heading::down && dy > 0) || (heading == Heading::up && dy < 0);
          EXPECT_TRUE(along) << name << " " << stream.tag << " at " << other->tag;
        }
      }
    }
  }
}

TEST(StreamPath, UnattachedEndsStopAtTheStream) {
  const Simulation sample = read_simulation(dwsim_test::sample_path());
  expect_path(stream_path(sample, drawing_tagged(sample, "FEED")), {{50 - 10, 120}, {120, 120}});
  // The drum's liquid outlet at 5/7 of its 50-unit height; the stream's inlet at its own middle.
  const double outlet = 100 + 50 * 5.0 / 7, inlet = 135.71428 + 10;
  expect_path(stream_path(sample, drawing_tagged(sample, "LIQUID")),
              {{307.5, outlet}, {343.75, outlet}, {343.75, inlet}, {400, inlet}});
}

}  // namespace
}  // namespace tqmapper::dwsim
