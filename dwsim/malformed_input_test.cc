// Inputs that are not well-formed DWSIM files: each gives a FormatError whose
// message names the file, the place and the fault, and nothing crashes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dwsim/read_simulation.h"
#include "dwsim/test_support.h"

namespace tqmapper::dwsim {
namespace {

using dwsim_test::make_zip;
using dwsim_test::write_scratch_file;

// A feed stream into a valve, the least that has every section.
std::string minimal_document() {
  return R"(<?xml version="1.0" encoding="utf-8"?>
<DWSIM_Simulation_Data>
  <GeneralInfo><SavedOn>2025-01-01T00:00:00</SavedOn></GeneralInfo>
  <Settings><SimulationName>mini</SimulationName></Settings>
  <SimulationObjects>
    <SimulationObject>
      <Type>DWSIM.Thermodynamics.Streams.MaterialStream</Type>
      <Name>S1</Name>
      <Calculated>true</Calculated>
      <Phases>
        <Phase><ID>0</ID><Name>Mixture</Name>
          <Compounds><Compound><Name>Water</Name><MolarFlow>1</MolarFlow></Compound></Compounds>
          <Properties><temperature>300</temperature><pressure>101325</pressure></Properties>
        </Phase>
      </Phases>
    </SimulationObject>
    <SimulationObject>
      <Type>DWSIM.UnitOperations.UnitOperations.Valve</Type>
      <Name>V1</Name>
      <DeltaP>1000</DeltaP>
    </SimulationObject>
  </SimulationObjects>
  <GraphicObjects>
    <GraphicObject>
      <Type>DWSIM.Drawing.SkiaSharp.GraphicObjects.Shapes.MaterialStreamGraphic</Type>
      <ObjectType>MaterialStream</ObjectType><Name>S1</Name><Tag>feed</Tag>
      <X>0</X><Y>0</Y><Width>20</Width><Height>20</Height>
      <InputConnectors><Connector IsAttached="false" /></InputConnectors>
      <OutputConnectors><Connector IsAttached="true" ConnType="ConOut" AttachedToObjID="V1" AttachedToConnIndex="0" /></OutputConnectors>
    </GraphicObject>
    <GraphicObject>
      <Type>DWSIM.Drawing.SkiaSharp.GraphicObjects.Shapes.ValveGraphic</Type>
      <ObjectType>Valve</ObjectType><Name>V1</Name><Tag>valve</Tag>
      <X>50</X><Y>0</Y><Width>20</Width><Height>20</Height>
      <InputConnectors><Connector IsAttached="true" ConnType="ConIn" AttachedFromObjID="S1" AttachedFromConnIndex="0" /></InputConnectors>
      <OutputConnectors><Connector IsAttached="false" /></OutputConnectors>
    </GraphicObject>
  </GraphicObjects>
  <Compounds><Compound><Name>Water</Name><Molar_Weight>18.015</Molar_Weight></Compound></Compounds>
</DWSIM_Simulation_Data>
)";
}

// Changes only the first occurrence. For example, "<Name>S1</Name>" hits the simulation object and
// leaves the graphic of the same name alone. A fragment that is not found records a test failure
// and the text comes back unchanged, so an edit to the minimal document cannot quietly turn a case
// into a test of the unedited file. EXPECT is used because gtest's ASSERT macros only work in
// functions returning void.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Guards the baseline for the other tests: if the unedited document gave an error or a notice, a
// failure in an edited copy would say nothing about the edit.
TEST(MinimalDocument, IsReadWhole) {
  const Simulation simulation = read_simulation(write_scratch_file("mini.dwxml", minimal_document()));
  ASSERT_EQ(simulation.streams.size(), 1u);
  ASSERT_EQ(simulation.unit_operations.size(), 1u);
  // The valve has two connectors, but its outlet is unattached, so just the inlet becomes a port.
  ASSERT_EQ(simulation.unit_operations[0].ports.size(), 1u);
  // The port carries the tag from the stream's graphic, not the object name S1, so this also
  // checks that the object and graphic sections were joined.
  EXPECT_EQ(simulation.unit_operations[0].ports[0].stream_tag, "feed");
  EXPECT_TRUE(simulation.notices.empty());
  // The same document zipped as DWSIM saves it reads the same.
  const Simulation zipped =
      read_simulation(write_scratch_file("mini.dwxmz", make_zip({{"0c1d.xml", minimal_document()}})));
  EXPECT_EQ(zipped.streams.size(), 1u);
}

// Renames an element, its start and end tags both.
std::string renamed_element(std::string text, const std::string& from, const std::string& to) {
  // The angle brackets are part of the match, so renaming "Phases" does not touch "<Phase>", nor
  // "SimulationObjects" the "<SimulationObject>" entries. Start and end tags are each replaced
  // once, at their first occurrence, so this suits an element that occurs once and has no
  // attributes.
  text = replaced(text, "<" + from + ">", "<" + to + ">");
  return replaced(text, "</" + from + ">", "</" + to + ">");
}

// One row of the table. The extension in file_name matters: plain text in a .dwxmz is expected to
// fail as an archive, while plain text in a .dwxml is expected to fail as XML.
struct MalformedCase {
  // Becomes the last part of the gtest test name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  const char* file_name;
  // A function rather than a string, so the document is built while the test runs. The check
  // inside replaced() then fails in the test of the case it belongs to, not while the table is
  // being set up for registration.
  std::function<std::string()> bytes;  // nullptr: the file is not created
  // Each part must occur somewhere in the message; their order is not checked.
  std::vector<std::string> message_parts;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of
// MalformedCase. Without it, gtest would print a parameter as raw bytes.
void PrintTo(const MalformedCase& test, std::ostream* out) { *out << test.name; }

// Expected places are element paths. An element with siblings of the same name carries an index
// counted from 1, as in SimulationObject[2]; a lone one has none, as in Phases/Phase/Properties.
// Adding a sibling to the minimal document would therefore change the places expected here.
std::vector<MalformedCase> malformed_cases() {
  const auto doc = [](const std::string& from, const std::string& to) {
    // The inner lambda must capture copies: from and to refer to temporaries made from the string
    // literals, and these are gone by the time the test calls it.
    return [from, to] { return replaced(minimal_document(), from, to); };
  };
  return {
      {"missing_file", "absent.dwxmz", nullptr, {"absent.dwxmz", "no such file"}},
      {"empty_dwxmz", "empty.dwxmz", [] { return std::string(); }, {"not a zip archive"}},
      {"text_named_dwxmz", "text.dwxmz", [] { return std::string("just some text"); }, {"not a zip archive"}},
      {"truncated_zip", "cut.dwxmz",
       [] {
         const std::string zip = make_zip({{"a.xml", minimal_document()}});
         // Half an archive still starts like a zip but has lost the central directory, which the
         // format keeps at the end. That is why this case expects "truncated or damaged", unlike
         // the empty and text files.
         return zip.substr(0, zip.size() / 2);
       },
       {"zip archive", "truncated or damaged"}},
      {"zip_without_xml", "noxml.dwxmz", [] { return make_zip({{"readme.txt", "hello"}}); },
       {"zip archive", "holds no .xml document"}},
      {"zip_with_two_xml", "twoxml.dwxmz",
       [] { return make_zip({{"a.xml", minimal_document()}, {"b.xml", minimal_document()}}); },
       {"holds 2 .xml documents"}},
      {"not_xml", "plain.dwxml", [] { return std::string("hello, world"); }, {"document", "XML"}},
      {"bad_xml", "bad.dwxml", doc("</Settings>", "</Setings>"), {"line 4", "not well-formed XML"}},
      {"bad_xml_in_zip", "bad.dwxmz",
       [] { return make_zip({{"a.xml", replaced(minimal_document(), "</Settings>", "")}}); },
       {"not well-formed XML"}},
      {"wrong_root", "root.dwxml", [] { return std::string("<Flowsheet/>"); },
       {"/Flowsheet", "root element is <Flowsheet>"}},
      {"missing_objects_section", "nosection.dwxml",
       [] { return renamed_element(minimal_document(), "SimulationObjects", "Objects"); },
       {"/DWSIM_Simulation_Data", "missing element <SimulationObjects>"}},
      {"missing_compounds_section", "nocompounds.dwxml",
       doc("<Compounds><Compound><Name>Water</Name><Molar_Weight>18.015</Molar_Weight></Compound></Compounds>", ""),
       {"missing element <Compounds>"}},
      {"missing_phases", "nophases.dwxml", [] { return renamed_element(minimal_document(), "Phases", "Fases"); },
       {"SimulationObject[1]", "missing element <Phases>"}},
      {"no_mixture_phase", "nomix.dwxml", doc("<ID>0</ID>", "<ID>2</ID>"), {"Phases", "no mixture phase"}},
      {"wrong_type_number", "hot.dwxml", doc("<temperature>300</temperature>", "<temperature>hot</temperature>"),
       {"/Phases/Phase/Properties/temperature", "expected a number", "\"hot\""}},
      {"wrong_type_bool", "yes.dwxml", doc("<Calculated>true</Calculated>", "<Calculated>yes</Calculated>"),
       {"Calculated", "expected true or false"}},
      {"wrong_type_phase_id", "id.dwxml", doc("<ID>0</ID>", "<ID>zero</ID>"), {"Phase/ID", "whole number"}},
      {"huge_number", "huge.dwxml", doc("<temperature>300</temperature>", "<temperature>1e999</temperature>"),
       {"temperature", "out of range"}},
      {"huge_result", "hugeresult.dwxml", doc("<DeltaP>1000</DeltaP>", "<DeltaP>-4e400</DeltaP>"),
       {"SimulationObject[2]/DeltaP", "out of range"}},
      {"huge_nested_value", "hugespec.dwxml",
       doc("<DeltaP>1000</DeltaP>", "<DeltaP>1000</DeltaP><Specs><Spec ID=\"C\"><SpecValue>1e999</SpecValue></Spec></Specs>"),
       {"SimulationObject[2]/Specs/Spec/SpecValue", "out of range"}},
      {"broken_column_profile", "profile.dwxml",
       doc("<DeltaP>1000</DeltaP>", "<DeltaP>1000</DeltaP><Results><compids>Water</compids><Tf>{300; hot}</Tf></Results>"),
       {"SimulationObject[2]/Results/Tf", "expected a number in the profile", "\" hot\""}},
      {"sections_nested_too_deep", "deep.dwxml",
       [] {
         std::string nested;
         // Each turn wraps the string so far in one more <S>, giving 40 levels around an empty
         // centre.
         for (int i = 0; i < 40; ++i) nested = "<S>" + nested + "</S>";
         // The outer <S> makes it 41 levels, well past the limit of 16 named in the message. The
         // section goes after DeltaP, so the fault belongs to the valve, the second simulation
         // object.
         return replaced(minimal_document(), "<DeltaP>1000</DeltaP>", "<DeltaP>1000</DeltaP><S>" + nested + "<X>1</X></S>");
       },
       {"SimulationObject[2]/S/S", "nested more than 16 levels deep"}},
      {"non_utf8_setting", "latin1setting.dwxml", doc("<DeltaP>1000</DeltaP>", "<DeltaP>1000</DeltaP><CalcMode>v\xE1</CalcMode>"),
       {"SimulationObject[2]/CalcMode", "not valid UTF-8"}},
      {"huge_connector_index", "hugeindex.dwxml", doc("AttachedToConnIndex=\"0\"", "AttachedToConnIndex=\"99999999999\""),
       {"OutputConnectors/Connector", "AttachedToConnIndex", "whole number in range"}},
      {"connector_index_beyond_list", "index.dwxml", doc("AttachedToConnIndex=\"0\"", "AttachedToConnIndex=\"3\""),
       {"AttachedToConnIndex 3 is out of range", "1 inlet"}},
      {"dangling_connector", "dangling.dwxml", doc("AttachedFromObjID=\"S1\"", "AttachedFromObjID=\"S9\""),
       {"GraphicObject[2]/InputConnectors/Connector", "\"S9\" names no graphic object"}},
      {"infinite_position", "inf.dwxml", doc("<X>50</X>", "<X>Infinity</X>"), {"GraphicObject[2]/X", "finite"}},
      {"duplicate_object_name", "dupname.dwxml", doc("<Name>V1</Name>\n      <DeltaP>", "<Name>S1</Name>\n      <DeltaP>"),
       {"SimulationObject[2]/Name", "\"S1\" is used twice"}},
      {"compounds_apart_by_case", "compoundcase.dwxml",
       doc("<Compound><Name>Water</Name><Molar_Weight>", "<Compound><Name>WATER</Name></Compound><Compound><Name>Water</Name><Molar_Weight>"),
       {"Compounds/Compound[2]/Name", "\"Water\" differs from \"WATER\" only in letter case"}},
      {"unknown_compound", "compound.dwxml", doc("<Name>Water</Name><MolarFlow>", "<Name>Ethanol</Name><MolarFlow>"),
       {"Compound/Name", "\"Ethanol\" is not in the file's <Compounds>"}},
      {"non_utf8_tag", "latin1.dwxml", doc("<Tag>valve</Tag>", "<Tag>v\xE1lvula</Tag>"),
       {"GraphicObject[2]/Tag", "not valid UTF-8", "v\\xE1lvula"}},
      {"non_utf8_attribute", "latin1attr.dwxml", doc("AttachedToObjID=\"V1\"", "AttachedToObjID=\"V\xFF\""),
       {"attribute AttachedToObjID is not valid UTF-8"}},
      {"non_utf8_name_in_zip", "latin1.dwxmz",
       [] { return make_zip({{"a.xml", replaced(minimal_document(), "<SimulationName>mini", "<SimulationName>m\xE9")}}); },
       {"SimulationName", "not valid UTF-8"}},
  };
}

class Malformed : public ::testing::TestWithParam<MalformedCase> {};

// Runs once for each row of malformed_cases(): writes the bytes, reads them through the entry
// point that returns an outcome, checks the message, then reads the same path through the entry
// point that throws.
TEST_P(Malformed, GivesItsMessage) {
  const MalformedCase& test = GetParam();
  // For a row without bytes the path gets a folder that is not created here: the scratch path of
  // "placeholder" with ".absent/" and the file name added. A file left by an earlier run under the
  // plain scratch name therefore cannot make the missing file exist.
  const std::string path = test.bytes ? write_scratch_file(test.file_name, test.bytes())
                                      : write_scratch_file("placeholder", "") + ".absent/" + test.file_name;
  const ReadOutcome outcome = try_read_simulation(path);
  ASSERT_FALSE(outcome.simulation.has_value());
  // Must be an ASSERT, because the next line dereferences the error.
  ASSERT_TRUE(outcome.error.has_value());
  const std::string message = outcome.error->what();
  // rfind with position 0 can match only at the start, so this tests that the message begins with
  // the path and a colon.
  EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
  for (const auto& part : test.message_parts) EXPECT_NE(message.find(part), std::string::npos) << message;
  // Both entry points must agree: what one returns as an error, the other throws as a FormatError.
  EXPECT_THROW(read_simulation(path), FormatError);
}

// Test names come out as Inputs/Malformed.GivesItsMessage/missing_file, so one case can be picked
// with a gtest filter.
INSTANTIATE_TEST_SUITE_P(Inputs, Malformed, ::testing::ValuesIn(malformed_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Tags used twice are read, made unique, and reported.
TEST(DuplicateTags, AreRenamedWithANotice) {
  // FEED differs from the stream's tag "feed" only in letter case, so this also shows that tags
  // are compared without regard to case.
  const std::string text = replaced(minimal_document(), "<Tag>valve</Tag>", "<Tag>FEED</Tag>");
  const Simulation simulation = read_simulation(write_scratch_file("duptag.dwxml", text));
  EXPECT_EQ(simulation.streams[0].tag, "feed");
  // The first user of the tag keeps it as written; the later one gets a number and keeps its own
  // capitals.
  EXPECT_EQ(simulation.unit_operations[0].tag, "FEED (2)");
  EXPECT_EQ(simulation.unit_operations[0].original_tag, "FEED");
  // The port must still name the stream, not the valve whose tag clashed with it.
  EXPECT_EQ(simulation.unit_operations[0].ports[0].stream_tag, "feed");
  ASSERT_EQ(simulation.notices.size(), 1u);
  EXPECT_NE(simulation.notices[0].place.find("GraphicObject[2]/Tag"), std::string::npos);
  EXPECT_NE(simulation.notices[0].message.find("renamed \"FEED (2)\""), std::string::npos);
}

// What DWSIM cannot load it skips and opens the rest: the reader does the
// same, with a notice for each entry it skips; an unnamed graphic takes its tag.
TEST(LoadedAsDwsimLoads, EntriesDwsimSkipsAreSkippedWithANotice) {
  // Each case is one edit of the minimal document, with what should remain after reading it.
  struct Case {
    const char* name;
    // Passed to replaced(), so just the first match of from is edited.
    std::string from, to;
    std::vector<std::string> drawings;      // ids read, in file order
    size_t unit_operations;
    std::string notice_place, notice;       // "" when none
  };
  // Its Name is empty and its Tag is Notes, so the drawing is expected under the id "Notes". It is
  // used again after the loop to check the translated ObjectType.
  const std::string text_graphic =
      "<GraphicObject><Type>DWSIM.Drawing.SkiaSharp.GraphicObjects.TextGraphic</Type><ObjectType>GO_Texto</ObjectType>"
      "<Name /><Tag>Notes</Tag><X>0</X><Y>90</Y><Width>40</Width><Height>10</Height></GraphicObject>";
  // Objects and graphics are skipped separately. Without its ObjectType the valve loses its
  // drawing but stays a unit operation, and the file is still read although S1's connector names
  // V1. Without its name or type the valve object goes, yet both drawings stay.
  const std::vector<Case> cases{
      {"empty graphics entry last", "</GraphicObjects>", "<GraphicObject /></GraphicObjects>", {"S1", "V1"}, 1,
       "GraphicObject[3] (line", "graphics entry without a <Type>: skipped, as DWSIM skips a graphics entry it cannot load"},
      {"graphics entry without ObjectType", "<ObjectType>Valve</ObjectType>", "", {"S1"}, 1, "GraphicObject[2]",
       "without an <ObjectType>: skipped"},
      {"unnamed graphic named by its tag", "</GraphicObjects>", text_graphic + "</GraphicObjects>",
       {"S1", "V1", "Notes"}, 1, "", ""},
      {"unnamed column graphic keeps no name", "</GraphicObjects>",
       "<GraphicObject><Type>Shapes.RigorousColumnGraphic</Type><ObjectType>DistillationColumn</ObjectType><Name />"
       "<Tag>T-1</Tag><X>0</X><Y>0</Y><Width>40</Width><Height>50</Height></GraphicObject></GraphicObjects>",
       {"S1", "V1"}, 1, "GraphicObject[3]", "graphics entry without a name or tag: skipped"},
      {"object without a name", "<Name>V1</Name>\n      <DeltaP>", "<DeltaP>", {"S1", "V1"}, 0, "SimulationObject[2]",
       "object without a <Name>: skipped, as DWSIM skips an object it cannot load"},
      {"object without a type", "<Type>DWSIM.UnitOperations.UnitOperations.Valve</Type>", "", {"S1", "V1"}, 0,
       "SimulationObject[2]", "object without a <Type>: skipped"},
  };
  for (const Case& c : cases) {
    const Simulation simulation =
        read_simulation(write_scratch_file("skipped.dwxml", replaced(minimal_document(), c.from, c.to)));
    std::vector<std::string> drawings;
    for (const Drawing& drawing : simulation.drawings) drawings.push_back(drawing.id);
    EXPECT_EQ(drawings, c.drawings) << c.name;
    EXPECT_EQ(simulation.streams.size(), 1u) << c.name;
    EXPECT_EQ(simulation.unit_operations.size(), c.unit_operations) << c.name;
    // A case that expects no notice starts as found; the check that the list is empty comes after
    // the loop.
    bool found = c.notice.empty();
    std::string notices;
    for (const Notice& notice : simulation.notices) {
      // Place and message must match in the same notice, so two unrelated notices cannot satisfy a
      // case between them.
      found = found || (notice.place.find(c.notice_place) != std::string::npos &&
                        notice.message.find(c.notice) != std::string::npos);
      // Gathered so that a failure shows the notices that were given.
      notices += notice.place + ": " + notice.message + "\n";
    }
    EXPECT_TRUE(found) << c.name << "\n" << notices;
    if (c.notice.empty()) {
      EXPECT_TRUE(simulation.notices.empty()) << c.name;
    }
  }
  // ObjectType's Portuguese names of older files are read in English.
  const Simulation labelled =
      read_simulation(write_scratch_file("text.dwxml", replaced(minimal_document(), "</GraphicObjects>",
                                                                text_graphic + "</GraphicObjects>")));
  // The text graphic was inserted just before the closing tag, so it is the last drawing in file
  // order.
  EXPECT_EQ(labelled.drawings.back().object_type, "GO_Text");
}

// The minimal document as DWSIM 3 and 4 saved it: elements and settings named
// in Portuguese, classes under their older names; and the same names in a file
// of version 5, where DWSIM renames nothing.
std::string document_of_dwsim_4(const std::string& general_info) {
  // An empty general_info removes the section, which leaves the file without a version.
  std::string text = replaced(minimal_document(), "<GeneralInfo><SavedOn>2025-01-01T00:00:00</SavedOn></GeneralInfo>",
                              general_info);
  // Only the simulation objects get <Nome>; the graphics further down keep <Name>, because
  // replaced() stops at the first match.
  text = replaced(text, "<Name>S1</Name>", "<Nome>S1</Nome>");
  text = replaced(text, "<Name>V1</Name>", "<Nome>V1</Nome>");
  text = replaced(text, "DWSIM.Thermodynamics.Streams.MaterialStream", "DWSIM.Streams.MaterialStream");
  text = replaced(text, "DWSIM.UnitOperations.UnitOperations.Valve", "DWSIM.SimulationObjects.UnitOps.Valve");
  // Adds an element instead of renaming one, since the minimal document has no mole fraction. With
  // the two names, the two classes and the CalcMode value below, this makes the 6 older names that
  // the expected notice counts; adding or dropping one here changes that number.
  text = replaced(text, "<MolarFlow>1</MolarFlow>", "<MolarFlow>1</MolarFlow><FracaoMolar>1</FracaoMolar>");
  return replaced(text, "<DeltaP>1000</DeltaP>", "<DeltaP>1000</DeltaP><CalcMode>Nenhum</CalcMode>");
}

// Covers a file with no version, one with a version before 5, and one whose version cannot be
// read. All three must be upgraded alike, which rests on the older names in the document when no
// usable version is given.
TEST(LoadedAsDwsimLoads, FilesBeforeVersion5AreReadAsDwsimUpgradesThem) {
  for (const std::string& general_info :
       {std::string(), std::string("<GeneralInfo><BuildVersion>4.3.6346.18616</BuildVersion></GeneralInfo>"),
        std::string("<GeneralInfo><BuildVersion>not a version</BuildVersion></GeneralInfo>")}) {
    const Simulation simulation = read_simulation(write_scratch_file("dwsim4.dwxml", document_of_dwsim_4(general_info)));
    ASSERT_EQ(simulation.streams.size(), 1u) << general_info;
    ASSERT_EQ(simulation.unit_operations.size(), 1u);
    const UnitOperation& valve = simulation.unit_operations[0];
    EXPECT_EQ(valve.full_type, "DWSIM.UnitOperations.UnitOperations.Valve");
    EXPECT_EQ(valve.tag, "valve");
    EXPECT_EQ(valve.ports.size(), 1u);
    // Keys and text values are looked up through simulation.text(). The file says Nenhum, so
    // finding None shows that the setting's value was translated, not only element names.
    bool setting_renamed = false;
    for (const Quantity& result : valve.results)
      setting_renamed = setting_renamed || (simulation.text(result.key) == "CalcMode" && simulation.text(result.text) == "None");
    EXPECT_TRUE(setting_renamed);
    // FracaoMolar with value 1 must arrive as MoleFraction with its number intact.
    bool mole_fraction = false;
    for (const Quantity& amount : simulation.streams[0].phases[0].compounds.at(0).amounts)
      mole_fraction = mole_fraction || (simulation.text(amount.key) == "MoleFraction" && amount.value == 1);
    EXPECT_TRUE(mole_fraction);
    ASSERT_EQ(simulation.notices.size(), 1u);
    EXPECT_EQ(simulation.notices[0].place, "/DWSIM_Simulation_Data (line 2)");
    // An unreadable version is reported like an absent one, so both "not a version" and the empty
    // string lead to "none given".
    EXPECT_NE(simulation.notices[0].message.find("saved by a DWSIM before version 5 (BuildVersion " +
                                                  std::string(general_info.find("4.3") != std::string::npos
                                                                  ? "4.3.6346.18616"
                                                                  : "none given") +
                                                  "): 6 of its older element, setting and class names"),
              std::string::npos)
        << simulation.notices[0].message;
  }
  // A file that still fails says what the reader made of its version.
  const std::string broken = replaced(document_of_dwsim_4(""), "<ID>0</ID>", "<ID>zero</ID>");
  // The bad phase ID is a fault that upgrading does not mend. The message must then add how the
  // version was judged, so that a reader of the error knows the names were translated first.
  const ReadOutcome refused = try_read_simulation(write_scratch_file("dwsim4bad.dwxml", broken));
  ASSERT_TRUE(refused.error.has_value());
  EXPECT_NE(std::string(refused.error->what())
                .find("found \"zero\" (the file was saved by a DWSIM before version 5, BuildVersion none given; the reader "
                      "reads such files as DWSIM 5 and later upgrade them)"),
            std::string::npos)
      << refused.error->what();
  // A file that gives no version but names its objects as DWSIM 5 does is read as it is.
  const Simulation newer = read_simulation(write_scratch_file(
      "noversion.dwxml", replaced(replaced(minimal_document(), "<GeneralInfo><SavedOn>2025-01-01T00:00:00</SavedOn></GeneralInfo>", ""),
                                  "<DeltaP>1000</DeltaP>", "<DeltaP>1000</DeltaP><CalcMode>Nenhum</CalcMode>")));
  // No notice means Nenhum was left as it is. A missing version alone does not start the upgrade:
  // this file uses <Name> and the current class names, unlike document_of_dwsim_4("").
  EXPECT_TRUE(newer.notices.empty());
  ASSERT_EQ(newer.unit_operations.size(), 1u);
  // The whole GeneralInfo section was removed, so the date is empty rather than an error.
  EXPECT_EQ(newer.saved_on, "");
  // Version 5 and later are read as they are: DWSIM renames nothing there.
  const ReadOutcome later = try_read_simulation(write_scratch_file(
      "dwsim5.dwxml", document_of_dwsim_4("<GeneralInfo><BuildVersion>5.0.0.0</BuildVersion></GeneralInfo>")));
  // Losing both objects is still a successful read, because skipped entries give notices and not a
  // FormatError.
  ASSERT_TRUE(later.simulation.has_value());
  EXPECT_TRUE(later.simulation->unit_operations.empty());  // <Nome> is no name there: both objects skipped
  EXPECT_TRUE(later.simulation->streams.empty());
}

// Every cut of a good document, plain and zipped, is either read or refused
// with a FormatError: never a crash, never another exception.
TEST(Truncation, NeverCrashes) {
  const std::string text = minimal_document();
  // Starts with an empty file and moves in steps of 13 bytes, so cuts fall inside tags, attributes
  // and text. The full length is left out by the loop condition.
  for (size_t size = 0; size < text.size(); size += 13) {
    const std::string path = write_scratch_file("cut.dwxml", text.substr(0, size));
    const ReadOutcome outcome = try_read_simulation(path);
    // Exactly one of the two must be set. Success is allowed because a cut that loses only the
    // final newline would still be a complete document.
    EXPECT_NE(outcome.simulation.has_value(), outcome.error.has_value());
  }
  const std::string zip = make_zip({{"a.xml", text}});
  // Stricter than the plain text loop: a zip's end record comes last, so each shortened archive
  // lacks part of it and must be refused.
  for (size_t size = 0; size < zip.size(); size += 11) {
    const std::string path = write_scratch_file("cut.dwxmz", zip.substr(0, size));
    const ReadOutcome outcome = try_read_simulation(path);
    EXPECT_FALSE(outcome.simulation.has_value()) << size;
    EXPECT_TRUE(outcome.error.has_value()) << size;
  }
}

}  // namespace
}  // namespace tqmapper::dwsim
