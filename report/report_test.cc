// tqmapper-report against the files themselves: each shared case and our
// sample walked through ITQMapperReader alone and compared with the XML read
// here on its own (pugixml, plain element look-ups); the SVG parsed back; and
// malformed inputs run through the program.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/failure.h"
#include "dwsim/test_support.h"
#include "report/reader_kinds.h"
#include "results/block.h"
#include "results/stream.h"
#include "topology/connectivity.h"
#include "topology/flowsheets.h"
#include "topology/sheet_connection.h"
#include "report/report_program.h"
#include "report/drawn_run.h"
#include "report/text_report.h"
#include "report/units.h"
#include "report/walk.h"

namespace tqmapper::report {
namespace {

using dwsim_test::write_scratch_file;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, so
// a comparison with expected text fails rather than the reading.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The size is compared first because the subtraction would wrap round for a text shorter than the
// suffix.
bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Text that is no number gives 0. expected_stream_results relies on this for a phase without a
// molarfraction, which then counts as absent.
double number(const std::string& text) {
  if (text == "NaN") return std::nan("");
  if (text == "Infinity") return INFINITY;
  if (text == "-Infinity") return -INFINITY;
  return std::strtod(text.c_str(), nullptr);
}

// The whole text must be a number: "300" passes, "300 K" stops at the blank, and an empty text
// fails because strtod does not move `end`.
bool is_number(const char* text) {
  char* end = nullptr;
  std::strtod(text, &end);
  return end != text && *end == '\0';
}

// Compares exactly, with no tolerance, since both sides come from the same digits in the file. Two
// NaNs count as equal, which == alone would deny.
bool same_number(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// DWSIM's SI units, stated here apart from the reader's own table.
const std::map<std::string, std::string>& expected_units() {
  // Also serves as the list of names the tests check: a field missing here is passed over in
  // streams and compounds. An empty unit means a result without a unit, which is not the same as a
  // missing entry. Names are matched with their case, so massflow and MassFlow are two entries.
  static const std::map<std::string, std::string> units{
      {"temperature", "K"},          {"pressure", "Pa"},         {"massflow", "kg/s"},
      {"molarflow", "mol/s"},        {"volumetric_flow", "m3/s"}, {"enthalpy", "kJ/kg"},
      {"entropy", "kJ/[kg.K]"},      {"molar_enthalpy", "kJ/kmol"}, {"molar_entropy", "kJ/[kmol.K]"},
      {"density", "kg/m3"},          {"molecularWeight", "kg/kmol"}, {"molarfraction", ""},
      {"massfraction", ""},          {"compressibilityFactor", ""}, {"heatCapacityCp", "kJ/[kg.K]"},
      {"heatCapacityCv", "kJ/[kg.K]"}, {"thermalConductivity", "W/[m.K]"}, {"viscosity", "Pa.s"},
      {"kinematic_viscosity", "m2/s"}, {"surfaceTension", "N/m"}, {"MoleFraction", ""},       {"MassFraction", ""},
      {"MolarFlow", "mol/s"},        {"MassFlow", "kg/s"},       {"EnergyFlow", "kW"},
      {"Molar_Weight", "kg/kmol"},   {"Critical_Temperature", "K"}, {"Critical_Pressure", "Pa"},
      {"Critical_Volume", "m3/kmol"}, {"Critical_Compressibility", ""}, {"Acentric_Factor", ""},
      {"Normal_Boiling_Point", "K"}, {"DeltaP", "Pa"},           {"DeltaT", "K"},
      {"DeltaQ", "kW"},              {"HeatDuty", "kW"},         {"OutletTemperature", "K"},
      {"OutletPressure", "Pa"},      {"POut", "Pa"},             {"FlashPressure", "Pa"},
      {"FlashTemperature", "K"},     {"CondenserDuty", "kW"},    {"ReboilerDuty", "kW"},
  };
  return units;
}

// The stream results the XML holds, keyed "name|component", as the reader
// promises to file them: the mixture's under their names (with vapor_fraction,
// the Vapor phase's molarfraction), each phase present as "<phase>.<name>" with
// the mixture's temperature and pressure.
using Expected = std::map<std::string, std::pair<double, std::string>>;

// DWSIM writes some sections twice, a text first and then the elements.
pugi::xml_node section(pugi::xml_node node, const char* name) {
  // Skips a section that holds only text and takes the first one with an element in front. When
  // there is none the empty node is returned, and looping over its children does nothing.
  for (auto child : node.children(name))
    if (child.first_child().type() == pugi::node_element) return child;
  return {};
}

// Files a phase's own values as prefix + name + "|" and each compound's values with the compound's
// name after the bar. With the prefix "Vapor." a temperature becomes "Vapor.temperature|"; the
// mixture has an empty prefix. Fields that are unlisted or not numeric are left out.
void add_phase(Expected& expected, pugi::xml_node phase, const std::string& prefix) {
  for (auto field : section(phase, "Properties").children())
    if (expected_units().count(field.name()) && is_number(field.child_value()))
      expected[prefix + field.name() + "|"] = {number(field.child_value()), expected_units().at(field.name())};
  for (auto compound : section(phase, "Compounds").children("Compound"))
    for (auto field : compound.children())
      if (expected_units().count(field.name()) && is_number(field.child_value()))
        expected[prefix + field.name() + "|" + compound.child_value("Name")] = {number(field.child_value()),
                                                                                 expected_units().at(field.name())};
}

Expected expected_stream_results(pugi::xml_node object) {
  Expected expected;
  // An energy stream has this one result, so the phases are not looked at.
  if (object.child("EnergyFlow")) {
    expected["EnergyFlow|"] = {number(object.child_value("EnergyFlow")), "kW"};
    return expected;
  }
  // The mixture, ID 0, is looked up in a loop of its own because the phases after it borrow its
  // temperature and pressure, wherever it stands in the file.
  pugi::xml_node mixture;
  for (auto phase : section(object, "Phases").children("Phase"))
    if (std::string(phase.child_value("ID")) == "0") mixture = phase;
  add_phase(expected, mixture, "");
  for (auto phase : section(object, "Phases").children("Phase")) {
    const std::string id = phase.child_value("ID");
    const pugi::xml_node fraction_node = section(phase, "Properties").child("molarfraction");
    const double fraction = number(fraction_node.child_value());
    // Set before the skip below, so a stream whose phase 2 has a fraction of 0 still expects a
    // vapor_fraction of 0.
    if (id == "2" && fraction_node) expected["vapor_fraction|"] = {fraction, ""};
    // Written as !(fraction > 0) so that NaN and a missing fraction, read as 0, are passed over
    // together with a true 0. The mixture was added above.
    if (id == "0" || !(fraction > 0)) continue;
    const std::string prefix = std::string(phase.child_value("Name")) + ".";
    add_phase(expected, phase, prefix);
    // The mixture's value fills in only where the phase states none. If the mixture has none
    // either, at() throws and the test fails.
    for (const char* shared : {"temperature", "pressure"})
      if (!expected.count(prefix + shared + "|")) expected[prefix + shared + "|"] = expected.at(std::string(shared) + "|");
  }
  return expected;
}

// Brings the walk's results into the same form as Expected. Values that are not numbers become 0,
// so callers remove text results or rely on expect_same_results passing over names it does not
// know.
Expected walked_results(const std::vector<ResultValue>& results) {
  Expected walked;
  for (const auto& result : results)
    walked[std::string(result.name) + "|" + std::string(result.component)] = {number(std::string(result.value)),
                                                                               std::string(result.unit)};
  return walked;
}

// Compares both ways: everything expected must be in the walk with the same number and unit, and
// then everything walked under a known name must be in the file. A missing key is reported and the
// loop goes on, so one run shows all the differences.
void expect_same_results(const Expected& walked, const Expected& expected, const std::string& where) {
  for (const auto& [key, value] : expected) {
    auto found = walked.find(key);
    if (found == walked.end()) {
      ADD_FAILURE() << where << ": the walk has no " << key;
      continue;
    }
    EXPECT_TRUE(same_number(found->second.first, value.first)) << where << " " << key << ": " << found->second.first
                                                               << " != " << value.first;
    EXPECT_EQ(found->second.second, value.second) << where << " " << key;
  }
  // Of the names this test states itself; the reader's own test in dwsim/
  // holds everything else the reader hands on against the file.
  for (const auto& [key, value] : walked) {
    // From "Vapor.temperature|" the name is "Vapor.temperature", and what follows the last dot is
    // looked up: "temperature". Without a dot rfind gives npos, npos + 1 is 0, and the whole name
    // is used.
    const std::string name = key.substr(0, key.find('|'));
    if (!expected_units().count(name.substr(name.rfind('.') + 1))) continue;
    EXPECT_TRUE(expected.count(key)) << where << ": " << key << " is not in the file";
  }
}

// y grows downwards, so top is the smaller number. `slack` widens the box by that much on every
// side, so a point at 10.4 is still held by a box that ends at 10.
struct Box {
  double left, top, right, bottom;
  bool holds(Point p, double slack = 0.5) const {
    return p.x >= left - slack && p.x <= right + slack && p.y >= top - slack && p.y <= bottom + slack;
  }
  // Whether the segment from a to b passes through the box (checked at fine steps).
  bool crossed_by(Point a, Point b) const {
    for (int step = 0; step <= 100; ++step) {
      const float t = static_cast<float>(step) / 100;
      if (holds({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)})) return true;
    }
    return false;
  }
};

// The file read here on its own.
struct FileFacts {
  // Owns the parsed text. `root` and the nodes in `graphic_by_name` are handles into it, so they
  // are good only as long as this FileFacts lives.
  pugi::xml_document document;
  pugi::xml_node root;
  std::map<std::string, pugi::xml_node> graphic_by_name;
  // An object without a graphic goes by its own name.
  std::string tag_of(const std::string& name) const {
    auto found = graphic_by_name.find(name);
    return found == graphic_by_name.end() ? name : std::string(found->second.child_value("Tag"));
  }
  // at() throws for a name without a graphic, so callers ask only for objects known to be drawn or
  // attached.
  Box box_of(const std::string& name) const {
    const pugi::xml_node g = graphic_by_name.at(name);
    const double x = number(g.child_value("X")), y = number(g.child_value("Y"));
    return {x, y, x + number(g.child_value("Width")), y + number(g.child_value("Height"))};
  }
};

// Returns nothing because ASSERT_TRUE needs a void function; the caller wraps it in
// ASSERT_NO_FATAL_FAILURE to stop as well. load_buffer makes its own copy, so `xml` may go at the
// end.
void load(FileFacts& facts, const std::string& path) {
  const std::string xml = ends_with(path, ".dwxmz") ? dwsim_test::unzip_document(path) : file_text(path);
  ASSERT_TRUE(facts.document.load_buffer(xml.data(), xml.size())) << path;
  facts.root = facts.document.child("DWSIM_Simulation_Data");
  for (auto g : facts.root.child("GraphicObjects").children("GraphicObject")) facts.graphic_by_name[g.child_value("Name")] = g;
}

bool is_stream_type(const std::string& type) {
  return ends_with(type, ".MaterialStream") || ends_with(type, ".EnergyStream");
}

// The sample is in the list in any event, so the RunFile tests have something to run on where the
// shared cases are not installed.
std::vector<std::string> run_files() {
  std::vector<std::string> files{dwsim_test::sample_path()};
  if (dwsim_test::cases_available())
    for (const auto& name : dwsim_test::case_names()) files.push_back(dwsim_test::case_path(name));
  return files;
}

// Throws where a test would assert, because it has to return a value; googletest reports the
// exception as a failure. The reader is released on return, and the tests use the run without it.
WalkedRun walk_file(const std::string& path) {
  const ReaderKind* kind = reader_kind_for_file(path);
  if (kind == nullptr) throw std::runtime_error("no reader for " + path);
  Ref<ITQMapperReader> reader = kind->make();
  return walk_run(*reader, path);
}

class RunFile : public ::testing::TestWithParam<std::string> {};

// Goes through the file in the order compounds, streams and blocks, then the flowsheet. The sizes
// are asserted before lists are indexed side by side, and the maps filled in the middle part serve
// the checks on ports and drawings.
TEST_P(RunFile, WalkedRunHoldsEverythingTheFileHas) {
  const std::string path = GetParam();
  FileFacts facts;
  ASSERT_NO_FATAL_FAILURE(load(facts, path));
  const WalkedRun run = walk_file(path);

  EXPECT_EQ(run.name, facts.root.child("Settings").child_value("SimulationName"));
  EXPECT_EQ(run.date, facts.root.child("GeneralInfo").child_value("SavedOn"));

  // Compounds: names in order, formula, CAS number and constants with units.
  std::vector<std::string> compounds;
  size_t component = 0;
  for (auto compound : facts.root.child("Compounds").children("Compound")) {
    compounds.push_back(compound.child_value("Name"));
    // Stops before indexing past the walk's list. Components the file does not have are caught by
    // the comparison of the two name lists after the loop.
    ASSERT_LT(component, run.components.size()) << path;
    const WalkedComponent& walked = run.components[component++];
    Expected expected;
    for (auto field : compound.children())
      if (expected_units().count(field.name()) && is_number(field.child_value()) && !expected.count(std::string(field.name()) + "|"))
        expected[std::string(field.name()) + "|"] = {number(field.child_value()), expected_units().at(field.name())};
    Expected constants = walked_results(walked.results);
    // These two are texts. Each must appear with the file's exact value when the file has one, and
    // must not appear with an empty value when it has none. They are then erased, since
    // walked_results has turned them into numbers.
    for (const char* text : {"Formula", "CAS_Number"}) {
      const std::string in_file = compound.child_value(text);
      bool seen = false;
      for (const auto& result : walked.results)
        if (result.name == text) seen = result.value == in_file;
      EXPECT_EQ(seen, !in_file.empty()) << path << " " << walked.id << " " << text;
      constants.erase(std::string(text) + "|");
    }
    expect_same_results(constants, expected, path + " compound " + walked.id);
  }
  std::vector<std::string> walked_compounds;
  for (const auto& c : run.components) walked_compounds.push_back(c.id);
  // Comparing whole lists checks the order as well, and catches extra or missing components.
  EXPECT_EQ(walked_compounds, compounds) << path;

  // Streams and blocks: every simulation object under its tag, in file order.
  std::vector<pugi::xml_node> stream_nodes, block_nodes;
  // Splits the objects by type while keeping file order, so position i in each list belongs to
  // position i in the run.
  for (auto object : facts.root.child("SimulationObjects").children("SimulationObject"))
    (is_stream_type(object.child_value("Type")) ? stream_nodes : block_nodes).push_back(object);
  ASSERT_EQ(run.streams.size(), stream_nodes.size()) << path;
  ASSERT_EQ(run.blocks.size(), block_nodes.size()) << path;
  // Tags are compared without regard to case, as FEED and feed would clash. If two were alike the
  // walk would add " (2)" to one, and the comparisons with tag_of below would fail for no real
  // fault.
  std::set<std::string> tags_folded;
  for (const auto& [name, g] : facts.graphic_by_name) {
    std::string tag = g.child_value("Tag");
    for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(tags_folded.insert(tag).second) << path << ": tags are expected unique in these files";
  }
  // The connectors and graphics in the file refer to objects by name while the walk knows them by
  // tag, so these maps lead from the name to the position in the run.
  std::map<std::string, size_t> stream_at, block_at;
  for (size_t i = 0; i < stream_nodes.size(); ++i) {
    const std::string name = stream_nodes[i].child_value("Name");
    EXPECT_EQ(run.streams[i].id, facts.tag_of(name)) << path;
    stream_at[name] = i;
    expect_same_results(walked_results(run.streams[i].results), expected_stream_results(stream_nodes[i]),
                        path + " stream " + run.streams[i].id);
  }
  // Fields of a block's element that the test does not expect as results, although they may hold
  // numbers.
  static const std::set<std::string> not_results{"Left", "Top", "Right", "Bottom", "Width", "Height", "code"};
  for (size_t i = 0; i < block_nodes.size(); ++i) {
    const pugi::xml_node object = block_nodes[i];
    const std::string name = object.child_value("Name");
    const WalkedBlock& block = run.blocks[i];
    block_at[name] = i;
    EXPECT_EQ(block.id, facts.tag_of(name)) << path;
    const std::string type = object.child_value("Type");
    // What follows the last dot is the type; a type without a dot is compared whole.
    EXPECT_EQ(block.type, type.substr(type.rfind('.') + 1)) << path;
    Expected expected;
    Expected walked = walked_results(block.results);
    for (auto field : object.children()) {
      // Fields that hold elements are structure and not values. When a field is repeated, the
      // first one counts.
      if (field.first_child().type() == pugi::node_element || not_results.count(field.name())) continue;
      if (!is_number(field.child_value()) || expected.count(std::string(field.name()) + "|")) continue;
      const std::string key = std::string(field.name()) + "|";
      auto unit = expected_units().find(field.name());
      // Units this test does not state itself are taken from the walk.
      expected[key] = {number(field.child_value()),
                       unit != expected_units().end() ? unit->second : (walked.count(key) ? walked[key].second : "")};
    }
    expect_same_results(walked, expected, path + " block " + block.id);
    std::set<std::string> errors;
    for (const auto& error : block.errors) errors.insert(error.text);
    const std::string message = object.child_value("ErrorMessage");
    EXPECT_TRUE(message.empty() || errors.count(message)) << path << " " << block.id;
    // "Not calculated" must be among the errors unless the file says exactly "true", so a missing
    // Calculated element counts as not calculated.
    EXPECT_TRUE(std::string(object.child_value("Calculated")) == "true" || errors.count("Not calculated"))
        << path << " " << block.id;
  }

  // One flowsheet holding every item; ports from the connectors, drawings from the boxes.
  ASSERT_EQ(run.sheets.size(), 1u) << path;
  // The single sheet is indexed below with the run's own positions, which works because it holds
  // every item in the run's order; the two size checks guard the indexing.
  const WalkedSheet& sheet = run.sheets[0];
  ASSERT_EQ(sheet.blocks.size(), run.blocks.size()) << path;
  ASSERT_EQ(sheet.streams.size(), run.streams.size()) << path;
  for (const auto& [name, index] : block_at) {
    const BlockOnSheet& on_sheet = sheet.blocks[index];
    const pugi::xml_node g = facts.graphic_by_name.at(name);
    // Multisets, because one stream may be attached to a block more than once and each attachment
    // has to show up as a port.
    std::multiset<std::string> inlets, outlets, walked_inlets, walked_outlets;
    for (const char* list : {"InputConnectors", "OutputConnectors", "EnergyConnector"})
      for (auto connector : g.child(list).children("Connector")) {
        if (std::string(connector.attribute("IsAttached").value()) != "true") continue;
        // An attached connector names the other end in one of two attributes; the one present
        // tells which. The name is turned into a tag, as ports carry the stream's id.
        const std::string other = connector.attribute("AttachedFromObjID") ? connector.attribute("AttachedFromObjID").value()
                                                                           : connector.attribute("AttachedToObjID").value();
        (std::string(list) == "InputConnectors" ? inlets : outlets).insert(facts.tag_of(other));
      }
    for (const auto& port : on_sheet.ports) (port.inlet ? walked_inlets : walked_outlets).insert(port.stream);
    // An energy connector may feed the block or draw from it; the inlets are fixed.
    for (const auto& stream : walked_inlets)
      if (!inlets.count(stream)) outlets.erase(outlets.find(stream)), inlets.insert(stream);
    // With P on an output and Q on the energy connector, outlets starts as P and Q. If the walk
    // calls Q an inlet, it has been moved by now and outlets holds P alone, so both comparisons
    // can hold.
    EXPECT_EQ(walked_inlets, inlets) << path << " " << run.blocks[index].id;
    EXPECT_EQ(walked_outlets, outlets) << path << " " << run.blocks[index].id;
    // A port gives only the stream's id, so the way back to the file's name runs through
    // stream_at; the object type is then read from the stream's graphic.
    for (const auto& port : on_sheet.ports) {
      std::string stream_name;
      for (const auto& [candidate, at] : stream_at)
        if (run.streams[at].id == port.stream) stream_name = candidate;
      ASSERT_FALSE(stream_name.empty()) << path << " " << port.stream;
      const std::string type = facts.graphic_by_name.at(stream_name).child_value("ObjectType");
      EXPECT_EQ(port.stream_type, type == "EnergyStream" ? "ENERGY" : "MATERIAL") << path << " " << port.stream;
    }

    // Must stop here when there is no placement, as the lines below dereference it.
    ASSERT_TRUE(on_sheet.placement) << path << " " << run.blocks[index].id;
    const Box box = facts.box_of(name);
    // The centre is the middle of the file's box, whose X and Y give the top left corner: X 40 and
    // width 20 make 50.
    EXPECT_FLOAT_EQ(on_sheet.placement->centre.x, static_cast<float>((box.left + box.right) / 2));
    EXPECT_FLOAT_EQ(on_sheet.placement->centre.y, static_cast<float>((box.top + box.bottom) / 2));
    // The scale follows from the width alone: a box 40 wide has scale 1, one 80 wide has scale 2.
    EXPECT_FLOAT_EQ(on_sheet.placement->scale, static_cast<float>((box.right - box.left) / 40));
  }
  // Each stream's line runs from the block it leaves, through its own box, to the block it enters.
  for (const auto& [name, index] : stream_at) {
    const auto& drawing = sheet.streams[index].drawing;
    ASSERT_TRUE(drawing) << path << " " << run.streams[index].id;
    ASSERT_GE(drawing->path.size(), 2u) << path << " " << run.streams[index].id;
    const Box own = facts.box_of(name);
    bool through = false;
    // One segment meeting the stream's own box is enough, wherever along the line it lies.
    for (size_t i = 1; i < drawing->path.size(); ++i) through = through || own.crossed_by(drawing->path[i - 1], drawing->path[i]);
    EXPECT_TRUE(through) << path << " " << run.streams[index].id;
    const pugi::xml_node g = facts.graphic_by_name.at(name);
    // For a stream the first input connector leads to the block it leaves and the first output
    // connector to the block it enters.
    const pugi::xml_node in = g.child("InputConnectors").child("Connector");
    const pugi::xml_node out = g.child("OutputConnectors").child("Connector");
    const bool from_block = std::string(in.attribute("IsAttached").value()) == "true";
    const bool to_block = std::string(out.attribute("IsAttached").value()) == "true";
    // An open end is not checked. || stops before box_of then, which would throw on the empty name
    // of an unattached connector.
    EXPECT_TRUE(!from_block || facts.box_of(in.attribute("AttachedFromObjID").value()).holds(drawing->path.front()))
        << path << " " << run.streams[index].id << " starts away from its source";
    EXPECT_TRUE(!to_block || facts.box_of(out.attribute("AttachedToObjID").value()).holds(drawing->path.back()))
        << path << " " << run.streams[index].id << " ends away from its destination";
  }
}

// Reads the drawing back as XML and compares what it holds with the walked run, not with the file;
// the test above ties the run to the file.
TEST_P(RunFile, SvgParsesAndDrawsEveryBlockAndStream) {
  const WalkedRun run = walk_file(GetParam());
  std::ostringstream svg;
  write_svg(run, svg);
  pugi::xml_document document;
  const std::string text = svg.str();
  const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
  ASSERT_TRUE(parsed) << parsed.description();
  const pugi::xml_node root = document.child("svg");
  ASSERT_TRUE(root);
  EXPECT_FALSE(std::string(root.attribute("viewBox").value()).empty());
  // The structure report/README.md documents: one transform per sheet, blocks and streams as groups.
  ASSERT_EQ(root.select_nodes("g[@class='flowsheet']").size(), 1u);
  // rfind with position 0 looks at the start only, so 0 means that the text begins with
  // "translate(".
  EXPECT_EQ(std::string(root.child("g").attribute("transform").value()).rfind("translate(", 0), 0u);
  // As multisets, these also show a block or stream that is drawn twice.
  std::multiset<std::string> blocks, streams;
  for (const pugi::xpath_node& node : root.select_nodes("//g[@class='block']")) {
    const std::string id = node.node().attribute("data-id").value();
    blocks.insert(id);
    EXPECT_TRUE(node.node().attribute("data-symbol")) << id;
    // The symbol group must hold at least one shape; an empty group would draw nothing and still
    // parse.
    EXPECT_TRUE(node.node().select_node("g[@class='symbol']/*[local-name()='polygon' or local-name()='rect' or "
                                        "local-name()='ellipse']"))
        << id << " has no symbol";
    EXPECT_TRUE(node.node().select_node("text[@class='label']")) << id << " has no label";
  }
  for (const pugi::xpath_node& node : root.select_nodes("//g[@class='stream']")) {
    const std::string id = node.node().attribute("data-id").value();
    streams.insert(id);
    const std::string kind = node.node().attribute("data-kind").value();
    EXPECT_TRUE(kind == "material" || kind == "energy") << id;
    const pugi::xml_node line = node.node().child("polyline");
    ASSERT_TRUE(line) << id;
    EXPECT_NE(std::string(line.attribute("points").value()).find(' '), std::string::npos) << id;
    EXPECT_TRUE(node.node().select_node("polygon[@class='arrow']")) << id;
    EXPECT_TRUE(node.node().select_node("text[@class='label']")) << id << " has no label";
    // Only energy streams are required to show a duty.
    if (kind == "energy") {
      EXPECT_TRUE(node.node().select_node("text[@class='duty']")) << id << " has no duty";
    }
  }
  std::multiset<std::string> expected_blocks, expected_streams;
  for (const auto& block : run.blocks) expected_blocks.insert(block.id);
  for (const auto& stream : run.streams) expected_streams.insert(stream.id);
  EXPECT_EQ(blocks, expected_blocks);
  EXPECT_EQ(streams, expected_streams);
}

// Test names may hold only letters, digits and underscores. "/cases/my-run.v2.dwxmz" is cut to
// "my-run.v2.dwxmz", then at the first dot to "my-run", and becomes "my_run". Two files that end
// up alike would clash.
std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(info.param.rfind('/') + 1);
  name = name.substr(0, name.find('.'));
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, RunFile, ::testing::ValuesIn(run_files()), case_name);

// run_files leaves the shared cases out without a word when they are not installed; the skip here
// makes that visible. Where they are installed, each listed file must open.
TEST(SharedCases, AreThereWhenExpected) {
  if (!dwsim_test::cases_available()) GTEST_SKIP() << "no shared DWSIM cases at " << dwsim_test::cases_dir();
  for (const auto& name : dwsim_test::case_names())
    EXPECT_TRUE(std::ifstream(dwsim_test::case_path(name)).good()) << name;
}

// The program on inputs that are not good runs.

struct Outcome {
  int status;
  std::string out, err;
};

// Progress and terminal width keep their defaults, so `err` holds messages alone and the page is
// 132 wide on any machine.
Outcome run_program(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  const int status = run_report(arguments, out, err);
  return {status, out.str(), err.str()};
}

// Changes the first occurrence only. The check matters: if the sample no longer held `from`, the
// test would go on with the unchanged sample and prove nothing.
std::string sample_with(const std::string& from, const std::string& to) {
  std::string text = file_text(dwsim_test::sample_path());
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Goes on searching behind the text just put in, so a replacement that contains `from` does not
// loop for ever.
std::string replaced_everywhere(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

struct Malformed {
  const char* name;
  std::string file;  // scratch file name
  std::string bytes;
  std::vector<std::string> message_parts;  // besides the file's path
};

TEST(MalformedInput, EachGivesItsMessageAndNoReport) {
  const std::string sample = file_text(dwsim_test::sample_path());
  const std::string zipped = dwsim_test::make_zip({{"0a1b.xml", sample}});
  // Stored, with one digit changed: only the entry's CRC tells.
  const std::string stored = dwsim_test::make_zip({{"0a1b.xml", sample}}, dwsim_test::ZipMethod::stored);
  // "300" and "900" are equally long, so the sizes and offsets recorded in the archive still fit.
  // In a compressed entry the text could not be found like this.
  const std::string damaged = replaced_everywhere(stored, "<temperature>300<", "<temperature>900<");
  // Each entry spoils one thing and names the parts of the message that identify it. The empty
  // file lists none and is held only to the general form of the message.
  const std::vector<Malformed> cases{
      {"truncated zip", "truncated.dwxmz", zipped.substr(0, zipped.size() / 2), {"zip archive"}},
      {"damaged zip entry", "damaged.dwxmz", damaged, {"zip entry 0a1b.xml: the archive is damaged"}},
      {"zip without XML", "no-xml.dwxmz", dwsim_test::make_zip({{"readme.txt", "hello"}}), {"no .xml document"}},
      {"not a zip at all", "text.dwxmz", "just some text", {"not a zip"}},
      {"empty file", "empty.dwxml", "", {}},
      {"bad XML", "bad.dwxml", sample.substr(0, sample.size() / 3), {"not well-formed XML"}},
      {"wrong root", "root.dwxml", "<?xml version=\"1.0\"?><Something/>", {"DWSIM_Simulation_Data"}},
      {"missing section", "section.dwxml",
       replaced_everywhere(replaced_everywhere(sample, "<Compounds>\n    <Compound>", "<Other>\n    <Compound>"),
                           "</Compounds>\n</DWSIM", "</Other>\n</DWSIM"),
       {"missing element <Compounds>"}},
      {"missing objects", "objects.dwxml", replaced_everywhere(sample, "SimulationObjects>", "SimObjects>"),
       {"missing element <SimulationObjects>"}},
      {"wrong value type", "type.dwxml", sample_with("<temperature>300</temperature>", "<temperature>hot</temperature>"),
       {"temperature (line", "expected a number", "\"hot\""}},
      {"huge number", "huge.dwxml", sample_with("<temperature>300</temperature>", "<temperature>1e999</temperature>"),
       {"temperature (line", "out of range"}},
      {"huge coordinate", "far.dwxml", sample_with("<X>40</X>", "<X>1e400</X>"), {"X (line"}},
      {"non-UTF-8 text", "latin1.dwxml", sample_with("Methanol flash demo", "M\xe9thanol flash demo"),
       {"SimulationName (line", "not valid UTF-8"}},
      {"object named twice", "twice.dwxml", sample_with("<Name>EN-Q101</Name>", "<Name>MAT-FEED</Name>"),
       {"used twice"}},
      {"dangling connector", "dangling.dwxml",
       sample_with("AttachedFromObjID=\"MAT-HEATED\"", "AttachedFromObjID=\"NOWHERE\""), {"NOWHERE"}},
      // Escape sequences in the file reach the terminal escaped, never raw.
      {"escape in a value", "escape.dwxml",
       sample_with("<temperature>300</temperature>", "<temperature>\x1b]0;owned\x07</temperature>"),
       {"expected a number", "\"\\x1B]0;owned\\x07\""}},
      {"escape in a name", "escape-name.dwxml",
       replaced_everywhere(replaced_everywhere(sample, "EN-Q101", "A\x1b[2J"), "MAT-FEED", "A\x1b[2J"),
       {"used twice", "\"A\\x1B[2J\""}},
      {"escape in a connector", "escape-connector.dwxml",
       sample_with("AttachedFromObjID=\"MAT-HEATED\"", "AttachedFromObjID=\"X\x1b[2J\""), {"X\\x1B[2J"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The scratch file's ending matters, as it picks the reader: .dwxmz goes the way of the
    // archive, .dwxml that of plain XML.
    const std::string path = write_scratch_file(c.file, c.bytes);
    const Outcome outcome = run_program({path});
    // The command line is in order and the file is not, hence 1 and not 2.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    // The message must begin with the program's name and the path, whether the reader or the
    // general handler worded it.
    EXPECT_EQ(outcome.err.rfind("tqmapper-report: " + path + ": ", 0), 0u) << outcome.err;
    for (const auto& part : c.message_parts) EXPECT_NE(outcome.err.find(part), std::string::npos) << outcome.err;
    // The first line break is also the last character, so the message is exactly one line.
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
    EXPECT_EQ(outcome.err.find('\x1b'), std::string::npos) << outcome.err;
  }
}

TEST(MalformedInput, MissingFileAndUnknownTypeAndBadOptions) {
  const Outcome missing = run_program({"/nonexistent/folder/run.dwxmz"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("/nonexistent/folder/run.dwxmz: file: no such file"), std::string::npos) << missing.err;

  const Outcome unknown = run_program({"run.xlsx"});
  // The type is settled by the file's ending before anything is opened, so run.xlsx need not
  // exist.
  EXPECT_EQ(unknown.status, 2);
  // The kinds that other tests register have no extensions, so this list stays the same in
  // whatever order the tests run.
  EXPECT_NE(unknown.err.find("no reader for this file type (known: .dwxmz, .dwxml)"), std::string::npos);

  // No arguments, a missing value, an unknown option, two files without --compare, a width that is
  // no number, an unknown reader, and a CSV option without --csv. None gets as far as reading a
  // file, so the names are made up.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{}, {"--json"}, {"--frobnicate", "a.dwxml"}, {"a.dwxml", "b.dwxml"},
                                             {"--width", "ten", "a.dwxml"}, {"--reader", "Nope", "a.dwxml"},
                                             {"--csv-for-spreadsheets", "--json", "a.json", "a.dwxml"}}) {
    const Outcome outcome = run_program(arguments);
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_FALSE(outcome.err.empty());
  }
}

// Duplicate tags are no fault: later objects get " (2)", " (3)" and the report shows them.
TEST(MalformedInput, DuplicateTagsAreMadeUnique) {
  // The new tag differs from FEED only in case, so this also shows that case does not keep two
  // tags apart.
  std::string text = sample_with("<Tag>HEATED</Tag>", "<Tag>feed</Tag>");
  const std::string path = write_scratch_file("duplicate.dwxml", text);
  const Outcome outcome = run_program({path});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("feed (2)"), std::string::npos);
  const WalkedRun run = walk_file(path);
  std::set<std::string> ids;
  for (const auto& stream : run.streams) ids.insert(stream.id);
  // The first object keeps its tag as it was, and the later one keeps its own spelling in front of
  // the number.
  EXPECT_TRUE(ids.count("FEED") && ids.count("feed (2)"));
}

TEST(ReportProgram, WritesJsonAndSvgAndSaysWhenItCannot) {
  const std::string json = write_scratch_file("out.json", ""), svg = write_scratch_file("out.svg", "");
  const Outcome done = run_program({"--json", json, "--svg", svg, dwsim_test::sample_path()});
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_NE(done.out.find("Run       Methanol flash demo"), std::string::npos);
  EXPECT_NE(done.out.find("Error x1: Not calculated"), std::string::npos);
  EXPECT_EQ(file_text(json).rfind("{\n  \"file\": ", 0), 0u);
  pugi::xml_document drawing;
  EXPECT_TRUE(drawing.load_file(svg.c_str()));

  // The folder does not exist, so only the output fails; the run itself is read. The message has
  // to name the path and the system's reason.
  const Outcome unwritable = run_program({"--svg", "/nonexistent/folder/out.svg", dwsim_test::sample_path()});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("/nonexistent/folder/out.svg: cannot write the file: No such file or directory"),
            std::string::npos)
      << unwritable.err;
}

// A stream that refuses every write, as standard output on a full disk does.
class FullDevice : public std::streambuf {
 protected:
  // Refusing both single characters and blocks makes the stream turn bad at its first write, and
  // the flush at the end of run_report finds it so.
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(ReportProgram, HelpDashAsStandardOutputAndAFullDisk) {
  const Outcome help = run_program({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: tqmapper-report", 0), 0u) << help.out;
  EXPECT_TRUE(help.err.empty());

  // The JSON alone on standard output: it parses, no text report around it.
  const Outcome json = run_program({"--json", "-", dwsim_test::sample_path()});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out.rfind("{\n  \"file\": ", 0), 0u) << json.out.substr(0, 80);
  EXPECT_EQ(json.out.find("Run          Methanol flash demo"), std::string::npos);
  const Outcome svg = run_program({"--svg", "-", dwsim_test::sample_path()});
  ASSERT_EQ(svg.status, 0) << svg.err;
  pugi::xml_document drawing;
  EXPECT_TRUE(drawing.load_string(svg.out.c_str()));
  // Two outputs on standard output are a wrong command line, refused before the run is read.
  EXPECT_EQ(run_program({"--json", "-", "--svg", "-", dwsim_test::sample_path()}).status, 2);

  FullDevice full;
  std::ostream out(&full);
  std::ostringstream err;
  // Calls run_report directly because run_program brings string streams of its own, which do not
  // fail.
  EXPECT_EQ(run_report({dwsim_test::sample_path()}, out, err), 1);
  EXPECT_NE(err.str().find("cannot write to standard output"), std::string::npos) << err.str();
}

// Readers that answer little or fail: the report takes what it is given.
class OpensButGivesNothing : public ITQMapperReader {
 public:
  // Accepts any file name and leaves every other member to the base class, so a test can override
  // just the answer it is about.
  Bool16 OpenResultsFile(const Text&, const Text&) override { return kTrue16; }
};

class FailsWhenAsked : public OpensButGivesNothing {
 public:
  // Opening succeeds and the failure comes in the middle of the walk, which takes read_run to its
  // handler for Failure and not to the one for a refused file.
  ObjectRef StreamIDs() override { raise(ErrorNumber::OutOfMemory); }
};

// Each StreamResults deletes the stream after the one asked for from the list
// StreamIDs gave, as a reader may that builds its answers as it goes.
class ShrinkingStreams : public OpensButGivesNothing {
 public:
  ShrinkingStreams() : streams_(make<MapperStreams>()) {
    for (const char16_t* id : {u"S1", u"S2", u"S3", u"S4", u"S5", u"S6"}) {
      auto stream = streams_->Add(id);
      stream->Add(u"T", u"300", Variant(u"K"));
      ids_.push_back(id);
      // The results are kept apart from the list, so they can still be handed out after their
      // stream was deleted from it.
      results_[id] = stream->Results();
    }
  }
  ObjectRef StreamIDs() override { return streams_; }
  ObjectRef StreamResults(const Text& id) override {
    const auto at = std::find(ids_.begin(), ids_.end(), id);
    // Asking for S1 deletes S2 from the list, asking for S2 deletes S3, and so on, until only S1
    // is left. `ids_` stays whole, so the next stream can be found each time.
    if (at != ids_.end() && at + 1 != ids_.end()) trap([&] { streams_->Delete(Variant(*(at + 1))); });
    return results_[id];
  }

 private:
  Ref<MapperStreams> streams_;
  std::vector<Text> ids_;
  std::map<Text, ObjectRef> results_;
};

// The walk reads each list once and never indexes past what it read (a
// shrinking list overran the stream table; ASan saw it in the sanitized build).
TEST(Walk, TakesOneLookAtEachList) {
  auto reader = make<ShrinkingStreams>();
  const WalkedRun run = walk_run(*reader, "shrinking.run");
  // All six are there although the list has shrunk to one by the end, so the ids were taken before
  // any results were asked for.
  ASSERT_EQ(run.streams.size(), 6u);
  for (const auto& stream : run.streams) EXPECT_EQ(stream.results.size(), 1u) << stream.id;
  // The reader names no flowsheet, yet the streams must still be placed, and the sum shows that
  // none is lost or placed twice.
  size_t placed = 0;
  for (const auto& sheet : run.sheets) placed += sheet.streams.size();
  EXPECT_EQ(placed, 6u);
  std::ostringstream text;
  print_report(run, Units(), text);
  EXPECT_NE(text.str().find("S6"), std::string::npos);
}

// A reader that hands out the wrong object where a list belongs (its own
// self, another list): a type mismatch that names the member, not an empty run.
class WrongAnswers : public OpensButGivesNothing {
 public:
  // `member` picks the one member that answers wrongly; the others give a proper answer or none.
  explicit WrongAnswers(std::string member) : member_(std::move(member)) {}
  ObjectRef ComponentIDs() override { return wrong("ComponentIDs", make<MapperStreams>()); }
  ObjectRef StreamIDs() override {
    // The right lists hold one entry each, so the walk has a stream, a block and a sheet to ask
    // about and comes to StreamResults, BlockResults and Connectivity.
    auto streams = make<MapperStreams>();
    streams->Add(u"S1");
    return wrong("StreamIDs", ObjectRef(this), streams);
  }
  ObjectRef BlockIDs() override {
    auto blocks = make<MapperBlocks>();
    blocks->Add(u"B1", u"", u"Heater", u"B1");
    return wrong("BlockIDs", make<MapperFlowsheets>(), blocks);
  }
  ObjectRef FlowsheetIDs() override {
    auto sheets = make<MapperFlowsheets>();
    sheets->Add(u"Main");
    return wrong("FlowsheetIDs", make<MapperBlocks>(), sheets);
  }
  ObjectRef SheetConnections() override { return wrong("SheetConnections", make<MapperConnectivity>()); }
  ObjectRef StreamResults(const Text&) override { return wrong("StreamResults", make<MapperStreams>()); }
  ObjectRef BlockResults(const Text&, const Text&, const Text&) override {
    return wrong("BlockResults", make<MapperSheetConnections>());
  }
  int16_t OpenGraphicsFile(const Text&) override { return 1; }
  ObjectRef Connectivity(const Text&, const Text&, const Text&) override {
    return wrong("Connectivity", make<MapperStreams>());
  }

 private:
  // Members called without a right answer give null when they are not the one under test.
  ObjectRef wrong(const char* member, ObjectRef wrong_answer, ObjectRef right_answer = nullptr) {
    return member_ == member ? wrong_answer : right_answer;
  }
  std::string member_;
};

TEST(Walk, AWrongListIsATypeMismatchNamingTheMember) {
  const struct {
    const char* member;
    const char* message;
  } cases[] = {
      {"ComponentIDs", "ComponentIDs gave MapperStreams where MapperComponents belongs"},
      {"StreamIDs", "StreamIDs gave ITQMapperReader where MapperStreams belongs"},
      {"BlockIDs", "BlockIDs gave MapperFlowsheets where MapperBlocks belongs"},
      {"FlowsheetIDs", "FlowsheetIDs gave MapperBlocks where MapperFlowsheets belongs"},
      {"SheetConnections", "SheetConnections gave MapperConnectivity where MapperSheetConnections belongs"},
      {"StreamResults", "StreamResults gave MapperStreams where a Collection of results belongs"},
      {"BlockResults", "BlockResults gave MapperSheetConnections where a Collection of results belongs"},
      {"Connectivity", "Connectivity gave MapperStreams where MapperConnectivity belongs"},
  };
  // A fresh reader for each member, so that exactly one answer is wrong per walk.
  for (const auto& c : cases) {
    auto reader = make<WrongAnswers>(c.member);
    try {
      walk_run(*reader, "wrong.run");
      // Reached only if the walk accepted the wrong object; without it such a case would pass in
      // silence.
      ADD_FAILURE() << c.member << ": walked";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.error_number(), 13) << c.member;
      EXPECT_EQ(utf8_from_text(failure.message()), std::string("Type mismatch: ") + c.message);
    }
  }
  // The same failure once more through the whole program. The kind stays registered afterwards but
  // has no extensions, so only --reader reaches it.
  add_reader_kind({"WrongStreams", {}, [] { return Ref<ITQMapperReader>(make<WrongAnswers>("StreamIDs")); }, {}, {}, {}});
  const Outcome outcome = run_program({"--reader", "WrongStreams", "run.any"});
  EXPECT_EQ(outcome.status, 1);
  // 13, the error number checked above, is the 0D at the end of the status.
  EXPECT_EQ(outcome.err,
            "tqmapper-report: run.any: the reader failed with status 0x800A000D: Type mismatch: StreamIDs gave "
            "ITQMapperReader where MapperStreams belongs\n");
}

// Ids apart only by lone surrogates, which UTF-8 cannot hold, stay apart:
// each is written as the text report writes a control, \uDCFE.
class LoneSurrogates : public OpensButGivesNothing {
 public:
  LoneSurrogates() : streams_(make<MapperStreams>()) {
    // The first two ids differ in their last unit only. Had both become the replacement character,
    // they would be one id.
    for (const Text& id : {Text(1, char16_t(0xDCFE)), Text(1, char16_t(0xDCFF)), Text(u"a") + char16_t(0xD800)})
      streams_->Add(id)->Add(Text(u"note") + char16_t(0xDC00), Text(1, char16_t(0xDBFF)));
  }
  ObjectRef StreamIDs() override { return streams_; }
  // Answers with the stream itself, where ShrinkingStreams hands out its Results(); the walk has
  // to take either.
  ObjectRef StreamResults(const Text& id) override { return ref_cast<MapperStream>(streams_->Item(Variant(id))); }

 private:
  Ref<MapperStreams> streams_;
};

TEST(Walk, LoneSurrogatesAreEscapedNotReplaced) {
  auto reader = make<LoneSurrogates>();
  const WalkedRun run = walk_run(*reader, "surrogates.run");
  std::vector<std::string> ids;
  for (const auto& stream : run.streams) ids.push_back(stream.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"\\uDCFE", "\\uDCFF", "a\\uD800"}));
  ASSERT_EQ(run.streams[0].results.size(), 1u);
  EXPECT_EQ(run.streams[0].results[0].name, "note\\uDC00");
  EXPECT_EQ(run.streams[0].results[0].value, "\\uDBFF");
  // A proper surrogate pair makes one character and must come through unchanged; only halves
  // without a partner are escaped.
  EXPECT_EQ(reader_utf8(u"pair \U0001F525 kept"), "pair \U0001F525 kept");
}

// Two flowsheets: B1 and S1 drawn on A; B2 drawn on B with a port naming S2;
// S3 on no flowsheet.
class TwoSheets : public OpensButGivesNothing {
 public:
  // The lists hold no word on which sheet an item belongs to. That shows only in which of the
  // three members below answer for a sheet and which give null.
  TwoSheets() {
    streams_ = make<MapperStreams>();
    for (const char16_t* id : {u"S1", u"S2", u"S3"}) streams_->Add(id)->Add(u"T", u"300", Variant(u"K"));
    blocks_ = make<MapperBlocks>();
    blocks_->Add(u"B1", u"", u"Heater", u"B1");
    blocks_->Add(u"B2", u"", u"Valve", u"B2");
    sheets_ = make<MapperFlowsheets>();
    sheets_->Add(u"A");
    sheets_->Add(u"B");
    connections_ = make<MapperSheetConnections>();
    connections_->Add(u"S1", u"S2", 1);
  }
  ObjectRef FlowsheetIDs() override { return sheets_; }
  ObjectRef SheetConnections() override { return connections_; }
  ObjectRef StreamIDs() override { return streams_; }
  ObjectRef BlockIDs() override { return blocks_; }
  int16_t OpenGraphicsFile(const Text&) override { return 1; }
  ObjectRef Connectivity(const Text& block, const Text&, const Text& sheet) override {
    // The only ports are those of B2 on B. They name S2, which has no graphic, so the port alone
    // has to bring S2 onto that sheet.
    if (block != u"B2" || sheet != u"B") return nullptr;
    auto ports = make<MapperConnectivity>();
    ports->Add(u"S2", u"MATERIAL", kTrue16, u"In");
    return ports;
  }
  Ref<MapperBlockGraphic> BlockGraphic(const Text& block, const Text&, const Text& sheet) override {
    // Each block answers on one sheet only, so that the walk cannot place it on both.
    if (!((block == u"B1" && sheet == u"A") || (block == u"B2" && sheet == u"B"))) return nullptr;
    auto graphic = make<MapperBlockGraphic>();
    graphic->Symbol(block == u"B1" ? u"Heater" : u"Valve");
    graphic->X(100);
    graphic->Y(50);
    return graphic;
  }
  Ref<MapperStreamGraphic> StreamGraphic(const Text& stream, const Text& sheet) override {
    if (stream != u"S1" || sheet != u"A") return nullptr;
    auto graphic = make<MapperStreamGraphic>();
    graphic->Add(0, 50);
    graphic->Add(80, 50);
    return graphic;
  }

