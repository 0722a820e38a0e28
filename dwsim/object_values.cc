#include "dwsim/object_values.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "dwsim/si_units.h"
#include "dwsim/text_value.h"

namespace tqmapper::dwsim {
namespace {

bool is_leaf(pugi::xml_node node) { return !has_element_children(node); }

std::vector<pugi::xml_node> elements_of(pugi::xml_node node) {
  std::vector<pugi::xml_node> children;
  for (auto child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) children.push_back(child);
  return children;
}

// Sections that are not values: lists of the choices an editor offers, the
// help texts and unit codes of the dynamic properties (the codes give those
// properties their units), and lists of names another section is labelled by.
bool is_skipped_section(std::string_view name) {
  static const std::unordered_set<std::string_view> skipped{
      "Phases", "DynamicPropertiesDescriptions", "DynamicPropertiesUnitTypes", "EquipmentTypes", "MaterialTypes",
      "HeadTypes", "ComponentIDs", "ComponentIDs_RE", "Elements", "Compounds"};
  return skipped.count(name) != 0;
}

// DWSIM nests sections a few levels deep (a column's estimates: four); a
// deeper file is refused rather than walked without end.
constexpr int kMaxDepth = 16;

// Headline figures, in the order they lead a block's values: conversions and
// extents, a column's duties and reflux ratio, then its stage profile.
constexpr int kRanks = 8;
int rank_of(std::string_view key) {
  static const std::unordered_map<std::string_view, int> ranks{
      {"Conversion", 0}, {"Extent", 1}, {"CondenserDuty", 2}, {"ReboilerDuty", 3}, {"RefluxRatio", 4}};
  if (const auto found = ranks.find(key); found != ranks.end()) return found->second;
  if (key.rfind("Stages.", 0) == 0) return 5;
  if (key.rfind("Results.", 0) == 0) return 6;
  return 7;
}

// The result name of a per-compound or per-reaction section.
std::string keyed_section_name(std::string_view section) {
  if (section == "CompoundConversions" || section == "ReactionConversions") return "Conversion";
  if (section == "ReactionExtents") return "Extent";
  return std::string(section);
}

}  // namespace

// One object's values, into its ObjectValues' list.
class ValueWalker {
 public:
  ValueWalker(ObjectValues& file, std::string_view type)
      : file_(file),
        doc_(file.doc_),
        names_(file.names_),
        type_(names_.add(type)),
        units_(file.units_[static_cast<uint32_t>(type_)]) {
    file_.filed_.clear();
    file_.values_.clear();
  }

  void walk_object(pugi::xml_node object, bool stream) {
    prepare_labels(object);
    for (auto field = object.first_child(); field; field = field.next_sibling()) {
      if (field.type() != pugi::node_element) continue;
      const std::string_view name = field.name();
      const NameId id = names_.add(name);
      if (file_.top_level(id) != ObjectValues::TopLevel::value || (stream && name == "EnergyFlow")) continue;
      if (is_leaf(field)) {
        leaf(field, id, kNoName);
      } else if (name == "Results" && field.child("compids")) {
        column_profile(field);
      } else if (name == "TotalElements") {
        element_totals(field);
      } else {
        section(field, keyed_section_name(name), kNoName);
      }
    }
  }

  std::vector<Quantity> take_in_headline_order() {
    // Each value ranked once, then placed by rank in file order.
    std::vector<Quantity>& values = file_.values_;
    std::vector<int8_t> ranks;
    ranks.reserve(values.size());
    size_t start[kRanks + 1] = {};
    for (const Quantity& value : values) {
      ranks.push_back(static_cast<int8_t>(file_.headline_rank(value.key)));
      ++start[ranks.back() + 1];
    }
    for (int rank = 0; rank < kRanks; ++rank) start[rank + 1] += start[rank];
    std::vector<Quantity> ordered(values.size());
    for (size_t i = 0; i < values.size(); ++i) ordered[start[ranks[i]]++] = values[i];
    return ordered;
  }
  std::vector<Quantity> take() { return {file_.values_.begin(), file_.values_.end()}; }

