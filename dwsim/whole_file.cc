// The POSIX build's file reading (whole_file_windows.cc is the Windows one).
#include "dwsim/whole_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "dwsim/format_error.h"

namespace tqmapper::dwsim {

// The open reports its own failures because the file may change between the status check and here.
// Only regular files go on: opening a named pipe, for instance, could block until a writer came.
DocumentBytes read_whole_file(const std::string& path) {
  std::error_code status_error;
  const auto status = std::filesystem::status(path, status_error);
  if (status.type() == std::filesystem::file_type::not_found) throw FormatError(path, "file", "no such file");
  // Another status error is not fatal here; the open below reports it with the system's reason.
  if (!status_error && status.type() != std::filesystem::file_type::regular)
    throw FormatError(path, "file", "not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int saved = errno;
    throw FormatError(path, "file", saved == ENOENT ? "no such file" : std::string("cannot open: ") + std::strerror(saved));
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg() gives -1 on failure, so this test must precede the unsigned cast, which would turn -1
  // into a huge size.
  if (size < 0) throw FormatError(path, "file", "cannot read (not a regular file?)");
  if (static_cast<unsigned long long>(size) > kMaxDocumentBytes)
    throw FormatError(path, "file", "larger than the reader's limit of " + size_text(kMaxDocumentBytes));
  DocumentBytes bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (size > 0 && !in.read(bytes.data(), size)) throw FormatError(path, "file", "read failed");
  return bytes;
}

}  // namespace tqmapper::dwsim