 private:
  Ref<MapperStreams> streams_;
  Ref<MapperBlocks> blocks_;
  Ref<MapperFlowsheets> sheets_;
  Ref<MapperSheetConnections> connections_;
};

TEST(Walk, PlacesEachItemOnTheFlowsheetsThatAnswerForIt) {
  auto reader = make<TwoSheets>();
  const WalkedRun run = walk_run(*reader, "two.sheets");
  // Lists the blocks first and the streams after them. A sheet holds positions in the run's lists,
  // so the ids are fetched from there.
  auto ids = [&](const WalkedSheet& sheet) {
    std::vector<std::string> found;
    for (const auto& b : sheet.blocks) found.push_back(run.blocks[b.block].id);
    for (const auto& s : sheet.streams) found.push_back(run.streams[s.stream].id);
    return found;
  };
  // A, B and one more without a name.
  ASSERT_EQ(run.sheets.size(), 3u);
  EXPECT_EQ(run.sheets[0].name, "A");
  EXPECT_EQ(ids(run.sheets[0]), (std::vector<std::string>{"B1", "S1"}));
  EXPECT_EQ(run.sheets[1].name, "B");
  EXPECT_EQ(ids(run.sheets[1]), (std::vector<std::string>{"B2", "S2"}));
  // S2 takes its type from the port on B2.
  EXPECT_EQ(run.sheets[1].streams[0].type, "MATERIAL");
  EXPECT_EQ(run.sheets[2].name, "");  // what no flowsheet claimed
  EXPECT_EQ(ids(run.sheets[2]), (std::vector<std::string>{"S3"}));
  ASSERT_EQ(run.sheet_connections.size(), 1u);
  EXPECT_EQ(run.sheet_connections[0].stream2, "S2");

  std::ostringstream svg;
  write_svg(run, svg);
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(svg.str().c_str()));
  EXPECT_EQ(document.select_nodes("//g[@class='flowsheet']").size(), 2u);  // the sheets with drawings
  EXPECT_EQ(document.select_nodes("//text[@class='title']").size(), 2u);
}

