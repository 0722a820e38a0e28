/*
 * Turns raw results into what the outputs show, then lines up several items' results as table
 * rows. shown_result splits the name, reads the number and converts it; item_rows takes lists of
 * such results, gathers them into groups by phase, property and unit, ranks the groups and writes
 * their rows. The rows' cells point into the lists passed in, so those lists must outlive the rows
 * and stay unchanged.
 */
#include "report/shown_results.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>

#include "report/number_text.h"

namespace tqmapper::report {
namespace {

constexpr int kFullDigits = 15;

// Makes spellings comparable: "Mass_Flow", "mass flow" and "MassFlow" all become "massflow", the
// form kKeyRows is written in.
std::string folded(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '_' && c != ' ') out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

struct KeyRow {
  std::array<const char*, 2> names;  // folded spellings
  bool per_component;
};

// The position in this array is the rank, so reordering the entries reorders the tables.
constexpr std::array<KeyRow, 7> kKeyRows{{
    {{"temperature", nullptr}, false},
    {{"pressure", nullptr}, false},
    {{"vaporfraction", "vapourfraction"}, false},
    {{"massflow", nullptr}, false},
    {{"molarflow", "moleflow"}, false},
    {{"energyflow", nullptr}, false},
    {{"molefraction", "molarfraction"}, true},
}};

// Where a group stands among the key rows; kKeyRows.size() when it is none.
size_t key_rank(const std::string& property, bool has_total, bool has_components) {
  const std::string name = folded(property);
  for (size_t rank = 0; rank < kKeyRows.size(); ++rank) {
    const KeyRow& key = kKeyRows[rank];
    const bool named = name == key.names[0] || (key.names[1] != nullptr && name == key.names[1]);
    // A name alone is not enough: a mole fraction group without component rows, or a temperature
    // given just per component, ranks as an ordinary group.
    if (named && (key.per_component ? has_components : has_total)) return rank;
  }
  return kKeyRows.size();
}

}  // namespace

PhaseAndProperty split_phase(std::string_view name) {
  // The first dot decides, so "Vapor.a.b" gives "Vapor" and "a.b". The parts returned are views
  // into `name`, which must outlive them.
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {{}, name};
  const std::string_view phase = name.substr(0, dot);
  if (phase.find_first_of(" \t") != std::string_view::npos) return {{}, name};
  return {phase, name.substr(dot + 1)};
}

ShownResult shown_result(const ResultValue& result, ItemKind kind, const Units& units) {
  ShownResult shown;
  shown.name = result.name;
  if (kind == ItemKind::stream) {
    const auto [phase, property] = split_phase(result.name);
    shown.phase = phase;
    shown.property = property;
  } else {
    shown.property = result.name;
  }
  shown.component = result.component;
  shown.number = number_in(result.value);
  if (!shown.number) {
    shown.text = result.value;
    const Converted own = units.unconverted(result.unit);  // a text is in the reader's unit still
    shown.unit = own.unit;
    shown.data_unit = own.data_unit;
    return shown;
  }
  // The property goes in without its phase, so units are chosen alike for the mixture and for each
  // phase.
  const Converted converted = units.convert(*shown.number, result.unit, shown.property);
  shown.number = converted.value;
  shown.unit = converted.unit;
  shown.data_unit = converted.data_unit;
  shown.converted = converted.changed;
  // 9007199254740993 is 2^53 + 1, which a double cannot hold; the reader's own text keeps its last
  // digit.
  shown.text = !converted.changed && is_integer_text(result.value) ? result.value : shortest_text(converted.value);
  return shown;
}

std::string full_text(const ShownResult& result) {
  return result.converted ? rounded_text(*result.number, kFullDigits) : result.text;
}

double full_number(const ShownResult& result) {
  // Reads the rounded text back, so that the number agrees with the digits full_text gives.
  return result.converted ? *number_in(rounded_text(*result.number, kFullDigits)) : *result.number;
}

std::vector<ShownResult> shown_results(const std::vector<ResultValue>& results, ItemKind kind, const Units& units) {
  std::vector<ShownResult> shown;
  shown.reserve(results.size());
  for (const auto& result : results) shown.push_back(shown_result(result, kind, units));
  return shown;
}

std::vector<ItemRow> item_rows(const std::vector<const std::vector<ShownResult>*>& items, bool key_rows_first) {
  using GroupKey = std::tuple<std::string, std::string, std::string>;  // phase, property, unit
  struct Group {
    GroupKey key;
    size_t met = 0;
    std::vector<std::string> components;  // "" first when present
    std::map<std::string, std::vector<const ShownResult*>> cells;
  };
  std::map<GroupKey, size_t> group_at;
  std::vector<Group> groups;
  // The mixture is entered beforehand with 0, so it leads even when some phase is met earlier.
  std::map<std::string, size_t> phase_met{{"", 0}};
  for (size_t item = 0; item < items.size(); ++item) {
    for (const ShownResult& result : *items[item]) {
      GroupKey key{result.phase, result.property, result.unit};
      // Groups are found by index because `groups` may move its elements as it grows.
      auto [at, fresh] = group_at.try_emplace(key, groups.size());
      if (fresh) groups.push_back({key, groups.size(), {}, {}});
      phase_met.try_emplace(result.phase, phase_met.size());
      Group& group = groups[at->second];
      auto& cells = group.cells[result.component];
      // An empty list means this component is new to the group; it then gets one null cell per
      // item.
      if (cells.empty()) {
        cells.resize(items.size(), nullptr);
        if (result.component.empty()) group.components.insert(group.components.begin(), "");
        else group.components.push_back(result.component);
      }
      // When an item has the same result twice, the first one stays.
      if (cells[item] == nullptr) cells[item] = &result;
    }
  }
  auto rank = [&](const Group& group) {
    const bool has_total = group.cells.count("") != 0;
    // With a total, the "" entry is one of the components, so at least two are needed: {"",
    // "Water"} counts, {""} does not.
    const bool has_components = group.components.size() > (has_total ? 1u : 0u);
    const size_t key = key_rows_first ? key_rank(std::get<1>(group.key), has_total, has_components) : kKeyRows.size();
    return std::make_tuple(phase_met.at(std::get<0>(group.key)), key, group.met);
  };
  // Pointers are taken now that `groups` has stopped growing.
  std::vector<const Group*> order;
  for (const Group& group : groups) order.push_back(&group);
  std::stable_sort(order.begin(), order.end(), [&](const Group* a, const Group* b) { return rank(*a) < rank(*b); });

  std::vector<ItemRow> rows;
  for (const Group* group : order) {
    const auto& [phase, property, unit] = group->key;
    // A group is created along with its first result, so front() exists; "" can stand nowhere but
    // there.
    if (group->components.front() != "") rows.push_back({phase, property, "", unit, true, {}});
    for (const std::string& component : group->components)
      rows.push_back({phase, property, component, unit, false, group->cells.at(component)});
  }
  return rows;
}

}  // namespace tqmapper::report
