// Unit sets and unit files against values worked by hand, every spelling the
// table writes for programs read back by UDUNITS-2 as the same quantity, and
// the refusals of bad unit files.

#include <gtest/gtest.h>
#include <udunits2.h>

#include <cmath>
#include <string>

#include "dwsim/si_units.h"
#include "report/units.h"

namespace tqmapper::report {
namespace {

// From the definitions: T[°C] = T[K] - 273.15, T[°F] = 1.8 T[K] - 459.67;
// 1 lb = 0.45359237 kg, 1 ft = 0.3048 m, 1 lbf = 0.45359237 × 9.80665 N,
// 1 psi = 1 lbf/in² (in = 0.0254 m), 1 Btu (IT) = 1055.05585262 J, 1 lbmol = 453.59237 mol.
constexpr double kLb = 0.45359237, kFt = 0.3048, kBtu = 1055.05585262, kLbf = kLb * 9.80665;
// With these figures a psi is 4.4482216 N / 0.00064516 m² = 6894.757 Pa, and a cubic foot is
// 0.0283168 m³.
constexpr double kPsi = kLbf / (0.0254 * 0.0254), kFt3 = kFt * kFt * kFt;

// One conversion and its outcome: the first three fields go into convert, the last three are the
// value and the two spellings it must return. `changed` is not part of a case and is checked
// separately.
struct Case {
  double value;
  const char* unit;
  const char* property;
  double expected;
  const char* shown;  // the unit people read
  const char* data;   // the unit programs read
};

// Runs every row against one Units. A failure is reported from inside this loop, so `where` adds
// the set or file, the value, the unit and the property that tell the rows apart.
void expect_cases(const Units& units, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const Converted got = units.convert(c.value, c.unit, c.property);
    const std::string where = std::string(units.name()) + ": " + std::to_string(c.value) + " " + c.unit + " " + c.property;
    // The tolerance is relative for expected values above 1 and a flat 1e-12 below, so that small
    // results are not held to less than rounding allows.
    EXPECT_NEAR(got.value, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected))) << where;
    EXPECT_EQ(got.unit, c.shown) << where;
    EXPECT_EQ(got.data_unit, c.data) << where;
  }
}

TEST(Units, SiRespellsOnly) {
  // The default Units is si, where each number must come back as it went in. The last row has a
  // difference's name: it takes the other conversion, which in si leaves the value and "Pa" alone
  // too.
  expect_cases(Units(), {
                            {300, "K", "temperature", 300, "K", "K"},
                            {1, "kJ/[kg.K]", "entropy", 1, "kJ/(kg·K)", "kJ/(kg.K)"},
                            {2, "m3/s", "volumetric_flow", 2, "m³/s", "m3/s"},
                            {3, "Pa.s", "viscosity", 3, "Pa·s", "Pa.s"},
                            {4, "m-1", "MediumResistance", 4, "1/m", "1/m"},
                            {5, "mol/[m3.s]", "rate", 5, "mol/(m³·s)", "mol/(m3.s)"},
                            {6, "W/[m2.K]", "OverallCoefficient", 6, "W/(m²·K)", "W/(m2.K)"},
                            {7, "Pa", "PressureDrop", 7, "Pa", "Pa"},
                        });
  EXPECT_FALSE(Units().convert(300, "K", "temperature").changed);
}

