/*
 * Checks connector geometry in two halves: moving a spot and its heading from an object's
 * unflipped box onto the flowsheet, and looking the spot up by type, list and index. The cases are
 * rows of literal expected values run through the lookup and placement functions, so a change to a
 * place, name or list order that a row covers fails that row. The last test covers lookups that
 * must return nothing, and the generic spot.
 */
#include "dwsim/connector_layout.h"

#include <gtest/gtest.h>

namespace tqmapper::dwsim {
namespace {

// The box has its top-left corner at (100, 50) and its centre at (120, 60). It is wider than tall,
// so a quarter turn carries the right middle to (120, 80), beyond the unturned bottom edge at 70.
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

// The outlet spot of a stream (right middle, facing right) under each placement.
TEST(PlaceOnBox, MirrorsThenTurnsClockwiseAboutTheCentre) {
  // The row with both a flip and a turn fixes their order: right mirrors to left, then turns to
  // up, at (120, 40). Turning first would give down, at (120, 80).
  const struct {
    Drawing drawing;
    Point at;
    Heading facing;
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
    // The cosine of a quarter turn is not exactly zero in floating point, so coordinates get a
    // small margin; headings must match exactly.
    EXPECT_NEAR(at.x, c.at.x, 1e-9);
    EXPECT_NEAR(at.y, c.at.y, 1e-9);
    EXPECT_EQ(turn_heading(Heading::right, c.drawing), c.facing);
  }
  // A flip upside down moves a top spot to the bottom and turns its facing.
  const Point top = place_on_box(0.5, 0.0, box(0, false, true));
  EXPECT_NEAR(top.y, 70, 1e-9);
  EXPECT_EQ(turn_heading(Heading::up, box(0, false, true)), Heading::down);
}

// DWSIM's own places and names, one or two per family of types, the ones the
// generic layout used to get wrong first.
TEST(ConnectorSpots, FollowDwsimsGraphicObjects) {
  using L = ConnectorList;
  constexpr Heading kRight = Heading::right, kLeft = Heading::left, kUp = Heading::up, kDown = Heading::down;
  const struct {
    const char* type;
    // May be empty where the ObjectType is in the table. External rows must name it, because the
    // lookup then skips the ObjectType.
    const char* unit;
    ConnectorList list;
    // The index counts from zero. The count moves a spot only where a layout spreads its
    // connectors by formula: AbsorptionColumn input 9 of 10 lies at 0.2 + 10/10 * 0.6 = 0.8,
    // CapeOpenUO input 1 of 4 at 2/4 = 0.5.
    int index, count;
    double fx, fy;
    Heading facing;
    const char* name;
  } cases[] = {
      {"RCT_Conversion", "", L::output, 0, 2, 0.89, 0.17, kRight, "Vapor Outlet"},  // at the upper nozzle
      {"RCT_Conversion", "", L::input, 1, 2, 0.25, 1, kDown, "Energy Stream"},  // into the bottom, not the side
      {"RCT_Equilibrium", "", L::output, 1, 2, 0.89, 0.83, kRight, "Liquid Outlet"},
      {"RCT_Gibbs", "", L::input, 1, 2, 0.11, 0.7, kLeft, "Energy Stream"},
      {"RCT_CSTR", "", L::output, 1, 2, 0.5, 0, kUp, "Vapor Outlet (Optional)"},
      {"RCT_PFR", "", L::input, 1, 2, 0.5, 1, kDown, "Energy Stream"},
      {"Cooler", "", L::input, 1, 2, 0.5, 0, kUp, "Energy Stream (Secondary)"},
      {"Heater", "", L::energy, 0, 1, 0.5, 1, kDown, "Energy Stream (Secondary)"},
      {"Compressor", "", L::input, 0, 2, 0, 0, kUp, "Inlet"},
      {"Expander", "", L::energy, 0, 1, 1, 0.5, kRight, "Energy Stream"},
      {"Pump", "", L::output, 0, 1, 1, 0.1, kRight, "Outlet"},
      {"Vessel", "", L::output, 0, 5, 0.5, 0, kUp, "Vapor Outlet"},
      {"Vessel", "", L::output, 3, 5, 0.65, 0.045, kUp, "Relief Valve Outlet"},
      {"NodeIn", "", L::input, 5, 6, 0, 1, kLeft, "Inlet Stream 6"},
      {"NodeOut", "", L::output, 2, 3, 1, 1, kRight, "Outlet 3"},
      {"HeatExchanger", "", L::input, 1, 2, 0.5, 0, kUp, "Inlet Stream 2"},
      {"DistillationColumn", "", L::input, 10, 11, 1, 0.825, kRight, "Reboiler Duty"},
      {"DistillationColumn", "", L::output, 9, 11, 1, 0.02, kRight, "Overhead Vapor"},
      {"ShortcutColumn", "", L::energy, 0, 1, 1, 0.175, kRight, "Condenser Duty"},
      {"AbsorptionColumn", "", L::input, 9, 10, 0.0625, 0.8, kLeft, "Column Feed Port #10"},
      {"AbsorptionColumn", "", L::output, 1, 10, 1, 0.98, kRight, "Bottoms Product"},
      {"Filter", "", L::output, 1, 2, 0.89, 0.83, kRight, "Retentate"},
      {"CustomUO", "", L::input, 3, 7, 0, 1, kDown, "Inlet Energy Port"},
      {"FlowsheetUO", "", L::output, 9, 10, 1, 1, kRight, "Outlet Port #10"},
      {"CapeOpenUO", "", L::input, 1, 4, 0, 0.5, kLeft, "Inlet 2"},  // spread by count, named generically
      {"OT_EnergyRecycle", "", L::input, 0, 1, 0, 0.5, kLeft, "Inlet"},
      {"External", "WaterElectrolyzer", L::output, 1, 2, 1, 2.0 / 3.0, kRight, "Oxygen-Rich Outlet"},
      {"WaterElectrolyzer", "WaterElectrolyzer", L::input, 1, 2, 0.5, 1, kDown, "Power Inlet"},  // newer files
      // External units that place their own connectors.
      {"External", "HydroelectricTurbine", L::output, 0, 2, 1, 0.5, kRight, "Water Outlet"},
      {"External", "HydroelectricTurbine", L::output, 1, 2, 0.5, 1, kDown, "Power Outlet"},
      {"External", "WindTurbine", L::output, 0, 1, 1, 0.5, kRight, "Power Outlet"},
      {"External", "EnergyMixer", L::input, 5, 6, 0, 1, kLeft, "Inlet Stream 6"},
      {"External", "PEMFC_Amphlett", L::input, 1, 2, 0, 2.0 / 3.0, kLeft, "Oxygen-Rich Inlet"},
      {"External", "PEMFC_LarminieDicks", L::output, 1, 2, 0.5, 1, kDown, "Power Outlet"},
      {"External", "Reactor_ReaktoroGibbs", L::output, 1, 2, 0.5, 1, kDown, "Heat Outlet"},
      {"External", "AirCooler2", L::input, 1, 2, 0.5, 1, kDown, "Power Inlet"},
      // The dummy block is a CustomUO by ObjectType but has a layout of its own.
      {"CustomUO", "DummyUO", L::output, 19, 20, 1, 1, kRight, "#20"},
  };
  for (const auto& c : cases) {
    const auto spot = known_connector_spot(c.type, c.unit, c.list, c.index, c.count);
    // A missing spot ends the whole test here, because the checks below dereference it.
    ASSERT_TRUE(spot) << c.type << " " << c.index;
    EXPECT_NEAR(spot->fx, c.fx, 0.005) << c.type << " " << c.index;
    EXPECT_NEAR(spot->fy, c.fy, 0.005) << c.type << " " << c.index;
    EXPECT_EQ(spot->facing, c.facing) << c.type << " " << c.index;
    EXPECT_EQ(spot->name, c.name) << c.type << " " << c.index;
  }
  // The rows carry no energy flag, so it is checked here. Output 10 of a rigorous column is its
  // condenser duty: two products, seven side draws and the overhead vapour take indices 0 to 9.
  EXPECT_TRUE(known_connector_spot("DistillationColumn", "", L::output, 10, 11)->energy);
  EXPECT_FALSE(known_connector_spot("Vessel", "", L::output, 1, 5)->energy);
  EXPECT_TRUE(known_connector_spot("External", "HydroelectricTurbine", L::output, 1, 2)->energy);
  EXPECT_TRUE(known_connector_spot("External", "EnergyMixer", L::output, 0, 1)->energy);
}

TEST(ConnectorSpots, UnknownTypesAndIndicesFallBackToAGenericLayout) {
  EXPECT_FALSE(known_connector_spot("SomeNewUnit", "SomeNewUnit", ConnectorList::input, 0, 1));
  EXPECT_FALSE(known_connector_spot("External", "SomePlugin", ConnectorList::input, 0, 1));
  // Heater is in the table with two inputs, so index 2 is past its list whatever count is passed.
  EXPECT_FALSE(known_connector_spot("Heater", "Heater", ConnectorList::input, 2, 3));
  // OT_Adjust is listed with empty connector lists, so even index 0 has no spot.
  EXPECT_FALSE(known_connector_spot("OT_Adjust", "Adjust", ConnectorList::input, 0, 1));
  // The generic share is (index + 1) / (count + 1), here 2/4; three outlets lie at 0.25, 0.5 and
  // 0.75, clear of the corners. Names count from one.
  const ConnectorSpot second_of_three = generic_connector_spot(ConnectorList::output, 1, 3);
  EXPECT_DOUBLE_EQ(second_of_three.fx, 1.0);
  EXPECT_DOUBLE_EQ(second_of_three.fy, 0.5);
  EXPECT_EQ(second_of_three.facing, Heading::right);
  EXPECT_EQ(second_of_three.name, "Outlet 2");
  EXPECT_TRUE(generic_connector_spot(ConnectorList::energy, 0, 1).energy);
}

}  // namespace
}  // namespace tqmapper::dwsim
