// The Windows build's file reading: the UTF-8 path becomes UTF-16, so that
// any file name opens (the narrow C runtime would take the ANSI code page),
// and a path past MAX_PATH is opened in its long form.
#include <windows.h>

#include <algorithm>
#include <string>

#include "dwsim/format_error.h"
#include "dwsim/whole_file.h"

namespace tqmapper::dwsim {
namespace {

struct Handle {
  HANDLE value;
  ~Handle() { CloseHandle(value); }
};

std::wstring wide_of(const std::string& path) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (length > 0)
    MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), length);
  return wide;
}

// The full path, as "\\?\C:\..." or "\\?\UNC\server\share\..." when it is too
// long for the ordinary form.
std::wstring openable(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  if (full.size() < MAX_PATH || full.rfind(L"\\\\?\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string reason(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED: return "Permission denied";
    case ERROR_SHARING_VIOLATION: return "another program holds the file open and lets no other read it";
    case ERROR_LOCK_VIOLATION: return "another program has locked the file";
    case ERROR_INVALID_NAME: return "the file name is not valid";
    case ERROR_FILENAME_EXCED_RANGE: return "the file name is too long";
    default: return "Windows error " + std::to_string(error);
  }
}

}  // namespace

DocumentBytes read_whole_file(const std::string& path) {
  const std::wstring name = openable(wide_of(path));
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) throw FormatError(path, "file", "no such file");
  } else if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
    throw FormatError(path, "file", "not a regular file");
  }
  // Shared for writing and deleting too: a program that holds the file open
  // for writing (a simulator saving it) does not keep it from being read.
  const Handle file{CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr)};
  if (file.value == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) throw FormatError(path, "file", "no such file");
    throw FormatError(path, "file", "cannot open: " + reason(error));
  }
  if (GetFileType(file.value) != FILE_TYPE_DISK) throw FormatError(path, "file", "not a regular file");
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.value, &size)) throw FormatError(path, "file", "cannot read (not a regular file?)");
  if (static_cast<unsigned long long>(size.QuadPart) > kMaxDocumentBytes)
    throw FormatError(path, "file", "larger than the reader's limit of " + size_text(kMaxDocumentBytes));
  DocumentBytes bytes(static_cast<size_t>(size.QuadPart));
  size_t filled = 0;
  while (filled < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - filled, size_t{1} << 30));
    DWORD got = 0;
    if (!ReadFile(file.value, bytes.data() + filled, chunk, &got, nullptr) || got == 0)
      throw FormatError(path, "file", "read failed");
    filled += got;
  }
  return bytes;
}

}  // namespace tqmapper::dwsim
