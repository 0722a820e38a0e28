/*
 * Turns the XML of a DWSIM flowsheet into a Simulation with its compounds, streams, unit
 * operations, drawings and ports. SimulationReader works in passes whose order matters, as each
 * fills maps that later ones look up: compounds, references and graphics first, then the objects,
 * then the drawings, and last the ports that join blocks to streams. Names are kept once in the
 * result's table and compared by id. Trouble the reader can go on from becomes a notice in the
 * result; the rest is thrown as a FormatError. The functions at the end start from a text or a
 * path, and one of them returns the error instead of throwing it.
 */
#include "dwsim/read_simulation.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "dwsim/case_fold.h"
#include "dwsim/connector_layout.h"
#include "dwsim/document_source.h"
#include "dwsim/object_values.h"
#include "dwsim/saved_version.h"
#include "dwsim/si_units.h"
#include "dwsim/text_value.h"
#include "dwsim/unique_tags.h"
#include "dwsim/work_meter.h"
#include "dwsim/xml_document.h"

namespace tqmapper::dwsim {
namespace {

constexpr const char* kRootName = "DWSIM_Simulation_Data";
// The <ID> values that get special treatment here. A phase with another number is read and kept
// like the rest, but has no part in working out the vapour fraction.
constexpr int kMixturePhase = 0;
constexpr int kOverallLiquidPhase = 1;
constexpr int kVaporPhase = 2;
constexpr int kSolidPhase = 7;

// Keeps what follows the last dot: "DWSIM.UnitOperations.Reactors.Reactor_Conversion" gives
// "Reactor_Conversion". A name without a dot is kept whole.
std::string short_class(std::string_view full) {
  const auto dot = full.rfind('.');
  return std::string(dot == std::string_view::npos ? full : full.substr(dot + 1));
}

// The sizes are compared first because the subtraction is unsigned and would wrap for a text
// shorter than the suffix.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Returns the first match or nullptr. The pointer leads into the vector, so it must not be used
// after that vector has grown.
const Quantity* find_quantity(const std::vector<Quantity>& quantities, NameId key) {
  for (const auto& quantity : quantities)
    if (quantity.key == key) return &quantity;
  return nullptr;
}

// A SimulationObject or GraphicObject found in the first pass, by DWSIM name.
struct GraphicEntry {
  pugi::xml_node node;
  // Counted in the first pass so that a connector's index can be checked against a graphic that
  // comes later in the file.
  int inputs = 0;
  int outputs = 0;
};

class SimulationReader {
 public:
  SimulationReader(std::string_view xml, const std::string& file) : doc_(xml, file) {}
  SimulationReader(DocumentBytes xml, const std::string& file) : doc_(std::move(xml), file) {}

  // To be called once per reader: the result is moved out at the end, and the maps stay filled.
  // The renaming has to come before any section is read, since all later look-ups use the newer
  // names.
  Simulation read() {
    const pugi::xml_node root = doc_.root();
    if (std::string_view(root.name()) != kRootName)
      doc_.fail(root, std::string("root element is <") + quote_for_message(root.name(), 80) + ">, expected <" + kRootName + ">");
    const BuildVersion version = saved_build_version(root);
    // Read as DWSIM reads a file of a version before 5 (or of none): with its older names renamed first.
    const size_t renamed = saved_before_version_5(root, version) ? upgrade_before_version_5(doc_) : 0;
    // An older file in which nothing had to be renamed is read as a current one, without a notice
    // and with its errors unchanged.
    if (renamed == 0) return read_sections(root);
    result_.notices.push_back({doc_.place(root), "saved by a DWSIM before version 5 (BuildVersion " +
                                                     version_text(version) + "): " + std::to_string(renamed) +
                                                     " of its older element, setting and class names read as DWSIM "
                                                     "renames them on opening it"});
    // The error keeps its file and place and only gains the remark on the older version, as its
    // wording may use a renamed element that the reader will not find in the file.
    try {
      return read_sections(root);
    } catch (const FormatError& error) {
      throw FormatError(error.file(), error.place(),
                        error.problem() + " (the file was saved by a DWSIM before version 5, BuildVersion " +
                            version_text(version) + "; the reader reads such files as DWSIM 5 and later upgrade them)");
    }
  }

