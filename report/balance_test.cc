// The balance worked out from a small hand-made run (what goes where, under
// which label), and the text report's default view of each shared case.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "dwsim/test_support.h"
#include "report/balance.h"
#include "report/balance_text.h"
#include "report/labels.h"
#include "report/report_program.h"

namespace tqmapper::report {
namespace {

// The type defaults to material, so only an energy port has to name it. The balance goes by the
// stream and the direction; it does not read a port's type.
WalkedPort port(const char* stream, bool inlet, const char* type = "MATERIAL") { return {"", stream, type, inlet}; }

// FEED and Q enter the heater H, which gives OUT; LOOSE is on the sheet with
// no port; COL is a two-stage column, X a block of a kind no table knows.
WalkedRun small_run() {
  WalkedRun run;
  run.graphics_opened = 1;
  // Water comes before Methanol here while FEED gives Methanol's flow first, so the row order
  // tells which of the two the balance follows.
  run.components = {{"Water", "H2O", {}}, {"Methanol", "CH3OH", {}}};
  run.streams = {
      {"FEED", "", {{"temperature", "300", "K", ""}, {"pressure", "101325", "Pa", ""}, {"Vapor.temperature", "300", "K", ""},
                    {"MolarFlow", "2", "mol/s", "Methanol"}, {"MolarFlow", "1", "mol/s", "Water"},
                    {"MoleFraction", "0.5", "", "Water"}, {"massflow", "1.5", "kg/s", ""},
                    {"PropertyPackage", "Peng-Robinson (PR)", "", ""}, {"SpecType", "Temperature_and_Pressure", "", ""}}},
      {"OUT", "", {{"temperature", "NaN", "K", ""}, {"massflow", "1.5", "kg/s", ""}}},
      {"Q", "", {{"EnergyFlow", "5", "kW", ""}}},
      {"LOOSE", "", {{"EnergyFlow", "7", "kW", ""}}},
  };
  // H lists its results in the reverse of their order as key figures, with Eficiencia before
  // DeltaQ, and adds one that is no key figure. X has a text ahead of its two numbers. COL gives a
  // composition for one of its stages only.
  run.blocks = {
      {"H", "", "Heater", "", {{"OtherThing", "3", "", ""}, {"Eficiencia", "100", "%", ""}, {"DeltaQ", "5", "kW", ""}}, {}},
      {"X", "", "UnitOp_Thing", "", {{"Mode", "on", "", ""}, {"B", "1", "", ""}, {"C", "2", "m", ""}}, {{"Not calculated", 1}}},
      {"COL",
       "",
       "DistillationColumn",
       "",
       {{"RefluxRatio", "2", "", ""},
        {"Results.Tf", "350", "K", "1 Condenser"},
        {"Results.Tf", "370", "K", "2 Reboiler"},
        {"Stages.P", "1e5", "Pa", "1 Condenser"},
        {"Stages.P", "1.1e5", "Pa", "2 Reboiler"},
        {"Results.xf.Water", "0.1", "", "2 Reboiler"}},
       {}},
  };
  WalkedSheet sheet;
  sheet.name = "Main";
  // The first number of each entry is an index into run.blocks or run.streams, so reordering those
  // lists means changing these too.
  sheet.blocks = {{0, 1, {port("FEED", true), port("Q", true, "ENERGY"), port("OUT", false)}, std::nullopt},
                  {1, 2, {}, std::nullopt},
                  {2, 3, {}, std::nullopt}};
  // LOOSE has an empty type, which leaves its lone EnergyFlow to mark it as an energy stream.
  sheet.streams = {{0, "MATERIAL", std::nullopt}, {1, "MATERIAL", std::nullopt}, {2, "ENERGY", std::nullopt},
                   {3, "", std::nullopt}};
  run.sheets = {sheet};
  return run;
}

// The reference points into sheet, so the caller must keep the sheet alive or copy the block. An
// unknown id throws, which fails the test by name instead of comparing against a wrong block.
const BlockSummary& block_named(const SheetBalance& sheet, const std::string& id) {
  for (const auto& block : sheet.blocks)
    if (block.id == id) return block;
  throw std::runtime_error("no block " + id);
}

TEST(Balance, StreamsRowsAndEnds) {
  const Units units;
  const Balance balance = make_balance(small_run(), units);
  ASSERT_EQ(balance.sheets.size(), 1u);
  const SheetBalance& sheet = balance.sheets[0];
  // Four streams go in and two columns come out, because Q and LOOSE go to energy_streams. The
  // assertion is fatal since the lines below index into the list.
  ASSERT_EQ(sheet.streams.size(), 2u);
  EXPECT_EQ(sheet.streams[0].name, "FEED");
  EXPECT_TRUE(sheet.streams[0].from.empty());
  EXPECT_EQ(sheet.streams[0].to, std::vector<std::string>{"H"});
  EXPECT_EQ(sheet.streams[1].from, std::vector<std::string>{"H"});

  // Key rows in their order, then each compound in the run's order; no phase
  // rows, no settings.
  std::vector<std::string> rows;
  for (const auto& row : sheet.rows) rows.push_back(row.label + (row.component.empty() ? "" : "/" + row.component));
  // Only Water has a mole fraction in the run, so there is no row for Methanol's. FEED's package
  // and SpecType match no key row and stay out as well.
  EXPECT_EQ(rows, (std::vector<std::string>{"Temperature", "Pressure", "Mass Flow", "Molar Flow/Water",
                                            "Molar Flow/Methanol", "Molar Fraction/Water"}));
  EXPECT_EQ(sheet.rows[0].unit, "K");
  EXPECT_EQ(sheet.rows[0].cells[0].number, 300);
  // A NaN is a value: the cell holds a number, which has to be present before it is dereferenced.
  // A value that is absent, like OUT's pressure below, gives an empty cell instead.
  ASSERT_TRUE(sheet.rows[0].cells[1].number);
  EXPECT_TRUE(std::isnan(*sheet.rows[0].cells[1].number));
  EXPECT_TRUE(sheet.rows[1].cells[1].empty());  // OUT has no pressure

  // An energy stream by its ports, or by holding only an energy flow.
  ASSERT_EQ(sheet.energy_streams.size(), 2u);
  EXPECT_EQ(sheet.energy_streams[0].name, "Q");
  EXPECT_EQ(sheet.energy_streams[0].to, std::vector<std::string>{"H"});
  EXPECT_EQ(sheet.energy_streams[0].duty.number, 5);
  EXPECT_EQ(sheet.energy_streams[0].unit, "kW");
  // LOOSE comes after Q because energy streams keep the sheet's order.
  EXPECT_EQ(sheet.energy_streams[1].name, "LOOSE");
  // The package is looked for in the streams and then in the blocks; here FEED alone names one.
  EXPECT_EQ(sheet.property_packages, std::vector<std::string>{"Peng-Robinson (PR)"});
}

TEST(Balance, BlockKeyFiguresUnderTheirLabels) {
  const Units units;
  const SheetBalance sheet = make_balance(small_run(), units).sheets.at(0);
  const BlockSummary& heater = block_named(sheet, "H");
  ASSERT_EQ(heater.key_figures.size(), 2u);
  // DeltaQ leads although the run lists it last, since key figures follow their table and not the
  // reader's order.
  EXPECT_EQ(heater.key_figures[0].label, "Heat Added");
  EXPECT_EQ(heater.key_figures[0].unit, "kW");
  EXPECT_EQ(heater.key_figures[1].label, "Efficiency");  // DWSIM's Eficiencia
  ASSERT_EQ(heater.other_results.size(), 1u);
  EXPECT_EQ(heater.other_results[0].label, "OtherThing");  // no label: its own name
  // Inlets hold material and energy streams alike, in the order of the ports.
  EXPECT_EQ(heater.inlets, (std::vector<std::string>{"FEED", "Q"}));
  EXPECT_EQ(heater.type_label, "Heater");

  // A kind no table knows leads with its first numbers.
  const BlockSummary& other = block_named(sheet, "X");
  // Neither B nor C is a known key figure, so the fallback takes the numbers in the reader's
  // order. Mode is a text and is left for the other results.
  ASSERT_EQ(other.key_figures.size(), 2u);
  EXPECT_EQ(other.key_figures[0].label, "B");
  EXPECT_EQ(other.key_figures[1].unit, "m");
  EXPECT_EQ(other.type_label, "Thing");
  EXPECT_EQ(other.errors.size(), 1u);
  // None of X's results is filed under a stage, so fewer than two stages are found and no profile
  // is made.
  EXPECT_FALSE(other.profile);
}

TEST(Balance, ColumnProfileHasARowPerStage) {
  const Units units;
  // The block is copied here on purpose of lifetime: block_named returns a reference into a
  // temporary balance that is gone after this statement.
  const BlockSummary column = block_named(make_balance(small_run(), units).sheets.at(0), "COL");
  ASSERT_TRUE(column.profile);
  const ColumnProfile& profile = *column.profile;
  EXPECT_EQ(profile.stages, (std::vector<std::string>{"1 Condenser", "2 Reboiler"}));
  // Temperature, pressure and x Water are the three; liquid, vapor and y have no results in the
  // run and get no column.
  ASSERT_EQ(profile.columns.size(), 3u);
  EXPECT_EQ(profile.columns[0].quantity, "temperature");
  EXPECT_EQ(profile.columns[0].values[1], 370);
  EXPECT_EQ(profile.columns[1].quantity, "pressure");
  EXPECT_EQ(profile.columns[2].label, "x Water");
  // The condenser still has its entry, unset, so index 1 remains the reboiler in every column.
  EXPECT_FALSE(profile.columns[2].values[0]);  // the file gives no x for the condenser
  EXPECT_EQ(profile.columns[2].values[1], 0.1);
  EXPECT_EQ(column.key_figures.at(0).label, "Reflux Ratio");
}

// A reader whose names are none of DWSIM's still shows its streams.
TEST(Balance, AReaderWithNamesOfItsOwnShowsThemAll) {
  // Neither TEMP nor MOLEFRAC is a key row, so no key row is ever filled and the balance falls
  // back to all results without a phase, in the order met. Without an EnergyFlow and with an empty
  // type, S counts as material and gets a column.
  WalkedRun run;
  run.streams = {{"S", "", {{"TEMP", "25", "C", ""}, {"MOLEFRAC", "0.3", "", "H2O"}}}};
  run.sheets = {{"Main", {}, {{0, "", std::nullopt}}}};
  const Units units;
  const SheetBalance sheet = make_balance(run, units).sheets.at(0);
  ASSERT_EQ(sheet.rows.size(), 2u);
  EXPECT_EQ(sheet.rows[0].label, "TEMP");
  EXPECT_EQ(sheet.rows[1].component, "H2O");
}

// The same property can read differently by block type, as DeltaQ and DeltaP do here, so a label
// needs both. A name that is not in the table comes back unchanged.
TEST(Labels, FromOneTableElseTheirOwnName) {
  struct Case {
    const char* type;
    const char* name;
    const char* label;
  };
  for (const Case& c : std::vector<Case>{{"Heater", "DeltaQ", "Heat Added"},
                                          {"Cooler", "DeltaQ", "Heat Removed"},
                                          {"Compressor", "DeltaP", "Pressure Increase"},
                                          {"Valve", "DeltaP", "Pressure Drop"},
                                          {"Heater", "Eficiencia", "Efficiency"},
                                          {"Heater", "SomethingNew", "SomethingNew"}})
    EXPECT_EQ(block_label(c.type, c.name), c.label) << c.type << " " << c.name;
  EXPECT_EQ(stream_label("heatCapacityCp"), "Heat Capacity (Cp)");
  EXPECT_EQ(stream_label("notInTheTable"), "notInTheTable");
  EXPECT_EQ(block_type_label("Reactor_Gibbs"), "Gibbs Reactor");
  EXPECT_EQ(block_type_label("WaterElectrolyzer"), "Water Electrolyzer");
}

size_t columns_of(const std::string& line) {
  size_t count = 0;
  // Counts the bytes that do not continue a UTF-8 character, that is, those not of the form
  // 10xxxxxx. "°C" is the three bytes C2 B0 43; B0 is skipped and the result is 2.
  for (unsigned char c : line) count += (c & 0xC0) != 0x80;
  return count;
}

// The default view of each shared case is the balance and stays within the
// terminal's width.
TEST(BalanceText, EachSharedCaseFitsTheTerminal) {
  // The cases may be absent where the test runs, and it is then skipped instead of failing.
  if (!dwsim_test::cases_available()) GTEST_SKIP() << "no shared DWSIM cases";
  for (const std::string& name : dwsim_test::case_names())
    for (const size_t width : {80u, 132u}) {
      std::ostringstream out, err;
      ASSERT_EQ(run_report({dwsim_test::case_path(name)}, out, err, false, width), 0) << err.str();
      const std::string text = out.str();
      // The leading newline and indent make these match row headings at the start of a line, not
      // the same words elsewhere in the report.
      EXPECT_NE(text.find("\n  From "), std::string::npos) << name;
      EXPECT_NE(text.find("\n  Temperature "), std::string::npos) << name;
      // Names as the reader spells them must have been replaced by labels in this view; finding
      // one means that a label was missed.
      for (const char* raw : {"massflow", "PP-", "Eficiencia"}) EXPECT_EQ(text.find(raw), std::string::npos) << name << " " << raw;
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("File ", 0) == 0) continue;  // the path, as it is
        EXPECT_LE(columns_of(line), width) << name << ": " << line;
      }
    }
}

}  // namespace
}  // namespace tqmapper::report
