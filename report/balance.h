#pragma once
// The heat-and-material balance of a walked run: what a process engineer
// hands on, worked out once from the run and then written by the text report,
// the page and the workbook (and read by the Python layer).
//
// Per flowsheet: one column per material stream in the flowsheet's order with
// the blocks it leaves and enters (from the blocks' ports), rows of the
// mixture's key properties under readable labels (labels.h) and then each
// compound's molar flow and fractions; a small table of the energy streams
// (From, To, duty); per block its key figures, the rest of its results, and a
// column's stage profiles as a table with a row per stage. Values are in the
// unit set the Units convert to. A row no stream has a value for is left out;
// an absent value is a cell without text, a NaN a cell whose number is NaN.
//
//   Balance balance = make_balance(run, units);
//   for (const SheetBalance& sheet : balance.sheets)
//     for (const BalanceRow& row : sheet.rows) ... row.label, row.unit, row.cells[i].number

#include <optional>
#include <string>
#include <vector>

#include "report/units.h"
#include "report/walked_run.h"

namespace tqmapper::report {

// A value as it is shown: a number (NaN and infinities included), or a text;
// neither when the item has no such result.
struct BalanceCell {
  std::optional<double> number;
  std::string text;  // the number's text in full (shown_results.h: full_text), or the reader's text
  bool empty() const { return !number && text.empty(); }
};

struct StreamColumn {
  size_t stream = 0;  // indexes WalkedRun::streams
  std::string name;
  std::vector<std::string> from, to;  // block ids, in the sheet's block order
};

struct BalanceRow {
  std::string label;      // "Temperature", "Molar Flow"
  std::string component;  // "" for the whole stream; else the compound this row is of
  std::string unit;
  std::string property;   // the result name the values come from ("temperature", "MolarFlow")
  std::vector<BalanceCell> cells;  // one per stream column
};

struct EnergyStreamRow {
  size_t stream = 0;
  std::string name;
  std::vector<std::string> from, to;
  BalanceCell duty;
  std::string unit;
};

struct BlockFigure {
  std::string label;
  std::string component;  // "" or the compound, reaction or stage the value is of
  std::string unit;
  std::string property;   // the result name
  BalanceCell value;
};

// A column's profiles: a row per stage, a column per quantity.
struct ProfileColumn {
  std::string label;      // "Temperature", "Liquid Flow", "x Benzene"
  std::string quantity;   // "temperature", "pressure", "liquid", "vapor", "x", "y"
  std::string component;  // the compound of "x" and "y"
  std::string unit;
  std::vector<std::optional<double>> values;  // per stage
};
struct ColumnProfile {
  std::vector<std::string> stages;  // top down: "01 Condenser", "02 Stage1", ...
  std::vector<ProfileColumn> columns;
};

struct BlockSummary {
  size_t block = 0;  // indexes WalkedRun::blocks
  std::string id;
  std::string type;        // as the reader gives it
  std::string type_label;  // "Gibbs Reactor"
  std::vector<std::string> inlets, outlets;  // stream ids from the ports
  std::vector<BlockFigure> key_figures;
  std::vector<BlockFigure> other_results;    // the block's other results in the reader's order
  std::optional<ColumnProfile> profile;
  std::vector<ErrorCount> errors;
};

struct SheetBalance {
  std::string name;  // "" for the items no flowsheet claimed
  std::vector<std::string> property_packages;  // distinct, in the order met
  std::vector<StreamColumn> streams;
  std::vector<BalanceRow> rows;
  std::vector<EnergyStreamRow> energy_streams;
  std::vector<BlockSummary> blocks;
};

struct Balance {
  std::string file, run_name, saved_on, saved_by;
  std::string unit_set;  // "SI", "engineering", "US customary", "from FILE" (a unit file)
  bool graphics = false;  // whether the reader gave ports and drawings, from which From and To come
  std::vector<ReaderNotice> notices;  // what the reader read the files despite
  std::vector<SheetBalance> sheets;
};

Balance make_balance(const WalkedRun& run, const Units& units);

// The name of a unit set as the outputs show it: "SI", "engineering", "US
// customary", or "from FILE" for a unit file.
std::string unit_set_label(const Units& units);

}  // namespace tqmapper::report