TEST(Units, EngineeringAgainstValuesWorkedByHand) {
  // The factors are powers of ten or 3600 s/h: 2.5 kg/s × 3600 = 9000 kg/h, and 2e-5 m²/s × 1e4 =
  // 0.2 cm²/s. The kW and W rows show two reader units of one kind ending in the same unit.
  // "kelvin" passes unchanged although UDUNITS-2 knows it, because the lookup goes by the reader's
  // spelling alone.
  expect_cases(Units(UnitSet::engineering), {
      {300, "K", "temperature", 26.85, "°C", "degC"},
      {101325, "Pa", "pressure", 1.01325, "bar(a)", "bar"},
      {2.5, "kg/s", "massflow", 9000, "kg/h", "kg/h"},
      {100, "mol/s", "molarflow", 360, "kmol/h", "kmol/h"},
      {0.5, "m3/s", "volumetric_flow", 1800, "m³/h", "m3/h"},
      {2120, "kW", "HeatDuty", 2120, "kW", "kW"},
      {1500, "W", "Power", 1.5, "kW", "kW"},
      {-7950, "kJ/kg", "enthalpy", -7950, "kJ/kg", "kJ/kg"},
      {-9.1, "kJ/[kg.K]", "entropy", -9.1, "kJ/(kg·K)", "kJ/(kg.K)"},
      {4186, "J/[kg.K]", "CoolantSpecificHeat", 4.186, "kJ/(kg·K)", "kJ/(kg.K)"},
      {850, "kg/m3", "density", 850, "kg/m³", "kg/m3"},
      {72.9, "mol/m3", "Molarity", 0.0729, "kmol/m³", "kmol/m3"},
      {0.5, "mol/kg", "Molality", 0.5, "mol/kg", "mol/kg"},
      {1e-3, "Pa.s", "viscosity", 1, "cP", "mPa.s"},
      {2.5e-6, "m2/s", "kinematic_viscosity", 2.5, "cSt", "cSt"},
      {2e-5, "m2/s", "DiffusionCoefficient", 0.2, "cm²/s", "cm2/s"},
      {0.072, "N/m", "surfaceTension", 72, "mN/m", "mN/m"},
      {1e-5, "1/Pa", "isothermal_compressibility", 1, "1/bar", "1/bar"},
      {2e-6, "K/Pa", "jouleThomsonCoefficient", 0.2, "K/bar", "K/bar"},
      {1, "mol/[m3.s]", "rate", 3.6, "kmol/(m³·h)", "kmol/(m3.h)"},
      {30, "min", "ResidenceTime", 30, "min", "min"},
      {60, "K", "DeltaT", 60, "K", "K"},                              // a difference: no offset
      {50000, "Pa", "PressureDrop", 0.5, "bar", "bar"},               // and not absolute
      {2e9, "Pa", "bulk_modulus", 2e4, "bar", "bar"},                 // a modulus is no level either
      // Units the table does not know pass unchanged, value and all.
      {12.5, "ppmv", "H2S_ppmv", 12.5, "ppmv", "ppmv"},
      {0.25, "", "MoleFraction", 0.25, "", ""},
      {3, "kelvin", "temperature", 3, "kelvin", "kelvin"},
  });
}

