// Everything DWSIM saved for the blocks and streams of each shared case
// reaches the reader's objects: every number under each SimulationObject,
// found here in the XML (pugixml, libzip) and named by the scheme README.md
// documents, appears among the results the reader hands out, with its value
// and, wherever DWSIM's units give one, its unit; and the reader hands out
// no number the file does not hold.
//
// Saved numbers deliberately left out:
// - Left, Top, Right, Bottom, Width, Height and code directly under an
//   object: its drawing box, read from its GraphicObject, and an editor
//   counter;
// - DynamicPropertiesUnitTypes: DWSIM's unit codes, handed on as the units
//   of the DynamicProperties they name;
// - the phases of a stream that the file gives no molar fraction above 0
//   (and their per-compound values): DWSIM writes all eight phases for every
//   stream, the absent ones holding cleared values (0, NaN) and leftovers of
//   the flash, not properties of anything in the stream.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "dwsim/dwsim_reader.h"
#include "dwsim/si_units.h"
#include "dwsim/test_support.h"
#include "reader/for_each_element.h"
#include "dwsim/text_value.h"

namespace tqmapper::dwsim {
namespace {

// Turns the reader's Text into UTF-8, so names and values from the reader compare directly with
// the strings pugixml returns.
std::string s(const Text& t) { return utf8_from_text(t); }

using Key = std::pair<std::string, std::string>;  // name, component

// A number found in the XML, with the unit the reader is expected to give it. The matching key is
// held outside, in the map.
struct Saved {
  std::string text;  // as the file writes it
  std::string unit;  // from DWSIM's units; "" where they give none
  // The section the number came from. It appears only in failure messages and takes no part in the
  // comparison.
  std::string where;
};

// The reader's side of a comparison: the value and unit of a result, both as text.
struct Filed {
  std::string value;
  std::string unit;
};

// True when no child is an element, so a node holding only text is a leaf, and so is an empty or
// null node. The searches for Phases, Properties and Compounds rely on that to pass over empty
// duplicates.
bool is_leaf(pugi::xml_node node) { return !node.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; }); }

bool is_number(const std::string& text) { return !text.empty() && parse_number(text).problem == NumberProblem::none; }

// Compares parsed values, so "1.0" and "1" agree although the texts differ. There is no tolerance:
// a value rounded on its way through the reader fails. Two NaNs count as equal, which == alone
// would deny.
bool same_number(const std::string& filed, const std::string& saved) {
  const double a = parse_number(filed).value, b = parse_number(saved).value;
  return (std::isnan(a) && std::isnan(b)) || a == b;
}

// The numbers of one SimulationObject, by the name and component they are filed under.
class SavedNumbers {
 public:
  // Collects what the naming needs before any field is walked: the class, the stage labels, the
  // compound order and the units of the dynamic properties. Results are built only when of_block
  // or of_stream is called.
  SavedNumbers(pugi::xml_node object, const std::map<std::string, std::string>& tags) : tags_(tags) {
    type_ = object.child_value("Type");
    // Keeps what follows the last dot, so "A.B.Vessel" becomes "Vessel", the form the
    // class-dependent units are keyed by. Without a dot, rfind gives npos, npos + 1 wraps to 0 and
    // the whole text stays.
    type_ = type_.substr(type_.rfind('.') + 1);
    // The total is needed before the loop because its digit count sets the padding width of every
    // label.
    const size_t stages = std::distance(object.child("Stages").children().begin(), object.child("Stages").children().end());
    size_t i = 0;
    for (auto stage : object.child("Stages").children("Stage")) {
      std::string number = std::to_string(++i);
      // Pads the 1-based position with zeros to the width of the total. With 16 stages the width
      // is 2, so the second stage, named Stage1, becomes "02 Stage1" and the last, Stage15, "16
      // Stage15". Labels therefore sort in stage order.
      number.insert(0, std::to_string(stages).size() - number.size(), '0');
      stages_.push_back(number + " " + stage.child_value("Name"));
    }
    // The order matters: the items of InitialEstimates in a block without stages carry no compound
    // name and are matched to this list by position.
    for (auto item : object.child("ComponentIDs").children("Item")) compounds_.push_back(item.child_value());
    // The codes are turned into units up front, because DynamicProperties may be walked before or
    // after this section. std::stoi throws if Data does not start with a number.
    for (auto property : object.child("DynamicPropertiesUnitTypes").children("Property"))
      dynamic_units_[property.child_value("Name")] = unit_of_measure_unit(std::stoi(property.child_value("Data")));
    object_ = object;
  }

