#pragma once
// The units of DWSIM's internal SI system, by the element name DWSIM stores a
// value under. DWSIM saves every value in these units whatever unit system
// the user chose for display. The tables are ours, built from DWSIM's SI unit
// system and from what its classes say each saved property holds; a name they
// do not know has no unit ("").

#include <string_view>

namespace tqmapper::dwsim {

// Phase properties (Phase/Properties/*), e.g. "temperature" -> "K",
// "dewPressure" -> "Pa"; "" for dimensionless and unknown names.
const char* phase_property_unit(std::string_view key);
// Whether DWSIM's phase properties include `key` (its value must be a number).
bool is_phase_property(std::string_view key);

// Per-compound values of a phase (Phase/Compounds/Compound/*), e.g.
// "MolarFlow" -> "mol/s", "PartialPressure" -> "Pa".
const char* compound_amount_unit(std::string_view key);
// Whether `key` is one of the per-compound amounts DWSIM writes as numbers.
bool is_compound_amount(std::string_view key);

// Compound constants (Compounds/Compound/*), e.g. "Critical_Pressure" -> "Pa";
// nullptr for names that are not constants this layer reads.
const char* compound_constant_unit(std::string_view key);

// A value of a block or stream under the name the reader files it by (see
// README.md: "DeltaP", "Stages.T", "Values" with the component
// "Temperature"), for an object of DWSIM class `type` (short, "Vessel"). The
// class's own meaning first (a vessel's ResidenceTime is in minutes), then the
// name with its component ("Values.Temperature"), the name, the name less a
// parameter bound (".MinVal", ".MaxVal"), and DWSIM's habit of suffixing a
// unit ("HRT_s", "Q_duty_kW"); "" when none tells.
const char* object_value_unit(std::string_view type, std::string_view name, std::string_view component);

// DWSIM's UnitOfMeasure code, as DynamicPropertiesUnitTypes saves it, as the
// SI unit; "" for "none", for dimensionless kinds and for codes it does not know.
const char* unit_of_measure_unit(int code);

}  // namespace tqmapper::dwsim