 private:
  // Runs the passes in the order they depend on each other.
  Simulation read_sections(pugi::xml_node root) {
    // DWSIM reads the version and the date only where it finds them.
    const pugi::xml_node general = root.child("GeneralInfo");
    const pugi::xml_node settings = doc_.child(root, "Settings");
    const pugi::xml_node objects = doc_.child(root, "SimulationObjects");
    const pugi::xml_node graphics = doc_.child(root, "GraphicObjects");
    const pugi::xml_node compounds = doc_.child(root, "Compounds");

    result_.file = doc_.file();
    result_.saved_on = doc_.optional_text_of_child(general, "SavedOn");
    result_.name = doc_.optional_text_of_child(settings, "SimulationName");
    result_.description = doc_.optional_text_of_child(settings, "SimulationComments");
    result_.author = doc_.optional_text_of_child(settings, "SimulationAuthor");
    result_.saved_by = saved_by(general, objects);

    // Phases may only list compounds already marked here, and objects need the references and the
    // graphics' tags to file their values. Drawings look up the tag and type of their object, and
    // ports need both drawings and streams, so neither can move ahead of read_objects.
    read_compounds(compounds);
    read_references(root);
    index_graphics(graphics);
    read_objects(objects);
    read_drawings();
    attach_ports();
    result_.index();
    // A member is not moved implicitly on return, so without std::move the whole simulation would
    // be copied.
    return std::move(result_);
  }

  // DWSIM and its version: the build that saved the file, which newer files
  // leave out; then the version of the DWSIM class that saved the first stream.
  std::string saved_by(pugi::xml_node general, pugi::xml_node objects) const {
    // The loop runs only while the version is empty, so a material stream without a ProductVersion
    // is passed over and the next one is tried. With nothing found the result is empty, not "DWSIM
    // " with no number after it.
    std::string version = doc_.optional_text_of_child(general, "BuildVersion");
    for (auto node = objects.child("SimulationObject"); version.empty() && node; node = node.next_sibling("SimulationObject"))
      if (ends_with(doc_.optional_text_of_child(node, "Type"), ".MaterialStream"))
        version = doc_.optional_text_of_child(node, "ProductVersion");
    return version.empty() ? std::string() : "DWSIM " + version;
  }

  // What objects refer to by identifier besides other objects: property
  // packages by their tag (as DWSIM shows them), reaction sets by name.
  void read_references(pugi::xml_node root) {
    // The order of `names` is the order of preference: the first field with a text is taken. For
    // an identifier listed twice, emplace keeps the earlier name. A missing section is an empty
    // node with no children, so it adds nothing.
    const auto name_by = [&](pugi::xml_node list, const char* item, std::initializer_list<const char*> names) {
      for (auto node : list.children(item)) {
        const std::string id = doc_.optional_text_of_child(node, "ID");
        for (const char* field : names)
          if (std::string name = doc_.optional_text_of_child(node, field); !id.empty() && !name.empty()) {
            named_.emplace(id, std::move(name));
            break;
          }
      }
    };
    // A package with an empty Tag falls back to its ComponentName, such as "NRTL".
    name_by(root.child("PropertyPackages"), "PropertyPackage", {"Tag", "ComponentName"});
    name_by(root.child("ReactionSets"), "ReactionSet", {"Name"});
  }

  // Marks each name in is_compound_, which read_phase later checks phases against, and keeps the
  // constants the unit table knows.
  void read_compounds(pugi::xml_node section) {
    for (auto node : section.children("Compound")) {
      Compound compound;
      compound.name = doc_.text_of_child(node, "Name");
      if (compound.name.empty()) doc_.fail(node.child("Name"), "compound name is empty");
      // A reference to the mark for this name's id: already set means the exact name came before.
      // "Water" listed twice fails on this mark, while "Water" and "WATER" have different ids and
      // fail on the folded name below.
      uint8_t& listed = entry_for(is_compound_, names().add(compound.name));
      if (listed)
        doc_.fail(node.child("Name"), "compound \"" + quote_for_message(compound.name, 80) + "\" is listed twice");
      listed = 1;
      // Components are keyed ignoring case: the second would be filed onto the first.
      if (const auto [first, fresh] = compound_keys_.emplace(fold_case_utf8(compound.name), compound.name); !fresh)
        doc_.fail(node.child("Name"), "compound \"" + quote_for_message(compound.name, 80) + "\" differs from \"" +
                                          quote_for_message(first->second, 80) + "\" only in letter case");
      compound.formula = doc_.optional_text_of_child(node, "Formula");
      compound.cas_number = doc_.optional_text_of_child(node, "CAS_Number");
      for (auto field = node.first_child(); field; field = field.next_sibling()) {
        // The table decides what counts as a constant: a null unit means the element is something
        // else, such as the name or the formula read above.
        const char* unit = compound_constant_unit(field.name());
        if (unit == nullptr) continue;
        const NameId key = names().add(field.name());
        // The first of a repeated element wins, and the later one is passed over before its number
        // is read.
        if (find_quantity(compound.constants, key)) continue;
        compound.constants.push_back({key, names().add(unit), kNoName, kNoName, doc_.number(field)});
      }
      result_.compounds.push_back(std::move(compound));
    }
  }