  // Walks every direct child through top_level. The map is moved out at the end, so call this or
  // of_stream once per instance.
  std::map<Key, Saved> of_block() {
    for (auto field : object_.children()) top_level(field);
    return std::move(saved_);
  }

  // Handles the plain fields like a block's, then files the phases under their own scheme: mixture
  // values bare, those of other phases prefixed with the phase name.
  std::map<Key, Saved> of_stream() {
    for (auto field : object_.children())
      if (std::string(field.name()) != "Phases" && std::string(field.name()) != "EnergyFlow") top_level(field);
    // Filed with a fixed kW instead of through top_level, which is why the loop above passes over
    // it.
    if (object_.child("EnergyFlow")) add({"EnergyFlow", ""}, object_.child_value("EnergyFlow"), "kW", "EnergyFlow");
    pugi::xml_node phases;
    // An object can hold more than one Phases element. Empty ones are skipped, and if several have
    // content the last one wins, since the loop does not stop at a match.
    for (auto candidate : object_.children("Phases"))
      if (!is_leaf(candidate)) phases = candidate;
    for (auto phase : phases.children("Phase")) {
      const pugi::xml_node properties = content(phase, "Properties");
      const std::string id = phase.child_value("ID");
      const std::string fraction = properties.child_value("molarfraction");
      // Phase 0 is the mixture and is kept whatever its fraction. Any other phase needs a numeric
      // fraction above 0, so an empty text, "0" or NaN drops the phase together with its
      // compounds.
      if (id != "0" && !(is_number(fraction) && parse_number(fraction).value > 0)) continue;
      // Gives "temperature" for the mixture and "Vapor.temperature" for the phase named Vapor, so
      // the same field of two phases does not collide.
      const std::string prefix = id == "0" ? "" : std::string(phase.child_value("Name")) + ".";
      for (auto field : properties.children())
        add({prefix + field.name(), ""}, field.child_value(), phase_property_unit(field.name()), field.name());
      // Compound values share the phase's prefix, and the compound's name goes into the component
      // half of the key.
      for (auto compound : content(phase, "Compounds").children("Compound"))
        for (auto field : compound.children())
          add({prefix + field.name(), compound.child_value("Name")}, field.child_value(),
              compound_amount_unit(field.name()), field.name());
    }
    return std::move(saved_);
  }

 private:
  // Returns the first child of that name that has elements inside. If there is none it returns a
  // null node, whose children are an empty range, so the callers' loops simply do nothing.
  static pugi::xml_node content(pugi::xml_node parent, const char* name) {
    for (auto candidate : parent.children(name))
      if (!is_leaf(candidate)) return candidate;
    return {};
  }

  // The single way into saved_. Texts that are not numbers are dropped here, so callers can pass
  // every field, including names, flags and missing children, without checking.
  void add(const Key& key, const std::string& text, const std::string& unit, const std::string& where) {
    if (!is_number(text)) return;
    saved_.emplace(key, Saved{text, unit, where});  // the first of a section DWSIM writes twice
  }

  // Picks the unit, then adds. Only the exact name "DynamicProperties" uses the file's own unit
  // codes, looked up by property label; a label without a code gets "". Names such as
  // "DynamicProperties.X" go through the general table.
  void add_value(const Key& key, const std::string& text, const std::string& where) {
    const std::string unit = key.first == "DynamicProperties" ? dynamic_units_[key.second]
                                                              : object_value_unit(type_, key.first, key.second);
    add(key, text, unit, where);
  }

