/*
 * Gives the unit text for a number saved by DWSIM, from the name it is filed under or from a
 * numeric unit code. Phase properties, compound amounts and compound constants each have a table
 * of exact names. Block and stream values go through a chain that starts with class-specific
 * entries and ends with unit suffixes in the name itself. Inside, a null pointer means the name is
 * unknown and "" means it is known to have no unit; most public functions fold both into "". The
 * texts are string literals, so callers never free them.
 */
#include "dwsim/si_units.h"

#include <array>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>

namespace tqmapper::dwsim {
namespace {

using Entry = std::pair<std::string_view, const char*>;
using Table = std::unordered_map<std::string_view, const char*>;

// Keys are views, not copies, so entries must be string literals or other text that lives as long
// as the program. Keep names unique within a table: of two equal keys only one is stored.
Table table_of(std::initializer_list<Entry> entries) { return Table(entries.begin(), entries.end()); }

// Exact, case-sensitive search. The null result for an unknown name is what lets callers try
// another rule, while a stored "" ends the search as a real answer.
const char* look_up(const Table& table, std::string_view key) {
  const auto found = table.find(key);
  return found == table.end() ? nullptr : found->second;
}

// PhaseProperties as DWSIM saves them.
const Table& phase_properties() {
  // Built on the first call and kept for the rest of the run; C++ makes that initialization
  // thread-safe. Names with an empty unit are listed on purpose, since is_phase_property tests for
  // presence and not for a unit.
  static const Table table = table_of({
      {"temperature", "K"},
      {"pressure", "Pa"},
      {"massflow", "kg/s"},
      {"molarflow", "mol/s"},
      {"volumetric_flow", "m3/s"},
      {"enthalpy", "kJ/kg"},
      {"entropy", "kJ/[kg.K]"},
      {"molar_enthalpy", "kJ/kmol"},
      {"molar_entropy", "kJ/[kmol.K]"},
      {"enthalpyF", "kJ/kg"},
      {"entropyF", "kJ/[kg.K]"},
      {"molar_enthalpyF", "kJ/kmol"},
      {"molar_entropyF", "kJ/[kmol.K]"},
      {"excessEnthalpy", "kJ/kg"},
      {"excessEntropy", "kJ/[kg.K]"},
      {"internal_energy", "kJ/kg"},
      {"gibbs_free_energy", "kJ/kg"},
      {"helmholtz_energy", "kJ/kg"},
      {"molar_internal_energy", "kJ/kmol"},
      {"molar_gibbs_free_energy", "kJ/kmol"},
      {"molar_helmholtz_energy", "kJ/kmol"},
      {"density", "kg/m3"},
      {"molecularWeight", "kg/kmol"},
      {"molarfraction", ""},
      {"massfraction", ""},
      {"volumetricFraction", ""},
      {"compressibilityFactor", ""},
      {"compressibility", "1/Pa"},
      {"isothermal_compressibility", "1/Pa"},
      {"bulk_modulus", "Pa"},
      {"heatCapacityCp", "kJ/[kg.K]"},
      {"heatCapacityCv", "kJ/[kg.K]"},
      {"idealGasHeatCapacityCp", "kJ/[kg.K]"},
      {"idealGasHeatCapacityRatio", ""},
      {"jouleThomsonCoefficient", "K/Pa"},
      {"speedOfSound", "m/s"},
      {"thermalConductivity", "W/[m.K]"},
      {"viscosity", "Pa.s"},
      {"kinematic_viscosity", "m2/s"},
      {"surfaceTension", "N/m"},
      {"bubbleTemperature", "K"},
      {"dewTemperature", "K"},
      {"bubblePressure", "Pa"},
      {"dewPressure", "Pa"},
      {"kvalue", ""},
      {"logKvalue", ""},
      {"pH", ""},
  });
  return table;
}

// Compound as DWSIM saves it inside a phase.
const Table& compound_amounts() {
  // These names differ from the phase properties in spelling and case, "MolarFlow" here against
  // "molarflow" there, so the two tables cannot stand in for each other.
  static const Table table = table_of({
      {"MoleFraction", ""},
      {"MassFraction", ""},
      {"VolumetricFraction", ""},
      {"MolarFlow", "mol/s"},
      {"MassFlow", "kg/s"},
      {"VolumetricFlow", "m3/s"},
      {"Molarity", "mol/m3"},
      {"Molality", "mol/kg"},
      {"PartialPressure", "Pa"},
      {"FugacityCoeff", ""},
      {"ActivityCoeff", ""},
      {"Kvalue", ""},
      {"lnKvalue", ""},
      {"DiffusionCoefficient", "m2/s"},
  });
  return table;
}

// Constants of a compound itself, such as its critical point, as opposed to its amounts in a
// phase.
const Table& compound_constants() {
  static const Table table = table_of({
      {"Molar_Weight", "kg/kmol"},
      {"Critical_Temperature", "K"},
      {"Critical_Pressure", "Pa"},
      {"Critical_Volume", "m3/kmol"},
      {"Critical_Compressibility", ""},
      {"Acentric_Factor", ""},
      {"Normal_Boiling_Point", "K"},
  });
  return table;
}

// Block and stream values by the name the reader files them under.
const Table& object_values() {
  // Keys take two forms: a plain field name, or a section and a field joined by a dot. The dotted
  // ones match either a name that already has the dot, such as "Stages.T", or a name and component
  // joined by object_value_unit, such as "Values" with "Pressure".
  static const Table table = table_of({
      // Streams.
      {"EnergyFlow", "kW"},
      {"TotalEnergyFlow", "kW"},
      // Heaters, coolers, exchangers, pressure changers, separators.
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
      {"WallTemperature", "K"},
      {"AdiabaticHead", "m"},
      {"PolytropicHead", "m"},
      {"StaticHead", "m"},
      {"InletVelocity", "m/s"},
      {"Eficiencia", "%"},
      {"Efficiency", "%"},
      {"AdiabaticEfficiency", "%"},
      {"PolytropicEfficiency", "%"},
      {"ThermalEfficiency", "%"},
      {"OutletVaporFraction", ""},
      {"OutletVaporFraction1", ""},
      {"OutletVaporFraction2", ""},
      {"Hinlet", "kJ/kg"},
      {"Houtlet", "kJ/kg"},
      {"Speed", "rpm"},
      {"OpeningPct", "%"},
      {"Volume", "m3"},
      // Reactors, their jacket and coolant.
      {"OverallHeatTransferCoefficient", "W/[m2.K]"},
      {"HeatExchangeArea", "m2"},
      {"CalculatedHeatExchangeArea", "m2"},
      {"CoolantInletTemperature", "K"},
      {"CoolantOutletTemperature", "K"},
      {"CoolantMassFlowRate", "kg/s"},
      {"CoolantSpecificHeat", "J/[kg.K]"},
      {"CoolantDensity", "kg/m3"},
      {"CoolantViscosity", "Pa.s"},
      {"CoolantThermalConductivity", "W/[m.K]"},
      {"WallThickness", "m"},
      {"JacketDiameter", "m"},
      {"InternalHTC", "W/[m2.K]"},
      {"ExternalHTC", "W/[m2.K]"},
      {"CalculatedOverallHTC", "W/[m2.K]"},
      {"CalculatedInternalHTC", "W/[m2.K]"},
      {"CalculatedExternalHTC", "W/[m2.K]"},
      {"LagrangeCoeffsEstimationTemperature", "K"},
      // Columns; DWSIM keeps VaporFlowRate in SI, VaporFlowRateUnit is only
      // the unit its editor shows it in.
      {"ReboilerDuty", "kW"},
      {"CondenserDuty", "kW"},
      {"CondenserPressure", "Pa"},
      {"ReboilerPressure", "Pa"},
      {"ColumnPressureDrop", "Pa"},
      {"CondenserDeltaP", "Pa"},
      {"TotalCondenserSubcoolingDeltaT", "K"},
      {"VaporFlowRate", "mol/s"},
      {"TraySpacing", "m"},
      {"TopSpacing", "m"},
      {"BottomSpacing", "m"},
      {"BottomLiquidLevel", "m"},
      {"EstimatedDiameter", "m"},
      {"EstimatedHeight", "m"},
      {"Stages.T", "K"},
      {"Stages.P", "Pa"},
      {"Stages.Q", "kW"},
      {"Stages.F", "mol/s"},
      {"Stages.Vin", "mol/s"},
      {"Stages.Vout", "mol/s"},
      {"Stages.Vss", "mol/s"},
      {"Stages.Lin", "mol/s"},
      {"Stages.Lout", "mol/s"},
      {"Stages.Lss", "mol/s"},
      {"Results.T0", "K"},
      {"Results.Tf", "K"},
      {"Results.P0", "Pa"},
      {"Results.V0", "mol/s"},
      {"Results.Vf", "mol/s"},
      {"Results.L0", "mol/s"},
      {"Results.Lf", "mol/s"},
      {"Results.VSS0", "mol/s"},
      {"Results.VSSf", "mol/s"},
      {"Results.LSS0", "mol/s"},
      {"Results.LSSf", "mol/s"},
      {"InitialEstimates.StageTemps", "K"},
      {"InitialEstimates.VapMoleFlows", "mol/s"},
      {"InitialEstimates.LiqMoleFlows", "mol/s"},
      // Recycles: the values and errors of the torn stream.
      {"Values.Temperature", "K"},
      {"Values.Pressure", "Pa"},
      {"Values.MassFlow", "kg/s"},
      {"Values.Enthalpy", "kJ/kg"},
      {"Errors.Temperature", "K"},
      {"Errors.Pressure", "Pa"},
      {"Errors.MassFlow", "kg/s"},
      {"Errors.Enthalpy", "kJ/kg"},
      {"ConvergenceParameters.Temperatura", "K"},
      {"ConvergenceParameters.Pressao", "Pa"},
      {"ConvergenceParameters.VazaoMassica", "kg/s"},
      {"ConvergenceParameters.Entalpia", "kJ/kg"},
      {"ConvergenceParameters.Entropia", "kJ/[kg.K]"},
      // A vessel's or pipe's heat exchange with its surroundings.
      {"ThermalProperties.Temp_amb_definir", "K"},
      {"ThermalProperties.Temp_amb_estimar", "K"},
      // Clean-power blocks.
      {"PanelArea", "m2"},
      {"PanelEfficiency", "%"},
      {"GeneratedPower", "kW"},
      {"WasteHeat", "kW"},
      {"Voltage", "V"},
      {"CellVoltage", "V"},
      {"StackVoltage", "V"},
      {"ReversibleVoltage", "V"},
      {"ThermoNeutralVoltage", "V"},
      {"Current", "A"},
  });
  return table;
}

// Names whose meaning depends on the class.
struct ClassValue {
  std::string_view type;
  std::string_view name;
  const char* unit;
};
// ResidenceTime is in minutes for a Vessel but in seconds for a Tank, so no single entry could
// serve both. The WaterElectrolyzer rows give "" where the general table would give Efficiency a
// percent sign.
constexpr std::array<ClassValue, 4> kClassValues{{
    {"Vessel", "ResidenceTime", "min"},
    {"Tank", "ResidenceTime", "s"},
    {"WaterElectrolyzer", "Efficiency", ""},
    {"WaterElectrolyzer", "InputEfficiency", ""},
}};

// Units readable from the end of a name, used when no table knows it. The array size is written
// out: adding a row without raising it does not compile, and raising it without a row leaves an
// entry with a null unit.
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

// Returns the unit of the longest suffix that fits, or null if none does. For "Load_kW_m2", "_m2"
// fits first with length 3, then "_kW_m2" replaces it with length 6, giving "kW/m2". The order of
// the rows therefore does not matter.
const char* suffix_unit(std::string_view key) {
  // Longest suffix wins: "_kW_m2" before "_m2".
  const char* best = nullptr;
  size_t best_length = 0;
  for (const auto& [suffix, unit] : kSuffixes) {
    // The strict size comparison asks for at least one character before the suffix, so a name that
    // is just "_K" gets no unit.
    if (key.size() > suffix.size() && key.substr(key.size() - suffix.size()) == suffix && suffix.size() > best_length) {
      best = unit;
      best_length = suffix.size();
    }
  }
  return best;
}

// The size test must come first: without it the subtraction would wrap around for a text shorter
// than the suffix.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// DWSIM's UnitOfMeasure, in its order, as SI units.
constexpr std::array<const char*, 67> kUnitsOfMeasure{{
    "m/s2",         // accel
    "Pa",           // activity
    "",             // activityCoefficient
    "m2",           // area
    "K",            // boilingPointTemperature
    "m/kg",         // cakeresistance
    "m2/s",         // cinematic_viscosity
    "1/Pa",         // compressibility
    "",             // compressibilityFactor
    "Pa",           // deltaP
    "K",            // deltaT
    "kg/m3",        // density
    "m",            // diameter
    "m",            // distance
    "kJ/kg",        // enthalpy
    "kJ/[kg.K]",    // entropy
    "kJ/kg",        // excessEnthalpy
    "kJ/[kg.K]",    // excessEntropy
    "N",            // force
    "K.m2/W",       // foulingfactor
    "Pa",           // fugacity
    "",             // fugacityCoefficient
    "",             // gor
    "m",            // head
    "W/[m2.K]",     // heat_transf_coeff
    "kJ/[kg.K]",    // heatCapacityCp
    "kJ/[kg.K]",    // heatCapacityCv
    "kW",           // heatflow
    "kJ/[kg.K]",    // idealGasHeatCapacity
    "K/Pa",         // jouleThomsonCoefficient
    "",             // kvalue
    "",             // logFugacityCoefficient
    "",             // logKvalue
    "kg",           // mass
    "kg/m3",        // mass_conc
    "kg/s",         // massflow
    "",             // massfraction
    "m-1",          // mediumresistance
    "K",            // meltingTemperature
    "mol/m3",       // molar_conc
    "kJ/kmol",      // molar_enthalpy
    "kJ/[kmol.K]",  // molar_entropy
    "m3/kmol",      // molar_volume
    "mol/s",        // molarflow
    "",             // molarfraction
    "kg/kmol",      // molecularWeight
    "Pa",           // pressure
    "mol/[m3.s]",   // reac_rate
    "mol/[kg.s]",   // reac_rate_heterog
    "m3/kg",        // spec_vol
    "m/s",          // speedOfSound
    "N/m",          // surfaceTension
    "K",            // temperature
    "W/[m.K]",      // thermalConductivity
    "W/[m.K]",      // thermalConductivityOfLiquid
    "W/[m.K]",      // thermalConductivityOfVapor
    "m",            // thickness
    "s",            // time
    "Pa",           // vaporPressure
    "m/s",          // velocity
    "Pa.s",         // viscosity
    "Pa.s",         // viscosityOfLiquid
    "Pa.s",         // viscosityOfVapor
    "m3",           // volume
    "m3/s",         // volumetricFlow
    "m2/s",         // diffusivity
    "",             // none
}};

}  // namespace

// Returns "" both for an unknown name and for a property without a unit. Use is_phase_property to
// tell them apart: "pH" gives "" and true, an unlisted name "" and false.
const char* phase_property_unit(std::string_view key) {
  const char* unit = look_up(phase_properties(), key);
  return unit != nullptr ? unit : "";
}
bool is_phase_property(std::string_view key) { return look_up(phase_properties(), key) != nullptr; }

// Works like phase_property_unit but for per-compound values, with is_compound_amount as its test
// for known names.
const char* compound_amount_unit(std::string_view key) {
  const char* unit = look_up(compound_amounts(), key);
  return unit != nullptr ? unit : "";
}
bool is_compound_amount(std::string_view key) { return look_up(compound_amounts(), key) != nullptr; }

// Unlike its neighbours, this passes on the null pointer for an unknown name, so callers must
// check before building a string from it. A listed constant without a unit, such as
// Acentric_Factor, gives "".
const char* compound_constant_unit(std::string_view key) { return look_up(compound_constants(), key); }

// Tries the rules from most to least specific and stops at the first hit, even when that hit is
// "". The order is part of the result: class entry, name with component, name alone, name without
// its bound, then suffix. An unknown value gives "", never null.
const char* object_value_unit(std::string_view type, std::string_view name, std::string_view component) {
  // Comes first so that a class can override the general table: Efficiency of a WaterElectrolyzer
  // ends here with "", while for other classes it goes on to "%".
  for (const ClassValue& entry : kClassValues)
    if (entry.name == name && entry.type == type) return entry.unit;
  // "Values" with component "Pressure" becomes "Values.Pressure" and gives "Pa". For "Stages.T"
  // with "16 Stage15" the joined key is not in the table, so the search goes on with the name
  // alone and finds "K".
  if (!component.empty()) {
    std::string qualified;
    qualified.reserve(name.size() + 1 + component.size());
    qualified.append(name).append(".").append(component);
    if (const char* unit = look_up(object_values(), qualified)) return unit;
  }
  if (const char* unit = look_up(object_values(), name)) return unit;
  // A parameter's bounds have the unit of the parameter. "InitialEstimates.StageTemps.MinVal" is
  // not listed, but without its last 7 characters it is, and gives "K".
  for (std::string_view bound : {".MinVal", ".MaxVal"})
    if (ends_with(name, bound))
      if (const char* unit = look_up(object_values(), name.substr(0, name.size() - bound.size()))) return unit;
  // Last, because it only reads the spelling of the name; a table entry, even one without a unit,
  // takes precedence over it.
  if (const char* unit = suffix_unit(name)) return unit;
  return "";
}

// Translates a unit code by position in kUnitsOfMeasure: 46 gives "Pa". Negative codes and codes
// from 67 up give "", the same answer as for a quantity without a unit.
const char* unit_of_measure_unit(int code) {
  // The negative test precedes the cast, so only codes of 0 or more are converted to size_t and
  // compared with the table's size.
  if (code < 0 || static_cast<size_t>(code) >= kUnitsOfMeasure.size()) return "";
  return kUnitsOfMeasure[static_cast<size_t>(code)];
}

}  // namespace tqmapper::dwsim
