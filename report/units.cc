/*
 * Turns a value in one of the reader's units into the unit that a set or a unit file shows it in.
 * Constant tables tie each reader unit to a Kind and each Kind to its units in the sets. From
 * them, or from a unit file laid over a base set, comes an array of targets indexed by Kind, which
 * Table::build turns into one map entry per reader unit with its UDUNITS-2 converters.
 * Units::convert then looks up the entry and lets the result's name choose between its
 * conversions. The unit database must be loaded before build runs, except for si, which has no
 * targets.
 */
#include "report/units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <udunits2.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace tqmapper::report {
namespace {

// The values serve as indexes into kKinds and the arrays of targets. `count` gives those arrays
// their size and must stay last. A kind added without its row in kKinds still compiles, but leaves
// a row of null pointers at the table's end.
enum class Kind : uint8_t {
  temperature, temperature_difference, pressure, pressure_difference, mass_flow, molar_flow, volumetric_flow,
  power, specific_energy, specific_heat, molar_energy, molar_heat, density, molar_mass, molar_volume,
  molar_concentration, molality, thermal_conductivity, viscosity, kinematic_viscosity, diffusivity,
  surface_tension, heat_transfer_coefficient, heat_flux, area, volume, length, velocity, acceleration,
  compressibility, joule_thomson_coefficient, force, fouling_factor, mass, reciprocal_length, cake_resistance,
  reaction_rate, heterogeneous_reaction_rate, specific_volume, time, rotational_speed, voltage, current,
  count
};
constexpr size_t kKindCount = static_cast<size_t>(Kind::count);

// Per kind, in Kind's order: its name in a unit file, the reader's (SI) unit
// that a file's unit for it must convert from, and what engineering and us
// show it in (UDUNITS' spelling; nullptr: as the reader gives it). The pound-
// mole, which UDUNITS-2 does not define, is spelled as 453.59237 mol.
struct KindInfo {
  // targets_of stores by this field while info() goes by the row's position, so both must agree in
  // every row.
  Kind kind;
  const char* name;
  const char* si;
  const char* engineering;
  const char* us;
};
// A temperature difference is degR in the us column because a degree Rankine has the size of a
// Fahrenheit degree and no offset: 60 K becomes 108, where degF would give 60 × 1.8 - 459.67 =
// -351.67.
constexpr std::array<KindInfo, kKindCount> kKinds{{
    {Kind::temperature, "temperature", "K", "degC", "degF"},
    {Kind::temperature_difference, "temperature difference", "K", "K", "degR"},
    {Kind::pressure, "pressure", "Pa", "bar", "psi"},
    {Kind::pressure_difference, "pressure difference", "Pa", "bar", "psi"},
    {Kind::mass_flow, "mass flow", "kg/s", "kg/h", "lb/h"},
    {Kind::molar_flow, "molar flow", "mol/s", "kmol/h", "453.59237 mol/h"},
    {Kind::volumetric_flow, "volumetric flow", "m3/s", "m3/h", "ft3/h"},
    {Kind::power, "power", "kW", "kW", "Btu/h"},
    {Kind::specific_energy, "specific energy", "kJ/kg", "kJ/kg", "Btu/lb"},
    {Kind::specific_heat, "specific heat", "kJ/(kg.K)", "kJ/(kg.K)", "Btu/(lb.degR)"},
    {Kind::molar_energy, "molar energy", "kJ/kmol", "kJ/kmol", "Btu/(453.59237 mol)"},
    {Kind::molar_heat, "molar heat", "kJ/(kmol.K)", "kJ/(kmol.K)", "Btu/(453.59237 mol.degR)"},
    {Kind::density, "density", "kg/m3", "kg/m3", "lb/ft3"},
    {Kind::molar_mass, "molar mass", "kg/kmol", "kg/kmol", "lb/(453.59237 mol)"},
    {Kind::molar_volume, "molar volume", "m3/kmol", "m3/kmol", "ft3/(453.59237 mol)"},
    {Kind::molar_concentration, "molar concentration", "mol/m3", "kmol/m3", "453.59237 mol/ft3"},
    {Kind::molality, "molality", "mol/kg", nullptr, nullptr},
    {Kind::thermal_conductivity, "thermal conductivity", "W/(m.K)", "W/(m.K)", "Btu/(h.ft.degR)"},
    {Kind::viscosity, "viscosity", "Pa.s", "mPa.s", "mPa.s"},
    {Kind::kinematic_viscosity, "kinematic viscosity", "m2/s", "cSt", "cSt"},
    {Kind::diffusivity, "diffusivity", "m2/s", "cm2/s", "ft2/h"},
    {Kind::surface_tension, "surface tension", "N/m", "mN/m", "dyne/cm"},
    {Kind::heat_transfer_coefficient, "heat transfer coefficient", "W/(m2.K)", "W/(m2.K)", "Btu/(h.ft2.degR)"},
    {Kind::heat_flux, "heat flux", "kW/m2", "kW/m2", "Btu/(h.ft2)"},
    {Kind::area, "area", "m2", "m2", "ft2"},
    {Kind::volume, "volume", "m3", "m3", "ft3"},
    {Kind::length, "length", "m", "m", "ft"},
    {Kind::velocity, "velocity", "m/s", "m/s", "ft/s"},
    {Kind::acceleration, "acceleration", "m/s2", "m/s2", "ft/s2"},
    {Kind::compressibility, "compressibility", "1/Pa", "1/bar", "1/psi"},
    {Kind::joule_thomson_coefficient, "joule-thomson coefficient", "K/Pa", "K/bar", "degR/psi"},
    {Kind::force, "force", "N", "N", "lbf"},
    {Kind::fouling_factor, "fouling factor", "K.m2/W", "K.m2/W", "h.ft2.degR/Btu"},
    {Kind::mass, "mass", "kg", "kg", "lb"},
    {Kind::reciprocal_length, "reciprocal length", "1/m", "1/m", "1/ft"},
    {Kind::cake_resistance, "cake resistance", "m/kg", "m/kg", "ft/lb"},
    {Kind::reaction_rate, "reaction rate", "mol/(m3.s)", "kmol/(m3.h)", "453.59237 mol/(ft3.h)"},
    {Kind::heterogeneous_reaction_rate, "heterogeneous reaction rate", "mol/(kg.s)", "kmol/(kg.h)",
     "453.59237 mol/(lb.h)"},
    {Kind::specific_volume, "specific volume", "m3/kg", "m3/kg", "ft3/lb"},
    {Kind::time, "time", "s", nullptr, nullptr},
    {Kind::rotational_speed, "rotational speed", "rpm", nullptr, nullptr},
    {Kind::voltage, "voltage", "V", nullptr, nullptr},
    {Kind::current, "current", "A", nullptr, nullptr},
}};

const KindInfo& info(Kind kind) { return kKinds[static_cast<size_t>(kind)]; }

// Every unit the DWSIM reader writes (dwsim/si_units.cc), UDUNITS' spelling
// of it and the kind it measures.
struct ReaderUnit {
  // The key of Table::by_unit: it must match the reader's text exactly and occur once in
  // kReaderUnits.
  const char* reader;
  const char* data;
  Kind kind;
};
// No row has a temperature difference, a pressure difference or a diffusivity as its kind. Their
// units are those of temperature, pressure and kinematic viscosity, and other_kind leads from
// these to them.
constexpr ReaderUnit kReaderUnits[] = {
    {"K", "K", Kind::temperature},
    {"Pa", "Pa", Kind::pressure},
    {"kg/s", "kg/s", Kind::mass_flow},
    {"mol/s", "mol/s", Kind::molar_flow},
    {"m3/s", "m3/s", Kind::volumetric_flow},
    {"kW", "kW", Kind::power},
    {"W", "W", Kind::power},
    {"kJ/kg", "kJ/kg", Kind::specific_energy},
    {"J/g", "J/g", Kind::specific_energy},
    {"kJ/[kg.K]", "kJ/(kg.K)", Kind::specific_heat},
    {"J/[kg.K]", "J/(kg.K)", Kind::specific_heat},
    {"kJ/kmol", "kJ/kmol", Kind::molar_energy},
    {"kJ/[kmol.K]", "kJ/(kmol.K)", Kind::molar_heat},
    {"kg/m3", "kg/m3", Kind::density},
    {"kg/kmol", "kg/kmol", Kind::molar_mass},
    {"m3/kmol", "m3/kmol", Kind::molar_volume},
    {"mol/m3", "mol/m3", Kind::molar_concentration},
    {"mol/kg", "mol/kg", Kind::molality},
    {"W/[m.K]", "W/(m.K)", Kind::thermal_conductivity},
    {"Pa.s", "Pa.s", Kind::viscosity},
    {"m2/s", "m2/s", Kind::kinematic_viscosity},
    {"N/m", "N/m", Kind::surface_tension},
    {"W/[m2.K]", "W/(m2.K)", Kind::heat_transfer_coefficient},
    {"kW/m2", "kW/m2", Kind::heat_flux},
    {"m2", "m2", Kind::area},
    {"m3", "m3", Kind::volume},
    {"m", "m", Kind::length},
    {"m/s", "m/s", Kind::velocity},
    {"m/s2", "m/s2", Kind::acceleration},
    {"1/Pa", "1/Pa", Kind::compressibility},
    {"K/Pa", "K/Pa", Kind::joule_thomson_coefficient},
    {"N", "N", Kind::force},
    {"K.m2/W", "K.m2/W", Kind::fouling_factor},
    {"kg", "kg", Kind::mass},
    {"m-1", "1/m", Kind::reciprocal_length},
    {"m/kg", "m/kg", Kind::cake_resistance},
    {"mol/[m3.s]", "mol/(m3.s)", Kind::reaction_rate},
    {"mol/[kg.s]", "mol/(kg.s)", Kind::heterogeneous_reaction_rate},
    {"m3/kg", "m3/kg", Kind::specific_volume},
    {"s", "s", Kind::time},
    {"min", "min", Kind::time},
    {"rpm", "rpm", Kind::rotational_speed},
    {"V", "V", Kind::voltage},
    {"A", "A", Kind::current},
};

// How people read each unit the table can write, by UDUNITS' spelling.
struct Spelling {
  const char* data;
  const char* shown;
};
// A unit that reads well as it is, such as "kg/h", needs no row, since shown_spelling then returns
// the data spelling. UnitFile::resolved also searches both columns, so a new row adds to what a
// unit file may write.
constexpr Spelling kSpellings[] = {
    {"degC", "°C"}, {"degF", "°F"}, {"degR", "°R"},
    {"m3/s", "m³/s"}, {"m3/h", "m³/h"}, {"ft3/h", "ft³/h"},
    {"453.59237 mol/h", "lbmol/h"},
    {"kJ/(kg.K)", "kJ/(kg·K)"}, {"J/(kg.K)", "J/(kg·K)"}, {"Btu/(lb.degR)", "Btu/(lb·°F)"},
    {"Btu/(453.59237 mol)", "Btu/lbmol"},
    {"kJ/(kmol.K)", "kJ/(kmol·K)"}, {"Btu/(453.59237 mol.degR)", "Btu/(lbmol·°F)"},
    {"kg/m3", "kg/m³"}, {"lb/ft3", "lb/ft³"},
    {"lb/(453.59237 mol)", "lb/lbmol"},
    {"m3/kmol", "m³/kmol"}, {"ft3/(453.59237 mol)", "ft³/lbmol"},
    {"mol/m3", "mol/m³"}, {"kmol/m3", "kmol/m³"}, {"453.59237 mol/ft3", "lbmol/ft³"},
    {"W/(m.K)", "W/(m·K)"}, {"Btu/(h.ft.degR)", "Btu/(h·ft·°F)"},
    {"Pa.s", "Pa·s"}, {"mPa.s", "cP"},
    {"m2/s", "m²/s"}, {"cm2/s", "cm²/s"}, {"ft2/h", "ft²/h"},
    {"dyne/cm", "dyn/cm"},
    {"W/(m2.K)", "W/(m²·K)"}, {"Btu/(h.ft2.degR)", "Btu/(h·ft²·°F)"},
    {"kW/m2", "kW/m²"}, {"Btu/(h.ft2)", "Btu/(h·ft²)"},
    {"m2", "m²"}, {"ft2", "ft²"}, {"m3", "m³"}, {"ft3", "ft³"},
    {"m/s2", "m/s²"}, {"ft/s2", "ft/s²"},
    {"degR/psi", "°F/psi"},
    {"K.m2/W", "K·m²/W"}, {"h.ft2.degR/Btu", "h·ft²·°F/Btu"},
    {"mol/(m3.s)", "mol/(m³·s)"}, {"kmol/(m3.h)", "kmol/(m³·h)"}, {"453.59237 mol/(ft3.h)", "lbmol/(ft³·h)"},
    {"mol/(kg.s)", "mol/(kg·s)"}, {"kmol/(kg.h)", "kmol/(kg·h)"}, {"453.59237 mol/(lb.h)", "lbmol/(lb·h)"},
    {"m3/kg", "m³/kg"}, {"ft3/lb", "ft³/lb"},
};

// Where a kind shows a unit its own way: an absolute pressure, and a
// temperature difference in Fahrenheit degrees.
struct KindSpelling {
  Kind kind;
  const char* data;
  const char* shown;
};
constexpr KindSpelling kKindSpellings[] = {
    {Kind::pressure, "bar", "bar(a)"},
    {Kind::pressure, "psi", "psia"},
    {Kind::temperature_difference, "degR", "°F"},
};

std::string shown_spelling(Kind kind, std::string_view data) {
  // The kind's own rows go first, as the general ones would hide them: "degR" is "°F" for a
  // temperature difference but "°R" for any other kind. "bar" as a pressure difference matches
  // neither table and stays "bar".
  for (const KindSpelling& spelling : kKindSpellings)
    if (spelling.kind == kind && spelling.data == data) return spelling.shown;
  for (const Spelling& spelling : kSpellings)
    if (spelling.data == data) return spelling.shown;
  return std::string(data);
}

// The kind a result of a unit measures when its name says so: a difference
// of temperatures or pressures, a diffusivity in m²/s.
std::optional<Kind> other_kind(Kind kind) {
  // Table::build prepares a second conversion just for the kinds listed here, and Units::convert
  // tests the same function before it uses one. A kind added here also needs its rule in
  // takes_other_kind.
  switch (kind) {
    case Kind::temperature: return Kind::temperature_difference;
    case Kind::pressure: return Kind::pressure_difference;
    case Kind::kinematic_viscosity: return Kind::diffusivity;
    default: return std::nullopt;
  }
}

// Whether `name`, its letters folded and '_' and ' ' left out, holds `part`
// (lower case).
bool name_holds(std::string_view name, std::string_view part) {
  // A fixed buffer spares an allocation on each converted value. Only the first 96 letters kept
  // are searched, so a part that begins later in a very long name is not found.
  std::array<char, 96> folded;
  size_t length = 0;
  for (char c : name) {
    if (c == '_' || c == ' ') continue;
    if (length == folded.size()) break;
    folded[length++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return std::string_view(folded.data(), length).find(part) != std::string_view::npos;
}

// The kind must be one that other_kind maps. After the viscosity test only temperature and
// pressure remain, so the words below need no check of the kind.
bool takes_other_kind(Kind kind, std::string_view property) {
  // The shortened stem matches both "diffusivity" and "DiffusionCoefficient".
  if (kind == Kind::kinematic_viscosity) return name_holds(property, "diffusi");
  // A temperature or pressure that is no level above zero: a difference, or a
  // modulus (bulk_modulus is in Pa, but bar(a) would be wrong for it).
  for (std::string_view part : {"delta", "change", "drop", "increase", "rise", "lmtd", "mita", "approach", "modulus"})
    if (name_holds(property, part)) return true;
  return false;
}

// A unit file's quantity names compare with letters folded and '_', '-' and
// runs of blanks as one blank.
std::string folded_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    const bool blank = c == ' ' || c == '\t' || c == '_' || c == '-';
    if (blank) {
      // A blank is added only after a letter, so leading ones vanish and a run becomes one; the
      // last is taken off below. "  molar   flow  " gives "molar flow". The names in kKinds must
      // be folded too before comparing, since "joule-thomson coefficient" loses its hyphen here.
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The result is a view into `text`, so it lives no longer than the text does. Once a first
// character is found, the search for the last one cannot fail.
std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// What is wrong with a line that is not UTF-8 or holds a control character
// other than the tab; nullptr when nothing is.
const char* fault_of_line(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return "holds a control character";
      ++i;
      continue;
    }
    // The first byte gives the length of the sequence. 0xC0 and 0xC1 could only begin overlong
    // forms and 0xF5 upwards lies beyond U+10FFFF, so they get 0, as does a continuation byte with
    // no lead.
    const size_t length = byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3
                          : byte >= 0xF0 && byte <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return "is not UTF-8";
    // The mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for two, three or four
    // bytes. For "°", C2 B0, this leaves 0x02, and the loop makes it 0x02 << 6 | 0x30 = 0xB0.
    uint32_t code = byte & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return "is not UTF-8";
      code = code << 6 | (next & 0x3F);
    }
    // Indexed by length, the least code point that needs that many bytes. Anything below it is an
    // overlong form, such as E0 80 80 for zero; the surrogates D800 to DFFF are not characters of
    // UTF-8 either.
    constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return "is not UTF-8";
    // Only sequences of two bytes or more get here, so this catches U+0080 to U+009F, the second
    // block of control characters.
    if (code <= 0x9F) return "holds a control character";
    i += length;
  }
  return nullptr;
}

// UDUNITS' units, freed with their owner.
struct ParsedUnit {
  // Null when the text does not parse. Copying is deleted because two owners would free the same
  // unit twice.
  ut_unit* unit = nullptr;
  ParsedUnit(ut_system* system, const std::string& spelling) : unit(ut_parse(system, spelling.c_str(), UT_UTF8)) {}
  ~ParsedUnit() { ut_free(unit); }
  ParsedUnit(const ParsedUnit&) = delete;
  ParsedUnit& operator=(const ParsedUnit&) = delete;
};

// What a kind becomes: UDUNITS' spelling and the one people read.
struct Target {
  std::string data, shown;
};

}  // namespace

