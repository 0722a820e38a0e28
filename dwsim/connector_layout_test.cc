#include "dwsim/connector_layout.h"

#include <gtest/gtest.h>

namespace tqmapper::dwsim {
namespace {

Drawing box(double rotation, bool flip_h = false, bool flip_v = false) {
  Drawing drawing;
  drawing.position = {100, 50};
  drawing.width = 40;
  drawing.height = 20;
  drawing.rotation = rotation;
  drawing.flipped_horizontally = flip_h;
  drawing.flipped_vertically = flip_v;
  return drawing;
}

// The outlet spot of a stream (right middle) under each placement.
TEST(PlaceOnBox, MirrorsThenTurnsClockwiseAboutTheCentre) {
  const struct {
    Drawing drawing;
    Point at;
    Heading heading;
  } cases[] = {
      {box(0), {140, 60}, Heading::right},
      {box(0, true), {100, 60}, Heading::left},
      {box(90), {120, 80}, Heading::down},   // right side turns to the bottom
      {box(180), {100, 60}, Heading::left},
      {box(270), {120, 40}, Heading::up},
      {box(90, true), {120, 40}, Heading::up},  // mirrored first, then turned
  };
  for (const auto& c : cases) {
    const Point at = place_on_box(1.0, 0.5, c.drawing);
    EXPECT_NEAR(at.x, c.at.x, 1e-9);
    EXPECT_NEAR(at.y, c.at.y, 1e-9);
    EXPECT_EQ(turn_heading(Heading::right, c.drawing), c.heading);
  }
  // A flip upside down moves a top spot to the bottom and turns its heading.
  const Point top = place_on_box(0.5, 0.0, box(0, false, true));
  EXPECT_NEAR(top.y, 70, 1e-9);
  EXPECT_EQ(turn_heading(Heading::up, box(0, false, true)), Heading::down);
}

TEST(ConnectorSpots, UnknownTypesAndIndicesFallBackToAGenericLayout) {
  EXPECT_FALSE(known_connector_spot("Pump", "Pump", ConnectorList::input, 0, 1));
  EXPECT_FALSE(known_connector_spot("Heater", "Heater", ConnectorList::input, 2, 3));
  const ConnectorSpot second_of_three = generic_connector_spot(ConnectorList::output, 1, 3);
  EXPECT_DOUBLE_EQ(second_of_three.fx, 1.0);
  EXPECT_DOUBLE_EQ(second_of_three.fy, 0.5);
  EXPECT_EQ(second_of_three.name, "Outlet 2");
  EXPECT_TRUE(generic_connector_spot(ConnectorList::energy, 0, 1).energy);
  const auto reboiler = known_connector_spot("DistillationColumn", "", ConnectorList::input, 10, 11);
  ASSERT_TRUE(reboiler);
  EXPECT_TRUE(reboiler->energy);
  EXPECT_EQ(reboiler->name, "Reboiler Duty");
}

}  // namespace
}  // namespace tqmapper::dwsim
