#include "dwsim/document_source.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

#include "dwsim/format_error.h"

namespace tqmapper::dwsim {
namespace {

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = text[text.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string read_whole_file(const std::string& path) {
  std::error_code status_error;
  const auto status = std::filesystem::status(path, status_error);
  if (status.type() == std::filesystem::file_type::not_found) throw FormatError(path, "file", "no such file");
  if (!status_error && status.type() != std::filesystem::file_type::regular)
    throw FormatError(path, "file", "not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int saved = errno;
    throw FormatError(path, "file", saved == ENOENT ? "no such file" : std::string("cannot open: ") + std::strerror(saved));
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw FormatError(path, "file", "cannot read (not a regular file?)");
  if (static_cast<unsigned long long>(size) > kMaxDocumentBytes)
    throw FormatError(path, "file", "larger than " + std::to_string(kMaxDocumentBytes >> 20) + " MiB");
  std::string bytes(static_cast<size_t>(size), '\0');
  in.seekg(0);
  if (!bytes.empty() && !in.read(bytes.data(), size)) throw FormatError(path, "file", "read failed");
  return bytes;
}

bool looks_like_zip(std::string_view bytes) {
  return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' &&
         ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6) || (bytes[2] == 7 && bytes[3] == 8));
}

DocumentText extract_from_zip(const std::string& path, const std::string& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw FormatError(path, "zip archive", text);
  }
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    zip_source_free(source);
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    const std::string detail = zip_error_text(code);
    if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
      throw FormatError(path, "zip archive", "not a readable zip archive (truncated or damaged?): " + detail);
    throw FormatError(path, "zip archive", detail);
  }
  zip_error_fini(&error);

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  std::vector<zip_uint64_t> xml_entries;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
    if (name != nullptr && ends_with_ignoring_case(name, ".xml")) xml_entries.push_back(static_cast<zip_uint64_t>(i));
  }
  if (xml_entries.empty())
    throw FormatError(path, "zip archive", "holds no .xml document (" + std::to_string(count) + " entries)");
  if (xml_entries.size() > 1)
    throw FormatError(path, "zip archive",
                      "holds " + std::to_string(xml_entries.size()) + " .xml documents; a DWSIM file has one");

  const zip_uint64_t index = xml_entries.front();
  const std::string entry_name = zip_get_name(archive.get(), index, 0);
  const std::string place = "zip entry " + entry_name;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0)
    throw FormatError(path, place, "cannot read the entry's size");
  if (stat.size > kMaxDocumentBytes)
    throw FormatError(path, place, "larger than " + std::to_string(kMaxDocumentBytes >> 20) + " MiB unpacked");

  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), index, 0));
  if (!entry) throw FormatError(path, place, std::string("cannot open: ") + zip_strerror(archive.get()));
  std::string xml(static_cast<size_t>(stat.size), '\0');
  size_t filled = 0;
  while (filled < xml.size()) {
    const zip_int64_t got = zip_fread(entry.get(), xml.data() + filled, xml.size() - filled);
    if (got < 0) throw FormatError(path, place, std::string("cannot unpack: ") + zip_file_strerror(entry.get()));
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  if (filled != xml.size())
    throw FormatError(path, place, "ends after " + std::to_string(filled) + " of " + std::to_string(xml.size()) + " bytes");
  return DocumentText{std::move(xml), entry_name};
}

}  // namespace

DocumentText load_document_text(const std::string& path) {
  std::string bytes = read_whole_file(path);
  if (looks_like_zip(bytes)) return extract_from_zip(path, bytes);
  if (ends_with_ignoring_case(path, ".dwxmz"))
    throw FormatError(path, "file", "not a zip archive (a .dwxmz is a zip holding one XML document)");
  return DocumentText{std::move(bytes), {}};
}

}  // namespace tqmapper::dwsim
