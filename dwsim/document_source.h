#pragma once
// Getting the XML document out of a DWSIM file: the file itself for .dwxml,
// the one XML entry for a .dwxmz zip archive.

#include <cstddef>
#include <string>
#include <string_view>

namespace tqmapper::dwsim {

// No document is read past 4 GiB (1 GiB in a 32-bit process, whose address
// space could not hold more with its parse); DWSIM's own are a few MB to some
// hundreds.
inline constexpr size_t kMaxDocumentBytes = static_cast<size_t>(sizeof(size_t) >= 8 ? 4ull << 30 : 1ull << 30);
// A zip entry may also unpack to at most this many times its packed size once
// it is past kRatioFreeBytes: DWSIM's documents pack about 14 to 1, a zip bomb
// packs a thousand to 1.
inline constexpr size_t kMaxPackingRatio = 100;
inline constexpr size_t kRatioFreeBytes = size_t{256} << 20;

// Bytes from pugixml's allocator, so that the parser can take them over and
// parse them where they are: the document's text is held once.
class DocumentBytes {
 public:
  DocumentBytes() = default;
  // `size` bytes, not initialised; throws std::bad_alloc.
  explicit DocumentBytes(size_t size);
  explicit DocumentBytes(std::string_view text);
  DocumentBytes(DocumentBytes&& other) noexcept;
  DocumentBytes& operator=(DocumentBytes&& other) noexcept;
  DocumentBytes(const DocumentBytes&) = delete;
  DocumentBytes& operator=(const DocumentBytes&) = delete;
  ~DocumentBytes();

  char* data() noexcept { return data_; }
  const char* data() const noexcept { return data_; }
  size_t size() const noexcept { return size_; }
  std::string_view view() const noexcept { return {data_, size_}; }
  // Hands the bytes to pugixml (load_buffer_inplace_own frees them); the
  // object is empty afterwards.
  char* release() noexcept;

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
};

struct DocumentText {
  DocumentBytes xml;
  std::string entry;  // the zip entry it came from; empty for a plain file
};

// "4 GiB", "300 MiB", "512 bytes": a size as the reader's messages give it.
std::string size_text(size_t bytes);

// The most a zip entry of `packed_size` bytes may unpack to.
size_t unpacked_limit(size_t packed_size) noexcept;

// Throws FormatError naming `path` when the file is missing or unreadable, a
// zip that is truncated, a zip without exactly one .xml entry, a damaged entry
// (bad CRC, broken compressed data, shorter or longer than its header says,
// all read to the entry's end), or a document past the limits above.
DocumentText load_document_text(const std::string& path);

}  // namespace tqmapper::dwsim
