#include "dwsim/names.h"

#include <algorithm>
#include <cstring>

namespace tqmapper::dwsim {
namespace {

// Texts are kept back to back in blocks of this size (a longer text gets a block of its own).
constexpr size_t kBlockBytes = size_t{64} << 10;
constexpr size_t kFirstSlots = 64;

}  // namespace

Names::Names() : texts_{std::string_view()}, slots_(kFirstSlots, 0) {}

Names::Names(const Names& other) : Names() {
  for (size_t i = 1; i < other.texts_.size(); ++i) add(other.texts_[i]);
}

Names& Names::operator=(const Names& other) {
  if (this != &other) *this = Names(other);
  return *this;
}

uint64_t Names::hash(std::string_view text) noexcept {
  // Eight bytes at a time, each step mixed by a multiply: names are short.
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  uint64_t h = text.size() * kMultiplier;
  const char* at = text.data();
  size_t left = text.size();
  for (; left >= 8; at += 8, left -= 8) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    h = (h ^ word) * kMultiplier;
    h ^= h >> 29;
  }
  if (left > 0) {
    uint64_t word = 0;
    std::memcpy(&word, at, left);
    h = (h ^ word) * kMultiplier;
    h ^= h >> 29;
  }
  return h * kMultiplier;
}

std::string_view Names::keep(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > block_left_) {
    const size_t bytes = std::max(kBlockBytes, text.size());
    blocks_.push_back(std::make_unique<char[]>(bytes));
    block_end_ = blocks_.back().get();
    block_left_ = bytes;
  }
  char* kept = block_end_;
  std::memcpy(kept, text.data(), text.size());
  block_end_ += text.size();
  block_left_ -= text.size();
  return {kept, text.size()};
}

void Names::grow_slots() {
  std::vector<uint32_t> slots(slots_.size() * 2, 0);
  const size_t mask = slots.size() - 1;
  for (uint32_t slot : slots_) {
    if (slot == 0) continue;
    size_t at = hash(texts_[slot - 1]) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = slot;
  }
  slots_ = std::move(slots);
}

NameId Names::add(std::string_view text) {
  if (text.empty()) return kNoName;
  const size_t mask = slots_.size() - 1;
  size_t at = hash(text) & mask;
  for (; slots_[at] != 0; at = (at + 1) & mask)
    if (texts_[slots_[at] - 1] == text) return NameId{slots_[at] - 1};
  const auto id = static_cast<uint32_t>(texts_.size());
  texts_.push_back(keep(text));
  slots_[at] = id + 1;
  // At most half full, so that probes stay short.
  if (2 * texts_.size() > slots_.size()) grow_slots();
  return NameId{id};
}

NameId Names::add(const char* text, NameId expected) {
  const std::string_view known = (*this)[expected];
  size_t i = 0;
  while (i < known.size() && text[i] == known[i]) ++i;  // a kept text holds no NUL
  if (i == known.size() && text[i] == '\0') return expected;
  return add(std::string_view(text));
}

}  // namespace tqmapper::dwsim
