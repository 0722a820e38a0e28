#pragma once
// Unit sets for the outputs: the reader's units converted with UDUNITS-2.
//
// `si` leaves every value and unit as the reader gave it. `engineering` shows
// °C, bar(a), kg/h, kmol/h, kW, m³/h, kJ/kg, kJ/(kg·K), kg/m³; `us` °F, psia,
// lb/h, lbmol/h, Btu/h, ft³/h, Btu/lb, Btu/(lb·°F), lb/ft³. One table maps each
// reader spelling (DWSIM's SI: "K", "Pa", "kJ/[kg.K]", ...) to UDUNITS' and to
// the kind of quantity it measures; a unit the table does not know is passed
// on unchanged with its value, never guessed.
//
// A temperature or a pressure that is a difference (a result whose name holds
// Delta, Change, Drop, Increase, Rise, LMTD, MITA or Approach) is converted
// without the scale's offset (K, °F) and shown as a difference (bar, psi), since
// the unit alone does not tell it from an absolute value.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tqmapper::report {

enum class UnitSet { si, engineering, us };

// "si", "engineering", "us"; nothing for any other name.
std::optional<UnitSet> unit_set_named(std::string_view name);

struct Quantity {
  double value = 0;
  std::string unit;
};

class Units {
 public:
  // Loads UDUNITS' unit database for a set other than si; throws
  // std::runtime_error when it cannot be read.
  explicit Units(UnitSet set = UnitSet::si);
  ~Units();
  Units(const Units&) = delete;
  Units& operator=(const Units&) = delete;

  UnitSet set() const { return set_; }

  // `value` in `unit` (the reader's spelling) in this set; `property` is the
  // result's name without its phase, which tells a difference.
  Quantity convert(double value, std::string_view unit, std::string_view property) const;

 private:
  struct Conversions;
  UnitSet set_;
  std::unique_ptr<Conversions> conversions_;
};

}  // namespace tqmapper::report
