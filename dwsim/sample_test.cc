// Our own sample flowsheet (the default input of make demo) reads as written.

#include <gtest/gtest.h>

#include "dwsim/read_simulation.h"
#include "dwsim/test_support.h"

namespace tqmapper::dwsim {
namespace {

// Reads the sample flowsheet afresh for each test and compares it with values known from the file,
// needing neither the shared cases nor a second parser. The tests go from the header and object
// counts to one stream's phases and then to the blocks' ports and results. Keys, units and names
// are held as references that simulation_.text() turns into text, which is why lookups go through
// find().
class Sample : public ::testing::Test {
 protected:
  // Returns a pointer into the given vector, valid as long as that vector is unchanged, or null
  // when no key matches.
  const Quantity* find(const std::vector<Quantity>& quantities, const std::string& key) const {
    for (const auto& quantity : quantities)
      if (simulation_.text(quantity.key) == key) return &quantity;
    return nullptr;
  }

  Simulation simulation_ = read_simulation(dwsim_test::sample_path());
};

TEST_F(Sample, HasItsHeaderCompoundsAndObjects) {
  EXPECT_EQ(simulation_.name, "Methanol flash demo");
  EXPECT_EQ(simulation_.saved_on, "2025-01-15T10:30:00.0000000+01:00");
  EXPECT_FALSE(simulation_.description.empty());
  ASSERT_EQ(simulation_.compounds.size(), 2u);
  EXPECT_EQ(simulation_.compounds[1].formula, "CH3OH");
  EXPECT_EQ(simulation_.streams.size(), 5u);
  EXPECT_EQ(simulation_.unit_operations.size(), 2u);
  // Five streams and two blocks make seven: each object has one drawing.
  EXPECT_EQ(simulation_.drawings.size(), 7u);
  EXPECT_TRUE(simulation_.notices.empty());
}

TEST_F(Sample, FlashSplitsTheHeatedFeed) {
  const Stream* heated = simulation_.find_stream("MAT-HEATED");
  ASSERT_NE(heated, nullptr);
  // Fatal, because the phases are indexed below.
  ASSERT_EQ(heated->phases.size(), 3u);  // mixture, vapour, liquid
  EXPECT_DOUBLE_EQ(find(heated->phases[0].properties, "vapor_fraction")->value, 0.4);
  EXPECT_EQ(simulation_.text(heated->phases[1].name), "Vapor");
  EXPECT_DOUBLE_EQ(find(heated->phases[1].properties, "temperature")->value, 360.0);
  const auto& methanol = heated->phases[1].compounds[1];
  EXPECT_EQ(simulation_.text(methanol.compound), "Methanol");
  EXPECT_DOUBLE_EQ(find(methanol.amounts, "MolarFlow")->value, 30.0);
  EXPECT_EQ(simulation_.text(find(methanol.amounts, "MolarFlow")->unit), "mol/s");
}

TEST_F(Sample, BlocksHaveTheirPortsResultsAndErrors) {
  const UnitOperation* heater = simulation_.find_unit_operation("AQ-H101");
  ASSERT_NE(heater, nullptr);
  EXPECT_EQ(heater->type, "Heater");
  EXPECT_DOUBLE_EQ(find(heater->results, "DeltaQ")->value, 2120.0);
  EXPECT_EQ(simulation_.text(find(heater->results, "DeltaQ")->unit), "kW");
  ASSERT_EQ(heater->ports.size(), 3u);
  // The energy stream sits between the material inlet and the outlet, so port order matters here.
  EXPECT_EQ(heater->ports[1].stream_tag, "Q-101");
  EXPECT_EQ(heater->ports[1].stream_kind, StreamKind::energy);
  EXPECT_EQ(heater->ports[2].direction, PortDirection::outlet);

  const UnitOperation* drum = simulation_.find_unit_operation("SEP-V101");
  ASSERT_NE(drum, nullptr);
  // A block that failed to calculate is still read in full, with its message and all its ports.
  EXPECT_FALSE(drum->calculated);
  EXPECT_FALSE(drum->error_message.empty());
  ASSERT_EQ(drum->ports.size(), 3u);
  EXPECT_EQ(drum->ports[1].name, "Vapor Outlet");
  EXPECT_EQ(drum->ports[1].stream_tag, "VAPOUR");
}

}  // namespace
}  // namespace tqmapper::dwsim