  // The first pass over the graphics: the entries DWSIM loads, each by its
  // name, and how many connectors each has.
  void index_graphics(pugi::xml_node section) {
    // Fills graphics_ for look-up by name and graphic_order_ for file order, which the unordered
    // map does not keep.
    for (auto node : section.children("GraphicObject")) {
      // DWSIM reads an entry's Type and ObjectType before anything else and
      // skips one it cannot make from them, going on with the next.
      const bool typed = !doc_.optional_text_of_child(node, "Type").empty();
      if (!typed || !node.child("ObjectType")) {
        result_.notices.push_back({doc_.place(node), std::string("graphics entry without ") +
                                                         (typed ? "an <ObjectType>" : "a <Type>") +
                                                         ": skipped, as DWSIM skips a graphics entry it cannot load"});
        // Remembered so that read_attachment can tell a connection to a skipped entry, which it
        // leaves open with a notice, from one to a name that is nowhere in the file, which is an
        // error.
        if (const std::string name = doc_.optional_text_of_child(node, "Name"); !name.empty()) skipped_graphics_.insert(name);
        continue;
      }
      std::string name = doc_.optional_text_of_child(node, "Name");
      // DWSIM names an unnamed graphic by its tag, save the kinds whose connectors the object makes.
      if (name.empty() && !names_itself(short_class(doc_.text_of_child(node, "Type"))))
        name = doc_.optional_text_of_child(node, "Tag");
      if (name.empty()) {
        result_.notices.push_back(
            {doc_.place(node), "graphics entry without a name or tag: skipped, as no object can be drawn by it"});
        continue;
      }
      GraphicEntry entry{node, count_connectors(node, "InputConnectors"), count_connectors(node, "OutputConnectors")};
      // Two entries under one name would make attachments to it ambiguous, so the file is refused.
      // A name taken from the tag counts as well, and the place reported is then the entry itself
      // if it has no <Name>.
      if (!graphics_.emplace(name, entry).second)
        doc_.fail(node.child("Name") ? node.child("Name") : node,
                  "graphic object name \"" + quote_for_message(name, 80) + "\" is used twice");
      graphic_order_.emplace_back(name, node);
    }
  }

  // Graphics whose empty name DWSIM leaves empty: columns, CAPE-OPEN and external units.
  static bool names_itself(std::string_view graphic_class) {
    return graphic_class == "RigorousColumnGraphic" || graphic_class == "AbsorptionColumnGraphic" ||
           graphic_class == "CAPEOPENGraphic" || graphic_class == "ExternalUnitOperationGraphic";
  }

  // A graphic without this list gives an empty node, and so 0.
  static int count_connectors(pugi::xml_node graphic, const char* list) {
    int count = 0;
    for ([[maybe_unused]] auto connector : graphic.child(list).children("Connector")) ++count;
    return count;
  }

