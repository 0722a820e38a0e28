#pragma once
// Results as every output shows them: the value read as a number where it is
// one and converted to the unit set asked for, a stream result's name split
// into its phase and property, and the tables that put items side by side.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/units.h"
#include "report/walked_run.h"

namespace tqmapper::report {

enum class ItemKind { component, stream, block };

struct ShownResult {
  std::string name;       // as the reader filed it
  std::string phase;      // "" for the mixture and for anything but a stream's phase result
  std::string property;   // the name without its phase
  std::string component;  // "" for a result of the whole item
  std::optional<double> number;  // set when the value is a number (NaN and infinities included)
  std::string text;       // the number's shortest text, or the reader's text (CSV, JSON)
  std::string unit;       // as people read it (text, page, workbook): "kJ/(kg·K)"
  std::string_view data_unit;  // as UDUNITS-2 parses it (CSV, JSON), viewing the Units or the run
  bool converted = false;      // the number was changed by a unit conversion
};

// A value where it is shown in full (the page's tooltip, the workbook's
// cell): a converted number to 15 significant digits, all a double holds
// surely, so that a conversion's noise in the last bits (79.66500000000002)
// does not show; any other value as `text` has it.
std::string full_text(const ShownResult& result);
// REQUIRES: result.number.
double full_number(const ShownResult& result);

// A stream result "<phase>.<property>" ("Vapor.temperature") names a phase:
// the part before the first dot, when neither part is empty and the phase
// holds no blank. Other items' result names are never split.
struct PhaseAndProperty {
  std::string_view phase, property;
};
PhaseAndProperty split_phase(std::string_view name);

// A whole number stays as the reader wrote it when it is not converted, so that
// identifiers beyond 2^53 survive; other numbers get their shortest text.
ShownResult shown_result(const ResultValue& result, ItemKind kind, const Units& units);
std::vector<ShownResult> shown_results(const std::vector<ResultValue>& results, ItemKind kind, const Units& units);

// One row of a table with an item per column.
struct ItemRow {
  std::string phase, property, component, unit;
  bool heading = false;                   // a per-component group's title: no cells
  std::vector<const ShownResult*> cells;  // per item; null where the item has none
};

// Rows for the results of several items side by side. Results are grouped by
// phase, property and unit, each group's whole-item row first and then its
// per-component rows (under a heading row when it has no whole-item row), in
// the order first met. The mixture comes first, then each phase; when
// `key_rows_first`, each starts with its key rows: temperature, pressure,
// vapour fraction, mass flow, molar flow, energy flow, then composition (mole
// fractions).
std::vector<ItemRow> item_rows(const std::vector<const std::vector<ShownResult>*>& items, bool key_rows_first);

}  // namespace tqmapper::report
