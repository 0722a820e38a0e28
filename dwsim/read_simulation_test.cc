// The shared DWSIM cases read in full, checked against the cases' README and
// against the XML counted independently with XPath.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <map>
#include <set>

#include "dwsim/read_simulation.h"
#include "dwsim/test_support.h"

namespace tqmapper::dwsim {
namespace {

using dwsim_test::case_names;
using dwsim_test::case_path;
using dwsim_test::cases_available;

// GTEST_SKIP returns from the function it stands in, so this has to be a macro: inside a helper it
// would leave the helper and the test would go on. The do/while makes it one statement that takes
// a semicolon.
#define SKIP_WITHOUT_CASES()                                                      \
  do {                                                                            \
    if (!cases_available()) GTEST_SKIP() << "no shared DWSIM cases at " << dwsim_test::cases_dir(); \
  } while (false)

// Holds one case twice: as the reader returns it, and as XML unzipped and parsed with pugixml. The
// tests query the second copy for the values they expect of the first.
class SharedCase : public ::testing::TestWithParam<std::string> {
 protected:
  // A skip or a fatal failure here keeps the test body from running, so the bodies may take both
  // members as loaded. An exception from read_simulation fails the test as well.
  void SetUp() override {
    SKIP_WITHOUT_CASES();
    simulation_ = read_simulation(case_path(GetParam()));
    // load_string parses its own copy of the text, so the temporary string may go once the
    // statement ends.
    ASSERT_TRUE(xml_.load_string(dwsim_test::unzip_document(case_path(GetParam())).c_str()));
  }
  size_t count(const char* xpath) const { return xml_.select_nodes(xpath).size(); }
  // A path without a match is reported first; then std::stod throws on the empty text, which ends
  // the test. The text "NaN" parses to NaN, so values that may be NaN are compared through
  // SameValue.
  double number(const std::string& xpath) const {
    const auto node = xml_.select_node(xpath.c_str());
    EXPECT_TRUE(node) << xpath;
    return std::stod(node.node().child_value());
  }