  // Works in two stages, as a column may name a feed that comes later in the file: the first
  // collects all objects and settles their tags, the second reads their values with the complete
  // map of tags at hand.
  void read_objects(pugi::xml_node section) {
    struct Pending {
      pugi::xml_node node;
      std::string id;
      std::string full_type;
      pugi::xml_node tag_node;
      std::string tag;
    };
    std::vector<Pending> pending;
    std::unordered_set<std::string> ids;
    for (auto node : section.children("SimulationObject")) {
      Pending item{node, doc_.optional_text_of_child(node, "Name"), doc_.optional_text_of_child(node, "Type"), {}, {}};
      // DWSIM makes an object from its Type and finds its graphic by its Name; without either it skips it.
      if (item.id.empty() || item.full_type.empty()) {
        result_.notices.push_back({doc_.place(node), std::string("object without ") +
                                                         (item.id.empty() ? "a <Name>" : "a <Type>") +
                                                         ": skipped, as DWSIM skips an object it cannot load"});
        continue;
      }
      // Object names are the keys of the position maps and of tag_of_, so a repeated one would
      // hide an object.
      if (!ids.insert(item.id).second) doc_.fail(node.child("Name"), "object name \"" + quote_for_message(item.id, 80) + "\" is used twice");
      if (const auto graphic = graphics_.find(item.id); graphic != graphics_.end()) {
        // The node is kept beside its text so that a notice about a changed tag can point at the
        // tag rather than at the object.
        item.tag_node = graphic->second.node.child("Tag");
        item.tag = doc_.optional_text_of_child(graphic->second.node, "Tag");
      } else {
        result_.notices.push_back({doc_.place(node), "object \"" + quote_for_message(item.id, 80) +
                                                         "\" has no GraphicObject; its name is used as its tag"});
      }
      pending.push_back(std::move(item));
    }

    // One request per object in the same order, so tags[i] belongs to pending[i] in the loops
    // below.
    std::vector<TagRequest> requests;
    for (const auto& item : pending) requests.push_back({item.tag, item.id});
    const std::vector<std::string> tags = make_unique_tags(requests);
    // A column names its feeds and products by object name; they are shown by tag.
    for (size_t i = 0; i < pending.size(); ++i) tag_of_[pending[i].id] = tags[i];
    for (size_t i = 0; i < pending.size(); ++i) {
      const auto& item = pending[i];
      // An object without a tag of its own gets no notice here, since nothing it had was changed.
      if (!item.tag.empty() && tags[i] != item.tag) {
        const pugi::xml_node where = item.tag_node ? item.tag_node : item.node;
        result_.notices.push_back({doc_.place(where), "tag \"" + quote_for_message(item.tag, 80) + "\" of \"" +
                                                          quote_for_message(item.id, 80) +
                                                          "\" is used by an earlier object too; renamed \"" +
                                                          quote_for_message(tags[i], 80) + "\""});
      }
      // The dot in the suffix makes the whole class name count: a class called "MyMaterialStream"
      // would not match. Whatever is not one of the two streams is read as a unit operation.
      if (ends_with(item.full_type, ".MaterialStream") || ends_with(item.full_type, ".EnergyStream")) {
        // The size before push_back is the position the stream is about to take: 0 for the first
        // one.
        stream_at_.emplace(item.id, result_.streams.size());
        result_.streams.push_back(read_stream(item.node, item.id, item.full_type, tags[i], item.tag));
      } else {
        unit_at_.emplace(item.id, result_.unit_operations.size());
        result_.unit_operations.push_back(read_unit_operation(item.node, item.id, item.full_type, tags[i], item.tag));
      }
    }
  }

  // An object without <Calculated> counts as not calculated.
  void read_status(pugi::xml_node node, bool& calculated, std::string& error_message) const {
    calculated = doc_.optional_bool(node, "Calculated").value_or(false);
    error_message = doc_.optional_text_of_child(node, "ErrorMessage");
  }

  // An energy stream ends early with at most one EnergyFlow value. A material stream must have a
  // mixture phase, which goes first in `phases`, followed by the phases that are present, in file
  // order.
  Stream read_stream(pugi::xml_node node, const std::string& id, const std::string& full_type, const std::string& tag,
                     const std::string& original_tag) {
    Stream stream;
    stream.id = id;
    stream.tag = tag;
    stream.original_tag = original_tag;
    stream.type = short_class(full_type);
    stream.kind = ends_with(full_type, ".EnergyStream") ? StreamKind::energy : StreamKind::material;
    read_status(node, stream.calculated, stream.error_message);
    stream.values = object_values_.stream_values(node, stream.type);
    if (stream.kind == StreamKind::energy) {
      if (const pugi::xml_node flow = node.child("EnergyFlow"))
        stream.energy_flow.push_back({names().add("EnergyFlow"), names().add("kW"), kNoName, kNoName, doc_.number(flow)});
      return stream;
    }
    const pugi::xml_node phases = doc_.child(node, "Phases");
    std::vector<Phase> all;
    for (auto phase_node : phases.children("Phase")) all.push_back(read_phase(phase_node));
    const auto mixture = std::find_if(all.begin(), all.end(), [](const Phase& p) { return p.id == kMixturePhase; });
    if (mixture == all.end()) doc_.fail(phases, "material stream has no mixture phase (<ID>0</ID>)");

    // Worked out before the phases are moved out of `all` below.
    const std::optional<double> vapor = vapor_fraction(all);
    // Starts at 1 for the mixture, to which each present phase adds one: with vapour and liquid
    // present it is 3. The count must agree with the loop below, because a push_back beyond the
    // reserved room would move the elements and leave `overall` dangling.
    size_t kept = 1;
    for (const auto& phase : all) kept += phase.id != kMixturePhase && is_present(phase);
    stream.phases.reserve(kept);  // `overall` stays where it is
    Phase& overall = stream.phases.emplace_back(std::move(*mixture));
    if (vapor) overall.properties.push_back({vapor_fraction_, kNoName, kNoName, kNoName, *vapor});
    for (auto& phase : all) {
      if (phase.id == kMixturePhase || !is_present(phase)) continue;
      // DWSIM keeps T and P on the mixture only; phases at equilibrium share them.
      for (const NameId shared : {temperature_, pressure_}) {
        // A temperature or pressure the phase states itself is kept; only a missing one is copied
        // from the mixture.
        if (find_quantity(phase.properties, shared)) continue;
        if (const Quantity* value = find_quantity(overall.properties, shared)) phase.properties.push_back(*value);
      }
      stream.phases.push_back(std::move(phase));
    }
    return stream;
  }

