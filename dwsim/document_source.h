#pragma once
// Getting the XML document out of a DWSIM file: the file itself for .dwxml,
// the one XML entry for a .dwxmz zip archive.

#include <cstddef>
#include <string>

namespace tqmapper::dwsim {

// Larger documents are refused rather than read; DWSIM's own are a few MB.
inline constexpr size_t kMaxDocumentBytes = size_t{256} << 20;

struct DocumentText {
  std::string xml;
  std::string entry;  // the zip entry it came from; empty for a plain file
};

// Throws FormatError naming `path` when the file is missing or unreadable,
// a zip that is truncated or damaged, a zip without exactly one .xml entry,
// or too large.
DocumentText load_document_text(const std::string& path);

}  // namespace tqmapper::dwsim