// Graphics no DWSIM file gives: not-a-number and far-out coordinates, odd names.
class OddGraphics : public TwoSheets {
 public:
  // Starts from the graphics of TwoSheets and spoils them. A null answer is passed on, as it tells
  // that the block is not on that sheet.
  Ref<MapperBlockGraphic> BlockGraphic(const Text& block, const Text& type, const Text& sheet) override {
    auto graphic = TwoSheets::BlockGraphic(block, type, sheet);
    if (!graphic) return graphic;
    graphic->Name(u"<&\"\x01>");
    // B1 has no usable position at all; B2 has one, but with an extreme negative scale, a rotation
    // and an empty symbol name.
    if (block == u"B1") graphic->X(std::nanf(""));
    else {
      graphic->ScaleFactor(-1e30f);
      graphic->Rotate(45);
      graphic->Symbol(u"");
    }
    return graphic;
  }
  Ref<MapperStreamGraphic> StreamGraphic(const Text& stream, const Text& sheet) override {
    auto graphic = TwoSheets::StreamGraphic(stream, sheet);
    if (graphic) {
      // The two good points from TwoSheets stay in front, so the line can still be drawn once the
      // bad ones are dropped.
      graphic->Add(INFINITY, 3);
      graphic->Add(std::nanf(""), 1);
    }
    return graphic;
  }
};

