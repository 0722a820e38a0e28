// Shapes of the file that the shared cases do not hold, on a small document:
// per-reaction values, names no table knows, text settings, and a phase
// property DWSIM may add later.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "dwsim/read_simulation.h"

namespace tqmapper::dwsim {
namespace {

// Builds a small file with one material stream, S1, and one conversion reactor, R1. `reactor` and
// `stream_extra` become children of those objects, `properties_extra` joins the mixture's
// properties, and `sections` goes directly under the root. GraphicObjects is empty, so neither
// object has a tag of its own and each is known by its name.
Simulation read(const std::string& reactor, const std::string& stream_extra = "",
                const std::string& properties_extra = "", const std::string& sections = "") {
  return read_simulation_xml(R"(<DWSIM_Simulation_Data>
  <GeneralInfo /><Settings />)" + sections + R"(
  <SimulationObjects>
    <SimulationObject>
      <Type>DWSIM.Thermodynamics.Streams.MaterialStream</Type><Name>S1</Name>)" + stream_extra + R"(
      <Phases><Phase><ID>0</ID><Name>Mixture</Name>
        <Properties><temperature>300</temperature>)" + properties_extra + R"(</Properties></Phase></Phases>
    </SimulationObject>
    <SimulationObject>
      <Type>DWSIM.UnitOperations.Reactors.Reactor_Conversion</Type><Name>R1</Name>)" + reactor + R"(
    </SimulationObject>
  </SimulationObjects>
  <GraphicObjects />
  <Compounds><Compound><Name>Water</Name></Compound></Compounds>
</DWSIM_Simulation_Data>)",
                             "fixture.dwxml");
}

// Returns the first value with this key and component, or nullptr, so a caller has to be sure of a
// hit before reading through it. An empty `component` matches values of the object itself; a
// per-compound value is not found by its key alone. The pointer leads into `values` and lasts as
// long as that vector is unchanged.
const Quantity* find(const Simulation& simulation, const std::vector<Quantity>& values, const std::string& key,
                     const std::string& component = "") {
  const auto found = std::find_if(values.begin(), values.end(), [&](const Quantity& q) {
    return simulation.text(q.key) == key && simulation.text(q.component) == component;
  });
  return found == values.end() ? nullptr : &*found;
}

TEST(ObjectValues, PerReactionAndPerCompoundValuesLeadTheBlock) {
  // The plain value is written first, then the extents, then the conversions. File order alone
  // would put DeltaQ in front, so the checks below tell the ranking from it.
  const Simulation simulation = read(R"(<DeltaQ>12.5</DeltaQ>
      <ReactionExtents><Reaction ID="combustion">0.25</Reaction></ReactionExtents>
      <ReactionConversions><Reaction ID="combustion">0.9</Reaction></ReactionConversions>
      <CompoundConversions><Compound ID="Water">-Infinity</Compound></CompoundConversions>)");
  const auto& values = simulation.unit_operations.at(0).results;
  const auto text = [&](NameId id) { return simulation.text(id); };
  // Type and Name are elements of the object too, so a count of four shows that they are left out.
  // ASSERT ends the test here on a wrong count, before values[3] could run past the end.
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(text(values[0].key), "Conversion");
  EXPECT_EQ(text(values[0].component), "combustion");
  EXPECT_EQ(values[0].value, 0.9);
  EXPECT_EQ(text(values[1].component), "Water");
  EXPECT_EQ(values[1].value, -INFINITY);  // a product's conversion, as DWSIM writes it
  EXPECT_EQ(text(values[2].key), "Extent");
  EXPECT_EQ(text(values[3].key), "DeltaQ");
  EXPECT_EQ(text(values[3].unit), "kW");
}

TEST(ObjectValues, UnknownNamesKeepTheirValueAndSettingsTheirText) {
  const Simulation simulation = read(R"(<SomeNewResult>7</SomeNewResult><OverrideP>false</OverrideP>
      <ReactionSetName /><Section><Depth>2</Depth><Label>deep</Label></Section>)",
                                     "<SpecType>Temperature_and_Pressure</SpecType><TotalEnergyFlow>3</TotalEnergyFlow>",
                                     "<someNewProperty>4</someNewProperty><note>text</note>");
  const auto text = [&](NameId id) { return simulation.text(id); };
  const auto in = [&](const std::vector<Quantity>& values, const std::string& key) {
    return find(simulation, values, key);
  };
  const auto& block = simulation.unit_operations.at(0).results;
  ASSERT_TRUE(in(block, "SomeNewResult"));
  EXPECT_EQ(in(block, "SomeNewResult")->value, 7);
  EXPECT_EQ(text(in(block, "SomeNewResult")->unit), "");
  ASSERT_TRUE(in(block, "OverrideP"));
  EXPECT_TRUE(in(block, "OverrideP")->is_text());
  EXPECT_EQ(text(in(block, "OverrideP")->text), "false");
  EXPECT_FALSE(in(block, "ReactionSetName"));  // nothing saved
  // A field in a section is filed under both names joined by a dot: Depth is found as
  // Section.Depth, not as Depth.
  ASSERT_TRUE(in(block, "Section.Depth"));
  EXPECT_EQ(text(in(block, "Section.Label")->text), "deep");
  EXPECT_FALSE(in(block, "Name"));  // bookkeeping

