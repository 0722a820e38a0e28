#include "core/detail/packed_texts.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <new>

namespace tqmapper::detail {

PackedTexts::~PackedTexts() {
  if (!in_room_) ::operator delete(block_);
}

uint32_t PackedTexts::block_bytes(uint32_t count, uint64_t units) noexcept {
  const uint64_t bytes = count * uint64_t{sizeof(uint32_t)} + units * sizeof(char16_t);
  return bytes > UINT32_MAX || units > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
}

void PackedTexts::set(uint32_t index, TextView value, void* room) { set(index, {value}, room); }

void PackedTexts::write_block(uint32_t* block, const TextView* texts) const noexcept {
  char16_t* units = reinterpret_cast<char16_t*>(block + count_);
  for (uint32_t i = 0; i < count_; ++i) {
    block[i] = static_cast<uint32_t>(texts[i].size());
    if (!texts[i].empty()) std::memcpy(units, texts[i].data(), texts[i].size() * sizeof(char16_t));
    units += texts[i].size();
  }
}

void PackedTexts::set(uint32_t first, std::initializer_list<TextView> values, void* room) {
  assert(first + values.size() <= count_);
  // Same sizes: copied in place (memmove, as a value may be a view of itself).
  bool same_sizes = block_ != nullptr;
  for (uint32_t i = 0; same_sizes && i < values.size(); ++i) same_sizes = block_[first + i] == values.begin()[i].size();
  if (same_sizes) {
    for (uint32_t i = 0; i < values.size(); ++i) {
      const TextView target = get(first + i);
      if (!target.empty())
        std::memmove(const_cast<char16_t*>(target.data()), values.begin()[i].data(), target.size() * sizeof(char16_t));
    }
    return;
  }
  // Else a new block, built from views that stay valid until the old one goes.
  uint64_t total = 0;
  TextView texts[PackedTexts::kMostTexts];
  for (uint32_t i = 0; i < count_; ++i) {
    texts[i] = i >= first && i - first < values.size() ? values.begin()[i - first] : get(i);
    total += texts[i].size();
  }
  uint32_t* block = nullptr;
  bool in_room = false;
  if (total > 0) {
    const uint32_t bytes = block_bytes(count_, total);
    if (bytes == 0) throw std::bad_alloc();
    if (room && in_room_ && bytes <= room_bytes_) {
      // Still fits the room it is in: rebuilt there, through a copy, as the
      // values may be views of its own texts (an update that keeps the unit).
      alignas(uint32_t) unsigned char copy[512];
      std::unique_ptr<unsigned char[]> large;
      unsigned char* staging = bytes <= sizeof copy ? copy : (large.reset(new unsigned char[bytes]), large.get());
      write_block(reinterpret_cast<uint32_t*>(staging), texts);
      std::memcpy(room, staging, bytes);
      return;
    }
    // Else the room serves only while no text is set: then no view points into it.
    in_room = room && !block_ && bytes <= room_bytes_;
    block = static_cast<uint32_t*>(in_room ? room : ::operator new(bytes));
    write_block(block, texts);
  }
  if (!in_room_) ::operator delete(block_);
  block_ = block;
  in_room_ = in_room;
}

}  // namespace tqmapper::detail
