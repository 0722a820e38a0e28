#pragma once
// Stream: a DWSIM material or energy stream with its results.

#include <string>
#include <vector>

#include "dwsim/quantity.h"

namespace tqmapper::dwsim {

enum class StreamKind { material, energy };

// Per-compound values in one phase: every number DWSIM writes for the
// compound there (MoleFraction, MassFraction, MolarFlow, MassFlow, Kvalue,
// FugacityCoeff, PartialPressure, ...).
struct CompoundAmounts {
  NameId compound = kNoName;  // Compound::name
  std::vector<Quantity> amounts;
};

// One phase of a material stream. DWSIM writes all eight phases (Mixture,
// OverallLiquid, Vapor, Liquid1, Liquid2, Liquid3, Aqueous, Solid) for every
// stream; only the mixture and the phases present (molar fraction > 0) are kept.
struct Phase {
  int id = 0;                // DWSIM's phase index; 0 is the mixture
  NameId name = kNoName;     // DWSIM's phase name
  // Every number under the phase's Properties (temperature, pressure,
  // massflow, enthalpy, dewTemperature, speedOfSound, ...), and on the
  // mixture "vapor_fraction": the Vapor phase's molarfraction, or 0 where
  // DWSIM writes none for the Vapor phase and the overall liquid and solid
  // fractions it writes make up 1. DWSIM stores temperature and pressure on
  // the mixture only; phases at equilibrium share them, so phases copy them.
  std::vector<Quantity> properties;
  std::vector<CompoundAmounts> compounds;
};

struct Stream {
  std::string id;            // DWSIM's object name, unique in the file (a GUID-like key)
  std::string tag;           // the name DWSIM's users see, made unique in the file
  std::string original_tag;  // the tag as written, before it was made unique
  StreamKind kind = StreamKind::material;
  std::string type;  // DWSIM class, short: "MaterialStream" or "EnergyStream"
  bool calculated = false;
  std::string error_message;
  std::vector<Phase> phases;          // material streams; phases[0] is the mixture
  std::vector<Quantity> energy_flow;  // energy streams: EnergyFlow in kW
  // The stream's own results and settings outside its phases (TotalEnergyFlow,
  // SpecType, DefinedFlow, ...), as for a block (see object_values.h).
  std::vector<Quantity> values;
};

}  // namespace tqmapper::dwsim
