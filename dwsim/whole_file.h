#pragma once
// Reading a whole file into memory by its UTF-8 path, with the platform's own
// file names: on Windows the path is opened as UTF-16 (any name, long paths),
// sharing the file with programs that hold it open for writing. The file is
// closed again before the read returns.

#include <string>

#include "dwsim/document_source.h"

namespace tqmapper::dwsim {

// Throws FormatError naming `path`, at the place "file": no such file, not a
// regular file, cannot open (with the system's reason), larger than
// kMaxDocumentBytes, read failed.
DocumentBytes read_whole_file(const std::string& path);

}  // namespace tqmapper::dwsim