// Letters are not folded: "SI" is no set, neither as an argument nor after "base =" in a unit
// file.
std::optional<UnitSet> unit_set_named(std::string_view name) {
  if (name == "si") return UnitSet::si;
  if (name == "engineering") return UnitSet::engineering;
  if (name == "us") return UnitSet::us;
  return std::nullopt;
}

// Owns the UDUNITS system and the converters in its map through raw pointers, hence no copying.
// The strings in the map back the views that convert and unconverted return, so entries must not
// change once a Units holds the table.
struct Units::Table {
  struct Conversion {
    cv_converter* converter = nullptr;  // none: the value stays
    std::string unit, data_unit;
  };
  // By the reader's spelling: for its kind and, where a result's name can
  // make it another, for that one.
  struct ByUnit {
    Kind kind;
    // `usual` is for the unit's own kind, `other` for the one from other_kind and empty if there
    // is none, and `own` keeps the reader's unit for unconverted.
    Conversion usual, other, own;
  };

  // Stays null for si, which parses nothing.
  ut_system* system = nullptr;
  // std::less<> lets find take a string_view without building a string for each value converted.
  std::map<std::string, ByUnit, std::less<>> by_unit;

  Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table() {
    // `own` is built without a target and so never holds a converter to free.
    for (auto& [unit, by] : by_unit) {
      cv_free(by.usual.converter);
      cv_free(by.other.converter);
    }
    ut_free_system(system);
  }

