/*
 * Converts a value from the reader's unit into the one a chosen unit set prints. Building a Units
 * for a set other than si parses the reader's spellings and their targets with UDUNITS once and
 * files the converters by reader spelling, so that convert() has just a lookup and a
 * multiplication or offset left to do. Two constant tables meet through Kind: the first gives a
 * spelling its kind, the second gives a kind its target in either set. Temperatures and pressures
 * get a second converter for differences, picked by the property's name.
 */
#include "report/units.h"

#include <udunits2.h>

#include <array>
#include <map>
#include <stdexcept>

namespace tqmapper::report {
namespace {

// Joins the two tables. Spellings that share a kind print alike: kW and W are both power, so "us"
// shows both in Btu/h. A kind used in kReaderUnits must have a row in kTargets, because the
// constructor dereferences the row it looks up.
enum class Kind {
  temperature, pressure, mass_flow, molar_flow, volume_flow, power, specific_energy, specific_heat, molar_energy,
  molar_heat, density, molar_mass, molar_volume, thermal_conductivity, viscosity, kinematic_viscosity,
  surface_tension, heat_transfer_coefficient, heat_flux, area, volume, length
};

// The reader's spellings (DWSIM's SI) and UDUNITS' for the same unit.
struct ReaderUnit {
  const char* reader;
  const char* udunits;
  Kind kind;
};

// Square brackets become parentheses, which is how UDUNITS groups a divisor. The array size must
// equal the number of rows: a larger one still compiles but leaves rows whose spellings are null.
constexpr std::array<ReaderUnit, 24> kReaderUnits{{
    {"K", "K", Kind::temperature},
    {"Pa", "Pa", Kind::pressure},
    {"kg/s", "kg/s", Kind::mass_flow},
    {"mol/s", "mol/s", Kind::molar_flow},
    {"m3/s", "m3/s", Kind::volume_flow},
    {"kW", "kW", Kind::power},
    {"W", "W", Kind::power},
    {"kJ/kg", "kJ/kg", Kind::specific_energy},
    {"kJ/[kg.K]", "kJ/(kg.K)", Kind::specific_heat},
    {"J/[kg.K]", "J/(kg.K)", Kind::specific_heat},
    {"kJ/kmol", "kJ/kmol", Kind::molar_energy},
    {"kJ/[kmol.K]", "kJ/(kmol.K)", Kind::molar_heat},
    {"kg/m3", "kg/m3", Kind::density},
    {"kg/kmol", "kg/kmol", Kind::molar_mass},
    {"m3/kmol", "m3/kmol", Kind::molar_volume},
    {"W/[m.K]", "W/(m.K)", Kind::thermal_conductivity},
    {"Pa.s", "Pa.s", Kind::viscosity},
    {"m2/s", "m2/s", Kind::kinematic_viscosity},
    {"N/m", "N/m", Kind::surface_tension},
    {"W/[m2.K]", "W/(m2.K)", Kind::heat_transfer_coefficient},
    {"kW/m2", "kW/m2", Kind::heat_flux},
    {"m2", "m2", Kind::area},
    {"m3", "m3", Kind::volume},
    {"m", "m", Kind::length},
}};

// What each kind is shown in: UDUNITS' spelling and the one printed.
struct Shown {
  // Two spellings, since the printed one may be something UDUNITS would not parse as meant, such
  // as "bar(a)".
  const char* udunits;
  const char* unit;
};
struct Target {
  Kind kind;
  Shown engineering, us;
};

// Some rows convert to one unit and print an equal one: 1 mPa.s is 1 cP, and 1 mN/m is 1 dyn/cm.
// Units per degree go through degR, which has the size of a °F step but no offset.
constexpr std::array<Target, 22> kTargets{{
    {Kind::temperature, {"degC", "°C"}, {"degF", "°F"}},
    {Kind::pressure, {"bar", "bar(a)"}, {"psi", "psia"}},
    {Kind::mass_flow, {"kg/h", "kg/h"}, {"lb/h", "lb/h"}},
    {Kind::molar_flow, {"kmol/h", "kmol/h"}, {"lbmol/h", "lbmol/h"}},
    {Kind::volume_flow, {"m3/h", "m³/h"}, {"ft3/h", "ft³/h"}},
    {Kind::power, {"kW", "kW"}, {"Btu/h", "Btu/h"}},
    {Kind::specific_energy, {"kJ/kg", "kJ/kg"}, {"Btu/lb", "Btu/lb"}},
    {Kind::specific_heat, {"kJ/(kg.K)", "kJ/(kg·K)"}, {"Btu/(lb.degR)", "Btu/(lb·°F)"}},
    {Kind::molar_energy, {"kJ/kmol", "kJ/kmol"}, {"Btu/lbmol", "Btu/lbmol"}},
    {Kind::molar_heat, {"kJ/(kmol.K)", "kJ/(kmol·K)"}, {"Btu/(lbmol.degR)", "Btu/(lbmol·°F)"}},
    {Kind::density, {"kg/m3", "kg/m³"}, {"lb/ft3", "lb/ft³"}},
    {Kind::molar_mass, {"kg/kmol", "kg/kmol"}, {"lb/lbmol", "lb/lbmol"}},
    {Kind::molar_volume, {"m3/kmol", "m³/kmol"}, {"ft3/lbmol", "ft³/lbmol"}},
    {Kind::thermal_conductivity, {"W/(m.K)", "W/(m·K)"}, {"Btu/(h.ft.degR)", "Btu/(h·ft·°F)"}},
    {Kind::viscosity, {"mPa.s", "cP"}, {"mPa.s", "cP"}},
    {Kind::kinematic_viscosity, {"mm2/s", "cSt"}, {"mm2/s", "cSt"}},
    {Kind::surface_tension, {"mN/m", "mN/m"}, {"mN/m", "dyn/cm"}},
    {Kind::heat_transfer_coefficient, {"W/(m2.K)", "W/(m²·K)"}, {"Btu/(h.ft2.degR)", "Btu/(h·ft²·°F)"}},
    {Kind::heat_flux, {"kW/m2", "kW/m²"}, {"Btu/(h.ft2)", "Btu/(h·ft²)"}},
    {Kind::area, {"m2", "m²"}, {"ft2", "ft²"}},
    {Kind::volume, {"m3", "m³"}, {"ft3", "ft³"}},
    {Kind::length, {"m", "m"}, {"ft", "ft"}},
}};

// Differences: no offset for temperatures, no "absolute" for pressures.
constexpr Target kTemperatureDifference{Kind::temperature, {"K", "K"}, {"degR", "°F"}};
constexpr Target kPressureDifference{Kind::pressure, {"bar", "bar"}, {"psi", "psi"}};

// Drops underscores and spaces and lowers ASCII letters, so "Pressure Drop", "pressure_drop" and
// "PressureDrop" all become "pressuredrop". Other bytes pass unchanged, which keeps UTF-8 intact.
std::string folded(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '_' && c != ' ') out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// A temperature or pressure that is no level above zero: a difference, or a
// modulus (bulk_modulus is in Pa, but bar(a) would be wrong for it).
bool names_a_difference(std::string_view property) {
  const std::string name = folded(property);
  // Compared with the folded name, so a part added here must be lower case without spaces or
  // underscores. It matches anywhere in the name.
  for (const char* part : {"delta", "change", "drop", "increase", "rise", "lmtd", "mita", "approach", "modulus"})
    if (name.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

// The match is exact and case-sensitive: "SI" gives nothing.
std::optional<UnitSet> unit_set_named(std::string_view name) {
  if (name == "si") return UnitSet::si;
  if (name == "engineering") return UnitSet::engineering;
  if (name == "us") return UnitSet::us;
  return std::nullopt;
}

// Owns the UDUNITS system and the converters made from it.
struct Units::Conversions {
  // A plain handle that frees nothing itself; a null converter means there is no such conversion.
  struct Conversion {
    cv_converter* converter = nullptr;
    std::string unit;
  };
  ut_system* system = nullptr;
  // By reader spelling: the absolute conversion and, for temperatures and
  // pressures, the one for differences.
  std::map<std::string, std::pair<Conversion, Conversion>, std::less<>> by_unit;

  // Also runs when the Units constructor throws part way, since conversions_ is a finished member
  // by then, and so frees whatever was built.
  ~Conversions() {
    for (auto& [unit, pair] : by_unit) {
      cv_free(pair.first.converter);
      cv_free(pair.second.converter);
    }
    ut_free_system(system);
  }

  // Both units are freed before the result is checked, so the throw leaks neither; the converter
  // does not need them any more. A spelling that does not parse and a pair that does not convert
  // end in the same exception.
  Conversion make(const char* from, const Shown& to) {
    ut_unit* source = ut_parse(system, from, UT_UTF8);
    ut_unit* target = ut_parse(system, to.udunits, UT_UTF8);
    cv_converter* converter = source && target ? ut_get_converter(source, target) : nullptr;
    ut_free(source);
    ut_free(target);
    if (converter == nullptr)
      throw std::logic_error(std::string("UDUNITS cannot convert ") + from + " to " + to.udunits);
    return {converter, to.unit};
  }
};

Units::Units(UnitSet set) : set_(set) {
  // Leaves conversions_ null, which convert() takes as "pass everything through".
  if (set == UnitSet::si) return;
  conversions_ = std::make_unique<Conversions>();
  // Keeps UDUNITS from printing its messages to stderr; failures show as null results instead. The
  // handler is global to the library, not to this object.
  ut_set_error_message_handler(ut_ignore);
  conversions_->system = ut_read_xml(TQMAPPER_UDUNITS_XML);
  if (conversions_->system == nullptr)
    throw std::runtime_error(std::string("cannot read the UDUNITS unit database ") + TQMAPPER_UDUNITS_XML);
  // The pound-mole, which UDUNITS does not define.
  ut_unit* mole = ut_get_unit_by_symbol(conversions_->system, "mol");
  // A pound is 453.59237 g, so a pound-mole is that many moles. The symbol must be mapped before
  // the loop below parses targets such as "lbmol/h".
  ut_unit* pound_mole = ut_scale(453.59237, mole);
  ut_map_symbol_to_unit("lbmol", UT_UTF8, pound_mole);
  ut_free(pound_mole);
  ut_free(mole);

  for (const ReaderUnit& reader : kReaderUnits) {
    const Target* target = nullptr;
    for (const Target& candidate : kTargets)
      if (candidate.kind == reader.kind) target = &candidate;
    // si has returned above, so whatever is not engineering is us.
    auto pick = [&](const Target& t) { return set == UnitSet::engineering ? t.engineering : t.us; };
    auto& pair = conversions_->by_unit[reader.reader];
    pair.first = conversions_->make(reader.udunits, pick(*target));
    if (reader.kind == Kind::temperature) pair.second = conversions_->make(reader.udunits, pick(kTemperatureDifference));
    // Same factor as the absolute conversion but another label: 200000 Pa is "2 bar(a)" as a level
    // and "2 bar" as a drop.
    if (reader.kind == Kind::pressure) pair.second = conversions_->make(reader.udunits, pick(kPressureDifference));
  }
}

// Defined here because the unique_ptr can delete Conversions only where that type is complete.
Units::~Units() = default;

Quantity Units::convert(double value, std::string_view unit, std::string_view property) const {
  if (!conversions_) return {value, std::string(unit)};
  const auto found = conversions_->by_unit.find(unit);
  if (found == conversions_->by_unit.end()) return {value, std::string(unit)};
  const auto& [absolute, difference] = found->second;
  // With "us", 10 K named as a rise goes through degR and gives 18 °F; the absolute conversion
  // would give -441.67 °F. Kinds without a second converter use the first whatever the name says.
  const auto& conversion = difference.converter != nullptr && names_a_difference(property) ? difference : absolute;
  return {cv_convert_double(conversion.converter, value), conversion.unit};
}

}  // namespace tqmapper::report
