#include "dwsim/si_units.h"

#include <array>
#include <utility>

namespace tqmapper::dwsim {
namespace {

using Entry = std::pair<std::string_view, const char*>;

template <size_t N>
const char* look_up(const std::array<Entry, N>& table, std::string_view key) {
  for (const auto& [name, unit] : table)
    if (name == key) return unit;
  return nullptr;
}

constexpr std::array<Entry, 20> kPhaseProperties{{
    {"temperature", "K"},
    {"pressure", "Pa"},
    {"massflow", "kg/s"},
    {"molarflow", "mol/s"},
    {"volumetric_flow", "m3/s"},
    {"enthalpy", "kJ/kg"},
    {"entropy", "kJ/[kg.K]"},
    {"molar_enthalpy", "kJ/kmol"},
    {"molar_entropy", "kJ/[kmol.K]"},
    {"density", "kg/m3"},
    {"molecularWeight", "kg/kmol"},
    {"molarfraction", ""},
    {"massfraction", ""},
    {"compressibilityFactor", ""},
    {"heatCapacityCp", "kJ/[kg.K]"},
    {"heatCapacityCv", "kJ/[kg.K]"},
    {"thermalConductivity", "W/[m.K]"},
    {"viscosity", "Pa.s"},
    {"kinematic_viscosity", "m2/s"},
    {"surfaceTension", "N/m"},
}};

constexpr std::array<Entry, 4> kCompoundAmounts{{
    {"MoleFraction", ""},
    {"MassFraction", ""},
    {"MolarFlow", "mol/s"},
    {"MassFlow", "kg/s"},
}};

constexpr std::array<Entry, 7> kCompoundConstants{{
    {"Molar_Weight", "kg/kmol"},
    {"Critical_Temperature", "K"},
    {"Critical_Pressure", "Pa"},
    {"Critical_Volume", "m3/kmol"},
    {"Critical_Compressibility", ""},
    {"Acentric_Factor", ""},
    {"Normal_Boiling_Point", "K"},
}};

constexpr std::array<Entry, 45> kUnitOperationResults{{
    {"DeltaP", "Pa"},
    {"DeltaT", "K"},
    {"DeltaQ", "kW"},
    {"HeatDuty", "kW"},
    {"Q", "kW"},
    {"HeatLoss", "kW"},
    {"MaxHeatExchange", "kW"},
    {"OutletTemperature", "K"},
    {"HotSideOutletTemperature", "K"},
    {"ColdSideOutletTemperature", "K"},
    {"HotSideTemperatureChange", "K"},
    {"ColdSideTemperatureChange", "K"},
    {"HotSidePressureDrop", "Pa"},
    {"ColdSidePressureDrop", "Pa"},
    {"LMTD", "K"},
    {"MITA", "K"},
    {"CalculatedMITA", "K"},
    {"OverallCoefficient", "W/[m2.K]"},
    {"Area", "m2"},
    {"POut", "Pa"},
    {"OutletPressure", "Pa"},
    {"PressureDrop", "Pa"},
    {"PressureIncrease", "Pa"},
    {"TemperatureChange", "K"},
    {"FlashPressure", "Pa"},
    {"FlashTemperature", "K"},
    {"AdiabaticHead", "m"},
    {"PolytropicHead", "m"},
    {"Eficiencia", "%"},
    {"AdiabaticEfficiency", "%"},
    {"PolytropicEfficiency", "%"},
    {"ThermalEfficiency", "%"},
    {"Hinlet", "kJ/kg"},
    {"Houtlet", "kJ/kg"},
    {"ReboilerDuty", "kW"},
    {"CondenserDuty", "kW"},
    {"ColumnPressureDrop", "Pa"},
    {"CondenserDeltaP", "Pa"},
    {"EstimatedDiameter", "m"},
    {"EstimatedHeight", "m"},
    {"Volume", "m3"},
    {"GeneratedPower", "kW"},
    {"WasteHeat", "kW"},
    {"Voltage", "V"},
    {"Current", "A"},
}};

constexpr std::array<Entry, 14> kSuffixes{{
    {"_kW", "kW"},
    {"_K", "K"},
    {"_kgs", "kg/s"},
    {"_mols", "mol/s"},
    {"_s", "s"},
    {"_m2", "m2"},
    {"_m3", "m3"},
    {"_kW_m2", "kW/m2"},
    {"_kgSm3", "kg/m3"},
    {"_kgCODm3", "kg/m3"},
    {"_Nm3kgCOD", "Nm3/kg"},
    {"_ppmv", "ppmv"},
    {"_mgL", "mg/L"},
    {"_Jg", "J/g"},
}};

}  // namespace

const char* phase_property_unit(std::string_view key) { return look_up(kPhaseProperties, key); }
const char* compound_amount_unit(std::string_view key) { return look_up(kCompoundAmounts, key); }
const char* compound_constant_unit(std::string_view key) { return look_up(kCompoundConstants, key); }

const char* unit_operation_result_unit(std::string_view key) {
  if (const char* unit = look_up(kUnitOperationResults, key)) return unit;
  // Longest suffix wins: "_kW_m2" before "_m2".
  const char* best = "";
  size_t best_length = 0;
  for (const auto& [suffix, unit] : kSuffixes) {
    if (key.size() > suffix.size() && key.substr(key.size() - suffix.size()) == suffix && suffix.size() > best_length) {
      best = unit;
      best_length = suffix.size();
    }
  }
  return best;
}

}  // namespace tqmapper::dwsim