  void load_system() {
    // The handler is global to the process. It is set before the database is read so that
    // UDUNITS-2 does not print its messages to stderr; failures are reported by exceptions
    // instead.
    ut_set_error_message_handler(ut_ignore);
    system = ut_read_xml(TQMAPPER_UDUNITS_XML);
    if (system == nullptr)
      throw std::runtime_error(std::string("cannot read the UDUNITS-2 unit database ") + TQMAPPER_UDUNITS_XML);
  }

  Conversion make(const ReaderUnit& from, Kind kind, const std::optional<Target>& to) const {
    // No target, or the unit the value already has, means no converter and an untouched value.
    // This also returns before `system` is used, which si relies on. In engineering, "kW" stops
    // here while "W" goes on to get a converter to kW.
    if (!to || to->data == from.data) return {nullptr, shown_spelling(kind, from.data), from.data};
    const ParsedUnit source(system, from.data), target(system, to->data);
    cv_converter* converter = source.unit && target.unit ? ut_get_converter(source.unit, target.unit) : nullptr;
    // A logic_error, not a UnitFileError: a file's unit has already been checked against its
    // kind's SI unit, so a failure here means that rows of the constant tables disagree.
    if (converter == nullptr)
      throw std::logic_error(std::string("UDUNITS-2 cannot convert ") + from.data + " to " + to->data);
    return {converter, to->shown, to->data};
  }

