#pragma once
// Reading a DWSIM saved flowsheet: a .dwxmz (zip holding one XML document) or
// a plain .dwxml. The kind is told from the file's first bytes, not its name.

#include <optional>
#include <string>
#include <string_view>

#include "dwsim/format_error.h"
#include "dwsim/simulation.h"

namespace tqmapper::dwsim {

// Throws FormatError for a file that is missing, unreadable, not a zip or not
// XML, a zip without one XML document, or a document of the wrong shape
// (missing sections, wrong value types, numbers out of range, text that is
// not UTF-8, dangling or out-of-range connector references).
Simulation read_simulation(const std::string& path);

// Reads a document already in memory; `file` names it in messages.
Simulation read_simulation_xml(std::string_view xml, const std::string& file);

// The same, never throwing: either `simulation` or `error` is set.
struct ReadOutcome {
  std::optional<Simulation> simulation;
  std::optional<FormatError> error;
};
ReadOutcome try_read_simulation(const std::string& path) noexcept;

}  // namespace tqmapper::dwsim