  // Chooses the naming rule for one direct child of the object. The leaf test comes first, so an
  // empty section is treated as a plain field and then dropped for having no number.
  void top_level(pugi::xml_node field) {
    static const std::set<std::string> left_out{"Left",   "Top",  "Right",
                                                "Bottom", "Width", "Height", "code", "DynamicPropertiesUnitTypes",
                                                "DynamicPropertiesDescriptions"};  // help texts, no numbers
    const std::string name = field.name();
    if (left_out.count(name)) return;
    if (is_leaf(field)) return add_value({name, ""}, field.child_value(), name);
    // One number per reaction: the key takes a singular name, and the reaction's ID becomes the
    // component.
    if (name == "CompoundConversions" || name == "ReactionConversions" || name == "ReactionExtents") {
      for (auto item : field.children())
        add_value({name == "ReactionExtents" ? "Extent" : "Conversion", item.attribute("ID").value()}, item.child_value(),
                  name);
    } else if (name == "TotalElements") {
      // TotalElements holds bare numbers, each in an attribute called ID. Their element names
      // stand in the sibling Elements section and are paired by position; at() throws if there are
      // more totals than names.
      size_t i = 0;
      std::vector<std::string> elements;
      for (auto element : object_.child("Elements").children()) elements.push_back(element.attribute("ID").value());
      for (auto element : field.children()) add_value({name, elements.at(i++)}, element.attribute("ID").value(), name);
    } else if (name == "Stages") {
      // Stages are paired with their padded labels by position, so "T" of the second stage is
      // filed as "Stages.T" with component "02 Stage1".
      size_t i = 0;
      for (auto stage : field.children()) nested(stage, "Stages", stages_.at(i++), name);
    } else if (name == "Dimensions" || name == "DynamicProperties") {
      for (auto item : field.children()) {
        const std::string label = item.child_value("Name");
        for (auto part : item.children()) {
          const std::string part_name = part.name();
          // The main value takes the section's name alone and the other parts add theirs, with the
          // item's label as component: Value gives "Dimensions", a part X gives "Dimensions.X".
          const bool main = part_name == "Value" || part_name == "Data";
          add_value({main ? name : name + "." + part_name, label}, part.child_value(), name);
        }
      }
    } else if (name == "Specs" || name == "MaterialStreams" || name == "EnergyStreams") {
      for (auto item : field.children()) {
        const std::string id = item.attribute("ID").value();
        // An ID that belongs to a drawn object is replaced by that object's tag. Other IDs, such
        // as the column spec "R", are used as they are.
        nested(item, name, tags_.count(id) ? tags_.at(id) : id, name);
      }
    } else if (name == "Errors" || name == "Values") {
      for (auto item : field.children()) add_value({name, item.attribute("Key").value()}, item.attribute("Value").value(), name);
    } else if (name == "InitialEstimates" && !stages_.empty()) {
      // Per stage; compositions per stage and compound.
      for (auto list : field.children()) {
        size_t i = 0;
        for (auto per_stage : list.children()) {
          const std::string list_name = name + "." + list.name();
          const std::string stage = stages_.at(i++);
          // An entry with its own Value is one parameter for the stage. Otherwise its Compound
          // children are parameters, each filed under the list name plus the compound's ID, with
          // the stage as component.
          if (per_stage.child("Value")) nested(per_stage, list_name, stage, name, true);
          for (auto compound : per_stage.children("Compound"))
            nested(compound, list_name + "." + compound.attribute("ID").value(), stage, name, true);
        }
      }
    } else if (name == "InitialEstimates") {
      // Without stages the estimates belong to compounds, in the order of ComponentIDs. The number
      // is read from the Value attribute if there is one, else from the element's text.
      size_t i = 0;
      for (auto item : field.children("Item")) {
        const std::string text = item.attribute("Value") ? item.attribute("Value").value() : item.child_value();
        add_value({name, compounds_.at(i++)}, text, name);
      }
    } else if (name == "Results" && field.child("compids")) {
      profile(field);
    } else {
      nested(field, name, "", name);
    }
  }

  // Fields of a record or a stage: "<section>.<field>", a parameter's value
  // under its own name and its bounds beside it.
  void nested(pugi::xml_node node, const std::string& name, const std::string& component, const std::string& where,
              bool node_is_parameter = false) {
    // A missing bound reads as an empty text, which add drops, so parameters without MinVal or
    // MaxVal need no special case.
    if (node_is_parameter) {
      add_value({name, component}, node.child_value("Value"), where);
      add_value({name + ".MinVal", component}, node.child_value("MinVal"), where);
      add_value({name + ".MaxVal", component}, node.child_value("MaxVal"), where);
      return;
    }
    for (auto field : node.children()) {
      const std::string field_name = name + "." + field.name();
      // Having both Value and ParamType is what identifies a parameter. Any other field with
      // elements inside fails the test, so a structure this naming scheme does not cover is
      // reported instead of silently going unchecked.
      if (field.child("Value") && field.child("ParamType")) nested(field, field_name, component, where, true);
      else if (is_leaf(field)) add_value({field_name, component}, field.child_value(), where);
      else ADD_FAILURE() << "no naming rule for " << where << "/" << field.name();
    }
    // Has to run after the loop, since it corrects the units of entries the loop has just added.
    // Values that were not numeric have no entry and are skipped.
    if (node.child("SpecUnit"))  // a spec's value is written in its SpecUnit
      for (const char* value : {"SpecValue", "CalculatedValue"})
        if (auto found = saved_.find({name + "." + value, component}); found != saved_.end())
          found->second.unit = node.child_value("SpecUnit");
  }

