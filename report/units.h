#pragma once
// Unit sets: the reader's units (DWSIM's SI spellings: "K", "Pa",
// "kJ/[kg.K]") converted with UDUNITS-2 and spelled one way per unit.
//
// Each unit the table knows has two spellings, the same in every set: the one
// people read (text, page, workbook: "kJ/(kg·K)", "m³/h", "°C") and one that
// UDUNITS-2 parses for programs (CSV, JSON: "kJ/(kg.K)", "m3/h", "degC").
// `si` keeps every value as the reader gave it; `engineering` and `us` convert
// every quantity of the table (report/README.md lists what each becomes); a
// unit file maps quantities to units of its own, on top of one of those sets.
// A unit the table does not know passes unchanged, spelling and value.
//
// A temperature or pressure whose result name says it is a difference (it
// holds Delta, Change, Drop, Increase, Rise, LMTD, MITA, Approach or Modulus)
// is converted as one: without the scale's offset (K, °F) and not shown as
// absolute (bar, psi rather than bar(a), psia). A result in m²/s whose name
// holds "diffusi" is a diffusivity, other m²/s a kinematic viscosity.
//
// Use (the report's outputs, and the Python module for its numbers):
//
//   const Units units = Units::named("engineering");   // or a unit file's path
//   const Converted c = units.convert(300, "K", "temperature");
//   // c.value 26.85..., c.unit "°C", c.data_unit "degC", c.changed true
//
// `property` is the result's name without a stream's phase ("temperature",
// not "Vapor.temperature"). A Units is immutable once made, so one may be
// shared by threads.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tqmapper::report {

enum class UnitSet { si, engineering, us };

// "si", "engineering", "us"; nothing for any other name.
std::optional<UnitSet> unit_set_named(std::string_view name);

// Every reader spelling the table knows ("K", "kJ/[kg.K]", "m-1", ...).
std::vector<std::string_view> known_reader_units();

// A value of the reader's in a unit set. The views point into the Units that
// made it, or into the `unit` it was given when the table does not know it.
struct Converted {
  double value = 0;
  std::string_view unit;       // as people read it: "°C", "kJ/(kg·K)", "bar(a)"
  std::string_view data_unit;  // as UDUNITS-2 parses it: "degC", "kJ/(kg.K)", "bar"
  bool changed = false;        // whether the conversion changed the value
};

// A unit file refused: `what()` is "FILE:LINE: reason" (or "FILE: reason"
// when the file as a whole cannot be read).
class UnitFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Units {
 public:
  // The set as the reader gives it (si) or `set`. A set other than si loads
  // UDUNITS-2's unit database; throws std::runtime_error when it cannot.
  Units() : Units(UnitSet::si) {}
  explicit Units(UnitSet set);

  // A set's name, else the path of a unit file (report/README.md: lines of
  // "quantity = unit", "#" comments, an optional "base = SET"). Throws
  // UnitFileError for a file that cannot be read or holds a line that is no
  // such mapping, an unknown quantity, a unit UDUNITS-2 does not know or a
  // unit of another dimension than its quantity's.
  static Units named(std::string_view set_or_file);
  static Units from_file(const std::string& path);
  // The text of a unit file; `file` names it in the errors.
  static Units from_text(std::string_view text, std::string_view file);

  Units(Units&&) noexcept;
  Units& operator=(Units&&) noexcept;
  ~Units();

  // The base set: the set itself, or the one a unit file builds on.
  UnitSet set() const { return set_; }
  // The unit file's path as given; "" for a named set.
  const std::string& file() const { return file_; }
  // The set's name ("si", "engineering", "us"), else the unit file's path.
  std::string_view name() const;

  // `value` in the reader's `unit`, for a result named `property`.
  Converted convert(double value, std::string_view unit, std::string_view property) const;
  // The reader's `unit` as such, spelled as the table spells it: the unit of a
  // value that is no number, which no conversion touches.
  Converted unconverted(std::string_view unit) const;

 private:
  struct Table;
  explicit Units(UnitSet set, std::unique_ptr<Table> table, std::string file);
  UnitSet set_;
  std::unique_ptr<Table> table_;
  std::string file_;
};

}  // namespace tqmapper::report
