// Reading grows with the file: the look-up work (work_meter.h) for four
// times the objects is about four times as much, for the shapes that once
// made it grow with the square (objects without graphics, each with a notice;
// one tag used by every object; many connected objects).

#include <gtest/gtest.h>

#include <string>

#include "dwsim/read_simulation.h"
#include "dwsim/test_support.h"
#include "dwsim/work_meter.h"

namespace tqmapper::dwsim {
namespace {

using dwsim_test::ManyObjects;
using dwsim_test::many_objects_document;

struct Reading {
  Simulation simulation;
  uint64_t steps = 0;
};

Reading read_counted(const ManyObjects& shape) {
  const std::string xml = many_objects_document(shape);
  look_up_steps = 0;
  Reading reading{read_simulation_xml(xml, "many.dwxml"), 0};
  // What consumers ask of the model: each object by name.
  for (const auto& stream : reading.simulation.streams) {
    EXPECT_EQ(reading.simulation.find_stream(stream.id), &stream);
    if (shape.graphics) {
      EXPECT_NE(reading.simulation.find_drawing(stream.id), nullptr);
    }
  }
  for (const auto& unit : reading.simulation.unit_operations)
    EXPECT_EQ(reading.simulation.find_unit_operation(unit.id), &unit);
  reading.steps = look_up_steps;
  return reading;
}

struct ScaleCase {
  const char* name;
  ManyObjects shape;
};

void PrintTo(const ScaleCase& test, std::ostream* out) { *out << test.name; }

class Scale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(Scale, WorkGrowsWithTheFile) {
  ManyObjects small = GetParam().shape;
  ManyObjects large = small;
  small.pairs = 5'000;
  large.pairs = 20'000;  // 40,000 objects
  const Reading few = read_counted(small);
  const Reading many = read_counted(large);
  EXPECT_LE(many.steps, few.steps * 9 / 2) << few.steps << " steps for 10,000 objects, " << many.steps
                                           << " for 40,000";

  const Simulation& simulation = many.simulation;
  ASSERT_EQ(simulation.streams.size(), 20'000u);
  ASSERT_EQ(simulation.unit_operations.size(), 20'000u);
  const UnitOperation& last = simulation.unit_operations.back();
  if (!large.graphics) {
    // Every object gets its notice, with its own place and line.
    ASSERT_EQ(simulation.notices.size(), 40'000u);
    EXPECT_EQ(simulation.notices.back().place,
              "/DWSIM_Simulation_Data/SimulationObjects/SimulationObject[40000] (line 40003)");
    EXPECT_EQ(last.tag, "V20000");
    return;
  }
  ASSERT_EQ(last.ports.size(), 1u);
  EXPECT_EQ(last.ports[0].stream_id, "S20000");
  if (large.same_tag) {
    // The file's first object keeps the tag, the others count on from 2.
    EXPECT_EQ(simulation.streams.front().tag, "same");
    EXPECT_EQ(last.tag, "same (40000)");
    EXPECT_EQ(last.ports[0].stream_tag, "same (39999)");
    ASSERT_EQ(simulation.notices.size(), 39'999u);
    EXPECT_NE(simulation.notices.back().place.find("/GraphicObject[40000]/Tag (line 80005)"), std::string::npos)
        << simulation.notices.back().place;
  } else {
    EXPECT_EQ(last.tag, "valve 20000");
    EXPECT_EQ(last.ports[0].stream_tag, "feed 20000");
    EXPECT_TRUE(simulation.notices.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Scale,
                         ::testing::Values(ScaleCase{"objects_without_graphics", {0, false, false}},
                                           ScaleCase{"one_tag_for_all", {0, true, true}},
                                           ScaleCase{"connected_objects", {0, true, false}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tqmapper::dwsim
