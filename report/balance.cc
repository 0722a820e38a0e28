/*
 * Turns a walked run into the tables that the outputs show: for each flowsheet the material
 * streams side by side, the energy streams apart, and a summary per block. make_balance takes the
 * sheets one by one. sheet_balance first gathers each stream's end blocks from the ports, then
 * files the streams' results into rows keyed by property, component and unit, and last calls
 * block_summary, which picks out a block's key figures and asks profile_of for its stage table.
 * Apart from property package names, values are read through shown_results, which is given the
 * Units. Nothing is kept between calls.
 */
#include "report/balance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "report/labels.h"
#include "report/shown_results.h"

namespace tqmapper::report {
namespace {

// The mixture's rows of a balance, in this order, then per compound.
constexpr std::array<const char*, 11> kStreamRows{
    "temperature", "pressure",       "vapor_fraction", "massflow", "molarflow",      "volumetric_flow",
    "density",     "molecularWeight", "enthalpy",      "molar_enthalpy", "TotalEnergyFlow"};
// The rows are grouped by property first, so the molar flows of all compounds come before the
// first mole fraction.
constexpr std::array<const char*, 4> kCompoundRows{"MolarFlow", "MoleFraction", "MassFlow", "MassFraction"};

// A block's key figures in the order they lead its summary, each under the
// first of its names the block has: the figures DWSIM's own property lists
// put first (duties, pressures, temperatures, efficiencies, a column's duties
// and reflux, a reactor's conversions).
constexpr size_t kAlternatives = 3;
// The names of an entry must be packed to the left, because block_summary stops at the first null.
// With {"DeltaQ", "Q", "HeatDuty"}, a block that has both DeltaQ and Q leads with DeltaQ, and Q
// goes to its other results.
constexpr std::array<std::array<const char*, kAlternatives>, 24> kKeyFigures{{
    {"Conversion", nullptr, nullptr},
    {"Extent", nullptr, nullptr},
    {"CondenserDuty", nullptr, nullptr},
    {"ReboilerDuty", nullptr, nullptr},
    {"RefluxRatio", nullptr, nullptr},
    {"NumberOfStages", nullptr, nullptr},
    {"DeltaQ", "Q", "HeatDuty"},
    {"POut", "OutletPressure", "Pout"},
    {"DeltaP", "PressureDrop", "PressureIncrease"},
    {"OutletTemperature", nullptr, nullptr},
    {"DeltaT", "TemperatureChange", nullptr},
    {"HotSideOutletTemperature", nullptr, nullptr},
    {"ColdSideOutletTemperature", nullptr, nullptr},
    {"OverallCoefficient", nullptr, nullptr},
    {"Area", nullptr, nullptr},
    {"LMTD", nullptr, nullptr},
    {"ThermalEfficiency", nullptr, nullptr},
    {"AdiabaticEfficiency", nullptr, nullptr},
    {"PolytropicEfficiency", nullptr, nullptr},
    {"Eficiencia", "Efficiency", nullptr},
    {"PressureRatio", nullptr, nullptr},
    {"OutletVaporFraction", nullptr, nullptr},
    {"Converged", nullptr, nullptr},
    {"IterationsTaken", nullptr, nullptr},
}};
// Blocks none of whose results is a key figure (external units) lead with
// their first numbers, which is where such units put their results.
constexpr size_t kFirstNumbers = 8;

// full_number is called only when there is a number, so a text leaves the cell's number unset. A
// NaN counts as a number, which keeps its cell from being empty().
BalanceCell cell_of(const ShownResult& result) {
  return {result.number ? std::optional(full_number(result)) : std::nullopt, full_text(result)};
}

// A repeated name keeps its first place, so lists built through this stay distinct and in the
// order met.
void add_once(std::vector<std::string>& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

// The sheet's type decides when it is one of the two words below; for any other type, such as "",
// the names of the results do.
bool is_energy(const WalkedStream& stream, const StreamOnSheet& on_sheet) {
  if (on_sheet.type == "ENERGY") return true;
  if (on_sheet.type == "MATERIAL") return false;
  bool energy = false, material = false;
  for (const auto& result : stream.results) {
    energy = energy || result.name == "EnergyFlow";
    material = material || result.name == "temperature" || result.name == "massflow";
  }
  // A temperature or a massflow outweighs an EnergyFlow, so a stream with all three is material.
  // So is a stream with none of them, since energy then stays false.
  return energy && !material;
}

// The compounds in the run's order, then any others in the order met.
std::vector<std::string> compound_order(const WalkedRun& run) {
  std::vector<std::string> order;
  for (const auto& component : run.components) order.push_back(component.id);
  return order;
}

// A result filed per stage carries the stage's name in its component. Stages come from the
// temperatures alone, so a flow given for a stage without a temperature does not show up.
std::optional<ColumnProfile> profile_of(const std::vector<ShownResult>& results) {
  // What each quantity is read from, best first: the solved profile, then
  // the stages' own values.
  struct Source {
    const char* quantity;
    const char* label;
    std::array<const char*, 2> names;
  };
  static constexpr std::array<Source, 4> kSources{{
      {"temperature", "Temperature", {"Results.Tf", "Stages.T"}},
      {"pressure", "Pressure", {"Stages.P", "Results.P0"}},
      {"liquid", "Liquid Flow", {"Results.Lf", nullptr}},
      {"vapor", "Vapor Flow", {"Results.Vf", nullptr}},
  }};
  std::vector<std::string> stages;
  // Serves to keep a stage from being listed twice: emplace reports false for a name already
  // there.
  std::map<std::string, size_t> stage_at;
  // (name, stage) -> result, for numbers filed per stage.
  std::map<std::pair<std::string_view, std::string_view>, const ShownResult*> by_stage;
  std::vector<std::string> x_compounds, y_compounds;
  for (const ShownResult& result : results) {
    if (result.component.empty() || !result.number) continue;
    // The map holds pointers to the elements of results and views of their text, so it must not
    // outlive them. emplace keeps the first of two results with the same name and stage.
    by_stage.emplace(std::make_pair(std::string_view(result.property), std::string_view(result.component)), &result);
    const std::string_view name = result.property;
    // The prefix is 11 characters long, so "Results.xf.Water" leaves "Water".
    if (name.rfind("Results.xf.", 0) == 0) add_once(x_compounds, std::string(name.substr(11)));
    if (name.rfind("Results.yf.", 0) == 0) add_once(y_compounds, std::string(name.substr(11)));
  }
  // The stages are those the temperatures are given for, in their order.
  for (const char* name : kSources[0].names)
    if (stages.empty() && name != nullptr)
      for (const ShownResult& result : results)
        if (result.property == name && result.number && !result.component.empty() &&
            stage_at.emplace(result.component, stages.size()).second)
          stages.push_back(result.component);
  // One stage or none makes no profile, which is also how blocks that are not columns end up
  // without one.
  if (stages.size() < 2) return std::nullopt;

  ColumnProfile profile;
  profile.stages = stages;
  // Adds the column read from one result name and tells whether any stage had it. Every stage gets
  // an entry, absent or not, so values lines up with profile.stages: an x given only for the
  // second of two stages becomes {nothing, 0.1}. A column without a single value is dropped.
  const auto column = [&](const char* quantity, std::string label, const std::string& component,
                          const std::string& name) {
    ProfileColumn made{std::move(label), quantity, component, "", {}};
    bool any = false;
    for (const auto& stage : stages) {
      const auto found = by_stage.find({name, stage});
      if (found == by_stage.end()) {
        made.values.emplace_back();
        continue;
      }
      any = true;
      const ShownResult& result = *found->second;
      made.values.push_back(result.number ? std::optional(full_number(result)) : std::nullopt);
      // The first unit that is not empty heads the whole column.
      if (made.unit.empty()) made.unit = found->second->unit;
    }
    if (any) profile.columns.push_back(std::move(made));
    return any;
  };
  // The first name that yields a column ends the search, so a quantity gets at most one column and
  // never mixes two sources. Pressure tries Stages.P before Results.P0.
  for (const Source& source : kSources)
    for (const char* name : source.names)
      if (name != nullptr && column(source.quantity, source.label, "", name)) break;
  for (const auto& compound : x_compounds) column("x", "x " + compound, compound, "Results.xf." + compound);
  for (const auto& compound : y_compounds) column("y", "y " + compound, compound, "Results.yf." + compound);
  return profile;
}

BlockSummary block_summary(const WalkedRun& run, const BlockOnSheet& on_sheet, const Units& units) {
  // on_sheet.block must be a valid index into run.blocks; it is not checked here.
  const WalkedBlock& block = run.blocks[on_sheet.block];
  BlockSummary summary;
  summary.block = on_sheet.block;
  summary.id = block.id;
  summary.type = block.type;
  summary.type_label = block_type_label(block.type);
  summary.errors = block.errors;
  for (const auto& port : on_sheet.ports) add_once(port.inlet ? summary.inlets : summary.outlets, port.stream);

  const std::vector<ShownResult> results = shown_results(block.results, ItemKind::block, units);
  // taken splits the results: each one ends up in either key_figures or other_results, not both.
  // figure() sets the flag as it builds the entry, so it may be called only where its result is
  // stored.
  std::vector<bool> taken(results.size(), false);
  const auto figure = [&](size_t i) {
    const ShownResult& result = results[i];
    taken[i] = true;
    return BlockFigure{block_label(block.type, result.property), result.component, result.unit, result.property,
                       cell_of(result)};
  };
  for (const auto& names : kKeyFigures) {
    // Conversion and Extent have a value per component and all of them are wanted. For other
    // names, a result with a component is passed over and the first one without is enough.
    const bool per_component = std::string_view(names[0]) == "Conversion" || std::string_view(names[0]) == "Extent";
    for (const char* name : names) {
      if (name == nullptr) break;
      bool found = false;
      for (size_t i = 0; i < results.size(); ++i) {
        if (taken[i] || results[i].property != name || (!per_component && !results[i].component.empty())) continue;
        summary.key_figures.push_back(figure(i));
        found = true;
        if (!per_component) break;
      }
      // A name that was found rules out the alternatives after it.
      if (found) break;
    }
  }
  if (summary.key_figures.empty())
    for (size_t i = 0; i < results.size() && summary.key_figures.size() < kFirstNumbers; ++i)
      if (results[i].number && results[i].component.empty()) summary.key_figures.push_back(figure(i));
  // This must come after both ways of choosing key figures, as it takes whatever they left.
  for (size_t i = 0; i < results.size(); ++i)
    if (!taken[i]) summary.other_results.push_back(figure(i));
  summary.profile = profile_of(results);
  return summary;
}

SheetBalance sheet_balance(const WalkedRun& run, const WalkedSheet& sheet, const Units& units) {
  SheetBalance balance;
  balance.name = sheet.name;
  std::unordered_map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> ends;  // from, to
  for (const auto& on_sheet : sheet.blocks)
    for (const auto& port : on_sheet.ports) {
      // The key is the stream name a port gives, and it must equal the stream's id for the lookup
      // below to find it. A block joined to a stream by two inlets is listed once.
      auto& [from, to] = ends[port.stream];
      add_once(port.inlet ? to : from, run.blocks[on_sheet.block].id);
    }
  const auto note_package = [&](const std::vector<ResultValue>& results) {
    for (const auto& result : results)
      if (result.name == "PropertyPackage" && result.component.empty() && !result.value.empty())
        add_once(balance.property_packages, std::string(result.value));
  };

  using RowKey = std::tuple<std::string, std::string, std::string>;  // property, component, unit
  std::map<RowKey, std::vector<BalanceCell>> values;
  // Every mixture value in the order met, for a reader none of whose names
  // are the key rows: its streams are then shown with all of them.
  std::vector<RowKey> met;
  std::map<RowKey, std::vector<BalanceCell>> all_values;
  const std::set<std::string_view> wanted(kStreamRows.begin(), kStreamRows.end());
  const std::set<std::string_view> per_compound(kCompoundRows.begin(), kCompoundRows.end());
  for (const auto& on_sheet : sheet.streams) {
    const WalkedStream& stream = run.streams[on_sheet.stream];
    note_package(stream.results);
    // For a stream that no port names, the lookup creates an empty pair, so its From and To stay
    // blank.
    const auto& [from, to] = ends[stream.id];
    const std::vector<ShownResult> results = shown_results(stream.results, ItemKind::stream, units);
    // An energy stream gets a row of its own and no column in the balance. It is listed even
    // without an EnergyFlow, its duty then being an empty cell.
    if (is_energy(stream, on_sheet)) {
      EnergyStreamRow row{on_sheet.stream, stream.id, from, to, {}, ""};
      for (const auto& result : results)
        if (result.phase.empty() && result.component.empty() && result.property == "EnergyFlow") {
          row.duty = cell_of(result);
          row.unit = result.unit;
          break;
        }
      balance.energy_streams.push_back(std::move(row));
      continue;
    }
    // Only material streams are counted, so with FEED, Q and OUT in that order FEED is column 0,
    // OUT is column 1 and Q takes none.
    const size_t column = balance.streams.size();
    balance.streams.push_back({on_sheet.stream, stream.id, from, to});
    for (const auto& result : results) {
      if (!result.phase.empty()) continue;
      // all_values is used only if values is still empty after the last stream, and in that case
      // this branch has run for every result without a phase. Once a key row exists, filling it
      // further would serve nothing.
      if (values.empty()) {
        const RowKey key{result.property, result.component, result.unit};
        auto [at, fresh] = all_values.try_emplace(key);
        if (fresh) met.push_back(key);
        if (at->second.size() <= column) at->second.resize(column + 1);
        if (at->second[column].empty()) at->second[column] = cell_of(result);
      }
      const bool whole = result.component.empty() && wanted.count(result.property) != 0;
      const bool compound = !result.component.empty() && per_compound.count(result.property) != 0;
      if (!whole && !compound) continue;
      auto& cells = values[{result.property, result.component, result.unit}];
      // A row grows only when a stream has a value for it: one first met in column 2 gets two
      // empty cells before its own. If a stream repeats a result, its first value that is not
      // empty stands.
      if (cells.size() <= column) cells.resize(column + 1);
      if (cells[column].empty()) cells[column] = cell_of(result);
    }
  }
  for (const auto& on_sheet : sheet.blocks) note_package(run.blocks[on_sheet.block].results);

  const auto emit = [&](const std::string& property, const std::string& component) {
    // The unit is part of the key, so a property given in two units makes two rows. The cells are
    // moved out but the keys stay, and the search for further compounds below still reads them.
    for (auto& [key, cells] : values) {
      if (std::get<0>(key) != property || std::get<1>(key) != component) continue;
      // Pads the row for the streams after the last one that had a value, so that cells matches
      // balance.streams.
      cells.resize(balance.streams.size());
      balance.rows.push_back({stream_label(property), component, std::get<2>(key), property, std::move(cells)});
    }
  };
  if (values.empty()) {
    for (const RowKey& key : met) {
      auto& cells = all_values[key];
      cells.resize(balance.streams.size());
      const std::string& property = std::get<0>(key);
      balance.rows.push_back({stream_label(property), std::get<1>(key), std::get<2>(key), property, std::move(cells)});
    }
  }
  for (const char* property : kStreamRows) emit(property, "");
  std::vector<std::string> compounds = compound_order(run);
  // Compounds that run.components lacks follow in the order of the map's keys, by property and
  // then by name.
  for (const auto& [key, cells] : values)
    if (!std::get<1>(key).empty()) add_once(compounds, std::get<1>(key));
  for (const char* property : kCompoundRows)
    for (const auto& compound : compounds) emit(property, compound);

  for (const auto& on_sheet : sheet.blocks) balance.blocks.push_back(block_summary(run, on_sheet, units));
  return balance;
}

}  // namespace

std::string unit_set_label(const Units& units) {
  // A unit file takes precedence over the set that the Units also hold.
  if (!units.file().empty()) return "from " + units.file();
  switch (units.set()) {
    case UnitSet::si: return "SI";
    case UnitSet::engineering: return "engineering";
    case UnitSet::us: return "US customary";
  }
  return "";
}

Balance make_balance(const WalkedRun& run, const Units& units) {
  Balance balance;
  balance.file = run.file;
  balance.run_name = run.name;
  balance.saved_on = run.date;
  balance.saved_by = run.saved_by;
  balance.notices = run.notices;
  balance.unit_set = unit_set_label(units);
  balance.graphics = run.graphics_opened != 0;
  for (const auto& sheet : run.sheets) balance.sheets.push_back(sheet_balance(run, sheet, units));
  return balance;
}

}  // namespace tqmapper::report