  // To be run once on an empty table, since a second run would overwrite converters without
  // freeing them. In us, the entry for "K" gets degF as usual, degR as other and K as own.
  void build(const std::array<std::optional<Target>, kKindCount>& targets) {
    for (const ReaderUnit& reader : kReaderUnits) {
      ByUnit& by = by_unit.try_emplace(reader.reader, ByUnit{reader.kind, {}, {}, {}}).first->second;
      by.own = make(reader, reader.kind, std::nullopt);
      by.usual = make(reader, reader.kind, targets[static_cast<size_t>(reader.kind)]);
      if (const auto other = other_kind(reader.kind)) by.other = make(reader, *other, targets[static_cast<size_t>(*other)]);
    }
  }
};

namespace {

std::array<std::optional<Target>, kKindCount> targets_of(UnitSet set) {
  std::array<std::optional<Target>, kKindCount> targets;
  for (const KindInfo& kind : kKinds) {
    // si gives nullptr for every kind, and molality, time and a few others do so in each set.
    // Their targets stay empty, which is why 30 min remains 30 min.
    const char* data = set == UnitSet::engineering ? kind.engineering : set == UnitSet::us ? kind.us : nullptr;
    if (data != nullptr) targets[static_cast<size_t>(kind.kind)] = Target{data, shown_spelling(kind.kind, data)};
  }
  return targets;
}

// A unit file read line by line into targets on top of its base set.
class UnitFile {
 public:
  UnitFile(std::string_view text, std::string_view file) : file_(file) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // an editor's byte-order mark
    size_t number = 0;
    // The `<=` gives an empty last pass when the text ends in a newline, which is skipped as a
    // blank line. Without a final newline, the min turns npos into the end of the text.
    for (size_t start = 0; start <= text.size();) {
      const size_t end = std::min(text.find('\n', start), text.size());
      std::string_view line = text.substr(start, end - start);
      start = end + 1;
      ++number;
      // This has to come before fault_of_line, which would refuse the carriage return as a control
      // character.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // The whole line is checked before its comment is cut off, so a bad byte in a comment
      // refuses the file as well.
      if (const char* fault = fault_of_line(line)) fail(number, std::string("the line ") + fault);
      line = trimmed(line.substr(0, std::min(line.find('#'), line.size())));
      if (line.empty()) continue;
      const size_t equals = line.find('=');
      if (equals == std::string_view::npos)
        fail(number, std::string("\"").append(line).append("\" is not \"quantity = unit\""));
      const std::string name = folded_name(line.substr(0, equals));
      const std::string_view unit = trimmed(line.substr(equals + 1));
      if (name.empty()) fail(number, "no quantity before \"=\"");
      if (unit.empty()) fail(number, "no unit for " + name);
      // The base is no row of kKinds and is handled before the lookup. It may stand anywhere in
      // the file, because targets() applies it only after all lines are read.
      if (name == "base") {
        if (base_line_ != 0) fail(number, "the base is given twice (first on line " + std::to_string(base_line_) + ")");
        const auto set = unit_set_named(unit);
        if (!set) fail(number, "the base is si, engineering or us, not \"" + std::string(unit) + "\"");
        base_ = *set;
        base_line_ = number;
        continue;
      }
      const KindInfo* kind = nullptr;
      for (const KindInfo& candidate : kKinds)
        if (folded_name(candidate.name) == name) kind = &candidate;
      if (kind == nullptr) fail(number, "\"" + name + "\" is no quantity of a unit file (" + quantity_names() + ")");
      for (const Given& earlier : given_)
        if (earlier.kind == kind->kind)
          fail(number, std::string(kind->name) + " is given twice (first on line " + std::to_string(earlier.line) + ")");
      // The unit is only stored here and parsed later in targets(), with the line kept for its
      // message. A malformed line is therefore reported before a bad unit, even one that stands
      // above it.
      given_.push_back({kind->kind, std::string(unit), number});
    }
  }

