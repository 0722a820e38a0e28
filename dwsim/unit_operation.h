#pragma once
// UnitOperation: a DWSIM block (unit operation or logical operation).

#include <string>
#include <vector>

#include "dwsim/port.h"
#include "dwsim/quantity.h"

namespace tqmapper::dwsim {

struct UnitOperation {
  std::string id;            // DWSIM's object name, unique in the file
  std::string tag;           // the name DWSIM's users see, made unique in the file
  std::string original_tag;  // the tag as written
  std::string type;          // DWSIM class, short, e.g. "Heater", "Reactor_Gibbs"
  std::string full_type;     // DWSIM class, full, e.g. "DWSIM.UnitOperations.UnitOperations.Heater"
  bool calculated = false;
  std::string error_message;
  // Every result and setting DWSIM saved for the block, directly under it or
  // in its sections (stages, conversions, specs, ...), less its bookkeeping;
  // headline figures first, then file order (see object_values.h).
  std::vector<Quantity> results;
  std::vector<Port> ports;  // attached connectors only, inputs, then outputs, then energy
};

}  // namespace tqmapper::dwsim