TEST(Units, UsAgainstValuesWorkedByHand) {
  // Expected values are built from the constants above, so each factor can be followed. 1 kW is
  // 3.6e6 J/h, divided by kBtu about 3412.14 Btu/h. Units per degree divide by 1.8, while a
  // temperature difference multiplies by it without the offset: 60 K gives 108. Mass per mole
  // keeps its number, as pound and pound-mole scale alike.
  expect_cases(Units(UnitSet::us), {
      {300, "K", "temperature", 80.33, "°F", "degF"},
      {101325, "Pa", "pressure", 101325 / kPsi, "psia", "psi"},  // 14.6959...
      {1, "kg/s", "massflow", 3600 / kLb, "lb/h", "lb/h"},
      {1, "mol/s", "molarflow", 3600 / 453.59237, "lbmol/h", "453.59237 mol/h"},
      {1, "kW", "EnergyFlow", 3.6e6 / kBtu, "Btu/h", "Btu/h"},
      {1, "m3/s", "volumetric_flow", 3600 / kFt3, "ft³/h", "ft3/h"},
      {1, "kJ/kg", "enthalpy", 1000 * kLb / kBtu, "Btu/lb", "Btu/lb"},
      {1, "kJ/[kg.K]", "heatCapacityCp", 1000 * kLb / kBtu / 1.8, "Btu/(lb·°F)", "Btu/(lb.degR)"},
      {1, "kJ/kmol", "molar_enthalpy", 453.59237 / kBtu, "Btu/lbmol", "Btu/(453.59237 mol)"},
      {1, "kJ/[kmol.K]", "molar_entropy", 453.59237 / kBtu / 1.8, "Btu/(lbmol·°F)", "Btu/(453.59237 mol.degR)"},
      {1, "kg/m3", "density", kFt3 / kLb, "lb/ft³", "lb/ft3"},
      {18.015, "kg/kmol", "molecularWeight", 18.015, "lb/lbmol", "lb/(453.59237 mol)"},
      {1, "mol/m3", "Molarity", kFt3 / 453.59237, "lbmol/ft³", "453.59237 mol/ft3"},
      {1, "W/[m.K]", "thermalConductivity", 3600 * kFt / kBtu / 1.8, "Btu/(h·ft·°F)", "Btu/(h.ft.degR)"},
      {1, "W/[m2.K]", "OverallCoefficient", 3600 * kFt * kFt / kBtu / 1.8, "Btu/(h·ft²·°F)", "Btu/(h.ft2.degR)"},
      {1, "K.m2/W", "FoulingFactor", 1.8 * kBtu / (kFt * kFt * 3600), "h·ft²·°F/Btu", "h.ft2.degR/Btu"},
      {1e-3, "Pa.s", "viscosity", 1, "cP", "mPa.s"},
      {0.072, "N/m", "surfaceTension", 72, "dyn/cm", "dyne/cm"},
      {1, "m2/s", "DiffusionCoefficient", 3600 / (kFt * kFt), "ft²/h", "ft2/h"},
      {1, "K/Pa", "jouleThomsonCoefficient", 1.8 * kPsi, "°F/psi", "degR/psi"},
      {1, "N", "Force", 1 / kLbf, "lbf", "lbf"},
      {1, "m", "AdiabaticHead", 1 / kFt, "ft", "ft"},
      {60, "K", "HotSideTemperatureChange", 108, "°F", "degR"},
      {5, "K", "TotalCondenserSubcoolingDeltaT", 9, "°F", "degR"},
      {kPsi, "Pa", "DeltaP", 1, "psi", "psi"},
  });
  const Units us(UnitSet::us);
  // NaN has to come through a real converter as NaN and count as unchanged, although it does not
  // compare equal to itself.
  EXPECT_TRUE(std::isnan(us.convert(std::nan(""), "K", "temperature").value));
  EXPECT_FALSE(us.convert(std::nan(""), "K", "temperature").changed);
  EXPECT_TRUE(us.convert(300, "K", "temperature").changed);
  EXPECT_EQ(unit_set_named("engineering"), UnitSet::engineering);
  // Set names are matched with their case, so the capitals are no set.
  EXPECT_FALSE(unit_set_named("SI"));
}

// What a program reading the CSV or JSON makes of a unit: UDUNITS-2 with its
// own database, nothing of ours added.
struct Udunits {
  // Null when the database cannot be read. The constructor cannot use gtest's fatal assertions to
  // end the test, so the test checks this pointer before it converts anything.
  ut_system* system;
  Udunits() {
    ut_set_error_message_handler(ut_ignore);
    system = ut_read_xml(TQMAPPER_UDUNITS_XML);
  }
  ~Udunits() { ut_free_system(system); }
  // `value` in `from` as UDUNITS-2 converts it to `to`; NaN when it cannot.
  double converted(double value, std::string_view from, std::string_view to) const {
    // ut_parse needs text that ends in a zero, which a string_view does not promise, hence the
    // copy into a string.
    ut_unit* source = ut_parse(system, std::string(from).c_str(), UT_UTF8);
    ut_unit* target = ut_parse(system, std::string(to).c_str(), UT_UTF8);
    cv_converter* converter = source && target ? ut_get_converter(source, target) : nullptr;
    // NaN is near no number, so a spelling that UDUNITS-2 cannot parse or convert fails the
    // caller's EXPECT_NEAR rather than slipping through.
    const double result = converter ? cv_convert_double(converter, value) : std::nan("");
    cv_free(converter);
    ut_free(source);
    ut_free(target);
    return result;
  }
};