  UnitSet base() const { return base_; }

  // The base set's targets with the file's, each checked by UDUNITS-2 in `system`.
  std::array<std::optional<Target>, kKindCount> targets(ut_system* system) const {
    auto targets = targets_of(base_);
    // Points into given_, which does not change during this const call. Null marks a quantity that
    // the file does not give, although the base may have a target for it.
    std::array<const Given*, kKindCount> by_kind{};
    for (const Given& given : given_) {
      targets[static_cast<size_t>(given.kind)] = resolved(system, given.kind, given.unit, given.line, false);
      by_kind[static_cast<size_t>(given.kind)] = &given;
    }
    // A difference not given follows its level: pressures in kPa make their
    // differences kPa too.
    for (const auto& [level, difference] : {std::pair{Kind::temperature, Kind::temperature_difference},
                                           std::pair{Kind::pressure, Kind::pressure_difference}}) {
      // The level's unit replaces even the difference that the base set brings, but not one the
      // file gives itself, whichever line comes first. Errors name the level's line, as the
      // difference has none.
      const Given* given = by_kind[static_cast<size_t>(level)];
      if (given != nullptr && by_kind[static_cast<size_t>(difference)] == nullptr)
        targets[static_cast<size_t>(difference)] = resolved(system, difference, given->unit, given->line, true);
    }
    return targets;
  }

