/*
 * Converts reader texts to UTF-8 and stores the bytes in large blocks, handing out views that hold
 * as long as the ResultTexts object lives. Both value() and shared() end in keep(), which copies
 * to the current block; shared() first looks the text up in an open-addressing table of entry
 * numbers, so that a repeated text is stored once. Empty texts give an empty view and take no
 * room.
 */
#include "report/result_texts.h"

#include <algorithm>
#include <cstring>

namespace tqmapper::report {
namespace {

constexpr size_t kBlockBytes = size_t{1} << 20;
// A power of two, doubled on growth, because probing wraps round with a mask of the size minus
// one.
constexpr size_t kFirstSlots = 256;

bool is_ascii(TextView text) {
  char16_t any = 0;
  for (char16_t unit : text) any |= unit;
  return any < 0x80;
}

bool is_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

}  // namespace

std::string reader_utf8(TextView text) {
  if (std::none_of(text.begin(), text.end(), is_surrogate)) return utf8_from_text(text);
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      append_utf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (is_surrogate(unit)) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

ResultTexts::ResultTexts() : slots_(kFirstSlots, 0) {}

uint64_t ResultTexts::hash(TextView text) noexcept {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  uint64_t h = text.size() * kMultiplier;
  for (char16_t unit : text) h = (h ^ unit) * kMultiplier;
  return h ^ (h >> 32);
}

std::string_view ResultTexts::keep(TextView text) {
  if (text.empty()) return {};
  // Most texts are ASCII: narrowed in place, one unit to one byte.
  std::string converted;
  const bool ascii = is_ascii(text);
  if (!ascii) converted = reader_utf8(text);
  const size_t bytes = ascii ? text.size() : converted.size();
  // The rest of the old block is given up, and a text longer than kBlockBytes gets a block of just
  // its size. Full blocks stay where they are, which keeps earlier views good.
  if (bytes > block_left_) {
    const size_t size = std::max(kBlockBytes, bytes);
    blocks_.push_back(std::make_unique<char[]>(size));
    block_end_ = blocks_.back().get();
    block_left_ = size;
  }
  char* kept = block_end_;
  if (ascii) std::transform(text.begin(), text.end(), kept, [](char16_t unit) { return static_cast<char>(unit); });
  else std::memcpy(kept, converted.data(), bytes);
  block_end_ += bytes;
  block_left_ -= bytes;
  return {kept, bytes};
}

std::string_view ResultTexts::value(TextView text) { return keep(text); }

void ResultTexts::grow_slots() {
  std::vector<uint32_t> slots(slots_.size() * 2, 0);
  const size_t mask = slots.size() - 1;
  // Entry numbers are carried over unchanged, so those that callers hold in `expected` still fit;
  // just the places are worked out anew.
  for (uint32_t slot : slots_) {
    if (slot == 0) continue;
    size_t at = hash(shared_[slot - 1].key) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = slot;
  }
  slots_ = std::move(slots);
}

uint32_t ResultTexts::entry_of(TextView text) {
  const size_t mask = slots_.size() - 1;
  size_t at = hash(text) & mask;
  for (; slots_[at] != 0; at = (at + 1) & mask)
    if (shared_[slots_[at] - 1].key == text) return slots_[at];
  shared_.push_back({Text(text), keep(text)});
  const auto entry = static_cast<uint32_t>(shared_.size());
  slots_[at] = entry;
  // At most half full, so that probes stay short.
  if (2 * shared_.size() > slots_.size()) grow_slots();
  return entry;
}

std::string_view ResultTexts::shared(TextView text) {
  if (text.empty()) return {};
  return shared_[entry_of(text) - 1].utf8;
}

std::string_view ResultTexts::shared(TextView text, uint32_t& expected) {
  if (text.empty()) return {};
  // The guess is checked against the key itself, so an outdated one costs a lookup but gives no
  // wrong text. It must be 0 or a number set by this same object.
  if (expected == 0 || shared_[expected - 1].key != text) expected = entry_of(text);
  return shared_[expected - 1].utf8;
}

}  // namespace tqmapper::report
