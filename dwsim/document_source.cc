/*
 * Reads a document into memory and returns its XML text, unpacking it first when the bytes begin
 * like a zip archive. The archive path accepts exactly one .xml entry, checks its declared size
 * against a limit before allocating, then reads it in full and compares what arrived with what was
 * declared. Problems with the archive or its entry are thrown as FormatError with the path and the
 * place. The text travels in a move-only style buffer allocated by pugixml's own function, so that
 * a parser can take it over without a copy.
 */
#include "dwsim/document_source.h"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "dwsim/format_error.h"
#include "dwsim/whole_file.h"

namespace tqmapper::dwsim {
namespace {

// Discarding closes the archive without writing anything back; it also releases the source the
// archive took over.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// Only `text` is folded, and only its ASCII letters, so `suffix` must be given in lower case.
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


// Looks at the first four bytes only, so a damaged archive still passes here and is refused when
// it is opened.
bool looks_like_zip(std::string_view bytes) {
  return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' &&
         ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6) || (bytes[2] == 7 && bytes[3] == 8));
}

DocumentText extract_from_zip(const std::string& path, const DocumentBytes& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer with the caller: libzip reads straight from `bytes`, which must
  // outlive the archive.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw FormatError(path, "zip archive", text);
  }
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    // The archive owns the source only once opening succeeds; after a failure it must be freed
    // here.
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
  // A successful call does not mean that both sizes are known, so their valid bits are checked
  // too.
  if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 ||
      (stat.valid & ZIP_STAT_COMP_SIZE) == 0)
    throw FormatError(path, place, "cannot read the entry's size");
  // This must come before the buffer is allocated, since the declared size decides how much memory
  // is asked for.
  if (stat.size > unpacked_limit(stat.comp_size))
    throw FormatError(path, place,
                      "unpacks to " + size_text(stat.size) + " from " + size_text(stat.comp_size) +
                          ", past the reader's limit for a zip entry (" + size_text(kMaxDocumentBytes) + ", and " +
                          std::to_string(kMaxPackingRatio) + " times its packed size once past " +
                          size_text(kRatioFreeBytes) + ")");

  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), index, 0));
  if (!entry) throw FormatError(path, place, std::string("cannot open: ") + zip_strerror(archive.get()));
  const std::string damaged = "the archive is damaged: ";
  DocumentBytes xml(static_cast<size_t>(stat.size));
  size_t filled = 0;
  // One read may return less than was asked, so reading goes on until the buffer is full. An early
  // end leaves `filled` short, which is reported below.
  while (filled < xml.size()) {
    const zip_int64_t got = zip_fread(entry.get(), xml.data() + filled, xml.size() - filled);
    if (got < 0) throw FormatError(path, place, damaged + zip_file_strerror(entry.get()));
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  if (filled != xml.size())
    throw FormatError(path, place, damaged + "the entry ends after " + std::to_string(filled) + " of its " +
                                       std::to_string(xml.size()) + " bytes");
  // libzip checks an entry's CRC when a read reaches its end, past the size
  // the header declares: without this read a changed byte goes unnoticed.
  char beyond = 0;
  const zip_int64_t got = zip_fread(entry.get(), &beyond, 1);
  if (got < 0) throw FormatError(path, place, damaged + zip_file_strerror(entry.get()));
  if (got > 0)
    throw FormatError(path, place, damaged + "the entry holds more than the " + std::to_string(xml.size()) +
                                       " bytes its header declares");
  return DocumentText{std::move(xml), entry_name};
}

}  // namespace

// The contents are left for the caller to fill. An empty buffer still asks for one byte, so that a
// null result can only mean that allocation failed.
DocumentBytes::DocumentBytes(size_t size) : size_(size) {
  // pugixml frees what it takes over with its own deallocation function.
  data_ = static_cast<char*>(pugi::get_memory_allocation_function()(size == 0 ? 1 : size));
  if (data_ == nullptr) throw std::bad_alloc();
}

DocumentBytes::DocumentBytes(std::string_view text) : DocumentBytes(text.size()) {
  if (!text.empty()) std::memcpy(data_, text.data(), text.size());
}

DocumentBytes::DocumentBytes(DocumentBytes&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

// The old buffer is freed before the new one is taken. Without the self-check, moving an object
// onto itself would free its own text.
DocumentBytes& DocumentBytes::operator=(DocumentBytes&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) pugi::get_memory_deallocation_function()(data_);
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

DocumentBytes::~DocumentBytes() {
  if (data_ != nullptr) pugi::get_memory_deallocation_function()(data_);
}

// The caller now owns the memory and must free it with pugixml's deallocation function or hand it
// to pugixml.
char* DocumentBytes::release() noexcept {
  char* data = data_;
  data_ = nullptr;
  size_ = 0;
  return data;
}

std::string size_text(size_t bytes) {
  if (bytes >= (size_t{1} << 30) && bytes % (size_t{1} << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= (size_t{1} << 20)) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// Comparing with the quotient first keeps the multiplication from overflowing. A small packed size
// still gets the ratio-free allowance, even at 0, and no result exceeds kMaxDocumentBytes.
size_t unpacked_limit(size_t packed_size) noexcept {
  const size_t by_ratio = packed_size > kMaxDocumentBytes / kMaxPackingRatio ? kMaxDocumentBytes
                                                                            : packed_size * kMaxPackingRatio;
  return std::min(kMaxDocumentBytes, std::max(kRatioFreeBytes, by_ratio));
}

// The content decides before the name does: a zip is unpacked whatever its extension, while a
// .dwxmz that is not a zip is refused. Other files are returned as they are, unparsed, with an
// empty entry name.
DocumentText load_document_text(const std::string& path) {
  DocumentBytes bytes = read_whole_file(path);
  if (looks_like_zip(bytes.view())) return extract_from_zip(path, bytes);
  if (ends_with_ignoring_case(path, ".dwxmz"))
    throw FormatError(path, "file", "not a zip archive (a .dwxmz is a zip holding one XML document)");
  return DocumentText{std::move(bytes), {}};
}

}  // namespace tqmapper::dwsim
