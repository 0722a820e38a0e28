#pragma once
// Quantity: one named value read from a DWSIM file, with its unit.

#include <string>
#include <utility>

namespace tqmapper::dwsim {

// `key` is the name the value is filed under: DWSIM's element name
// ("temperature", "Molar_Weight", "DeltaQ"), or for a value nested in a
// section the section and field joined by "." ("Stages.T"), so every value
// can be traced back to the file. `unit` is the unit of DWSIM's internal SI
// system in which DWSIM stores the value; it is empty for dimensionless
// values and for names whose unit is not known. `component` is the compound,
// reaction, element, stage or item the value belongs to ("" for the object
// itself). A text or boolean setting has `is_text` set and its text, as the
// file writes it, in `text`.
struct Quantity {
  Quantity() = default;
  Quantity(std::string key_, double value_, std::string unit_)
      : key(std::move(key_)), value(value_), unit(std::move(unit_)) {}

  std::string key;
  double value = 0.0;
  std::string unit;
  std::string component;
  bool is_text = false;
  std::string text;
};

}  // namespace tqmapper::dwsim