 private:
  struct Given {
    Kind kind;
    std::string unit;
    size_t line;
  };

  [[noreturn]] void fail(size_t line, const std::string& reason) const {
    throw UnitFileError(file_ + ":" + std::to_string(line) + ": " + reason);
  }

  static std::string quantity_names() {
    std::string names;
    for (const KindInfo& kind : kKinds) names += (names.empty() ? "" : ", ") + std::string(kind.name);
    return names;
  }

  // The table's own unit for any spelling of it ("°C", "degC", "psia", "cP",
  // DWSIM's "kJ/[kg.K]"), else the spelling as written, for UDUNITS-2 to parse;
  // `followed` when a difference takes its level's unit.
  Target resolved(ut_system* system, Kind kind, const std::string& unit, size_t line, bool followed) const {
    const std::string name = info(kind).name;
    // A unit that no table lists keeps the file's text for both readers and programs: "kPa" stays
    // "kPa".
    Target target{unit, unit};
    bool known = false;
    const auto take = [&](const char* data) { target.data = data, known = true; };
    for (const Spelling& spelling : kSpellings)
      if (unit == spelling.data || unit == spelling.shown) take(spelling.data);
    for (const KindSpelling& spelling : kKindSpellings)
      if (unit == spelling.shown) take(spelling.data);
    for (const ReaderUnit& reader : kReaderUnits)
      if (unit == reader.reader) take(reader.data);
    // Units that read the same both ways, such as "bar", are in no spelling table and are found
    // only here. Without this loop "pressure = bar" would not count as known and would be shown as
    // "bar" instead of "bar(a)".
    for (const KindInfo& other : kKinds)
      for (const char* data : {other.si, other.engineering, other.us})
        if (data != nullptr && unit == data) take(data);

    const ParsedUnit parsed(system, target.data);
    // The status is that of the latest UDUNITS call, so nothing may be called between the parse
    // and this test.
    if (parsed.unit == nullptr)
      fail(line, name + ": " +
                     (ut_get_status() == UT_UNKNOWN ? "UDUNITS-2 knows no unit \"" + unit + "\""
                                                    : "\"" + unit + "\" is no unit UDUNITS-2 can read"));
    const ParsedUnit reader(system, info(kind).si);
    cv_converter* converter = ut_get_converter(reader.unit, parsed.unit);
    if (converter == nullptr) {
      // The first kind in table order that converts gives its name to the message, so a unit in Pa
      // is reported as one of pressure, not of pressure difference.
      for (const KindInfo& other : kKinds) {
        const ParsedUnit its(system, other.si);
        if (ut_are_convertible(its.unit, parsed.unit))
          fail(line, name + ": \"" + unit + "\" is a unit of " + other.name + ", not of " + name);
      }
      // The format call gets one byte less than the buffer, so the zero at the end survives a
      // description that fills it.
      char spelled[128] = "";
      ut_format(parsed.unit, spelled, sizeof spelled - 1, UT_UTF8 | UT_NAMES);
      fail(line, name + ": \"" + unit + "\" is no unit of " + name + " (UDUNITS-2 reads it as " + spelled +
                     ", which " + info(kind).si + " does not convert to)");
    }
    // Converting 0 and 1 gives the offset and the size of one step. From K to degF these are
    // -459.67 and -457.87 + 459.67 = 1.8; from Pa to kPa the offset is 0.
    const double offset = cv_convert_double(converter, 0);
    const double degree = cv_convert_double(converter, 1) - offset;
    // Freed before the checks below, as fail() throws and would otherwise leave it behind.
    cv_free(converter);
    const bool difference = kind == Kind::temperature_difference || kind == Kind::pressure_difference;
    if (difference && offset != 0) {
      // A degree Celsius or Fahrenheit as a difference is a kelvin or a degree Rankine.
      const char* size = nullptr;
      // The step is the difference of two rounded results, so it is compared within a tolerance.
      if (kind == Kind::temperature_difference && std::fabs(degree - 1) < 1e-12) size = "K";
      if (kind == Kind::temperature_difference && std::fabs(degree - 1.8) < 1e-12) size = "degR";
      if (size == nullptr)
        fail(line, followed ? name + "s cannot follow \"" + unit + "\", which has an offset: give \"" + name +
                                  "\" a unit of its own"
                            : name + ": \"" + unit + "\" has an offset, which a difference cannot have");
      take(size);
    }
    if (known) target.shown = shown_spelling(kind, target.data);
    return target;
  }