  // A phase without a molar fraction counts as absent, as does one whose fraction is 0 or not a
  // number.
  bool is_present(const Phase& phase) const {
    const Quantity* fraction = find_quantity(phase.properties, molarfraction_);
    return fraction != nullptr && fraction->value > 0.0;
  }

  // The Vapor phase's molar fraction. DWSIM writes none for a phase that is
  // absent; when the overall liquid and the solid then make up the whole
  // stream, its vapour fraction is 0. Nothing when the file does not say.
  std::optional<double> vapor_fraction(const std::vector<Phase>& phases) const {
    // A fraction stated for the vapour is returned at once. Otherwise liquid 0.75 and solid 0.25
    // add up to 1 and give 0, while liquid 0.9 alone gives nothing.
    double rest = 0.0;
    bool rest_known = false;
    for (const auto& phase : phases) {
      const Quantity* fraction = find_quantity(phase.properties, molarfraction_);
      if (fraction == nullptr) continue;
      if (phase.id == kVaporPhase) return fraction->value;
      if (phase.id == kOverallLiquidPhase || phase.id == kSolidPhase) {
        rest += fraction->value;
        rest_known = true;
      }
    }
    // Compared exactly on purpose of certainty: a sum that only comes near 1 leaves open whether
    // some vapour is present, so no value is given.
    if (rest_known && rest == 1.0) return 0.0;
    return std::nullopt;
  }

  // Reads through the shared buffer values_read_, first the phase's own fields and then those of
  // each compound, and copies the buffer out after each group.
  Phase read_phase(pugi::xml_node node) {
    Phase phase;
    phase.id = doc_.int_of_child(node, "ID");
    phase.name = names().add(doc_.optional_text_of_child(node, "Name"));
    const pugi::xml_node properties = doc_.child_with_elements(node, "Properties");
    // DWSIM writes all eight phases, most of them absent: their values are
    // checked as any others, but only their molar fraction is kept.
    const pugi::xml_node fraction = properties.child("molarfraction");
    // Decided before the loop, since fields ahead of the molar fraction need the answer too. The
    // mixture is kept whatever its fraction, and a fraction with child elements is not read as a
    // number.
    const bool kept =
        phase.id == kMixturePhase || (fraction && !has_element_children(fraction) && doc_.number(fraction) > 0.0);
    if (properties) {
      // These steps open a new group: an empty buffer, a new group number so that each name counts
      // as unseen again, and places counted from the start. Leaving out the new number would drop
      // the fields as repeats of the last group's.
      values_read_.clear();
      ++group_;
      size_t place = 0;
      for (auto field = properties.first_child(); field; field = field.next_sibling())
        read_number_field(field, kept || field == fraction, FieldGroup::phase, place);
      // Room for the temperature and pressure a phase shares, or the mixture's vapour fraction.
      phase.properties.reserve(values_read_.size() + 2);
      // Copied rather than moved, so the buffer keeps its storage for the next group.
      phase.properties.assign(values_read_.begin(), values_read_.end());
    }
    if (const pugi::xml_node compounds = doc_.child_with_elements(node, "Compounds")) {
      for (auto compound_node : compounds.children("Compound")) {
        CompoundAmounts amounts;
        const pugi::xml_node name = doc_.child(compound_node, "Name");
        amounts.compound = names().add(doc_.text_view(name));
        // Adding the name to the table does not make it a compound: only read_compounds sets this
        // mark, so a name absent from that section is still 0 here.
        if (!entry_for(is_compound_, amounts.compound))
          doc_.fail(name, "compound \"" + std::string(names()[amounts.compound]) +
                              "\" is not in the file's <Compounds> section");
        values_read_.clear();
        ++group_;
        size_t place = 0;
        for (auto field = compound_node.first_child(); field; field = field.next_sibling())
          read_number_field(field, kept, FieldGroup::compound, place);
        if (!kept) continue;
        amounts.amounts.assign(values_read_.begin(), values_read_.end());
        phase.compounds.push_back(std::move(amounts));
      }
    }
    return phase;
  }

  // Selects which unit of a name applies and which list of remembered names is used.
  enum class FieldGroup { phase, compound };

