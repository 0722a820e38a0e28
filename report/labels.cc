/*
 * Turns the names of properties and block types into captions by looking them up in constant
 * tables, each built on first use. A stream property has one table; a block property is tried with
 * its block type first and then alone. Block types have a small table of exceptions, and the rest
 * are split into words by their capitals and underscores. The tables hold views of string
 * literals, which live as long as the program, and the public functions return strings of their
 * own.
 */
#include "report/labels.h"

#include <unordered_map>

namespace tqmapper::report {
namespace {

using Table = std::unordered_map<std::string_view, std::string_view>;

// DWSIM's captions of a stream's properties (its material stream's property
// list), without the "Mixture" or phase they are shown for.
const Table& stream_labels() {
  // Built once, on the first call, and only read after that. Lookup is by exact case, which is why
  // "massflow" and "MassFlow" both have an entry although they share a caption. Keys must stay
  // unique, since the map keeps just one of two equal keys.
  static const Table labels{
      {"temperature", "Temperature"},
      {"pressure", "Pressure"},
      {"vapor_fraction", "Vapor Fraction"},
      {"massflow", "Mass Flow"},
      {"molarflow", "Molar Flow"},
      {"volumetric_flow", "Volumetric Flow"},
      {"density", "Density"},
      {"molecularWeight", "Molar Weight"},
      {"enthalpy", "Specific Enthalpy"},
      {"entropy", "Specific Entropy"},
      {"molar_enthalpy", "Molar Enthalpy"},
      {"molar_entropy", "Molar Entropy"},
      {"TotalEnergyFlow", "Energy Flow"},
      {"EnergyFlow", "Energy Flow"},
      {"thermalConductivity", "Thermal Conductivity"},
      {"kinematic_viscosity", "Kinematic Viscosity"},
      {"viscosity", "Dynamic Viscosity"},
      {"heatCapacityCp", "Heat Capacity (Cp)"},
      {"heatCapacityCv", "Heat Capacity (Cv)"},
      {"idealGasHeatCapacityCp", "Ideal Gas Heat Capacity (Cp)"},
      {"idealGasHeatCapacityRatio", "Ideal Gas Heat Capacity Ratio (Cp/Cv)"},
      {"compressibilityFactor", "Compressibility Factor"},
      {"molarfraction", "Molar Fraction"},
      {"massfraction", "Mass Fraction"},
      {"volumetricFraction", "Volumetric Fraction"},
      {"surfaceTension", "Surface Tension"},
      {"speedOfSound", "Speed of Sound"},
      {"jouleThomsonCoefficient", "Joule-Thomson Coefficient"},
      {"isothermal_compressibility", "Isothermal Compressibility"},
      {"bulk_modulus", "Bulk Modulus"},
      {"internal_energy", "Internal Energy"},
      {"gibbs_free_energy", "Gibbs Free Energy"},
      {"helmholtz_energy", "Helmholtz Free Energy"},
      {"molar_internal_energy", "Molar Internal Energy"},
      {"molar_gibbs_free_energy", "Molar Gibbs Free Energy"},
      {"molar_helmholtz_energy", "Molar Helmholtz Free Energy"},
      {"bubbleTemperature", "Bubble Temperature"},
      {"dewTemperature", "Dew Temperature"},
      {"bubblePressure", "Bubble Pressure"},
      {"dewPressure", "Dew Pressure"},
      {"pH", "pH"},
      // Per compound.
      {"MoleFraction", "Molar Fraction"},
      {"MassFraction", "Mass Fraction"},
      {"MolarFlow", "Molar Flow"},
      {"MassFlow", "Mass Flow"},
      {"VolumetricFlow", "Volumetric Flow"},
      {"VolumetricFraction", "Volumetric Fraction"},
      {"Molarity", "Molarity"},
      {"Molality", "Molality"},
      {"ActivityCoeff", "Activity Coefficient"},
      {"FugacityCoeff", "Fugacity Coefficient"},
      {"Kvalue", "K-value"},
      {"lnKvalue", "ln K-value"},
      {"PartialPressure", "Partial Pressure"},
      {"PartialVolume", "Partial Volume"},
      {"DiffusionCoefficient", "Diffusion Coefficient"},
      // The stream's settings.
      {"PropertyPackage", "Property Package"},
      {"SpecType", "Flash Specification"},
      {"CompositionBasis", "Composition Basis"},
      {"StreamType", "Stream Type"},
      {"DefinedFlow", "Defined Flow"},
  };
  return labels;
}

// DWSIM's captions of block results that mean the same in every block.
const Table& block_labels() {
  // Several names may lead to one caption: DeltaQ and HeatDuty are both "Heat Duty". An entry here
  // is also the fallback for block types that have no entry of their own in typed_block_labels, so
  // a changed caption shows up in all of those.
  static const Table labels{
      {"Conversion", "Conversion"},
      {"Extent", "Extent"},
      {"CondenserDuty", "Condenser Duty"},
      {"ReboilerDuty", "Reboiler Duty"},
      {"RefluxRatio", "Reflux Ratio"},
      {"NumberOfStages", "Number of Stages"},
      {"CondenserPressure", "Condenser Pressure"},
      {"ReboilerPressure", "Reboiler Pressure"},
      {"CondenserDeltaP", "Condenser Pressure Drop"},
      {"ColumnPressureDrop", "Column Pressure Drop"},
      {"DistillateFlowRate", "Distillate Molar Flow"},
      {"DeltaQ", "Heat Duty"},
      {"HeatDuty", "Heat Duty"},
      {"DeltaP", "Pressure Drop"},
      {"PressureDrop", "Pressure Drop"},
      {"PressureIncrease", "Pressure Increase"},
      {"DeltaT", "Delta-T"},
      {"TemperatureChange", "Delta-T"},
      {"OutletTemperature", "Outlet Temperature"},
      {"OutletPressure", "Outlet Pressure"},
      {"POut", "Outlet Pressure"},
      {"Pout", "Outlet Pressure"},
      {"OutletVaporFraction", "Outlet Vapor Fraction"},
      // DWSIM's Portuguese field name for a heater's and cooler's efficiency.
      {"Eficiencia", "Efficiency"},
      {"Efficiency", "Efficiency"},
      {"AdiabaticEfficiency", "Adiabatic Efficiency"},
      {"PolytropicEfficiency", "Polytropic Efficiency"},
      {"PressureRatio", "Pressure Ratio"},
      {"AdiabaticHead", "Adiabatic Head"},
      {"PolytropicHead", "Polytropic Head"},
      {"Q", "Heat Load"},
      {"OverallCoefficient", "Global Heat Transfer Coefficient (U)"},
      {"Area", "Heat Exchange Area (A)"},
      {"LMTD", "Logarithmic Mean Temperature Difference (LMTD)"},
      {"ThermalEfficiency", "Thermal Efficiency"},
      {"MaxHeatExchange", "Maximum Theoretical Heat Exchange"},
      {"MITA", "Minimum Temperature Difference"},
      {"HeatLoss", "Heat Loss"},
      {"HotSideOutletTemperature", "Hot Fluid Outlet Temperature"},
      {"ColdSideOutletTemperature", "Cold Fluid Outlet Temperature"},
      {"HotSidePressureDrop", "Hot Fluid Pressure Drop"},
      {"ColdSidePressureDrop", "Cold Fluid Pressure Drop"},
      {"ResidenceTime", "Residence Time"},
      {"Volume", "Volume"},
      {"Converged", "Converged"},
      {"IterationsTaken", "Iterations"},
      {"PropertyPackage", "Property Package"},
      {"ReactionSetID", "Reaction Set"},
      {"CalcMode", "Calculation Mode"},
  };
  return labels;
}

// Captions that differ by block type, keyed "type/name".
const Table& typed_block_labels() {
  // The key is the block type, one slash and the property, just as block_label joins them. A
  // property that a block may carry under two names needs both listed, as with Heater/DeltaQ and
  // Heater/HeatDuty. What is not listed falls back to the general caption: DeltaP of a Pump is
  // "Pressure Increase", but of a Heater "Pressure Drop".
  static const Table labels{
      {"Heater/DeltaQ", "Heat Added"},
      {"Heater/HeatDuty", "Heat Added"},
      {"Cooler/DeltaQ", "Heat Removed"},
      {"Cooler/HeatDuty", "Heat Removed"},
      {"Compressor/DeltaQ", "Power Required"},
      {"Compressor/HeatDuty", "Power Required"},
      {"Compressor/DeltaP", "Pressure Increase"},
      {"Pump/DeltaQ", "Power Required"},
      {"Pump/HeatDuty", "Power Required"},
      {"Pump/DeltaP", "Pressure Increase"},
      {"Expander/DeltaQ", "Power Generated"},
      {"Expander/HeatDuty", "Power Generated"},
      {"HeatExchanger/HeatDuty", "Heat Load"},
  };
  return labels;
}

// An empty view stands for "not in the table", so no entry may have an empty caption. The view
// returned points at the table's literal and not at `name`, so it outlives a key that was put
// together for the lookup.
std::string_view found(const Table& table, std::string_view name) {
  const auto at = table.find(name);
  return at == table.end() ? std::string_view() : at->second;
}

// Plain range checks, independent of the locale. The bytes of a non-ASCII character are neither
// upper nor lower, so words_of passes them through and never splits beside them on their account.
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// "WaterElectrolyzer" as "Water Electrolyzer", "CSTR" kept whole.
std::string words_of(std::string_view name) {
  // Works byte by byte: each underscore becomes a space, a space is added before a capital that
  // starts a word, and the case of the letters stays as it is.
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] == '_' ? ' ' : name[i];
    // A capital starts a word after a small letter, or when it ends a run of capitals and a small
    // letter follows. In "PFRReactor" the second R has a capital before it and an "e" after it,
    // which gives "PFR Reactor". In "CSTR" no small letter follows, so nothing is split. A capital
    // after a digit is not split off either.
    const bool starts_word = i > 0 && is_upper(c) &&
                             (is_lower(name[i - 1]) || (i + 1 < name.size() && is_lower(name[i + 1]) && is_upper(name[i - 1])));
    if (starts_word && !out.empty() && out.back() != ' ') out += ' ';
    out += c;
  }
  return out;
}

}  // namespace