  const Stream& stream = simulation.streams.at(0);
  ASSERT_TRUE(in(stream.values, "SpecType"));
  EXPECT_EQ(text(in(stream.values, "TotalEnergyFlow")->unit), "kW");
  const auto& mixture = stream.phases.at(0).properties;
  // The unit tables do not know this name, yet its text 4 parses as a number, so it is kept.
  // `note` is just as unknown but does not parse, so it is passed over without an error.
  ASSERT_TRUE(in(mixture, "someNewProperty"));
  EXPECT_EQ(text(in(mixture, "someNewProperty")->unit), "");
  EXPECT_FALSE(in(mixture, "note"));  // a description, not a value
  EXPECT_FALSE(in(mixture, "vapor_fraction"));  // the file says nothing of it
}

// A value that is the identifier of something the file names is shown by
// that name, as DWSIM shows it; any other text stays as written.
TEST(ObjectValues, ReferencesAreFiledByTheNameOfWhatTheyName) {
  // PP-1 has both a Tag and a ComponentName, and the Tag is the one expected. PP-2 is used by
  // Other but is not in the list, which holds PP-1 and PP-3.
  const Simulation simulation = read(R"(<PropertyPackage>PP-1</PropertyPackage><ReactionSetID>DefaultSet</ReactionSetID>
      <SelectedObjectID>S1</SelectedObjectID><Other>PP-2</Other><Note>S1 and more</Note>)",
                                     "<PropertyPackage>PP-1</PropertyPackage>", "",
                                     R"(<PropertyPackages><PropertyPackage><ID>PP-1</ID><ComponentName>Peng-Robinson (PR)</ComponentName>
      <Tag>PR for the loop</Tag></PropertyPackage><PropertyPackage><ID>PP-3</ID><ComponentName>NRTL</ComponentName>
      </PropertyPackage></PropertyPackages>
      <ReactionSets><ReactionSet><ID>DefaultSet</ID><Name>Default Set</Name></ReactionSet></ReactionSets>)");
  // Gives a marker text when the key is not found, so a lost value shows as a failed comparison
  // rather than a read through a null pointer.
  const auto text_of = [&](const std::vector<Quantity>& values, const std::string& key) {
    const Quantity* found = find(simulation, values, key);
    return found != nullptr ? std::string(simulation.text(found->text)) : std::string("(none)");
  };
  const auto& block = simulation.unit_operations.at(0).results;
  EXPECT_EQ(text_of(block, "PropertyPackage"), "PR for the loop");
  EXPECT_EQ(text_of(block, "ReactionSetID"), "Default Set");
  EXPECT_EQ(text_of(block, "SelectedObjectID"), "S1");  // an object by its tag (here its name: no graphics)
  EXPECT_EQ(text_of(block, "Other"), "PP-2");           // no such package
  // S1 is an object's name, but this text holds more than that, and only a whole identifier is
  // replaced.
  EXPECT_EQ(text_of(block, "Note"), "S1 and more");
  EXPECT_EQ(text_of(simulation.streams.at(0).values, "PropertyPackage"), "PR for the loop");
}

}  // namespace
}  // namespace tqmapper::dwsim
