#include "dwsim/connector_layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

namespace tqmapper::dwsim {
namespace {

constexpr Heading kRight = Heading::right;
constexpr Heading kDown = Heading::down;
constexpr Heading kLeft = Heading::left;
constexpr Heading kUp = Heading::up;

// One object type's connectors. A list is either fixed (one spot per index)
// or made by `*_of` from the index and the list's length, for types whose
// connectors spread over a side however many the object has.
struct Layout {
  std::vector<ConnectorSpot> inputs;
  std::vector<ConnectorSpot> outputs;
  std::optional<ConnectorSpot> energy;
  ConnectorSpot (*input_of)(int index, int count) = nullptr;
  ConnectorSpot (*output_of)(int index, int count) = nullptr;
};

ConnectorSpot in(double fx, double fy, Heading facing, std::string name) {
  return {fx, fy, facing, std::move(name), false};
}
ConnectorSpot power(double fx, double fy, Heading facing, std::string name) {
  return {fx, fy, facing, std::move(name), true};
}
std::string numbered(const char* stem, int number) { return stem + std::to_string(number); }

// A simple block: in on the left, out on the right, both on the centre line.
Layout through(const char* inlet = "Inlet", const char* outlet = "Outlet") {
  return {{in(0, 0.5, kLeft, inlet)}, {in(1, 0.5, kRight, outlet)}, std::nullopt};
}

// Reactors, compound and solids separators and filters share DWSIM's drum with
// nozzles: the feed nozzle at mid height on the left, the products' nozzles
// near the top and the bottom on the right (0.11 and 0.89 of the width).
constexpr double kLeftNozzle = 0.25 - 0.14;
constexpr double kRightNozzle = 0.75 + 0.14;
constexpr double kUpperNozzle = 0.1 + 0.07;
constexpr double kLowerNozzle = 0.9 - 0.07;

Layout nozzle_drum(const char* upper, const char* lower) {
  return {{in(kLeftNozzle, 0.5, kLeft, "Inlet")},
          {in(kRightNozzle, kUpperNozzle, kRight, upper), in(kRightNozzle, kLowerNozzle, kRight, lower)},
          std::nullopt};
}

Layout reactor() {
  Layout layout = nozzle_drum("Vapor Outlet", "Liquid Outlet");
  layout.inputs.push_back(power(kLeftNozzle, 0.7, kLeft, "Energy Stream"));
  return layout;
}

// The conversion reactor takes its energy into the bottom of the vessel, a
// quarter of the way across.
Layout conversion_reactor() {
  Layout layout = nozzle_drum("Vapor Outlet", "Liquid Outlet");
  layout.inputs.push_back(power(0.25, 1, kDown, "Energy Stream"));
  return layout;
}

// Rigorous columns and refluxed or reboiled absorbers: ten feeds into the
// left of the shell, side draws out of its right wall, products and duties on
// the right edge where the condenser and reboiler lines end.
constexpr double kShellLeft = 0.05 * 1.25;
constexpr double kShellRight = kShellLeft + 0.2 * 1.25;

double along_shell(int index, int count) { return 0.2 + (index + 1.0) / count * 0.6; }

Layout rigorous_column() {
  Layout layout;
  for (int i = 0; i < 10; ++i)
    layout.inputs.push_back(in(kShellLeft, along_shell(i, 11), kLeft, numbered("Column Feed Port #", i + 1)));
  layout.inputs.push_back(power(1, 0.825, kRight, "Reboiler Duty"));
  layout.outputs = {in(1, 0.3, kRight, "Distillate"), in(1, 0.98, kRight, "Bottoms")};
  for (int i = 2; i <= 8; ++i)
    layout.outputs.push_back(in(kShellRight, along_shell(i, 11), kRight, numbered("Side Draw #", i - 1)));
  layout.outputs.push_back(in(1, 0.02, kRight, "Overhead Vapor"));
  layout.outputs.push_back(power(1, 0.175, kRight, "Condenser Duty"));
  return layout;
}

Layout absorption_column() {
  Layout layout;
  layout.input_of = [](int index, int count) {
    return in(kShellLeft, along_shell(index, count), kLeft, numbered("Column Feed Port #", index + 1));
  };
  layout.output_of = [](int index, int count) {
    if (index == 0) return in(1, 0.02, kRight, "Top Product");
    if (index == 1) return in(1, 0.98, kRight, "Bottoms Product");
    return in(kShellRight, along_shell(index, count), kRight, numbered("Side Draw #", index - 1));
  };
  return layout;
}

Layout shortcut_column() {
  return {{in(0, 0.5, kLeft, "Inlet"), power(1, 0.825, kRight, "Reboiler Duty")},
          {in(1, 0.3, kRight, "Distillate"), in(1, 0.98, kRight, "Bottoms")},
          power(1, 0.175, kRight, "Condenser Duty")};
}

// DWSIM 10 draws the separator as an upright drum: feeds into its left wall
// from 0.2 of its height, vapour out of the top, light liquid out of the right
// wall at 5/7 of the height, heavy liquid out of the bottom.
Layout vessel() {
  Layout layout;
  for (int i = 0; i < 6; ++i) layout.inputs.push_back(in(0.25, 0.2 + 0.1 * i, kLeft, numbered("Inlet Stream #", i)));
  layout.inputs.push_back(power(0.25, 0.5, kLeft, "Heat In"));
  layout.outputs = {in(0.5, 0, kUp, "Vapor Outlet"), in(0.75, 5.0 / 7.0, kRight, "Light Liquid Outlet"),
                    in(0.5, 1, kDown, "Heavy Liquid Outlet"), in(0.65, 0.045, kUp, "Relief Valve Outlet"),
                    power(0.75, 0.5, kRight, "Heat Out")};
  return layout;
}

Layout mixer() {
  Layout layout;
  for (int i = 0; i < 6; ++i) layout.inputs.push_back(in(0, 0.2 * i, kLeft, numbered("Inlet Stream ", i + 1)));
  layout.outputs = {in(1, 0.5, kRight, "Mixed Stream")};
  return layout;
}

Layout splitter() {
  Layout layout;
  layout.inputs = {in(0, 0.5, kLeft, "Inlet")};
  for (int i = 0; i < 3; ++i) layout.outputs.push_back(in(1, 0.5 * i, kRight, numbered("Outlet ", i + 1)));
  return layout;
}

Layout heater() {
  return {{in(0, 0.5, kLeft, "Inlet"), power(0.5, 1, kDown, "Energy Stream (Primary)")},
          {in(1, 0.5, kRight, "Outlet")},
          power(0.5, 1, kDown, "Energy Stream (Secondary)")};
}

// The cooler's secondary energy inlet is on top, its own duty leaves below.
Layout cooler() {
  return {{in(0, 0.5, kLeft, "Inlet"), power(0.5, 0, kUp, "Energy Stream (Secondary)")},
          {in(1, 0.5, kRight, "Outlet")},
          power(0.5, 1, kDown, "Energy Stream (Primary)")};
}

// DWSIM 10 draws the compressor's feed into the top-left corner of its wide
// end (the line arriving downwards), its power into the middle of that end and
// its product out of the top of the narrow end (the line leaving upwards).
Layout compressor() {
  return {{in(0, 0, kUp, "Inlet"), power(0, 0.5, kLeft, "Energy Stream")}, {in(1, 0.3, kUp, "Outlet")}, std::nullopt};
}

// The expander is the compressor turned round: feed into the top of the
// narrow end, product out of the top corner of the wide end, power out of its
// middle.
Layout expander() {
  return {{in(0, 0.3, kUp, "Inlet")}, {in(1, 0, kUp, "Outlet")}, power(1, 0.5, kRight, "Energy Stream")};
}

Layout pump() {
  return {{in(0, 0.5, kLeft, "Inlet"), power(0.5, 1, kDown, "Energy Stream")}, {in(1, 0.1, kRight, "Outlet")},
          std::nullopt};
}

Layout heat_exchanger() {
  return {{in(0, 0.5, kLeft, "Inlet Stream 1"), in(0.5, 0, kUp, "Inlet Stream 2")},
          {in(1, 0.5, kRight, "Outlet Stream 1"), in(0.5, 1, kDown, "Outlet Stream 2")},
          std::nullopt};
}

Layout cstr() {
  return {{in(0, 0.5, kLeft, "Inlet"), power(0.125, 0.7, kLeft, "Energy Stream")},
          {in(1, 0.5, kRight, "Liquid Outlet"), in(0.5, 0, kUp, "Vapor Outlet (Optional)")},
          std::nullopt};
}

Layout pfr() {
  return {{in(0, 0.5, kLeft, "Inlet"), power(0.5, 1, kDown, "Energy Stream")}, {in(1, 0.5, kRight, "Outlet")},
          std::nullopt};
}

Layout pipe() {
  Layout layout = through();
  layout.energy = power(0.5, 1, kDown, "Energy Stream");
  return layout;
}

Layout energy_recycle() {
  return {{power(0, 0.5, kLeft, "Inlet")}, {power(1, 0.5, kRight, "Outlet")}, std::nullopt};
}

Layout component_separator() {
  Layout layout = nozzle_drum("Outlet 1", "Outlet 2");
  layout.energy = power(0.5, 1, kDown, "Energy Stream");
  return layout;
}

Layout filter() {
  Layout layout = nozzle_drum("Filtrate", "Retentate");
  layout.energy = power(0.5, 1, kDown, "Energy Stream");
  return layout;
}

// The Python script block: three ports from the top corner down each side,
// the energy ports at the bottom corners, three more ports below the first.
Layout script_block() {
  Layout layout;
  for (int i = 0; i < 7; ++i) {
    if (i == 3) {
      layout.inputs.push_back(power(0, 1, kDown, "Inlet Energy Port"));
      layout.outputs.push_back(power(1, 1, kDown, "Outlet Energy Port"));
      continue;
    }
    const int port = i < 3 ? i : i - 1;
    layout.inputs.push_back(in(0, 0.13 * port, kLeft, numbered("Inlet Port #", port + 1)));
    layout.outputs.push_back(in(1, 0.13 * port, kRight, numbered("Outlet Port #", port + 1)));
  }
  return layout;
}

Layout spreadsheet_block() {
  Layout layout;
  for (double fy : {0.0, 0.33, 0.66, 1.0}) {
    layout.inputs.push_back(in(0, fy, kLeft, ""));
    layout.outputs.push_back(in(1, fy, kRight, ""));
  }
  layout.inputs.push_back(power(0.5, 1, kDown, ""));
  return layout;
}

Layout sub_flowsheet() {
  Layout layout;
  for (int i = 0; i < 10; ++i) {
    layout.inputs.push_back(in(0, 0.1 * (i + 1), kLeft, numbered("Inlet Port #", i + 1)));
    layout.outputs.push_back(in(1, 0.1 * (i + 1), kRight, numbered("Outlet Port #", i + 1)));
  }
  return layout;
}

// CAPE-OPEN units name their ports themselves; DWSIM spreads them down the
// sides, the last one at the corner.
Layout cape_open() {
  Layout layout;
  layout.input_of = [](int index, int count) {
    return in(0, (index + 1.0) / std::max(count, 1), kLeft, "");
  };
  layout.output_of = [](int index, int count) {
    return in(1, (index + 1.0) / std::max(count, 1), kRight, "");
  };
  return layout;
}

Layout no_connectors() { return {}; }

Layout water_electrolyzer() {
  return {{in(0, 0.5, kLeft, "Water Inlet"), power(0.5, 1, kDown, "Power Inlet")},
          {in(1, 1.0 / 3.0, kRight, "Hydrogen-Rich Outlet"), in(1, 2.0 / 3.0, kRight, "Oxygen-Rich Outlet")},
          std::nullopt};
}

Layout anaerobic_digester() {
  return {{in(0, 0.6, kLeft, "Inlet 1")}, {in(1, 0.8, kRight, "Outlet 1"), in(0.5, 0, kUp, "Outlet 2")}, std::nullopt};
}

// DWSIM's dummy block (a CustomUO by ObjectType, drawn by its own class):
// twenty ports down each side. DWSIM names the outlets #-1, #0, ... by a
// slip; they are numbered as the inlets are.
Layout dummy_block() {
  Layout layout;
  for (int i = 0; i < 20; ++i) {
    layout.inputs.push_back(in(0, (i + 1) / 20.0, kLeft, numbered("#", i + 1)));
    layout.outputs.push_back(in(1, (i + 1) / 20.0, kRight, numbered("#", i + 1)));
  }
  return layout;
}

// DWSIM's external units that draw an icon and place their own connectors.
Layout hydroelectric_turbine() {
  return {{in(0, 0.5, kLeft, "Water Inlet")},
          {in(1, 0.5, kRight, "Water Outlet"), power(0.5, 1, kDown, "Power Outlet")},
          std::nullopt};
}

Layout power_source() { return {{}, {power(1, 0.5, kRight, "Power Outlet")}, std::nullopt}; }

Layout energy_mixer() {
  Layout layout;
  for (int i = 0; i < 6; ++i) layout.inputs.push_back(power(0, 0.2 * i, kLeft, numbered("Inlet Stream ", i + 1)));
  layout.outputs = {power(1, 0.5, kRight, "Mixed Stream")};
  return layout;
}

Layout pem_fuel_cell() {
  return {{in(0, 1.0 / 3.0, kLeft, "Hydrogen-Rich Inlet"), in(0, 2.0 / 3.0, kLeft, "Oxygen-Rich Inlet")},
          {in(1, 0.5, kRight, "Inerts Outlet"), power(0.5, 1, kDown, "Power Outlet")},
          std::nullopt};
}

Layout reaktoro_gibbs_reactor() {
  return {{in(0, 0.5, kLeft, "Inlet")}, {in(1, 0.5, kRight, "Outlet"), power(0.5, 1, kDown, "Heat Outlet")},
          std::nullopt};
}

Layout air_cooler() {
  return {{in(0, 0.5, kLeft, "Fluid Inlet"), power(0.5, 1, kDown, "Power Inlet")}, {in(1, 0.5, kRight, "Fluid Outlet")},
          std::nullopt};
}

Layout biogas_upgrader() {
  return {{in(0, 0.5, kLeft, "Inlet 1")}, {in(1, 0.3, kRight, "Outlet 1"), in(1, 0.7, kRight, "Outlet 2")},
          std::nullopt};
}

// By DWSIM ObjectType, and for external units by their class.
const std::unordered_map<std::string_view, Layout>& layouts() {
  static const std::unordered_map<std::string_view, Layout> table{
      {"MaterialStream", through()},
      {"EnergyStream", through()},
      {"Heater", heater()},
      {"HeaterCooler", heater()},
      {"Cooler", cooler()},
      {"Compressor", compressor()},
      {"CompressorExpander", compressor()},
      {"Expander", expander()},
      {"Pump", pump()},
      {"Valve", through()},
      {"OrificePlate", through()},
      {"Tank", through()},
      {"Pipe", pipe()},
      {"OT_Recycle", through()},
      {"OT_EnergyRecycle", energy_recycle()},
      {"OT_Adjust", no_connectors()},
      {"OT_Spec", no_connectors()},
      {"NodeIn", mixer()},
      {"NodeOut", splitter()},
      {"Vessel", vessel()},
      {"TPVessel", vessel()},
      {"HeatExchanger", heat_exchanger()},
      {"RCT_Conversion", conversion_reactor()},
      {"RCT_Equilibrium", reactor()},
      {"RCT_Gibbs", reactor()},
      {"RCT_CSTR", cstr()},
      {"RCT_PFR", pfr()},
      {"ComponentSeparator", component_separator()},
      {"SolidSeparator", nozzle_drum("Outlet 1", "Outlet 2")},
      {"Filter", filter()},
      {"ShortcutColumn", shortcut_column()},
      {"DistillationColumn", rigorous_column()},
      {"RefluxedAbsorber", rigorous_column()},
      {"ReboiledAbsorber", rigorous_column()},
      {"AbsorptionColumn", absorption_column()},
      {"CustomUO", script_block()},
      {"ExcelUO", spreadsheet_block()},
      {"FlowsheetUO", sub_flowsheet()},
      {"CapeOpenUO", cape_open()},
      {"WaterElectrolyzer", water_electrolyzer()},
      {"SolarPanel", power_source()},
      {"WindTurbine", power_source()},
      {"HydroelectricTurbine", hydroelectric_turbine()},
      {"EnergyMixer", energy_mixer()},
      {"PEMFC_Amphlett", pem_fuel_cell()},
      {"PEMFC_ChamberlineKim", pem_fuel_cell()},
      {"PEMFC_LarminieDicks", pem_fuel_cell()},
      {"Reactor_ReaktoroGibbs", reaktoro_gibbs_reactor()},
      {"AirCooler2", air_cooler()},
      {"Reactor_AnaerobicDigester", anaerobic_digester()},
      {"UnitOp_BiogasUpgrader", biogas_upgrader()},
  };
  return table;
}

// Unit classes drawn by a class of their own under another type's ObjectType.
const std::unordered_map<std::string_view, Layout>& layouts_by_class() {
  static const std::unordered_map<std::string_view, Layout> table{{"DummyUO", dummy_block()}};
  return table;
}

const Layout* layout_of(std::string_view object_type, std::string_view unit_type) {
  if (const auto found = layouts_by_class().find(unit_type); found != layouts_by_class().end()) return &found->second;
  const auto& table = layouts();
  if (object_type != "External") {
    if (const auto found = table.find(object_type); found != table.end()) return &found->second;
  }
  // External units, and types newer than this table, by the unit's class.
  if (const auto found = table.find(unit_type); found != table.end()) return &found->second;
  return nullptr;
}

Heading turned_clockwise(Heading heading, int quarter_turns) {
  int value = (static_cast<int>(heading) + quarter_turns) % 4;
  if (value < 0) value += 4;
  return static_cast<Heading>(value);
}

}  // namespace

std::optional<ConnectorSpot> known_connector_spot(std::string_view object_type, std::string_view unit_type,
                                                  ConnectorList list, int index, int count) {
  const Layout* layout = layout_of(object_type, unit_type);
  if (layout == nullptr || index < 0) return std::nullopt;
  std::optional<ConnectorSpot> spot;
  switch (list) {
    case ConnectorList::input:
      if (layout->input_of != nullptr) spot = layout->input_of(index, count);
      else if (index < static_cast<int>(layout->inputs.size())) spot = layout->inputs[index];
      break;
    case ConnectorList::output:
      if (layout->output_of != nullptr) spot = layout->output_of(index, count);
      else if (index < static_cast<int>(layout->outputs.size())) spot = layout->outputs[index];
      break;
    case ConnectorList::energy:
      if (index == 0) spot = layout->energy;
      break;
  }
  if (spot && spot->name.empty()) spot->name = generic_connector_spot(list, index, count).name;
  return spot;
}

ConnectorSpot generic_connector_spot(ConnectorList list, int index, int count) {
  const double share = count > 0 ? (index + 1.0) / (count + 1.0) : 0.5;
  switch (list) {
    case ConnectorList::input: return in(0, share, kLeft, numbered("Inlet ", index + 1));
    case ConnectorList::output: return in(1, share, kRight, numbered("Outlet ", index + 1));
    case ConnectorList::energy: break;
  }
  return power(0.5, 1, kDown, "Energy");
}

Point place_on_box(double fx, double fy, const Drawing& box) {
  if (box.flipped_horizontally) fx = 1.0 - fx;
  if (box.flipped_vertically) fy = 1.0 - fy;
  const double cx = box.position.x + box.width / 2;
  const double cy = box.position.y + box.height / 2;
  const double dx = (fx - 0.5) * box.width;
  const double dy = (fy - 0.5) * box.height;
  if (box.rotation == 0.0) return Point{cx + dx, cy + dy};
  const double angle = box.rotation * std::numbers::pi / 180.0;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  // y grows downwards, so this turns clockwise on screen.
  return Point{cx + dx * c - dy * s, cy + dx * s + dy * c};
}

Heading turn_heading(Heading heading, const Drawing& box) {
  if (box.flipped_horizontally) {
    if (heading == Heading::left) heading = Heading::right;
    else if (heading == Heading::right) heading = Heading::left;
  }
  if (box.flipped_vertically) {
    if (heading == Heading::up) heading = Heading::down;
    else if (heading == Heading::down) heading = Heading::up;
  }
  const double turns = std::floor(std::fmod(std::fmod(box.rotation, 360.0) + 360.0, 360.0) / 90.0);
  return turned_clockwise(heading, static_cast<int>(turns));
}

}  // namespace tqmapper::dwsim
