#pragma once
// Quantity: one named number read from a DWSIM file, with its unit.

#include <string>

namespace tqmapper::dwsim {

// `key` is the element name DWSIM wrote (e.g. "temperature", "Molar_Weight",
// "DeltaQ"), so every value can be traced back to the file. `unit` is the
// unit of DWSIM's internal SI system in which DWSIM stores that value; it is
// empty for dimensionless values and for keys whose unit is not known.
struct Quantity {
  std::string key;
  double value = 0.0;
  std::string unit;
};

}  // namespace tqmapper::dwsim