  // Unpacks a column's result lists. A flat list has one number per stage; a nested one has a data
  // element per stage, with one number per compound in the order of compids.
  void profile(pugi::xml_node results) {
    std::vector<std::string> compounds;
    std::string ids = results.child_value("compids");
    for (size_t comma; (comma = ids.find(',')) != std::string::npos; ids.erase(0, comma + 1))
      compounds.push_back(ids.substr(0, comma));
    // The loop stops at the last comma, so the final compound is still in ids and is added here.
    compounds.push_back(ids);
    // Cuts off the first and last characters, which must be the braces, and splits on a semicolon
    // plus a space: "{1; 2; 3}" gives "1", "2" and "3".
    auto split = [](std::string text) {
      std::vector<std::string> parts;
      text = text.substr(1, text.size() - 2);
      for (size_t semicolon; (semicolon = text.find("; ")) != std::string::npos; text.erase(0, semicolon + 2))
        parts.push_back(text.substr(0, semicolon));
      parts.push_back(text);
      return parts;
    };
    for (auto field : results.children()) {
      const std::string name = std::string("Results.") + field.name();
      if (is_leaf(field)) {
        const std::string text = field.child_value();
        // Leaves that are not braced lists, compids itself among them, are not profile values.
        // This check also keeps empty text away from split.
        if (text.empty() || text[0] != '{') continue;
        const auto values = split(text);
        for (size_t i = 0; i < values.size(); ++i) add_value({name, stages_.at(i)}, values[i], name);
        continue;
      }
      size_t stage = 0;
      for (auto data : field.children("data")) {
        const auto values = split(data.child_value());
        // The compound joins the name and the stage is the component. at() throws when a list is
        // longer than the compounds or stages it should match.
        for (size_t j = 0; j < values.size(); ++j) add_value({name + "." + compounds.at(j), stages_.at(stage)}, values[j], name);
        ++stage;
      }
    }
  }

  // A reference, not a copy: the map passed in must outlive this object.
  const std::map<std::string, std::string>& tags_;
  pugi::xml_node object_;
  std::string type_;
  std::vector<std::string> stages_;
  std::vector<std::string> compounds_;
  std::map<std::string, std::string> dynamic_units_;
  // Filled through add and emptied by the move in of_block or of_stream.
  std::map<Key, Saved> saved_;
};

// Indexes the reader's numeric results by the same key the saved side uses. If two results share a
// key, the later one replaces the earlier.
std::map<Key, Filed> filed_numbers(const ObjectRef& results) {
  std::map<Key, Filed> filed;
  for_each_element<Collection, MapperResult>(results, [&](MapperResult& r) {
    if (is_number(s(r.Value()))) filed[{s(r.Name()), s(r.ComponentID())}] = {s(r.Value()), s(r.Unit())};
  });
  return filed;
}

// Compares in both directions: first every saved number must be found with equal value and unit,
// then every filed number must have a source. Failures do not stop the loops, so one run lists all
// differences of an object.
void expect_same(const std::map<Key, Saved>& saved, const std::map<Key, Filed>& filed, const std::string& where) {
  for (const auto& [key, value] : saved) {
    const auto found = filed.find(key);
    if (found == filed.end()) {
      ADD_FAILURE() << where << ": " << value.where << " " << key.first << " (" << key.second << ") = " << value.text
                    << " is not handed on";
      continue;
    }
    EXPECT_TRUE(same_number(found->second.value, value.text))
        << where << ": " << key.first << " (" << key.second << ") " << found->second.value << " != " << value.text;
    EXPECT_EQ(found->second.unit, value.unit) << where << ": " << key.first << " (" << key.second << ")";
  }
  // A phase copies the mixture's temperature and pressure; nothing else is made up.
  for (const auto& [key, value] : filed) {
    // vapor_fraction is derived from the phases and has no field of that name in the file;
    // VapourFractionIsWhatThePhasesSay checks it.
    if (saved.count(key) || key.first == "vapor_fraction") continue;
    EXPECT_TRUE(key.first.ends_with(".temperature") || key.first.ends_with(".pressure"))
        << where << ": " << key.first << " (" << key.second << ") is not in the file";
  }
}

