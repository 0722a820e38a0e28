#pragma once
// A large DWSIM document made from a small one: the case's simulation and
// graphic objects repeated side by side until the document holds the streams
// asked for. Each copy after the first gets its own object names (every text
// or attribute that names an object of the case, connectors included, gets
// the copy's suffix), its own tags and its own place on the flowsheet; the
// rest of the document (settings, compounds, property packages) is written
// once. What the reader makes of each copy is what it makes of the case.
#include <cstddef>
#include <string>
#include <string_view>

namespace tqmapper::bench {

struct RepeatedCase {
  size_t copies = 0;
  size_t streams = 0;  // material and energy streams in all copies
  size_t objects = 0;  // simulation objects in all copies
  size_t bytes = 0;    // the document's size
};

// Writes the document for `case_xml` (a DWSIM_Simulation_Data document) with
// whole copies of the case, as few as hold at least `streams` streams, to
// `path`. Throws std::runtime_error when the case is not such a document or
// the file cannot be written.
RepeatedCase write_repeated_case(std::string_view case_xml, size_t streams, const std::string& path);

// Where the copies go: side by side in rows of 25, the case's box and a
// margin apart, or all on the case's own place, one on another.
enum class Arrangement { grid, stacked };

// The document with `copies` whole copies of the case, arranged so, to `path`.
RepeatedCase write_copies(std::string_view case_xml, size_t copies, Arrangement arrangement, const std::string& path);

}  // namespace tqmapper::bench
