#include "dwsim/object_values.h"

#include <algorithm>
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
int headline_rank(std::string_view key) {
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

class ValueWalker {
 public:
  ValueWalker(const XmlDocument& doc, std::string type, const TagOfObject& tag_of)
      : doc_(doc), type_(std::move(type)), tag_of_(tag_of) {}

  void walk_object(pugi::xml_node object, bool stream) {
    prepare_labels(object);
    for (auto field : elements_of(object)) {
      const std::string_view name = field.name();
      if (is_bookkeeping(name) || is_skipped_section(name) || (stream && name == "EnergyFlow")) continue;
      if (is_leaf(field)) {
        leaf(field, std::string(name), {});
      } else if (name == "Results" && field.child("compids")) {
        column_profile(field);
      } else if (name == "TotalElements") {
        element_totals(field);
      } else {
        section(field, keyed_section_name(name), {});
      }
    }
  }

  std::vector<Quantity> take_in_headline_order() {
    // Each value ranked once, then placed by rank in file order.
    constexpr int kRanks = 8;
    std::vector<int> ranks;
    ranks.reserve(values_.size());
    size_t start[kRanks + 1] = {};
    for (const Quantity& value : values_) {
      ranks.push_back(headline_rank(value.key));
      ++start[ranks.back() + 1];
    }
    for (int rank = 0; rank < kRanks; ++rank) start[rank + 1] += start[rank];
    std::vector<Quantity> ordered(values_.size());
    for (size_t i = 0; i < values_.size(); ++i) ordered[start[ranks[i]]++] = std::move(values_[i]);
    return ordered;
  }
  std::vector<Quantity> take() { return std::move(values_); }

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
      stage_labels_.push_back(name.empty() ? number : number + " " + name);
    }
    for (auto item : object.child("ComponentIDs").children("Item")) compound_labels_.push_back(doc_.text(item));
    for (auto element : object.child("Elements").children("Element"))
      element_labels_.push_back(doc_.attribute(element, "ID"));
    for (auto property : object.child("DynamicPropertiesUnitTypes").children("Property")) {
      const std::optional<int> code = parse_int(doc_.optional_text_of_child(property, "Data"));
      dynamic_units_[doc_.optional_text_of_child(property, "Name")] = code ? unit_of_measure_unit(*code) : "";
    }
  }

  std::string label_of_object(const std::string& id) const {
    const auto found = tag_of_.find(id);
    return found == tag_of_.end() ? id : found->second;
  }

  const std::vector<std::string>* positional_labels(const std::string& name, size_t count) const {
    if (name.rfind("InitialEstimates", 0) == 0 && !stage_labels_.empty()) return &stage_labels_;
    if (compound_labels_.size() == count) return &compound_labels_;
    return nullptr;
  }

  void add(Quantity quantity) {
    std::string filed = quantity.key;
    filed.append(1, '\x01').append(quantity.component);
    if (!filed_.insert(std::move(filed)).second) return;  // DWSIM writes some sections twice
    values_.push_back(std::move(quantity));
  }

  const char* unit_for(const std::string& name, const std::string& component) const {
    if (name == "DynamicProperties") {
      const auto found = dynamic_units_.find(component);
      return found == dynamic_units_.end() ? "" : found->second;
    }
    return object_value_unit(type_, name, component);
  }

  // A value written as text: a number with its unit, or a text setting.
  void value_text(pugi::xml_node where, std::string_view text, std::string name, std::string component,
                  const char* unit = nullptr) {
    if (text.empty()) return;
    const ParsedNumber parsed = parse_number(text);
    if (parsed.problem == NumberProblem::out_of_range)
      doc_.fail(where, "number out of range for a double: \"" + quote_for_message(text) + "\"");
    Quantity quantity;
    if (parsed.problem == NumberProblem::not_a_number) {
      quantity.is_text = true;
      quantity.text = std::string(text);
    } else {
      quantity.value = parsed.value;
      quantity.unit = unit != nullptr ? unit : unit_for(name, component);
    }
    quantity.key = std::move(name);
    quantity.component = std::move(component);
    add(std::move(quantity));
  }

  void leaf(pugi::xml_node field, std::string name, std::string component, const char* unit = nullptr) {
    value_text(field, doc_.text_view(field), std::move(name), std::move(component), unit);
  }

  // An item of a list: where an outer list already gave the component, the
  // item's own label joins the name instead.
  static std::pair<std::string, std::string> item_key(const std::string& name, const std::string& component,
                                                      const std::string& label) {
    if (component.empty()) return {name, label};
    return {name + "." + label, component};
  }

  void section(pugi::xml_node node, const std::string& name, const std::string& component, int depth = 1) {
    if (depth > kMaxDepth)
      doc_.fail(node, "sections nested more than " + std::to_string(kMaxDepth) + " levels deep");
    std::vector<pugi::xml_node> children;
    for (auto child : elements_of(node))
      if (!(is_leaf(child) && std::string_view(child.name()) == "Type")) children.push_back(child);
    if (children.empty()) return;

    // A solver parameter: its value, bounds and kind.
    if (node.child("Value") && node.child("ParamType")) {
      leaf(node.child("Value"), name, component);
      for (const char* field : {"MinVal", "MaxVal", "ParamType"})
        if (const pugi::xml_node part = node.child(field)) leaf(part, name + "." + field, component);
      return;
    }

    const pugi::xml_node first = children.front();
    // Items keyed by an attribute: compounds, reactions, specs, streams.
    if (first.attribute("ID") || first.attribute("Key")) {
      for (auto child : children) {
        const std::string key = child.attribute("ID") ? doc_.attribute(child, "ID") : doc_.attribute(child, "Key");
        const auto [item_name, item_component] = item_key(name, component, label_of_object(key));
        if (!is_leaf(child)) section(child, item_name, item_component, depth + 1);
        else if (child.attribute("Value")) value_text(child, doc_.attribute(child, "Value"), item_name, item_component);
        else leaf(child, item_name, item_component);
      }
      return;
    }

    // Items named by a Name element: stages, dimensions, dynamic properties.
    if (!is_leaf(first) && first.child("Name")) {
      const bool stages = name == "Stages" && children.size() == stage_labels_.size();
      for (size_t i = 0; i < children.size(); ++i) {
        const std::string label = stages ? stage_labels_[i] : doc_.optional_text_of_child(children[i], "Name");
        const auto [item_name, item_component] = item_key(name, component, label);
        for (auto field : elements_of(children[i])) {
          const std::string_view field_name = field.name();
          if (field_name == "Name" || field_name == "ID" || field_name == "Type" || field_name == "PropertyType")
            continue;
          const std::string value_name =
              field_name == "Value" || field_name == "Data" ? item_name : item_name + "." + std::string(field_name);
          if (is_leaf(field)) leaf(field, value_name, item_component);
          else section(field, value_name, item_component, depth + 1);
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
      const std::vector<std::string>* labels = positional_labels(name, children.size());
      for (size_t i = 0; i < children.size(); ++i) {
        const std::string label = labels != nullptr && i < labels->size() ? (*labels)[i] : std::to_string(i + 1);
        const auto [item_name, item_component] = item_key(name, component, label);
        const pugi::xml_node child = children[i];
        if (!is_leaf(child)) section(child, item_name, item_component, depth + 1);
        else if (child.attribute("Value")) value_text(child, doc_.attribute(child, "Value"), item_name, item_component);
        else leaf(child, item_name, item_component);
      }
      return;
    }

    // A record of named fields. A column spec's SpecUnit is the unit its
    // value and calculated value are written in.
    const std::string spec_unit = doc_.optional_text_of_child(node, "SpecUnit");
    for (auto child : children) {
      const std::string_view field_name = child.name();
      const std::string field_key = name + "." + std::string(field_name);
      if (!is_leaf(child)) section(child, field_key, component, depth + 1);
      else if (node.child("SpecUnit") && (field_name == "SpecValue" || field_name == "CalculatedValue"))
        leaf(child, field_key, component, spec_unit.c_str());
      else leaf(child, field_key, component);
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
        const std::string text = doc_.text(field);
        if (text.empty() || text.front() != '{') {
          leaf(field, name, {});
          continue;
        }
        const std::vector<double> values = profile_values(field, text);
        for (size_t i = 0; i < values.size(); ++i) profile_value(name, stage_label(i), values[i]);
        continue;
      }
      size_t stage = 0;
      for (auto data : field.children("data")) {
        const std::vector<double> values = profile_values(data, doc_.text(data));
        for (size_t j = 0; j < values.size(); ++j)
          profile_value(name + "." + (j < compounds.size() ? compounds[j] : std::to_string(j + 1)), stage_label(stage),
                        values[j]);
        ++stage;
      }
    }
  }

  std::string stage_label(size_t index) const {
    return index < stage_labels_.size() ? stage_labels_[index] : std::to_string(index + 1);
  }

  void profile_value(const std::string& name, const std::string& stage, double value) {
    Quantity quantity;
    quantity.key = name;
    quantity.value = value;
    quantity.unit = unit_for(name, stage);
    quantity.component = stage;
    add(std::move(quantity));
  }

  std::vector<double> profile_values(pugi::xml_node where, const std::string& text) const {
    if (text.size() < 2 || text.front() != '{' || text.back() != '}')
      doc_.fail(where, "expected a profile \"{v1; v2; ...}\", found \"" + quote_for_message(text) + "\"");
    std::vector<double> values;
    const std::string_view inner = std::string_view(text).substr(1, text.size() - 2);
    for (size_t start = 0; start < inner.size();) {
      const size_t end = std::min(inner.find(';', start), inner.size());
      const std::string_view part = inner.substr(start, end - start);
      const ParsedNumber parsed = parse_number(part);
      if (parsed.problem != NumberProblem::none)
        doc_.fail(where, "expected a number in the profile, found \"" + quote_for_message(part) + "\"");
      values.push_back(parsed.value);
      start = end + 1;
    }
    return values;
  }

  // A Gibbs reactor's element amounts: DWSIM writes them as the ID of each
  // Element, in the order of its Elements list.
  void element_totals(pugi::xml_node totals) {
    size_t i = 0;
    for (auto element : totals.children("Element")) {
      const std::string label = i < element_labels_.size() ? element_labels_[i] : std::to_string(i + 1);
      value_text(element, doc_.attribute(element, "ID"), "TotalElements", label);
      ++i;
    }
  }

  const XmlDocument& doc_;
  std::string type_;
  const TagOfObject& tag_of_;
  std::vector<std::string> stage_labels_;
  std::vector<std::string> compound_labels_;
  std::vector<std::string> element_labels_;
  std::unordered_map<std::string, const char*> dynamic_units_;
  std::unordered_set<std::string> filed_;
  std::vector<Quantity> values_;
};

}  // namespace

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

std::vector<Quantity> read_block_values(const XmlDocument& doc, pugi::xml_node object, const std::string& type,
                                        const TagOfObject& tag_of) {
  ValueWalker walker(doc, type, tag_of);
  walker.walk_object(object, false);
  return walker.take_in_headline_order();
}

std::vector<Quantity> read_stream_values(const XmlDocument& doc, pugi::xml_node object, const std::string& type,
                                         const TagOfObject& tag_of) {
  ValueWalker walker(doc, type, tag_of);
  walker.walk_object(object, true);
  return walker.take();
}

}  // namespace tqmapper::dwsim
