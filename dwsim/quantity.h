#pragma once
// Quantity: one named value read from a DWSIM file, with its unit.

#include "dwsim/names.h"

namespace tqmapper::dwsim {

// The texts are ids into the file's Names (Simulation::names). `key` is the
// name the value is filed under: DWSIM's element name ("temperature",
// "Molar_Weight", "DeltaQ"), or for a value nested in a section the section
// and field joined by "." ("Stages.T"), so every value can be traced back to
// the file. `unit` is the unit of DWSIM's internal SI system in which DWSIM
// stores the value; kNoName for dimensionless values and for names whose
// unit is not known. `component` is the compound, reaction, element, stage
// or item the value belongs to (kNoName for the object itself). A text or
// boolean setting has its text, as the file writes it and never empty, in
// `text`; a number has kNoName there and its value in `value`.
struct Quantity {
  NameId key = kNoName;
  NameId unit = kNoName;
  NameId component = kNoName;
  NameId text = kNoName;
  double value = 0.0;

  bool is_text() const noexcept { return text != kNoName; }
};

}  // namespace tqmapper::dwsim