  // Appends a numeric leaf of a phase or of its compounds to values_read_
  // when `keep`, or only checks it. A name DWSIM writes as a number must be
  // one; other leaves holding text are DWSIM's descriptions of the phase or
  // compound, not values of the stream. Only the first of a name counts.
  // `place` counts the group's leaves so far.
  void read_number_field(pugi::xml_node field, bool keep, FieldGroup group, size_t& place) {
    // Elements with children are sections, not values, and take no place in the count.
    if (field.type() != pugi::node_element || has_element_children(field)) return;
    std::vector<NameId>& met = group == FieldGroup::phase ? phase_names_met_ : compound_names_met_;
    // `place` starts at 0 and goes up by one per leaf, so it is at most the size of the list, and
    // one new entry is enough to make met[place] valid.
    if (place == met.size()) met.push_back(kNoName);
    // Hands over the id met at this place in the previous group of the same kind, then stores the
    // id found now for the next group.
    const NameId key = met[place] = names().add(field.name(), met[place]);
    ++place;
    // Holds the number of the group in which the name was last met. An equal number means a repeat
    // within this phase or compound, which is skipped without a check of its text.
    uint32_t& last_group = entry_for(group_of_, key);
    if (last_group == group_) return;
    last_group = group_;
    const FieldFacts& facts = facts_of(key);
    ParsedNumber parsed;
    const std::string_view value = doc_.leaf_text(field, parsed);
    // A name the tables do not know may hold any text and is passed over. A known one, such as
    // temperature holding "abc", goes on to number_of with its problem still recorded in `parsed`.
    if (parsed.problem == NumberProblem::not_a_number && !facts.known) return;
    const double number = doc_.number_of(field, value, parsed);
    if (keep)
      values_read_.push_back({key, group == FieldGroup::phase ? facts.phase_unit : facts.amount_unit, kNoName,
                              kNoName, number});
  }

  // What the unit tables say of a name met in a phase or among its compounds.
  struct FieldFacts {
    // Tells an entry not filled yet from a name that was looked up and has no known unit.
    bool looked_up = false;
    bool known = false;  // DWSIM writes it as a number
    NameId phase_unit = kNoName;
    NameId amount_unit = kNoName;
  };
  // Looks a name up on its first use and then answers from field_facts_. Both units are stored at
  // once, since the same name can occur in a phase and among its compounds.
  const FieldFacts& facts_of(NameId key) {
    FieldFacts& facts = entry_for(field_facts_, key);
    if (!facts.looked_up) {
      const std::string_view name = names()[key];
      facts = {true, is_phase_property(name) || is_compound_amount(name), names().add(phase_property_unit(name)),
               names().add(compound_amount_unit(name))};
    }
    return facts;
  }

  Names& names() { return result_.names; }

  // Leaves `ports` empty; attach_ports fills it once the drawings are read.
  UnitOperation read_unit_operation(pugi::xml_node node, const std::string& id, const std::string& full_type,
                                    const std::string& tag, const std::string& original_tag) {
    UnitOperation block;
    block.id = id;
    block.tag = tag;
    block.original_tag = original_tag;
    block.full_type = full_type;
    block.type = short_class(full_type);
    read_status(node, block.calculated, block.error_message);
    block.results = object_values_.block_values(node, block.type);
    return block;
  }

  void read_drawings() {
    for (const auto& [name, node] : graphic_order_) {
      result_.drawings.push_back(read_drawing(node, name));
      // The drawing has already been added, so its position is the size less one.
      drawing_at_.emplace(result_.drawings.back().id, result_.drawings.size() - 1);
    }
  }

  Drawing read_drawing(pugi::xml_node node, const std::string& name) {
    Drawing drawing;
    drawing.id = name;
    // An object's graphic takes the unique tag, which can differ from the one in the file. A
    // graphic that belongs to no object keeps its own tag, which may repeat.
    const auto tag = tag_of_.find(drawing.id);
    drawing.tag = tag != tag_of_.end() ? tag->second : doc_.optional_text_of_child(node, "Tag");
    drawing.object_type = graphic_object_type(doc_.optional_text_of_child(node, "ObjectType"));
    drawing.graphic_type = short_class(doc_.optional_text_of_child(node, "Type"));
    drawing.position = {doc_.finite_number_of_child(node, "X"), doc_.finite_number_of_child(node, "Y")};
    drawing.width = doc_.finite_number_of_child(node, "Width");
    drawing.height = doc_.finite_number_of_child(node, "Height");
    if (drawing.width < 0 || drawing.height < 0) doc_.fail(node.child("Width"), "negative size");
    drawing.rotation = doc_.optional_finite_number(node, "Rotation").value_or(0.0);
    drawing.flipped_horizontally = doc_.optional_bool(node, "FlippedH").value_or(false);
    drawing.flipped_vertically = doc_.optional_bool(node, "FlippedV").value_or(false);
    // Centred on the box in x and 20 beyond its far edge in y: a box at (100, 50), 40 wide and 30
    // high, puts the label at (120, 100).
    drawing.label.anchor = {drawing.position.x + drawing.width / 2, drawing.position.y + drawing.height + 20};
    drawing.label.font_size = doc_.optional_finite_number(node, "FontSize").value_or(10.0);
    drawing.label.visible = doc_.optional_bool(node, "DrawLabel").value_or(true);

    // Null for a stream or a graphic without an object, which leaves the type empty in the look-up
    // of connector spots.
    const UnitOperation* block = find_in(result_.unit_operations, unit_at_, drawing.id);
    const std::string unit_type = block != nullptr ? block->type : std::string();
    // The connectors' places and headings are worked out from `drawing`, so its type, position,
    // size, rotation and flips must be set before this.
    read_connectors(node, "InputConnectors", ConnectorList::input, unit_type, drawing);
    read_connectors(node, "OutputConnectors", ConnectorList::output, unit_type, drawing);
    read_connectors(node, "EnergyConnector", ConnectorList::energy, unit_type, drawing);
    return drawing;
  }

