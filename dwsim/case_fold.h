#pragma once
// Names compared ignoring letter case as the library's keyed containers
// compare their keys (simple Unicode case folding, core/case_fold_table.inc),
// so that names the reader keeps apart are never one key to the library.
// The format library folds on its own, from the same table, so that it still
// builds without the library.

#include <string>
#include <string_view>

namespace tqmapper::dwsim {

// `utf8` with each code point folded; bytes that break UTF-8 are kept as they are.
std::string fold_case_utf8(std::string_view utf8);

}  // namespace tqmapper::dwsim
