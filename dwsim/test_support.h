#pragma once
// Helpers for the dwsim tests: where the shared cases are, scratch files,
// zips built in the test, and reading a case's XML without the reader.

#include <string>
#include <utility>
#include <vector>

namespace tqmapper::dwsim_test {

// The shared DWSIM cases folder (from the build), and the six case names.
std::string cases_dir();
bool cases_available();
const std::vector<std::string>& case_names();
std::string case_path(const std::string& name);  // <cases_dir>/<name>.dwxmz
std::string sample_path();                         // our own sample .dwxml

// A file in a fresh scratch folder holding `bytes`; removed with the process' temp dir.
std::string write_scratch_file(const std::string& name, const std::string& bytes);

// A zip archive in memory holding the given (name, content) entries,
// deflated or stored as they are.
enum class ZipMethod { deflated, stored };
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries,
                     ZipMethod method = ZipMethod::deflated);

// A document of `pairs` material streams S1, S2, ... each feeding a valve V1,
// V2, ...: with graphics, each stream's outlet attached to its valve's inlet
// and tagged "feed N", "valve N" (or all the same tag); without, no
// GraphicObject at all. For the scale tests.
struct ManyObjects {
  size_t pairs = 0;
  bool graphics = true;
  bool same_tag = false;
};
std::string many_objects_document(const ManyObjects& shape);

// The XML document inside a .dwxmz, unpacked with libzip directly.
std::string unzip_document(const std::string& path);

}  // namespace tqmapper::dwsim_test