  // Objects by name, kept as the lists fill.
  using Positions = std::unordered_map<std::string, size_t>;
  // The maps hold positions instead of pointers, so they stay right while the lists grow. The
  // pointer returned does not, and must be used before the next item is added.
  template <typename Item>
  static const Item* find_in(const std::vector<Item>& items, const Positions& positions, const std::string& id) {
    // Counts look-ups only; the result does not depend on it.
    ++look_up_steps;
    const auto found = positions.find(id);
    return found == positions.end() ? nullptr : &items[found->second];
  }

  void read_connectors(pugi::xml_node graphic, const char* list_name, ConnectorList list, const std::string& unit_type,
                       Drawing& drawing) {
    // The count is needed before the first connector is placed, as its spot depends on how many
    // share the list.
    const int count = count_connectors(graphic, list_name);
    int index = 0;
    for (auto node : graphic.child(list_name).children("Connector")) {
      Connector connector;
      connector.list = list;
      connector.index = index;
      std::optional<ConnectorSpot> spot = known_connector_spot(drawing.object_type, unit_type, list, index, count);
      // Set before the fallback fills `spot`, after which a generic spot could not be told from a
      // known one.
      connector.layout_known = spot.has_value();
      if (!spot) spot = generic_connector_spot(list, index, count);
      connector.name = spot->name;
      connector.energy = spot->energy;
      connector.position = place_on_box(spot->fx, spot->fy, drawing);
      connector.facing = turn_heading(spot->facing, drawing);
      connector.attached = doc_.optional_bool_attribute(node, "IsAttached").value_or(false);
      // Runs after the name, spot and energy flag are set, because it may replace the energy flag
      // and take `attached` back.
      if (connector.attached) read_attachment(node, list, connector);
      drawing.connectors.push_back(std::move(connector));
      ++index;
    }
  }

  // Finds the other end of an attached connector and checks it against the first pass, which has
  // indexed the whole section, so the other graphic may come later in the file.
  void read_attachment(pugi::xml_node node, ConnectorList list, Connector& connector) {
    const bool inbound = list == ConnectorList::input;
    const char* id_name = inbound ? "AttachedFromObjID" : "AttachedToObjID";
    const char* index_name = inbound ? "AttachedFromConnIndex" : "AttachedToConnIndex";
    // An energy connector is read by what it is attached to, or by what it is attached from when
    // the file has only that attribute.
    if (list == ConnectorList::energy && !node.attribute(id_name)) {
      id_name = "AttachedFromObjID";
      index_name = "AttachedFromConnIndex";
    }
    connector.attached_id = doc_.attribute(node, id_name);
    if (connector.attached_id.empty()) doc_.fail(node, std::string("attached connector has no ") + id_name);
    const auto other = graphics_.find(connector.attached_id);
    // DWSIM leaves a connection to an entry it skipped unmade, and goes on.
    if (other == graphics_.end() && skipped_graphics_.count(connector.attached_id) != 0) {
      result_.notices.push_back({doc_.place(node), "attached to \"" + quote_for_message(connector.attached_id, 80) +
                                                       "\", whose graphics entry was skipped; left unconnected"});
      // Cleared together, so that attach_ports passes over this connector and no name of a skipped
      // entry remains in the drawing.
      connector.attached = false;
      connector.attached_id.clear();
      return;
    }
    if (other == graphics_.end())
      doc_.fail(node, std::string(id_name) + " \"" + quote_for_message(connector.attached_id, 80) + "\" names no graphic object");
    connector.attached_index = doc_.optional_int_attribute(node, index_name).value_or(-1);
    // The index counts the other end's outlets for an inlet, its inlets for an
    // outlet; -1 means the other end's energy connector.
    const int limit = inbound ? other->second.outputs : other->second.inputs;
    if (connector.attached_index < -1 || connector.attached_index >= limit)
      doc_.fail(node, std::string(index_name) + " " + std::to_string(connector.attached_index) +
                          " is out of range: \"" + quote_for_message(connector.attached_id, 80) + "\" has " +
                          std::to_string(limit) + (inbound ? " outlet" : " inlet") + " connectors");
    // What the file states overrides the energy flag that came with the spot; without a ConnType
    // the flag stays.
    if (const std::string type = doc_.attribute(node, "ConnType"); !type.empty()) connector.energy = type == "ConEn";
  }

