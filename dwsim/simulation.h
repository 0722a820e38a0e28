#pragma once
// Simulation: everything read from one DWSIM saved flowsheet (.dwxmz/.dwxml).
// A plain model: UTF-8 strings and doubles, no links into the XML; the texts
// of values are held once each, in `names`.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dwsim/compound.h"
#include "dwsim/drawing.h"
#include "dwsim/notice.h"
#include "dwsim/stream.h"
#include "dwsim/unit_operation.h"

namespace tqmapper::dwsim {

struct Simulation {
  std::string file;         // the path it was read from
  std::string name;         // Settings/SimulationName
  std::string saved_on;     // GeneralInfo/SavedOn, as written (ISO 8601 with offset)
  std::string description;  // Settings/SimulationComments
  std::string author;       // Settings/SimulationAuthor
  std::string saved_by;     // "DWSIM 10.2.0.0": GeneralInfo/BuildVersion, else the first stream's ProductVersion
  std::vector<Compound> compounds;
  std::vector<Stream> streams;                 // file order
  std::vector<UnitOperation> unit_operations;  // file order
  std::vector<Drawing> drawings;               // one per GraphicObject, file order
  std::vector<Notice> notices;
  // The texts of every Quantity, CompoundAmounts and Phase name above.
  Names names;

  std::string_view text(NameId id) const noexcept { return names[id]; }

  // By DWSIM object name: one look-up each once index() has been called on
  // the lists as they are (read_simulation does), a scan otherwise.
  const Stream* find_stream(std::string_view id) const;
  const UnitOperation* find_unit_operation(std::string_view id) const;
  const Drawing* find_drawing(std::string_view id) const;

  // Builds the look-ups above; again after changing the lists.
  void index();

 private:
  struct IdHash {
    using is_transparent = void;
    size_t operator()(std::string_view id) const noexcept { return std::hash<std::string_view>{}(id); }
  };
  using Positions = std::unordered_map<std::string, size_t, IdHash, std::equal_to<>>;
  Positions stream_at_, unit_at_, drawing_at_;
};

}  // namespace tqmapper::dwsim
