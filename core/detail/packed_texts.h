#pragma once
// Internal to the library, installed only because MapperResult holds one: the
// storage of its texts. Not for callers; its layout may change in any version.

#include <cassert>
#include <cstdint>
#include <initializer_list>

#include "core/text.h"

namespace tqmapper::detail {

// A fixed number of texts kept in one heap block (none while all are empty),
// for objects that hold several short texts: one allocation in place of one
// per text, and 8 bytes in place of 32 per text. The owner may offer room of
// its own (storage behind the object, in the same allocation), which the texts
// take when they are set while all are empty and fit, and keep while they fit.
class PackedTexts {
 public:
  static constexpr uint32_t kMostTexts = 8;
  // REQUIRES: count <= kMostTexts.
  explicit PackedTexts(uint32_t count, uint32_t room_bytes = 0) noexcept
      : count_(static_cast<uint16_t>(count)), room_bytes_(room_bytes) {
    assert(count <= kMostTexts);
  }
  PackedTexts(const PackedTexts&) = delete;
  PackedTexts& operator=(const PackedTexts&) = delete;
  ~PackedTexts();
  // The bytes that `count` texts of `units` code units in all take in one block;
  // 0 when that is more than a block can hold.
  static uint32_t block_bytes(uint32_t count, uint64_t units) noexcept;
  // The owner's room given at construction.
  uint32_t room_bytes() const noexcept { return room_bytes_; }
  // REQUIRES: index < count.
  TextView get(uint32_t index) const noexcept {
    assert(index < count_);
    return block_ ? text_in(block_, index) : TextView();
  }
  // The same, given the owner's room: where the texts are there, their place
  // is known without loading it, so reading them waits for one load less.
  TextView get(uint32_t index, const void* room) const noexcept {
    assert(index < count_);
    if (in_room_) [[likely]]
      return text_in(static_cast<const uint32_t*>(room), index);
    return get(index);
  }
  // Replaces text `index`; on failure (no memory) nothing changes.
  // REQUIRES: index < count.
  void set(uint32_t index, TextView value, void* room = nullptr);
  // Replaces texts first .. first + values.size() - 1 at once. The values may
  // be views of this object's own texts. `room` is the owner's room of the
  // size given at construction.
  // REQUIRES: first + values.size() <= count.
  void set(uint32_t first, std::initializer_list<TextView> values, void* room = nullptr);

 private:
  TextView text_in(const uint32_t* block, uint32_t index) const noexcept {
    const char16_t* units = reinterpret_cast<const char16_t*>(block + count_);
    for (uint32_t i = 0; i < index; ++i) units += block[i];
    return TextView(units, block[index]);
  }
  // Writes the sizes of `texts` (count_ of them), then their code units, to `block`.
  void write_block(uint32_t* block, const TextView* texts) const noexcept;

  uint32_t* block_ = nullptr;  // count_ sizes, then the code units back to back
  uint16_t count_;
  bool in_room_ = false;  // block_ is the owner's room, not a heap block of its own
  uint32_t room_bytes_;
};

}  // namespace tqmapper::detail