 private:
  // Labels that sections refer to by position: a column's stages ("01
  // Condenser": number from the top, zero-padded so they sort, and DWSIM's
  // name), a Gibbs reactor's compounds, its elements, and the units of the
  // dynamic properties.
  void prepare_labels(pugi::xml_node object) {
    const std::vector<pugi::xml_node> stages = elements_of(object.child("Stages"));
    const size_t width = std::to_string(stages.size()).size();
    for (size_t i = 0; i < stages.size(); ++i) {
      std::string number = std::to_string(i + 1);
      number.insert(0, width - number.size(), '0');
      const std::string name = doc_.optional_text_of_child(stages[i], "Name");
      stage_labels_.push_back(names_.add(name.empty() ? number : number + " " + name));
    }
    for (auto item : object.child("ComponentIDs").children("Item")) compound_labels_.push_back(names_.add(doc_.text_view(item)));
    for (auto element : object.child("Elements").children("Element"))
      element_labels_.push_back(names_.add(doc_.attribute(element, "ID")));
    for (auto property : object.child("DynamicPropertiesUnitTypes").children("Property")) {
      const std::optional<int> code = parse_int(doc_.optional_text_of_child(property, "Data"));
      dynamic_units_[names_.add(doc_.optional_text_of_child(property, "Name"))] =
          names_.add(code ? unit_of_measure_unit(*code) : "");
    }
  }

  NameId label_of_object(const std::string& id) const {
    const auto found = file_.tag_of_.find(id);
    return names_.add(found == file_.tag_of_.end() ? id : found->second);
  }

  const std::vector<NameId>* positional_labels(const std::string& name, size_t count) const {
    if (name.rfind("InitialEstimates", 0) == 0 && !stage_labels_.empty()) return &stage_labels_;
    if (compound_labels_.size() == count) return &compound_labels_;
    return nullptr;
  }

  NameId position_label(size_t index) const { return names_.add(std::to_string(index + 1)); }

  void add(const Quantity& quantity) {
    if (!file_.filed_.insert(quantity.key, quantity.component)) return;  // DWSIM writes some sections twice
    file_.values_.push_back(quantity);
  }

  NameId unit_for(NameId name, NameId component) const {
    if (names_[name] == "DynamicProperties") {
      const auto found = dynamic_units_.find(component);
      return found == dynamic_units_.end() ? kNoName : found->second;
    }
    return file_.unit_of(units_, type_, name, component);
  }

  // `name` and `field` joined by "."; the view lasts until the next join.
  std::string_view joined(std::string_view name, std::string_view field) {
    file_.joined_.assign(name).append(1, '.').append(field);
    return file_.joined_;
  }

  // A value written as text: a number with its unit, or a text setting.
  // `unit` is the unit its section gives, when it gives one.
  void value_text(pugi::xml_node where, std::string_view text, const ParsedNumber& parsed, NameId name,
                  NameId component, std::optional<NameId> unit = std::nullopt) {
    if (text.empty()) return;
    if (parsed.problem == NumberProblem::out_of_range)
      doc_.fail(where, "number out of range for a double: \"" + quote_for_message(text) + "\"");
    Quantity quantity;
    quantity.key = name;
    quantity.component = component;
    if (parsed.problem == NumberProblem::not_a_number) {
      quantity.text = file_.shown_text(names_.add(text));
    } else {
      quantity.value = parsed.value;
      quantity.unit = unit ? *unit : unit_for(name, component);
    }
    add(quantity);
  }
  void attribute_value(pugi::xml_node where, const char* attribute, NameId name, NameId component) {
    const std::string text = doc_.attribute(where, attribute);
    value_text(where, text, parse_number(text), name, component);
  }

  void leaf(pugi::xml_node field, NameId name, NameId component, std::optional<NameId> unit = std::nullopt) {
    ParsedNumber parsed;
    const std::string_view text = doc_.leaf_text(field, parsed);
    value_text(field, text, parsed, name, component, unit);
  }
  void leaf(pugi::xml_node field, std::string_view name, NameId component, std::optional<NameId> unit = std::nullopt) {
    ParsedNumber parsed;
    const std::string_view text = doc_.leaf_text(field, parsed);
    if (text.empty()) return;
    value_text(field, text, parsed, names_.add(name), component, unit);
  }