TEST(Walk, OddGraphicsStillGiveWellFormedOutput) {
  auto reader = make<OddGraphics>();
  // The run's file name also holds a control character and angle brackets, which XML does not
  // allow as they stand.
  const WalkedRun run = walk_run(*reader, "odd \x02 <run>");
  std::ostringstream svg, text;
  write_svg(run, svg);
  print_report(run, Units(), text);
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(svg.str().c_str())) << svg.str();
  EXPECT_EQ(document.select_nodes("//g[@class='block']").size(), 1u);  // the one at NaN is left out
  // These are the spellings in which C and C++ print such numbers, so finding one would mean that
  // a bad coordinate got into the drawing.
  EXPECT_EQ(svg.str().find("nan"), std::string::npos);
  EXPECT_EQ(svg.str().find("inf"), std::string::npos);
}

// The files beside `path` whose names begin with its own.
std::vector<std::string> files_named_after(const std::string& path) {
  // Matches by the start of the name, so "whole.json" finds itself and also a leftover such as
  // "whole.json.x". The list is sorted because a directory is read in no fixed order.
  const std::filesystem::path file(path);
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    if (entry.path().filename().string().rfind(file.filename().string(), 0) == 0) found.push_back(entry.path().string());
  std::sort(found.begin(), found.end());
  return found;
}