TEST(Units, EveryUnitWrittenForProgramsIsUdunitsOwnSpellingOfTheValue) {
  // A separate system, read from the same database but given only the spellings that Units writes.
  // A spelling that works only through this program's own tables would fail here.
  const Udunits udunits;
  ASSERT_NE(udunits.system, nullptr);
  const Units si, engineering(UnitSet::engineering), us(UnitSet::us);
  // A plain result, a difference and a diffusivity reach every conversion the table has.
  for (const char* property : {"x", "DeltaT", "DiffusionCoefficient"}) {
    for (std::string_view unit : known_reader_units()) {
      // si supplies the reader's unit in a form UDUNITS-2 can parse, "kJ/(kg.K)" for "kJ/[kg.K]",
      // and so gives the independent conversion its starting unit.
      const Converted reader = si.convert(1.5, unit, property);
      for (const Units* units : {&si, &engineering, &us}) {
        const Converted got = units->convert(1.5, unit, property);
        const std::string where = std::string(units->name()) + " " + std::string(unit) + " " + property;
        // The same 1.5 is converted a second time from the written spellings alone, and both
        // results must agree to a relative 1e-12. This catches a spelling that parses but means
        // another size of unit.
        EXPECT_NEAR(udunits.converted(1.5, reader.data_unit, got.data_unit), got.value, 1e-12 * std::fabs(got.value))
            << where << ": as " << got.data_unit;
        EXPECT_FALSE(got.unit.empty()) << where;
      }
    }
  }
  // Every unit DWSIM's unit codes give is the table's.
  const std::vector<std::string_view> known = known_reader_units();
  // Codes without a unit return an empty view and are passed over. A unit missing from the table
  // would raise no error in use, since convert passes unknown units through unchanged; this loop
  // is what brings it to light.
  for (int code = 0; code < 100; ++code) {
    const std::string_view unit = dwsim::unit_of_measure_unit(code);
    if (!unit.empty()) { EXPECT_NE(std::find(known.begin(), known.end(), unit), known.end()) << unit; }
  }
}

TEST(UnitFile, MapsQuantitiesOnItsBase) {
  // The text mixes what the reader of unit files must put up with: a byte-order mark, both line
  // endings, a blank line, a comment after a unit, and names with capitals, underscores and extra
  // blanks. The units cover a spelling people read, one of DWSIM's and some that no table lists.
  const Units units = Units::from_text(
      "\xEF\xBB\xBF# Plant reports: engineering, pressures in kPa.\r\n"
      "base = engineering\r\n"
      "\r\n"
      "Pressure = kPa        # differences follow\n"
      "mass_flow = t/h\n"
      "temperature=degF\n"
      "  molar   flow  =  lbmol/h \n"
      "viscosity = cP\n"
      "specific heat = kJ/[kg.K]\n"
      "molar concentration = mol/L\n",
      "plant.units");
  EXPECT_EQ(units.name(), "plant.units");
  EXPECT_EQ(units.set(), UnitSet::engineering);
  // Pressure and temperature are given without their differences, which must follow: 50000 Pa
  // becomes 50 kPa, and 60 K becomes 108 in degR, shown as °F. "mol/L" is in no table and is shown
  // as written. Volumetric flow is not in the file and comes from the base.
  expect_cases(units, {
      {101325, "Pa", "pressure", 101.325, "kPa", "kPa"},
      {50000, "Pa", "PressureDrop", 50, "kPa", "kPa"},
      {2.5, "kg/s", "massflow", 9, "t/h", "t/h"},
      {300, "K", "temperature", 80.33, "°F", "degF"},
      {60, "K", "DeltaT", 108, "°F", "degR"},
      {1, "mol/s", "molarflow", 3600 / 453.59237, "lbmol/h", "453.59237 mol/h"},
      {1e-3, "Pa.s", "viscosity", 1, "cP", "mPa.s"},
      {2, "kJ/[kg.K]", "entropy", 2, "kJ/(kg·K)", "kJ/(kg.K)"},
      {1500, "mol/m3", "Molarity", 1.5, "mol/L", "mol/L"},
      {0.5, "m3/s", "volumetric_flow", 1800, "m³/h", "m3/h"},  // from the base
  });

  // With no base line the file builds on si, so mass flow stays in kg/s. "psia" is taken as the
  // table's psi, which loses its "a" again for the pressure difference that follows it.
  expect_cases(Units::from_text("temperature = °C\ntemperature difference = degC\npressure = psia\n", "f"), {
      {300, "K", "temperature", 26.85, "°C", "degC"},
      {60, "K", "LMTD", 60, "K", "K"},  // a Celsius degree is a kelvin
      {101325, "Pa", "pressure", 101325 / kPsi, "psia", "psi"},
      {kPsi, "Pa", "DeltaP", 1, "psi", "psi"},
      {1, "kg/s", "massflow", 1, "kg/s", "kg/s"},  // si: as the reader gives it
  });
  // A file of nothing but comments and blank lines is valid and behaves as si.
  const Units empty = Units::from_text("# nothing\n\n", "empty");
  EXPECT_EQ(empty.set(), UnitSet::si);
  EXPECT_EQ(empty.convert(300, "K", "temperature").unit, "K");
  EXPECT_EQ(Units::named("us").set(), UnitSet::us);
}

