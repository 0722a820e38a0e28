/*
 * Finds out which DWSIM version saved a document and brings the names in older documents up to the
 * current ones. The version read from the header decides whether a document predates version 5;
 * without a usable one, an old element name among the simulation objects does. That question has
 * to be asked before the upgrade, which renames the very element it looks for. The upgrade edits
 * the document in place, using the tables below for element names, setting texts and class names.
 * Object types of drawings are translated separately, as plain strings.
 */
#include "dwsim/saved_version.h"

#include <charconv>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tqmapper::dwsim {
namespace {

// Element names, renamed wherever they stand.
constexpr std::pair<std::string_view, const char*> kRenamedElements[] = {
    {"TipoObjeto", "ObjectType"},   {"Nome", "Name"},
    {"Descricao", "Description"},   {"Tipo", "Type"},
    {"FracaoMolar", "MoleFraction"}, {"FracaoMassica", "MassFraction"},
    {"FracaoDePetroleo", "PetroleumFraction"},
};

// Whole texts of settings (an adjust's or spec's variable roles).
constexpr std::pair<std::string_view, const char*> kRenamedTexts[] = {
    {"Nenhum", "None"},           {"Destino", "Target"},      {"Fonte", "Source"},
    {"Manipulada", "Manipulated"}, {"Referencia", "Referenced"}, {"Controlada", "Controlled"},
};

// These three lists feed both the renames and the quick lookup in upgrade_before_version_5, so a
// class added here reaches both.
constexpr const char* kUnitOperations[] = {
    "Vessel",       "Compressor",       "Expander",       "Heater",           "Cooler",
    "HeatExchanger", "Filter",          "Mixer",          "Splitter",         "ComponentSeparator",
    "ShortcutColumn", "CustomUO",       "CapeOpenUO",     "Flowsheet",        "OrificePlate",
    "SolidsSeparator", "ExcelUO",       "Tank",           "Valve",            "Pump",
    "Pipe",         "DistillationColumn", "AbsorptionColumn", "ReboiledAbsorber", "RefluxedAbsorber",
};
constexpr const char* kReactors[] = {"Reactor_Conversion", "Reactor_Equilibrium", "Reactor_Gibbs", "Reactor_PFR",
                                     "Reactor_CSTR"};
constexpr const char* kSpecialOperations[] = {"Adjust", "Spec", "Recycle", "EnergyRecycle"};

// A text ending in an old class name becomes the class's full name, tried in
// DWSIM's order, each on the text as the ones before left it.
struct ClassRename {
  std::string ending;
  std::string full_name;
};

// Builds the list in the order it is applied. "X.UnitOps.Pump" becomes
// "DWSIM.UnitOperations.UnitOperations.Pump", which no later entry alters; a text that is already
// a full name comes out unchanged.
std::vector<ClassRename> make_class_renames() {
  const std::string material = "DWSIM.Thermodynamics.Streams.MaterialStream";
  const std::string energy = "DWSIM.UnitOperations.Streams.EnergyStream";
  std::vector<ClassRename> renames{{"Streams.MaterialStream", material}, {"Streams.EnergyStream", energy}};
  // Each family's classes under an older prefix.
  const auto add_families = [&](const std::string& units, const std::string& reactors, const std::string& special) {
    for (const char* name : kUnitOperations)
      renames.push_back({units + name, std::string("DWSIM.UnitOperations.UnitOperations.") + name});
    for (const char* name : kReactors)
      renames.push_back({reactors + name, std::string("DWSIM.UnitOperations.Reactors.") + name});
    for (const char* name : kSpecialOperations)
      renames.push_back({special + name, std::string("DWSIM.UnitOperations.SpecialOps.") + name});
  };
  add_families("UnitOps.", "Reactors.", "SpecialOps.");
  renames.push_back({"DWSIM.MaterialStream", material});
  renames.push_back({"DWSIM.EnergyStream", energy});
  add_families("DWSIM.", "DWSIM.", "DWSIM.");
  return renames;
}

bool ends_with(std::string_view text, std::string_view ending) {
  // The length is tested first because the subtraction would wrap around for a text shorter than
  // the ending.
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// One component of a version: a whole number that fits an int.
bool read_component(std::string_view text, int& value) {
  if (text.empty()) return false;
  // from_chars stops at the first character that does not fit, so "5a" is refused by the end
  // check, "-1" by the sign check and a number too large for int by the error code.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

}  // namespace

// Gives a version of two to four components, so "8.6.1" sets all but the revision. A missing
// element reads as empty text and, like any malformed one, yields a version with given unset.
BuildVersion saved_build_version(pugi::xml_node root) {
  const std::string_view text = root.child("GeneralInfo").child("BuildVersion").child_value();
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  BuildVersion version;
  // The upper limit also keeps the loop below inside the four components.
  if (parts.size() < 2 || parts.size() > 4) return {};
  int* components[] = {&version.major, &version.minor, &version.build, &version.revision};
  // Returns a fresh value, since components before the bad one have already been written to
  // version.
  for (size_t i = 0; i < parts.size(); ++i)
    if (!read_component(parts[i], *components[i])) return {};
  version.given = true;
  return version;
}

bool saved_before_version_5(pugi::xml_node root, const BuildVersion& version) {
  // A version that was read settles it: 4.9 is before, 5.0 is not. The search for old names is
  // left for documents without one.
  if (version.given) return version.major < 5;
  for (auto object : root.child("SimulationObjects").children("SimulationObject"))
    if (object.child("Nome")) return true;
  return false;
}

std::string version_text(const BuildVersion& version) {
  if (!version.given) return "none given";
  return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.build) +
         "." + std::to_string(version.revision);
}

// Returns the number of changes, not of elements: one whose name and text both change counts
// twice.
size_t upgrade_before_version_5(XmlDocument& document) {
  // Static because changed may view a full_name in this list, and to build it once.
  static const std::vector<ClassRename> class_renames = make_class_renames();
  static const std::unordered_set<std::string_view> class_names = [] {
    std::unordered_set<std::string_view> names{"MaterialStream", "EnergyStream"};
    for (const char* name : kUnitOperations) names.insert(name);
    for (const char* name : kReactors) names.insert(name);
    for (const char* name : kSpecialOperations) names.insert(name);
    return names;
  }();
  size_t renamed = 0;
  document.edit_elements([&](pugi::xml_node element) {
    const std::string_view name = element.name();
    // The old names begin with T, N, D or F; most elements' do not.
    if (!name.empty() && (name[0] == 'T' || name[0] == 'N' || name[0] == 'D' || name[0] == 'F'))
      for (const auto& [old_name, new_name] : kRenamedElements)
        if (name == old_name) {
          // name views the element's own name, which set_name may overwrite, so the loop ends here
          // without reading it again.
          element.set_name(new_name);
          ++renamed;
          break;
        }
    const std::string_view text = element.child_value();
    // Elements with children are passed over, as their text is not a setting or class name.
    if (text.empty() || has_element_children(element)) return;
    std::string_view changed = text;
    for (const auto& [old_text, new_text] : kRenamedTexts)
      if (changed == old_text) changed = new_text;
    // Only a text whose last part names a class (a capital first) can end in an old class name.
    const size_t dot = changed.rfind('.');
    // The lookup spares most texts the walk through all the renames; "101.325" already stops at
    // the digit after its dot.
    if (dot != std::string_view::npos && dot + 1 < changed.size() && changed[dot + 1] >= 'A' &&
        changed[dot + 1] <= 'Z' && class_names.count(changed.substr(dot + 1)) != 0)
      for (const ClassRename& rename : class_renames)
        if (ends_with(changed, rename.ending)) changed = rename.full_name;
    if (changed != text) {
      // Copied into a string because a string_view need not end in the null that set() expects.
      element.text().set(std::string(changed).c_str());
      ++renamed;
    }
  });
  return renamed;
}

std::string graphic_object_type(std::string object_type) {
  constexpr std::pair<std::string_view, std::string_view> kRenamed[] = {
      {"OT_Ajuste", "OT_Adjust"}, {"OT_Especificacao", "OT_Spec"}, {"OT_Reciclo", "OT_Recycle"},
      {"GO_Texto", "GO_Text"},    {"GO_Figura", "GO_Image"},
  };
  // Replaces each old part wherever it occurs and resumes after the new text: "OT_Especificacao"
  // becomes "OT_Spec" and the search goes on at 7. Other types are returned unchanged.
  for (const auto& [old_part, new_part] : kRenamed)
    for (size_t at = object_type.find(old_part); at != std::string::npos;
         at = object_type.find(old_part, at + new_part.size()))
      object_type.replace(at, old_part.size(), new_part);
  return object_type;
}

}  // namespace tqmapper::dwsim
