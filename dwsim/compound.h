#pragma once
// Compound: one entry of the file's <Compounds> section.

#include <string>
#include <vector>

#include "dwsim/quantity.h"

namespace tqmapper::dwsim {

struct Compound {
  std::string name;  // DWSIM's compound name; streams refer to compounds by it
  std::string formula;
  std::string cas_number;
  // Constant properties present in the file, in DWSIM's SI units:
  // Molar_Weight, Critical_Temperature, Critical_Pressure, Critical_Volume,
  // Critical_Compressibility, Acentric_Factor, Normal_Boiling_Point.
  std::vector<Quantity> constants;
};

}  // namespace tqmapper::dwsim