class SavedValues : public ::testing::TestWithParam<std::string> {
 protected:
  // Loads the same case twice, as raw XML for the expectations and through the reader for the
  // results. A skip or a failed assertion here keeps the test body from running.
  void SetUp() override {
    if (!dwsim_test::cases_available()) GTEST_SKIP() << "no shared DWSIM cases";
    const std::string path = dwsim_test::case_path(GetParam());
    xml_ = dwsim_test::unzip_document(path);
    ASSERT_TRUE(document_.load_buffer(xml_.data(), xml_.size()));
    root_ = document_.child("DWSIM_Simulation_Data");
    // Objects and their graphics share the Name. The tests need the Tag because the reader is
    // asked for results by tag.
    for (auto g : root_.child("GraphicObjects").children("GraphicObject")) tags_[g.child_value("Name")] = g.child_value("Tag");
    reader_ = make<DwsimReader>();
    ASSERT_TRUE(reader_->OpenResultsFile(text_from_utf8(path), u"") == kTrue16) << s(reader_->LastError());
  }

  // The leading dot makes the whole class name match, so a class that merely ends in the same
  // letters is not taken for a stream.
  static bool is_stream(pugi::xml_node object) {
    const std::string type = object.child_value("Type");
    return type.ends_with(".MaterialStream") || type.ends_with(".EnergyStream");
  }

  std::string xml_;
  pugi::xml_document document_;
  // A handle into document_, valid only as long as that document lives.
  pugi::xml_node root_;
  std::map<std::string, std::string> tags_;
  Ref<DwsimReader> reader_;
};

TEST_P(SavedValues, EveryNumberOfEveryBlockAndStreamIsHandedOn) {
  size_t numbers = 0;
  for (auto object : root_.child("SimulationObjects").children("SimulationObject")) {
    const std::string tag = tags_.at(object.child_value("Name"));
    SavedNumbers saved(object, tags_);
    const auto expected = is_stream(object) ? saved.of_stream() : saved.of_block();
    // Streams and blocks are fetched through different reader calls, in step with the choice of
    // of_stream or of_block above.
    const ObjectRef results =
        is_stream(object) ? reader_->StreamResults(text_from_utf8(tag)) : reader_->BlockResults(text_from_utf8(tag), u"", u"");
    ASSERT_TRUE(results) << tag;
    expect_same(expected, filed_numbers(results), GetParam() + " " + tag);
    numbers += expected.size();
  }
  // Guards against an empty success: if the XML lookups found nothing, the loops above would pass
  // without comparing anything.
  EXPECT_GT(numbers, 500u);
}

// vapor_fraction is the Vapor phase's molar fraction; where DWSIM writes none
// for it and the liquid and solid fractions it writes make up the stream, 0;
// where the file says neither (a stream with no flow), there is none.
TEST_P(SavedValues, VapourFractionIsWhatThePhasesSay) {
  size_t zero = 0;
  for (auto object : root_.child("SimulationObjects").children("SimulationObject")) {
    if (!std::string(object.child_value("Type")).ends_with(".MaterialStream")) continue;
    // Reads the fractions straight from the XML, including those of phases that SavedNumbers
    // leaves out.
    std::map<std::string, std::string> fraction;  // phase ID -> molarfraction as written
    for (auto phases : object.children("Phases"))
      for (auto phase : phases.children("Phase"))
        for (auto properties : phase.children("Properties"))
          if (properties.child("molarfraction")) fraction[phase.child_value("ID")] = properties.child_value("molarfraction");
    std::string expected;
    if (fraction.count("2")) expected = fraction["2"];
    else if (fraction.count("1") && parse_number(fraction["1"]).value + parse_number(fraction["7"]).value == 1.0) expected = "0";
    const std::string tag = tags_.at(object.child_value("Name"));
    const auto filed = filed_numbers(reader_->StreamResults(text_from_utf8(tag)));
    const auto found = filed.find({"vapor_fraction", ""});
    // Presence is compared first: a fraction is filed exactly when one is expected. Only then are
    // the values compared.
    ASSERT_EQ(found != filed.end(), !expected.empty()) << tag;
    if (found == filed.end()) continue;
    EXPECT_TRUE(same_number(found->second.value, expected)) << tag << " " << found->second.value << " != " << expected;
    zero += expected == "0";
  }
  if (GetParam() == "benzene-toluene-distillation") {
    EXPECT_EQ(zero, 4u);  // four all-liquid streams
  }
}