// What refusing a unit file says; "taken" when it is not refused.
template <class Load>
std::string refusal(Load load) {
  // Only UnitFileError is caught. A failure to load the unit database throws a plain
  // runtime_error, which passes through and fails the test instead of being compared as a refusal.
  try {
    load();
    return "taken";
  } catch (const UnitFileError& error) {
    return error.what();
  }
}

TEST(UnitFile, RefusedWithTheLineAndTheReason) {
  // Each text breaks one rule, and the line in its message shows that blank and comment lines are
  // counted. "kPa @ 101.325" puts the scale's zero at 101.325 kPa, so 0 Pa converts to -101.325.
  // That is allowed for a pressure but not for a difference, whether the difference is given or
  // follows; with its own unit for the difference, the same pressure is accepted.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"pressure kPa\n", "u.txt:1: \"pressure kPa\" is not \"quantity = unit\""},
      {"\n\npressur = kPa\n", "u.txt:3: \"pressur\" is no quantity of a unit file (temperature, temperature difference, "},
      {"pressure = kPaa\n", "u.txt:1: pressure: UDUNITS-2 knows no unit \"kPaa\""},
      {"pressure = kg/(m\n", "u.txt:1: pressure: \"kg/(m\" is no unit UDUNITS-2 can read"},
      {"# kg/s\nmass flow = kg/m3\n", "u.txt:2: mass flow: \"kg/m3\" is a unit of density, not of mass flow"},
      {"temperature = C\n",
       "u.txt:1: temperature: \"C\" is no unit of temperature (UDUNITS-2 reads it as coulomb, which K does not "
       "convert to)"},
      {"pressure = bar\nPRESSURE = kPa\n", "u.txt:2: pressure is given twice (first on line 1)"},
      {"base = us\nbase = si\n", "u.txt:2: the base is given twice (first on line 1)"},
      {"base = metric\n", "u.txt:1: the base is si, engineering or us, not \"metric\""},
      {"density =\n", "u.txt:1: no unit for density"},
      {" = kPa\n", "u.txt:1: no quantity before \"=\""},
      {"pressure difference = kPa @ 101.325\n",
       "u.txt:1: pressure difference: \"kPa @ 101.325\" has an offset, which a difference cannot have"},
      {"pressure = kPa @ 101.325\n",
       "u.txt:1: pressure differences cannot follow \"kPa @ 101.325\", which has an offset: give \"pressure "
       "difference\" a unit of its own"},
      {"pressure = k\x01Pa\n", "u.txt:1: the line holds a control character"},
      {"pressure = kPa\xff\n", "u.txt:1: the line is not UTF-8"},
      {"pressure = kPa\xc2\x9b\n", "u.txt:1: the line holds a control character"},
  };
  for (const auto& c : cases) {
    const std::string why = refusal([&] { Units::from_text(c.text, "u.txt"); });
    // rfind from position 0 asks only whether the message begins with the expected text, so the
    // long list of quantities in the second case need not be written out. "taken" begins with none
    // of the expected texts and therefore fails.
    EXPECT_EQ(why.rfind(c.error, 0), 0u) << c.text << ": " << why;
  }
  // Followed differences keep their own line when given.
  EXPECT_NO_THROW(Units::from_text("pressure = kPa @ 101.325\npressure difference = kPa\n", "u.txt"));
}

TEST(UnitFile, FilesThatAreNoneAreRefusedByName) {
  // The cases take three different ways out: named() finds neither set nor file, read_unit_file
  // meets a folder, and it stops at the limit on a device that never ends. The first case needs a
  // working directory without a file called "metric".
  const struct {
    const char* path;
    const char* error;
  } cases[] = {
      {"metric", "metric: no unit set of this name (si, engineering, us) and no such file"},
      {"/", "/: is a folder, not a unit file"},
      {"/dev/zero", "/dev/zero: longer than 64 KiB, which no unit file is"},
  };
  // Whole messages are compared here, and they carry no line number because the fault lies with
  // the file and not with a line of it.
  for (const auto& c : cases) EXPECT_EQ(refusal([&] { Units::named(c.path); }), c.error);
}

}  // namespace
}  // namespace tqmapper::report