  std::string file_;
  UnitSet base_ = UnitSet::si;
  size_t base_line_ = 0;
  std::vector<Given> given_;
};

// The file's bytes, at most a unit file's size.
std::string read_unit_file(const std::string& path) {
  // A text of exactly 64 KiB is taken. The size is checked after each block, which also stops a
  // source that never ends, such as a device.
  constexpr size_t kLimit = 64 * 1024;
  const auto refuse = [&](const std::string& why) -> UnitFileError { return UnitFileError(path + ": " + why); };
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) throw refuse(std::strerror(errno));
  // Closes the descriptor on every way out, including the throws.
  struct Closer {
    int descriptor;
    ~Closer() { ::close(descriptor); }
  } closer{descriptor};
  struct stat status {};
  // Opening a folder for reading succeeds, so it is caught here with a clearer reason than the
  // failing read would give.
  if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) throw refuse("is a folder, not a unit file");
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw refuse(std::strerror(errno));
    if (count == 0) return text;
    text.append(buffer, static_cast<size_t>(count));
    if (text.size() > kLimit) throw refuse("longer than 64 KiB, which no unit file is");
  }
}

}  // namespace

Units::Units(UnitSet set) : set_(set), table_(std::make_unique<Table>()) {
  // si works without the unit database being installed.
  if (set != UnitSet::si) table_->load_system();
  table_->build(targets_of(set));
}