std::string stream_label(std::string_view property) {
  const std::string_view label = found(stream_labels(), property);
  // The copy makes the result independent of the caller's `property`, which may be a view of
  // something short-lived.
  return std::string(label.empty() ? property : label);
}

std::string block_label(std::string_view block_type, std::string_view property) {
  // Builds the "type/name" key for the first lookup. The string need only last for that lookup, as
  // the caption found does not point into it.
  std::string typed(block_type);
  typed.append("/").append(property);
  std::string_view label = found(typed_block_labels(), typed);
  // The typed caption has to be tried first, since most typed properties are in the general table
  // too and would get the less exact wording. For a Cooler, DeltaQ stops at "Heat Removed"; for a
  // type without an entry it goes on to "Heat Duty".
  if (label.empty()) label = found(block_labels(), property);
  return std::string(label.empty() ? property : label);
}

std::string block_type_label(std::string_view block_type) {
  // The types whose caption the rules below would not give: they would make "Reactor_CSTR" into
  // "CSTR Reactor" and leave "Vessel" as it is. The lookup takes the whole name, prefix included,
  // so it comes before any prefix is removed.
  static const Table labels{
      {"Reactor_CSTR", "CSTR"},
      {"Reactor_PFR", "Plug-Flow Reactor"},
      {"ComponentSeparator", "Compound Separator"},
      {"Vessel", "Gas-Liquid Separator"},
      {"Reactor_AnaerobicDigester", "Anaerobic Digester"},
  };
  if (const std::string_view label = found(labels, block_type); !label.empty()) return std::string(label);
  std::string_view name = block_type;
  // rfind with position 0 tests only the start of the name, and 7 is the length of "UnitOp_". This
  // prefix goes first, so that a "Reactor_" behind it is still seen by the next test.
  if (name.rfind("UnitOp_", 0) == 0) name.remove_prefix(7);
  // The 8 bytes of "Reactor_" are dropped and the word is put at the end instead.
  if (name.rfind("Reactor_", 0) == 0) return words_of(name.substr(8)) + " Reactor";
  return words_of(name);
}

}  // namespace tqmapper::report