  // An item of a list: where an outer list already gave the component, the
  // item's own label joins the name instead.
  std::pair<std::string, NameId> item_key(const std::string& name, NameId component, NameId label) const {
    if (component == kNoName) return {name, label};
    return {name + "." + std::string(names_[label]), component};
  }

  // An item that is a section, a value in its Value attribute, or a leaf.
  void item(pugi::xml_node child, const std::string& item_name, NameId item_component, int depth) {
    if (!is_leaf(child)) section(child, item_name, item_component, depth + 1);
    else if (child.attribute("Value")) attribute_value(child, "Value", names_.add(item_name), item_component);
    else leaf(child, std::string_view(item_name), item_component);
  }

  void section(pugi::xml_node node, const std::string& name, NameId component, int depth = 1) {
    if (depth > kMaxDepth)
      doc_.fail(node, "sections nested more than " + std::to_string(kMaxDepth) + " levels deep");
    std::vector<pugi::xml_node> children;
    for (auto child : elements_of(node))
      if (!(is_leaf(child) && std::string_view(child.name()) == "Type")) children.push_back(child);
    if (children.empty()) return;

    // A solver parameter: its value, bounds and kind.
    if (node.child("Value") && node.child("ParamType")) {
      leaf(node.child("Value"), std::string_view(name), component);
      for (const char* field : {"MinVal", "MaxVal", "ParamType"})
        if (const pugi::xml_node part = node.child(field)) leaf(part, joined(name, field), component);
      return;
    }

    const pugi::xml_node first = children.front();
    // Items keyed by an attribute: compounds, reactions, specs, streams.
    if (first.attribute("ID") || first.attribute("Key")) {
      for (auto child : children) {
        const std::string key = child.attribute("ID") ? doc_.attribute(child, "ID") : doc_.attribute(child, "Key");
        const auto [item_name, item_component] = item_key(name, component, label_of_object(key));
        item(child, item_name, item_component, depth);
      }
      return;
    }

    // Items named by a Name element: stages, dimensions, dynamic properties.
    if (!is_leaf(first) && first.child("Name")) {
      const bool stages = name == "Stages" && children.size() == stage_labels_.size();
      for (size_t i = 0; i < children.size(); ++i) {
        const NameId label =
            stages ? stage_labels_[i] : names_.add(doc_.optional_text_of_child(children[i], "Name"));
        const auto [item_name, item_component] = item_key(name, component, label);
        for (auto field : elements_of(children[i])) {
          const std::string_view field_name = field.name();
          if (field_name == "Name" || field_name == "ID" || field_name == "Type" || field_name == "PropertyType")
            continue;
          const bool whole = field_name == "Value" || field_name == "Data";
          if (is_leaf(field)) leaf(field, whole ? std::string_view(item_name) : joined(item_name, field_name), item_component);
          else section(field, whole ? item_name : std::string(joined(item_name, field_name)), item_component, depth + 1);
        }
      }
      return;
    }

    // Items by position: estimates per stage or per compound.
    const std::string_view item_tag = first.name();
    const bool same_tag = std::all_of(children.begin(), children.end(),
                                      [&](pugi::xml_node c) { return std::string_view(c.name()) == item_tag; });
    const std::string_view section_tag = node.name();
    if (same_tag && (children.size() > 1 || item_tag == "Item" ||
                     (section_tag.size() == item_tag.size() + 1 && section_tag.substr(0, item_tag.size()) == item_tag))) {
      const bool names_only = std::all_of(children.begin(), children.end(), [&](pugi::xml_node c) {
        return is_leaf(c) && !c.attribute("Value") && parse_number(c.child_value()).problem != NumberProblem::none;
      });
      if (names_only) return;  // a list of names or choices, not values
      const std::vector<NameId>* labels = positional_labels(name, children.size());
      for (size_t i = 0; i < children.size(); ++i) {
        const NameId label = labels != nullptr && i < labels->size() ? (*labels)[i] : position_label(i);
        const auto [item_name, item_component] = item_key(name, component, label);
        item(children[i], item_name, item_component, depth);
      }
      return;
    }

    // A record of named fields. A column spec's SpecUnit is the unit its
    // value and calculated value are written in.
    const bool has_spec_unit = static_cast<bool>(node.child("SpecUnit"));
    const NameId spec_unit = has_spec_unit ? names_.add(doc_.optional_text_of_child(node, "SpecUnit")) : kNoName;
    for (auto child : children) {
      const std::string_view field_name = child.name();
      if (!is_leaf(child)) section(child, std::string(joined(name, field_name)), component, depth + 1);
      else if (has_spec_unit && (field_name == "SpecValue" || field_name == "CalculatedValue"))
        leaf(child, joined(name, field_name), component, spec_unit);
      else leaf(child, joined(name, field_name), component);
    }
  }