Units::Units(UnitSet set, std::unique_ptr<Table> table, std::string file)
    : set_(set), table_(std::move(table)), file_(std::move(file)) {}

// These are defined here because unique_ptr needs the complete Table to destroy it. Moving hands
// over the pointer, so views into the table stay valid, but a moved-from Units has no table and
// must not convert.
Units::Units(Units&&) noexcept = default;
Units& Units::operator=(Units&&) noexcept = default;
Units::~Units() = default;

// Set names win over files: a unit file called "us" has to be given as "./us".
Units Units::named(std::string_view set_or_file) {
  if (const auto set = unit_set_named(set_or_file)) return Units(*set);
  const std::string path(set_or_file);
  // Only a missing file gets this message. Other failures go on to read_unit_file, whose open
  // reports the reason.
  if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT)
    throw UnitFileError(path + ": no unit set of this name (si, engineering, us) and no such file");
  return from_file(path);
}

Units Units::from_file(const std::string& path) { return from_text(read_unit_file(path), path); }

Units Units::from_text(std::string_view text, std::string_view file) {
  // Reading the text comes first, so a malformed file is refused without loading the database.
  // `file` is used only for messages and name(); nothing is opened here.
  const UnitFile unit_file(text, file);
  auto table = std::make_unique<Table>();
  table->load_system();
  table->build(unit_file.targets(table->system));
  return Units(unit_file.base(), std::move(table), std::string(file));
}

Converted Units::convert(double value, std::string_view unit, std::string_view property) const {
  const auto found = table_->by_unit.find(unit);
  if (found == table_->by_unit.end()) return {value, unit, unit, false};
  const Table::ByUnit& by = found->second;
  // The test of other_kind keeps a name like "density_change" in kg/m3 on `usual`, since `other`
  // is empty for such a kind.
  const Table::Conversion& conversion =
      other_kind(by.kind) && takes_other_kind(by.kind, property) ? by.other : by.usual;
  if (conversion.converter == nullptr) return {value, conversion.unit, conversion.data_unit, false};
  const double converted = cv_convert_double(conversion.converter, value);
  // This compares values, not units: 0 kg/s shown as 0 kg/h counts as unchanged. NaN never equals
  // itself, so NaN in and out needs its own test.
  const bool changed = !(converted == value || (std::isnan(converted) && std::isnan(value)));
  return {converted, conversion.unit, conversion.data_unit, changed};
}

// The views point at constant text, so they outlive any Units.
std::vector<std::string_view> known_reader_units() {
  std::vector<std::string_view> units;
  for (const ReaderUnit& reader : kReaderUnits) units.push_back(reader.reader);
  return units;
}

std::string_view Units::name() const {
  if (!file_.empty()) return file_;
  return set_ == UnitSet::engineering ? "engineering" : set_ == UnitSet::us ? "us" : "si";
}

Converted Units::unconverted(std::string_view unit) const {
  const auto found = table_->by_unit.find(unit);
  if (found == table_->by_unit.end()) return {0, unit, unit, false};
  // Uses `own`, so the unit stays the reader's in every set: "kJ/[kg.K]" comes back as "kJ/(kg·K)"
  // and "kJ/(kg.K)" even in us. The 0 is not a converted value.
  return {0, found->second.own.unit, found->second.own.data_unit, false};
}

}  // namespace tqmapper::report
