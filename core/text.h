#pragma once
// Text: the library's string, a counted sequence of UTF-16 code units.
// A null string and "" are the same value, so an empty Text stands for both.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tqmapper {

using Text = std::u16string;
using TextView = std::u16string_view;

// UTF-8 <-> UTF-16 for C++ callers and tools. Invalid input never fails:
// malformed UTF-8 bytes and lone surrogates become U+FFFD.
Text text_from_utf8(std::string_view utf8);
std::string utf8_from_text(TextView text);

// Simple Unicode case folding (CaseFolding.txt statuses C and S), code point by
// code point. Surrogate pairs are folded as one code point; lone surrogates stay.
// The folded text always has the same length in code units as its source.
char32_t fold_code_point(char32_t c) noexcept;
Text fold_case(TextView text);
// Writes fold_case(text) to out[0 .. text.size()).
void fold_case_into(TextView text, char16_t* out) noexcept;
bool equal_ignoring_case(TextView a, TextView b) noexcept;
// Whether fold_case(text) == folded, without building it.
bool equals_folded(TextView folded, TextView text) noexcept;
// Hash of the case-folded form, computed without building it:
// hash_ignoring_case(t) == hash_exact(fold_case(t)).
uint64_t hash_ignoring_case(TextView text) noexcept;
uint64_t hash_exact(TextView text) noexcept;

// A fixed number of texts kept in one heap block (none while all are empty),
// for objects that hold several short texts: one allocation in place of one
// per text, and 8 bytes in place of 32 per text. The owner may offer room of
// its own (storage behind the object, in the same allocation), which the texts
// take when they are set while all are empty and fit.
class PackedTexts {
 public:
  static constexpr uint32_t kMostTexts = 8;
  // REQUIRES: count <= kMostTexts.
  explicit PackedTexts(uint32_t count, uint32_t room_bytes = 0) noexcept
      : count_(static_cast<uint16_t>(count)), room_bytes_(room_bytes) {}
  PackedTexts(const PackedTexts&) = delete;
  PackedTexts& operator=(const PackedTexts&) = delete;
  ~PackedTexts();
  // The bytes that `count` texts of `units` code units in all take in one block;
  // 0 when that is more than a block can hold.
  static uint32_t block_bytes(uint32_t count, uint64_t units) noexcept;
  TextView get(uint32_t index) const noexcept {
    if (!block_) return {};
    const char16_t* units = reinterpret_cast<const char16_t*>(block_ + count_);
    for (uint32_t i = 0; i < index; ++i) units += block_[i];
    return TextView(units, block_[index]);
  }
  // Replaces text `index`; on failure (no memory) nothing changes.
  void set(uint32_t index, TextView value, void* room = nullptr);
  // Replaces texts first .. first + values.size() - 1 at once. The values may
  // be views of this object's own texts. `room` is the owner's room of the
  // size given at construction.
  void set(uint32_t first, std::initializer_list<TextView> values, void* room = nullptr);

 private:
  uint32_t* block_ = nullptr;  // count_ sizes, then the code units back to back
  uint16_t count_;
  bool in_room_ = false;  // block_ is the owner's room, not a heap block of its own
  uint32_t room_bytes_;
};

}  // namespace tqmapper
