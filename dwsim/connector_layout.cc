#include "dwsim/connector_layout.h"

#include <cmath>
#include <numbers>
#include <string>

namespace tqmapper::dwsim {
namespace {

constexpr Heading kRight = Heading::right;
constexpr Heading kDown = Heading::down;
constexpr Heading kLeft = Heading::left;
constexpr Heading kUp = Heading::up;

ConnectorSpot spot(double fx, double fy, Heading heading, std::string name, bool energy = false) {
  return ConnectorSpot{fx, fy, heading, std::move(name), energy};
}

std::string numbered(const char* stem, int number) { return stem + std::to_string(number); }

// Streams: in on the left, out on the right, both on the centre line.
std::optional<ConnectorSpot> stream_spot(ConnectorList list, int index) {
  if (index != 0) return std::nullopt;
  switch (list) {
    case ConnectorList::input: return spot(0, 0.5, kRight, "Inlet");
    case ConnectorList::output: return spot(1, 0.5, kRight, "Outlet");
    case ConnectorList::energy: return spot(0.5, 1, kDown, "Energy");
  }
  return std::nullopt;
}

std::optional<ConnectorSpot> two_port_spot(ConnectorList list, int index) {
  if (index != 0 || list == ConnectorList::energy) return std::nullopt;
  return list == ConnectorList::input ? spot(0, 0.5, kRight, "Inlet") : spot(1, 0.5, kRight, "Outlet");
}

std::optional<ConnectorSpot> heater_spot(ConnectorList list, int index) {
  if (list == ConnectorList::input && index == 0) return spot(0, 0.5, kRight, "Inlet");
  if (list == ConnectorList::input && index == 1) return spot(0.5, 1, kUp, "Energy Stream (Primary)", true);
  if (list == ConnectorList::output && index == 0) return spot(1, 0.5, kRight, "Outlet");
  if (list == ConnectorList::energy) return spot(0.5, 1, kDown, "Energy Stream (Secondary)", true);
  return std::nullopt;
}

std::optional<ConnectorSpot> cooler_spot(ConnectorList list, int index) {
  if (list == ConnectorList::input && index == 0) return spot(0, 0.5, kRight, "Inlet");
  if (list == ConnectorList::input && index == 1) return spot(0.5, 0, kDown, "Energy Stream (Secondary)", true);
  if (list == ConnectorList::output && index == 0) return spot(1, 0.5, kRight, "Outlet");
  if (list == ConnectorList::energy) return spot(0.5, 1, kDown, "Energy Stream (Primary)", true);
  return std::nullopt;
}

// DWSIM 10 draws the compressor's lines into its top-left corner, the power
// into the middle of its left side and out of the top of its narrow right end.
std::optional<ConnectorSpot> compressor_spot(ConnectorList list, int index) {
  if (list == ConnectorList::input && index == 0) return spot(0, 0, kDown, "Inlet");
  if (list == ConnectorList::input && index == 1) return spot(0, 0.5, kRight, "Energy Stream", true);
  if (list == ConnectorList::output && index == 0) return spot(1, 0.3, kUp, "Outlet");
  return std::nullopt;
}

std::optional<ConnectorSpot> mixer_spot(ConnectorList list, int index) {
  if (list == ConnectorList::input && index >= 0 && index < 6)
    return spot(0, 0.2 * index, kRight, numbered("Inlet Stream ", index + 1));
  if (list == ConnectorList::output && index == 0) return spot(1, 0.5, kRight, "Mixed Stream");
  return std::nullopt;
}

std::optional<ConnectorSpot> heat_exchanger_spot(ConnectorList list, int index) {
  if (list == ConnectorList::input && index == 0) return spot(0, 0.5, kRight, "Inlet Stream 1");
  if (list == ConnectorList::input && index == 1) return spot(0.5, 0, kDown, "Inlet Stream 2");
  if (list == ConnectorList::output && index == 0) return spot(1, 0.5, kRight, "Outlet Stream 1");
  if (list == ConnectorList::output && index == 1) return spot(0.5, 1, kDown, "Outlet Stream 2");
  return std::nullopt;
}

// Reactors drawn as a drum with nozzles: feed and energy on the left nozzle,
// the two products on the right nozzles.
std::optional<ConnectorSpot> reactor_spot(ConnectorList list, int index) {
  if (list == ConnectorList::input && index == 0) return spot(0.11, 0.5, kRight, "Inlet");
  if (list == ConnectorList::input && index == 1) return spot(0.11, 0.7, kRight, "Energy Stream", true);
  if (list == ConnectorList::output && index == 0) return spot(0.89, 0.17, kRight, "Vapor Outlet");
  if (list == ConnectorList::output && index == 1) return spot(0.89, 0.83, kRight, "Liquid Outlet");
  return std::nullopt;
}

// DWSIM 10 draws the separator as an upright drum: feeds into its left wall,
// vapour out of the top, liquid out of the right wall at 5/7 of the height.
std::optional<ConnectorSpot> vessel_spot(ConnectorList list, int index) {
  if (list == ConnectorList::input && index >= 0 && index < 6)
    return spot(0.25, 0.2 + 0.1 * index, kRight, numbered("Inlet Stream #", index));
  if (list == ConnectorList::input && index == 6) return spot(0.25, 1, kUp, "Energy Stream", true);
  if (list == ConnectorList::output && index == 0) return spot(0.5, 0, kUp, "Vapor Outlet");
  if (list == ConnectorList::output && index == 1) return spot(0.75, 5.0 / 7.0, kRight, "Light Liquid Outlet");
  if (list == ConnectorList::output && index == 2) return spot(0.5, 1, kDown, "Heavy Liquid Outlet");
  return std::nullopt;
}

// Rigorous columns: ten feed ports and the reboiler duty in, distillate,
// bottoms, eight side draws and the condenser duty out.
std::optional<ConnectorSpot> column_spot(ConnectorList list, int index) {
  if (list == ConnectorList::input && index >= 0 && index < 10)
    return spot(0.0625, 0.25 + 0.05 * index, kRight, numbered("Column Feed Port #", index + 1));
  if (list == ConnectorList::input && index == 10) return spot(1, 0.825, kLeft, "Reboiler Duty", true);
  if (list == ConnectorList::output && index == 0) return spot(1, 0.3, kRight, "Distillate");
  if (list == ConnectorList::output && index == 1) return spot(1, 0.98, kRight, "Bottoms");
  if (list == ConnectorList::output && index >= 2 && index < 10)
    return spot(0, (index + 1) / 11.0, kLeft, numbered("Side Draw #", index - 1));
  if (list == ConnectorList::output && index == 10) return spot(1, 0.175, kRight, "Condenser Duty", true);
  return std::nullopt;
}

std::optional<ConnectorSpot> water_electrolyzer_spot(ConnectorList list, int index) {
  if (list == ConnectorList::input && index == 0) return spot(0, 0.5, kRight, "Water Inlet");
  if (list == ConnectorList::input && index == 1) return spot(0.5, 1, kUp, "Power Inlet", true);
  if (list == ConnectorList::output && index == 0) return spot(1, 1.0 / 3.0, kRight, "Hydrogen-Rich Outlet");
  if (list == ConnectorList::output && index == 1) return spot(1, 2.0 / 3.0, kRight, "Oxygen-Rich Outlet");
  return std::nullopt;
}

std::optional<ConnectorSpot> solar_panel_spot(ConnectorList list, int index) {
  if (list == ConnectorList::output && index == 0) return spot(1, 0.5, kRight, "Power Outlet", true);
  return std::nullopt;
}

std::optional<ConnectorSpot> anaerobic_digester_spot(ConnectorList list, int index) {
  if (list == ConnectorList::input && index == 0) return spot(0, 0.6, kRight, "Inlet 1");
  if (list == ConnectorList::output && index == 0) return spot(1, 0.8, kRight, "Outlet 1");
  if (list == ConnectorList::output && index == 1) return spot(0.5, 0, kUp, "Outlet 2");
  return std::nullopt;
}

std::optional<ConnectorSpot> biogas_upgrader_spot(ConnectorList list, int index) {
  if (list == ConnectorList::input && index == 0) return spot(0, 0.5, kRight, "Inlet 1");
  if (list == ConnectorList::output && index == 0) return spot(1, 0.3, kRight, "Outlet 1");
  if (list == ConnectorList::output && index == 1) return spot(1, 0.7, kRight, "Outlet 2");
  return std::nullopt;
}

Heading turned_clockwise(Heading heading, int quarter_turns) {
  int value = (static_cast<int>(heading) + quarter_turns) % 4;
  if (value < 0) value += 4;
  return static_cast<Heading>(value);
}

}  // namespace

std::optional<ConnectorSpot> known_connector_spot(std::string_view object_type, std::string_view unit_type,
                                                  ConnectorList list, int index, int /*count*/) {
  if (object_type == "MaterialStream" || object_type == "EnergyStream") return stream_spot(list, index);
  if (object_type == "Heater") return heater_spot(list, index);
  if (object_type == "Cooler") return cooler_spot(list, index);
  if (object_type == "Compressor") return compressor_spot(list, index);
  if (object_type == "Valve" || object_type == "OT_Recycle") return two_port_spot(list, index);
  if (object_type == "NodeIn") return mixer_spot(list, index);
  if (object_type == "HeatExchanger") return heat_exchanger_spot(list, index);
  if (object_type == "RCT_Gibbs") return reactor_spot(list, index);
  if (object_type == "Vessel") return vessel_spot(list, index);
  if (object_type == "DistillationColumn") return column_spot(list, index);
  if (object_type == "External") {
    if (unit_type == "WaterElectrolyzer") return water_electrolyzer_spot(list, index);
    if (unit_type == "SolarPanel") return solar_panel_spot(list, index);
    if (unit_type == "Reactor_AnaerobicDigester") return anaerobic_digester_spot(list, index);
    if (unit_type == "UnitOp_BiogasUpgrader") return biogas_upgrader_spot(list, index);
  }
  return std::nullopt;
}

ConnectorSpot generic_connector_spot(ConnectorList list, int index, int count) {
  const double share = count > 0 ? (index + 1.0) / (count + 1.0) : 0.5;
  switch (list) {
    case ConnectorList::input: return spot(0, share, kRight, numbered("Inlet ", index + 1));
    case ConnectorList::output: return spot(1, share, kRight, numbered("Outlet ", index + 1));
    case ConnectorList::energy: break;
  }
  return spot(0.5, 1, kDown, "Energy", true);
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
  // Headings follow the nearest quarter turn, as DWSIM's do.
  const double turns = std::floor(std::fmod(std::fmod(box.rotation, 360.0) + 360.0, 360.0) / 90.0);
  return turned_clockwise(heading, static_cast<int>(turns));
}

}  // namespace tqmapper::dwsim