  Simulation simulation_;
  pugi::xml_document xml_;
};

// Equal values, where DWSIM's NaN counts as equal to NaN.
::testing::AssertionResult SameValue(double read, double written) {
  // NaN compares unequal even to itself, hence the separate case; NaN against 0 still fails. Other
  // values must be exactly equal, with no tolerance.
  if ((std::isnan(read) && std::isnan(written)) || read == written) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << read << " read, " << written << " written";
}

// The README's table: material streams and drawn objects per case.
TEST_P(SharedCase, CountsMatchTheCasesReadme) {
  // Each pair is material streams, then drawings: biogas-to-grid has 7 and 12. at() throws for a
  // case without a row, so a new case needs one here.
  static const std::map<std::string, std::pair<size_t, size_t>> readme{
      {"benzene-toluene-distillation", {6, 10}},  {"biogas-to-grid", {7, 12}},
      {"green-hydrogen-solar-electrolysis", {3, 6}}, {"methanol-synthesis-syngas", {14, 27}},
      {"propane-refrigeration-cycle", {5, 11}},   {"steam-methane-reforming-h2", {12, 21}}};
  size_t material = 0;
  for (const auto& stream : simulation_.streams) material += stream.kind == StreamKind::material;
  EXPECT_EQ(material, readme.at(GetParam()).first);
  EXPECT_EQ(simulation_.drawings.size(), readme.at(GetParam()).second);
}

TEST_P(SharedCase, EveryObjectCompoundAndConnectorIsThere) {
  EXPECT_EQ(simulation_.streams.size(),
            count("/DWSIM_Simulation_Data/SimulationObjects/SimulationObject[contains(Type,'Stream')]"));
  // Objects that are not streams must come back as unit operations; one dropped or held twice
  // would upset the sum.
  EXPECT_EQ(simulation_.streams.size() + simulation_.unit_operations.size(),
            count("/DWSIM_Simulation_Data/SimulationObjects/SimulationObject"));
  EXPECT_EQ(simulation_.compounds.size(), count("/DWSIM_Simulation_Data/Compounds/Compound"));
  EXPECT_EQ(simulation_.drawings.size(), count("/DWSIM_Simulation_Data/GraphicObjects/GraphicObject"));

  size_t connectors = 0;
  size_t attached = 0;
  for (const auto& drawing : simulation_.drawings) {
    connectors += drawing.connectors.size();
    for (const auto& connector : drawing.connectors) attached += connector.attached;
  }
  EXPECT_EQ(connectors, count("//GraphicObject/*[self::InputConnectors or self::OutputConnectors or "
                              "self::EnergyConnector]/Connector"));
  // Takes attached connectors under any child of a drawing, where the count above names three
  // lists, so one in some other list would show up as a difference.
  EXPECT_EQ(attached, count("//GraphicObject/*/Connector[@IsAttached='true']"));

  // Each attached connector of a block is one port; in these cases every
  // block connects to streams only.
  size_t ports = 0;
  for (const auto& block : simulation_.unit_operations) ports += block.ports.size();
  size_t block_connectors = 0;
  for (const auto& drawing : simulation_.drawings)
    if (simulation_.find_unit_operation(drawing.id) != nullptr)
      for (const auto& connector : drawing.connectors) block_connectors += connector.attached;
  EXPECT_EQ(ports, block_connectors);
  EXPECT_TRUE(simulation_.notices.empty());
}

TEST_P(SharedCase, TagsAreTheGraphicTagsAndUnique) {
  // Shared by both loops below, so a stream and a block may not have the same tag either.
  std::set<std::string> seen;
  const auto check = [&](const std::string& id, const std::string& tag) {
    EXPECT_TRUE(seen.insert(tag).second) << tag;
    // The id stands between single quotes in the XPath, so it must not contain one itself.
    const std::string xpath = "/DWSIM_Simulation_Data/GraphicObjects/GraphicObject[Name='" + id + "']/Tag";
    EXPECT_EQ(tag, xml_.select_node(xpath.c_str()).node().child_value());
  };
  for (const auto& stream : simulation_.streams) check(stream.id, stream.tag);
  for (const auto& block : simulation_.unit_operations) check(block.id, block.tag);
}

// Mixture values and per-compound amounts, key for key against the file.
TEST_P(SharedCase, StreamValuesMatchTheFile) {
  for (const auto& stream : simulation_.streams) {
    const std::string object = "/DWSIM_Simulation_Data/SimulationObjects/SimulationObject[Name='" + stream.id + "']";
    if (stream.kind == StreamKind::energy) {
      // An energy stream carries exactly one value; being fatal, the assertion also guards the
      // index below. The mixture checks further down are for the other streams, hence the
      // continue.
      ASSERT_EQ(stream.energy_flow.size(), 1u);
      EXPECT_DOUBLE_EQ(stream.energy_flow[0].value, number(object + "/EnergyFlow"));
      EXPECT_EQ(simulation_.text(stream.energy_flow[0].unit), "kW");
      continue;
    }
    ASSERT_FALSE(stream.phases.empty()) << stream.tag;
    const Phase& mixture = stream.phases[0];
    EXPECT_EQ(simulation_.text(mixture.name), "Mixture");
    // The [*] predicate picks a Properties element that has child elements and passes over an
    // empty one.
    const std::string properties = object + "/Phases/Phase[ID=0]/Properties[*]";
    const std::map<std::string, std::string> units{
        {"temperature", "K"}, {"pressure", "Pa"}, {"massflow", "kg/s"}, {"molarflow", "mol/s"},
        {"volumetric_flow", "m3/s"}, {"enthalpy", "kJ/kg"}, {"entropy", "kJ/[kg.K]"}, {"density", "kg/m3"},
        {"molecularWeight", "kg/kmol"}};
    for (const auto& [key, unit] : units) {
      const auto found = std::find_if(mixture.properties.begin(), mixture.properties.end(),
                                      [&](const Quantity& q) { return simulation_.text(q.key) == key; });
      const bool in_file = count((properties + "/" + key).c_str()) != 0;
      // Presence has to agree both ways: a key the file lacks must be absent from the stream too,
      // not filled in with a default. The fatal check also keeps an end iterator from being
      // dereferenced below.
      ASSERT_EQ(found != mixture.properties.end(), in_file) << stream.tag << " " << key;
      if (!in_file) continue;
      EXPECT_TRUE(SameValue(found->value, number(properties + "/" + key))) << stream.tag << " " << key;
      EXPECT_EQ(simulation_.text(found->unit), unit);
    }
    const std::string compounds = object + "/Phases/Phase[ID=0]/Compounds[*]/Compound";
    ASSERT_EQ(mixture.compounds.size(), xml_.select_nodes(compounds.c_str()).size()) << stream.tag;
    for (const auto& amounts : mixture.compounds) {
      for (const auto& amount : amounts.amounts) {
        // The key read serves as the element name, so a key spelled differently from the file's
        // finds no node and fails in number().
        const std::string compound(simulation_.text(amounts.compound)), key(simulation_.text(amount.key));
        const double written = number(compounds + "[Name='" + compound + "']/" + key);
        EXPECT_TRUE(SameValue(amount.value, written)) << stream.tag << " " << compound << " " << key;
      }
    }
    // A phase is kept when, and only when, the file gives it a molar fraction above zero.
    const std::string present = object + "/Phases/Phase[ID!=0][Properties/molarfraction > 0]";
    // The mixture, ID 0, is taken off the count: with fractions 0.4, 0.6 and 0 in the file, three
    // phases are read and two are matched. A missing or NaN fraction is not above zero in XPath,
    // so it does not count.
    EXPECT_EQ(stream.phases.size() - 1, xml_.select_nodes(present.c_str()).size()) << stream.tag;
  }
}

TEST_P(SharedCase, CompoundConstantsCarryTheirUnits) {
  for (const auto& compound : simulation_.compounds) {
    const std::string base = "/DWSIM_Simulation_Data/Compounds/Compound[Name='" + compound.name + "']";
    EXPECT_EQ(compound.formula, xml_.select_node((base + "/Formula").c_str()).node().child_value());
    EXPECT_EQ(compound.cas_number, xml_.select_node((base + "/CAS_Number").c_str()).node().child_value());
    const auto weight = std::find_if(compound.constants.begin(), compound.constants.end(),
                                     [&](const Quantity& q) { return simulation_.text(q.key) == "Molar_Weight"; });
    // Fatal because weight is dereferenced below: a compound without a molar weight ends the test
    // here.
    ASSERT_NE(weight, compound.constants.end());
    EXPECT_DOUBLE_EQ(weight->value, number(base + "/Molar_Weight"));
    EXPECT_EQ(simulation_.text(weight->unit), "kg/kmol");
  }
}

// Every connector of these cases has a known place, and every line joins a
// block to a stream from a connector that is really attached at both ends.
TEST_P(SharedCase, ConnectorsHaveKnownPlacesAndBothEnds) {
  for (const auto& drawing : simulation_.drawings) {
    for (const auto& connector : drawing.connectors) {
      if (!connector.attached) continue;
      EXPECT_TRUE(connector.layout_known) << drawing.tag << " " << connector.name;
      const Drawing* other = simulation_.find_drawing(connector.attached_id);
      ASSERT_NE(other, nullptr);
      // An input is fed by an output; a connector in any other list must meet an input at the far
      // end.
      const ConnectorList far_list = connector.list == ConnectorList::input ? ConnectorList::output : ConnectorList::input;
      // The far connector must point back as well. If a stream's output names index 1 of a block,
      // the block needs an attached input with index 1 that holds the stream's id.
      const bool found = std::any_of(other->connectors.begin(), other->connectors.end(), [&](const Connector& c) {
        return c.list == far_list && c.index == connector.attached_index && c.attached && c.attached_id == drawing.id;
      });
      EXPECT_TRUE(found) << drawing.tag << " -> " << other->tag;
    }
  }
}

// DWSIM puts a new outlet stream with its top edge at the height of the
// outlet it was drawn from; streams not moved by hand since show where
// DWSIM's outlets are.
TEST_P(SharedCase, OutletsSitWhereDwsimPlacedTheirStreams) {
  // Matched by tag alone in whichever case is running, so a stream of the same tag in another case
  // is left out too.
  static const std::set<std::string> moved_by_hand{"solar power", "h2 product", "o2 product", "1 suction"};
  size_t checked = 0;
  for (const auto& drawing : simulation_.drawings) {
    if (drawing.object_type != "MaterialStream" && drawing.object_type != "EnergyStream") continue;
    if (moved_by_hand.count(drawing.tag) != 0) continue;
    for (const auto& inlet : drawing.connectors) {
      // A stream without an attached inlet, such as a feed, has no outlet to be compared with.
      if (inlet.list != ConnectorList::input || !inlet.attached) continue;
      const Drawing* upstream = simulation_.find_drawing(inlet.attached_id);
      for (const auto& outlet : upstream->connectors) {
        // attached_index is the connector's index at the far end, so it selects the upstream
        // outlet this stream hangs on.
        if (outlet.list != ConnectorList::output || outlet.index != inlet.attached_index) continue;
        EXPECT_NEAR(outlet.position.y, drawing.position.y, 1e-3) << upstream->tag << " " << outlet.name;
        ++checked;
      }
    }
  }
  if (GetParam() != "green-hydrogen-solar-electrolysis") {  // all moved by hand there
    // Without this the test would pass with nothing compared, for example if no inlet were read as
    // attached.
    EXPECT_GT(checked, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedCase, ::testing::ValuesIn(case_names()),
                         [](const auto& info) {
                           // GoogleTest accepts letters, digits and underscores in parameter
                           // names, so biogas-to-grid runs as biogas_to_grid.
                           std::string name = info.param;
                           for (char& c : name) if (c == '-') c = '_';
                           return name;
                         });

TEST(SharedCases, RunHeaderComesFromTheFile) {
  SKIP_WITHOUT_CASES();
  const Simulation simulation = read_simulation(case_path("green-hydrogen-solar-electrolysis"));
  EXPECT_EQ(simulation.name, "GreenHydrogen");
  EXPECT_EQ(simulation.saved_on, "2026-08-20T15:30:59.4028727-03:00");
  // The path is kept as it was passed in, not shortened to a file name.
  EXPECT_EQ(simulation.file, case_path("green-hydrogen-solar-electrolysis"));
  EXPECT_EQ(simulation.saved_by, "DWSIM 10.2.0.0");  // no BuildVersion: its classes' version
}

// Flips and rotations as DWSIM drew them in the green hydrogen case: the
// electrolyser is mirrored (feed from the right, products out on the left),
// the product streams stand upright.
TEST(SharedCases, FlippedAndRotatedObjectsPutConnectorsWhereDwsimDrawsThem) {
  SKIP_WITHOUT_CASES();
  const Simulation simulation = read_simulation(case_path("green-hydrogen-solar-electrolysis"));
  // Finds a connector by its drawing's tag, its list and its index, and returns a copy. If none
  // matches, the failure is recorded and a default connector returned, so the checks that follow
  // still run.
  const auto connector = [&](const std::string& tag, ConnectorList list, int index) {
    for (const auto& drawing : simulation.drawings)
      if (drawing.tag == tag)
        for (const auto& c : drawing.connectors)
          if (c.list == list && c.index == index) return c;
    ADD_FAILURE() << tag;
    return Connector{};
  };
  // The feed sits 40 to the right of the hydrogen outlet, 250.0002 against 210.0002. It faces
  // right although its flow enters leftwards: facing points away from the object, not along the
  // flow.
  const Connector feed = connector("EL-1", ConnectorList::input, 0);
  EXPECT_DOUBLE_EQ(feed.position.x, 250.0002);
  EXPECT_EQ(feed.facing, Heading::right);
  const Connector hydrogen = connector("EL-1", ConnectorList::output, 0);
  EXPECT_DOUBLE_EQ(hydrogen.position.x, 210.0002);
  EXPECT_EQ(hydrogen.facing, Heading::left);
  const Connector power = connector("EL-1", ConnectorList::input, 1);
  EXPECT_EQ(power.facing, Heading::down);
  EXPECT_NEAR(power.position.y, 160.0, 1e-9);
  // Rotated by 270 degrees the inlet of "h2 product" is at its bottom.
  const Connector rising = connector("h2 product", ConnectorList::input, 0);
  // Compared within a small tolerance, so that rounding in a computed position does not fail the
  // test.
  EXPECT_NEAR(rising.position.y, 70.0, 1e-9);
  EXPECT_NEAR(rising.position.x, 228.96593, 1e-9);
  EXPECT_EQ(rising.facing, Heading::down);
}

}  // namespace
}  // namespace tqmapper::dwsim