  // A block's ports: its attached connectors, seen from the block.
  void attach_ports() {
    // A block without a drawing gets no ports, as connectors are known from the drawing alone.
    for (auto& block : result_.unit_operations) {
      const Drawing* drawing = find_in(result_.drawings, drawing_at_, block.id);
      if (drawing == nullptr) continue;
      for (const auto& connector : drawing->connectors) {
        if (!connector.attached) continue;
        const Stream* stream = find_in(result_.streams, stream_at_, connector.attached_id);
        if (stream == nullptr) {
          result_.notices.push_back({"GraphicObjects", "connector \"" + connector.name + "\" of \"" +
                                                           quote_for_message(block.tag, 80) + "\" is attached to \"" +
                                                           quote_for_message(connector.attached_id, 80) +
                                                           "\", which is not a stream; no port made"});
          continue;
        }
        Port port;
        port.name = connector.name;
        port.list = connector.list;
        port.index = connector.index;
        port.energy = connector.energy;
        // Only the input list gives inlets; connectors of the output list and of the energy list
        // both count as outlets.
        port.direction = connector.list == ConnectorList::input ? PortDirection::inlet : PortDirection::outlet;
        port.stream_id = stream->id;
        port.stream_tag = stream->tag;
        port.stream_kind = stream->kind;
        block.ports.push_back(std::move(port));
      }
    }
  }

  XmlDocument doc_;
  Simulation result_;
  std::unordered_map<std::string, std::string> compound_keys_;  // folded name -> name
  std::unordered_map<std::string, GraphicEntry> graphics_;
  std::vector<std::pair<std::string, pugi::xml_node>> graphic_order_;  // the entries read, by name, in file order
  std::unordered_set<std::string> skipped_graphics_;  // names of the entries skipped
  TagOfObject tag_of_;
  NameOfReference named_;
  Positions stream_at_, unit_at_, drawing_at_;
  // Keeps references to the members named here, so they must be declared above it, as members are
  // made in the order of declaration. For the same reason a reader must not be copied: the copy
  // would work on the members of the original.
  ObjectValues object_values_{doc_, result_.names, tag_of_, named_};
  // Added once when the reader is made, so that phase values can be compared by id rather than by
  // text. Needs result_ to be made first.
  const NameId molarfraction_ = names().add("molarfraction");
  const NameId temperature_ = names().add("temperature");
  const NameId pressure_ = names().add("pressure");
  const NameId vapor_fraction_ = names().add("vapor_fraction");
  // By NameId: whether it is a compound of the file's list, facts of phase
  // fields, and the group of fields (a phase's, a compound's) it was last met in.
  std::vector<uint8_t> is_compound_;
  std::vector<FieldFacts> field_facts_;
  std::vector<uint32_t> group_of_;
  // Goes up before each group is read, so the first group is 1 and a 0 in group_of_ means the name
  // has not been met.
  uint32_t group_ = 0;
  // The names met at each place of the last phase's and compound's fields.
  std::vector<NameId> phase_names_met_, compound_names_met_;
  std::vector<Quantity> values_read_;
};

}  // namespace

// `file` is not opened; it names the source in errors and in the result.
Simulation read_simulation_xml(std::string_view xml, const std::string& file) {
  return SimulationReader(xml, file).read();
}

// The bytes are handed over to the reader rather than copied, so `document` must not be used for
// its text afterwards.
Simulation read_simulation(const std::string& path) {
  DocumentText document = load_document_text(path);
  return SimulationReader(std::move(document.xml), path).read();
}

// The handler for bad_alloc has to come before the one for std::exception, its base class, which
// would otherwise catch it. An exception of a type outside these would end the program, as the
// function is noexcept.
ReadOutcome try_read_simulation(const std::string& path) noexcept {
  ReadOutcome outcome;
  try {
    outcome.simulation = read_simulation(path);
  } catch (const FormatError& error) {
    outcome.error = error;
  } catch (const std::bad_alloc&) {
    outcome.error = FormatError(path, "file", "out of memory while reading");
  } catch (const std::exception& error) {
    outcome.error = FormatError(path, "file", error.what());
  }
  return outcome;
}

}  // namespace tqmapper::dwsim
