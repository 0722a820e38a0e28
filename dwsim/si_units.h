#pragma once
// The units of DWSIM's internal SI system, by the element name DWSIM stores a
// value under. DWSIM saves every value in these units whatever unit system
// the user chose for display.

#include <string_view>

namespace tqmapper::dwsim {

// Phase properties (Phase/Properties/*), e.g. "temperature" -> "K".
// Nothing for keys that are not phase properties this layer reads.
const char* phase_property_unit(std::string_view key);

// Per-compound amounts (Phase/Compounds/Compound/*), e.g. "MolarFlow" -> "mol/s".
const char* compound_amount_unit(std::string_view key);

// Compound constants (Compounds/Compound/*), e.g. "Critical_Pressure" -> "Pa".
const char* compound_constant_unit(std::string_view key);

// Unit operation results (SimulationObject/*), e.g. "DeltaP" -> "Pa". Known
// names first, then DWSIM's habit of suffixing a unit ("HRT_s", "Q_duty_kW");
// "" when neither tells.
const char* unit_operation_result_unit(std::string_view key);

}  // namespace tqmapper::dwsim
