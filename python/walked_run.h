#pragma once
// tqmapper._core.walk(path, units="si", reader=None) -> tqmapper.WalkedRun: a
// run walked through ITQMapperReader as tqmapper-report walks it, its results
// shown in a unit set (or a unit file's units, as --units takes them) by the
// report's own code, for the package's frames
// (tqmapper/_run.py). The reader is the one tqmapper-report picks for the
// file's type, or the reader given (a tqmapper.Reader, or a proxy over one).
// A file the reader refuses raises tqmapper.ReadError with the reader's
// message; a member that fails midway, AutomationError.
//
// A WalkedRun holds plain values, no library objects. Its methods hand out
// columns in compact forms that the package turns into pandas frames:
//   header()          {"file", "reader", "name", "date", "description", "scale_factor", "units"}
//   tidy()            (strings, codes, values, texts, text_ends): the tidy
//                     table's rows; codes is bytes of int32, 7 columns of a code
//                     per row one after the other, indexing strings, for
//                     flowsheet, kind, item, phase, property, component, unit;
//                     values bytes of float64 (NaN for a text); texts the
//                     values' texts in UTF-8 back to back, text_ends bytes of
//                     int64, where each ends (tqmapper._core.texts decodes them)
//   items(kind)       "component" or "block": (ids, labels, columns, cells),
//                     a row per item; labels {name: [str per item]}; columns
//                     [(name, unit)] as the workbook heads them; cells a list
//                     per item of float, str or None
//   balance()         the heat-and-material balance (report/balance.h), per
//                     flowsheet (name, streams [(name, from, to)], rows [(label,
//                     component, unit, property, cells)], profiles {block: (stages,
//                     [(label, unit, values)])}), cells float, str or None
//   compare(other, rtol, atol)  the comparison of two runs shown in the same
//                     unit set: {column: list}, in compare.h's order
// Units are spelled as the CSV spells them in tidy() and compare(), as the
// workbook does in items() and balance(). tqmapper._core.units_name(units)
// checks a set's name or a unit file as walk() would.

#include "module_state.h"

namespace tqmapper::python {

// Adds walk(), units_name(), texts(), WalkedRun and ReadError to the module; false with a Python error set.
bool add_walked_runs(PyObject* module);

}  // namespace tqmapper::python