  // A column's profiles: "{v1; v2; ...}" per stage, and per stage and
  // compound for compositions and K-values (one <data> per stage).
  void column_profile(pugi::xml_node results) {
    std::vector<std::string> compounds;
    const std::string ids = doc_.text(results.child("compids"));
    for (size_t start = 0; start <= ids.size();) {
      const size_t comma = std::min(ids.find(',', start), ids.size());
      if (comma > start) compounds.push_back(ids.substr(start, comma - start));
      start = comma + 1;
    }
    for (auto field : elements_of(results)) {
      const std::string name = std::string("Results.") + field.name();
      if (std::string_view(field.name()) == "compids") continue;
      if (is_leaf(field)) {
        const std::string_view text = doc_.text_view(field);
        if (text.empty() || text.front() != '{') {
          leaf(field, std::string_view(name), kNoName);
          continue;
        }
        const NameId key = names_.add(name);
        size_t stage = 0;
        profile_values(field, text, [&](double value) { profile_value(key, stage_label(stage++), value); });
        continue;
      }
      std::vector<NameId> keys;
      for (size_t j = 0; j < compounds.size(); ++j) keys.push_back(names_.add(joined(name, compounds[j])));
      size_t stage = 0;
      for (auto data : field.children("data")) {
        const NameId label = stage_label(stage++);
        size_t j = 0;
        profile_values(data, doc_.text_view(data), [&](double value) {
          const NameId key = j < keys.size() ? keys[j] : names_.add(joined(name, std::to_string(j + 1)));
          ++j;
          profile_value(key, label, value);
        });
      }
    }
  }

  NameId stage_label(size_t index) const {
    return index < stage_labels_.size() ? stage_labels_[index] : position_label(index);
  }

  void profile_value(NameId key, NameId stage, double value) {
    Quantity quantity;
    quantity.key = key;
    quantity.value = value;
    quantity.unit = unit_for(key, stage);
    quantity.component = stage;
    add(quantity);
  }

  // Each number of a profile "{v1; v2; ...}", in order, to `each`.
  template <typename Each>
  void profile_values(pugi::xml_node where, std::string_view text, Each&& each) const {
    if (text.size() < 2 || text.front() != '{' || text.back() != '}')
      doc_.fail(where, "expected a profile \"{v1; v2; ...}\", found \"" + quote_for_message(text) + "\"");
    const std::string_view inner = text.substr(1, text.size() - 2);
    for (size_t start = 0; start < inner.size();) {
      const size_t end = std::min(inner.find(';', start), inner.size());
      const std::string_view part = inner.substr(start, end - start);
      const ParsedNumber parsed = parse_number(part);
      if (parsed.problem != NumberProblem::none)
        doc_.fail(where, "expected a number in the profile, found \"" + quote_for_message(part) + "\"");
      each(parsed.value);
      start = end + 1;
    }
  }