// Texts and booleans are handed on as written; the file's own unit of a
// column spec travels with its value.
TEST_P(SavedValues, SettingsAreHandedOnAsText) {
  for (auto object : root_.child("SimulationObjects").children("SimulationObject")) {
    const std::string tag = tags_.at(object.child_value("Name"));
    const ObjectRef results =
        is_stream(object) ? reader_->StreamResults(text_from_utf8(tag)) : reader_->BlockResults(text_from_utf8(tag), u"", u"");
    // Unlike filed_numbers, this keeps every result, since settings are mostly not numbers.
    std::map<Key, std::string> texts;
    for_each_element<Collection, MapperResult>(results, [&](MapperResult& r) {
      texts[{s(r.Name()), s(r.ComponentID())}] = s(r.Value());
    });
    for (const char* setting : {"OverrideP", "OverrideT", "SpecType", "CalcMode", "ReactorOperationMode", "CondenserType"})
      if (object.child(setting)) {
        // A setting the reader omits reads as an empty text through operator[], so the comparison
        // fails whenever the file gives it a value.
        EXPECT_EQ(texts[Key(setting, "")], object.child_value(setting)) << tag << " " << setting;
      }
    for (auto spec : object.child("Specs").children("Spec"))
      EXPECT_EQ(texts[Key("Specs.SType", spec.attribute("ID").value())], spec.child_value("SType")) << tag;
    for (const char* bookkeeping : {"ProductAuthor", "Calculated", "Name", "Type"})
      EXPECT_FALSE(texts.count({bookkeeping, ""})) << tag << " " << bookkeeping;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedValues, ::testing::ValuesIn(dwsim_test::case_names()),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in parameter
                           // names, so "propane-refrigeration-cycle" becomes
                           // "propane_refrigeration_cycle".
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// Units the issue found missing, stated here apart from the reader's table.
TEST(SavedValueUnits, DimensionedSettingsCarryTheirUnits) {
  if (!dwsim_test::cases_available()) GTEST_SKIP() << "no shared DWSIM cases";
  struct Case {
    const char* file;
    const char* block;
    const char* name;
    const char* component;
    const char* unit;
  };
  // The expected units are literals on purpose. SavedNumbers takes its units from si_units, so a
  // wrong entry there could go unnoticed in the larger test but not here.
  const Case cases[] = {
      {"methanol-synthesis-syngas", "V-1", "WallTemperature", "", "K"},
      {"benzene-toluene-distillation", "T-101", "TraySpacing", "", "m"},
      {"benzene-toluene-distillation", "T-101", "VaporFlowRate", "", "mol/s"},
      {"benzene-toluene-distillation", "T-101", "Specs.SpecValue", "R", "mol/s"},
      {"benzene-toluene-distillation", "T-101", "Stages.T", "16 Stage15", "K"},
      {"benzene-toluene-distillation", "T-101", "Results.Vf", "02 Stage1", "mol/s"},
      {"methanol-synthesis-syngas", "V-2", "ResidenceTime", "", "min"},
      {"propane-refrigeration-cycle", "V-1", "OpeningPct", "", "%"},
      {"propane-refrigeration-cycle", "C-1", "Speed", "", "rpm"},
      {"green-hydrogen-solar-electrolysis", "SP-1", "PanelArea", "", "m2"},
      {"green-hydrogen-solar-electrolysis", "EL-1", "CellVoltage", "", "V"},
      {"steam-methane-reforming-h2", "R-REF", "CoolantSpecificHeat", "", "J/[kg.K]"},
      {"steam-methane-reforming-h2", "R-REF", "DynamicProperties", "Operating Pressure (Dynamics)", "Pa"},
      {"propane-refrigeration-cycle", "REC-1", "Values", "Pressure", "Pa"},
  };
  for (const Case& c : cases) {
    auto reader = make<DwsimReader>();
    ASSERT_TRUE(reader->OpenResultsFile(text_from_utf8(dwsim_test::case_path(c.file)), u"") == kTrue16);
    const auto filed = filed_numbers(reader->BlockResults(text_from_utf8(c.block), u"", u""));
    const auto found = filed.find({c.name, c.component});
    // Stops at the first missing value, because the next line dereferences found.
    ASSERT_NE(found, filed.end()) << c.file << " " << c.block << " " << c.name;
    EXPECT_EQ(found->second.unit, c.unit) << c.file << " " << c.block << " " << c.name;
  }
}

}  // namespace
}  // namespace tqmapper::dwsim