// Each output goes to a file of its own beside the path and takes the path's
// place once it is whole: a refused or cut-short output leaves no half file.
TEST(ReportProgram, AnOutputIsWrittenWholeOrNotAtAll) {
  const std::string json = write_scratch_file("whole.json", "earlier"), xlsx = write_scratch_file("whole.xlsx", "earlier");
  // Mode 0640 is set so the check below can tell whether the new file took over the old one's
  // permissions.
  std::filesystem::permissions(json, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);
  // The workbook is refused: it has no temporary folder to be made in.
  const char* tmpdir = std::getenv("TMPDIR");
  // Copied into a string, because setenv may invalidate what getenv returned.
  const std::string kept = tmpdir ? tmpdir : "";
  setenv("TMPDIR", "/nonexistent/tqmapper", 1);
  const Outcome refused = run_program({"--json", json, "--xlsx", xlsx, dwsim_test::sample_path()});
  // Put back before the checks, so that later tests find the environment as it was.
  if (tmpdir) setenv("TMPDIR", kept.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(xlsx + ": filesystem error: temp_directory_path"), std::string::npos) << refused.err;
  // The refused workbook leaves the earlier content in place, while the JSON, which does not
  // depend on it, is replaced as usual.
  EXPECT_EQ(file_text(xlsx), "earlier");
  EXPECT_EQ(file_text(json).rfind("{\n  \"file\": ", 0), 0u);
  EXPECT_EQ(std::filesystem::status(json).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
  // No half-made file is left beside either path.
  EXPECT_EQ(files_named_after(json), std::vector<std::string>{json});
  EXPECT_EQ(files_named_after(xlsx), std::vector<std::string>{xlsx});

  // Files that cannot grow past 64 bytes, as on a full disk: the JSON stops midway.
  const std::string cut = std::filesystem::path(json).replace_filename("cut.json").string();
  // Without this the signal would end the test program. Ignored, it lets the write fail with "File
  // too large", which the program can report.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  // Lowers only the soft limit. The hard one stays, or the old value could not be set again
  // afterwards.
  const rlimit small{64, limit.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const Outcome cut_short = run_program({"--json", cut, dwsim_test::sample_path()});
  // The limit holds for the whole process, including any file the test run itself writes, so it is
  // lifted right after the call.
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(cut_short.status, 1);
  EXPECT_NE(cut_short.err.find(cut + ": cannot write the file: File too large"), std::string::npos) << cut_short.err;
  // The path did not exist before, so neither the file nor a leftover beside it may be found now.
  EXPECT_TRUE(files_named_after(cut).empty());

  // A path that is no file is written as it is, and stays what it was.
  const Outcome to_device = run_program({"--json", "/dev/null", dwsim_test::sample_path()});
  EXPECT_EQ(to_device.status, 0) << to_device.err;
  // Putting a finished file in the device's place would have turned /dev/null into a regular file.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST(ReportProgram, TakesWhatAnyReaderGives) {
  add_reader_kind({"Nothing", {}, [] { return Ref<ITQMapperReader>(make<OpensButGivesNothing>()); }, {}, {}, {}});
  add_reader_kind({"Failing", {}, [] { return Ref<ITQMapperReader>(make<FailsWhenAsked>()); }, {}, {}, {}});
  const std::string svg = write_scratch_file("nothing.svg", "");
  // "nothing" finds the kind registered as "Nothing", so reader names are matched without regard
  // to case. run.any need not exist, as this reader opens whatever it is given.
  const Outcome nothing = run_program({"--reader", "nothing", "--svg", svg, "run.any"});
  ASSERT_EQ(nothing.status, 0) << nothing.err;
  EXPECT_NE(nothing.out.find("The reader gave no graphics"), std::string::npos) << nothing.out;
  // --all goes through print_report instead of print_balance, and both have to cope with an empty
  // run.
  const Outcome everything = run_program({"--reader", "nothing", "--all", "run.any"});
  EXPECT_NE(everything.out.find("Components: 0"), std::string::npos) << everything.out;
  EXPECT_NE(everything.out.find("The reader gave no graphics"), std::string::npos) << everything.out;
  pugi::xml_document drawing;
  ASSERT_TRUE(drawing.load_file(svg.c_str()));
  // An empty run still gives a drawing that parses, with no blocks in it.
  EXPECT_FALSE(drawing.child("svg").select_node("//g[@class='block']"));

  const Outcome failing = run_program({"--reader", "Failing", "run.any"});
  EXPECT_EQ(failing.status, 1);
  EXPECT_NE(failing.err.find("run.any: the reader failed with status"), std::string::npos) << failing.err;
  // The failure comes before any printing, so there is no partial report.
  EXPECT_TRUE(failing.out.empty());
}

}  // namespace
}  // namespace tqmapper::report