  // A Gibbs reactor's element amounts: DWSIM writes them as the ID of each
  // Element, in the order of its Elements list.
  void element_totals(pugi::xml_node totals) {
    const NameId name = names_.add("TotalElements");
    size_t i = 0;
    for (auto element : totals.children("Element")) {
      const NameId label = i < element_labels_.size() ? element_labels_[i] : position_label(i);
      attribute_value(element, "ID", name, label);
      ++i;
    }
  }

  ObjectValues& file_;
  const XmlDocument& doc_;
  Names& names_;
  const NameId type_;
  NamePairMap<NameId>& units_;  // the class's units by key and component
  std::vector<NameId> stage_labels_;
  std::vector<NameId> compound_labels_;
  std::vector<NameId> element_labels_;
  std::unordered_map<NameId, NameId> dynamic_units_;
};

ObjectValues::ObjectValues(const XmlDocument& doc, Names& names, const TagOfObject& tag_of,
                           const NameOfReference& named)
    : doc_(doc), names_(names), tag_of_(tag_of), named_(named) {}

NameId ObjectValues::shown_text(NameId text) {
  uint32_t& known = entry_for(shown_texts_, text);
  if (known == 0) {
    const std::string id(names_[text]);
    NameId shown = text;
    if (const auto object = tag_of_.find(id); object != tag_of_.end()) shown = names_.add(object->second);
    else if (const auto other = named_.find(id); other != named_.end()) shown = names_.add(other->second);
    known = static_cast<uint32_t>(shown) + 1;
  }
  return NameId{known - 1};
}

ObjectValues::TopLevel ObjectValues::top_level(NameId name) {
  TopLevel& known = entry_for(top_level_, name);
  if (known == TopLevel::unknown) {
    const std::string_view text = names_[name];
    known = is_bookkeeping(text) ? TopLevel::bookkeeping : is_skipped_section(text) ? TopLevel::skipped : TopLevel::value;
  }
  return known;
}

int ObjectValues::headline_rank(NameId key) {
  int8_t& rank = entry_for(ranks_, key);
  if (rank == 0) rank = static_cast<int8_t>(rank_of(names_[key]) + 1);
  return rank - 1;
}

NameId ObjectValues::unit_of(NamePairMap<NameId>& units, NameId type, NameId key, NameId component) {
  return units.get(key, component, [&] {
    return names_.add(object_value_unit(names_[type], names_[key], names_[component]));
  });
}

std::vector<Quantity> ObjectValues::block_values(pugi::xml_node object, std::string_view type) {
  ValueWalker walker(*this, type);
  walker.walk_object(object, false);
  return walker.take_in_headline_order();
}

std::vector<Quantity> ObjectValues::stream_values(pugi::xml_node object, std::string_view type) {
  ValueWalker walker(*this, type);
  walker.walk_object(object, true);
  return walker.take();
}

bool is_bookkeeping(std::string_view element) {
  static const std::unordered_set<std::string_view> bookkeeping{
      // Identity, carried by the object's id, tag and type.
      "Type", "Name", "Name2", "ComponentName", "ComponentDescription", "ObjectClass", "Prefix", "Description",
      // DWSIM's description of the class itself.
      "ProductName", "ProductDescription", "ProductAuthor", "ProductContactInfo", "ProductPage", "ProductVersion",
      "ProductAssembly",
      // The drawing box, read from the GraphicObject.
      "Left", "Top", "Right", "Bottom", "Width", "Height",
      // Editor and saving state.
      "code", "LastUpdated", "IsDirty", "EditorState", "CanUsePreviousResults", "MobileCompatible",
      "SupportsDynamicMode", "HasPropertiesForDynamicMode", "SupportsParticleSizeDistributions",
      "SupportsRestoreStateAfterError", "Visible", "DebugMode", "StoreDetailedDebugReport", "IsFunctional",
      // Status, which goes to the block's error tally.
      "Calculated", "ErrorMessage",
      // Text reports and a parameter document, whose values are filed one by one.
      "ColumnPropertiesProfile", "ColumnSolverConvergenceReport", "ADM1ParamsJSON"};
  return bookkeeping.count(element) != 0;
}

}  // namespace tqmapper::dwsim
