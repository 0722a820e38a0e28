#pragma once
// Names: the texts a file's values are told by (their names, units,
// components and the texts of settings), each held once and known by a
// NameId. A large file holds hundreds of thousands of values but only some
// thousands of distinct such texts, so a value is four small numbers and a
// double instead of four strings.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tqmapper::dwsim {

enum class NameId : uint32_t {};
// The empty text, which every Names holds.
inline constexpr NameId kNoName{};

class Names {
 public:
  Names();
  Names(const Names& other);
  Names& operator=(const Names& other);
  // A text's view stays valid as its table moves.
  Names(Names&&) noexcept = default;
  Names& operator=(Names&&) noexcept = default;

  // The id of `text`, which is added when new; ids count up from 0 ("").
  NameId add(std::string_view text);
  // The same for a text ending in NUL, compared first with `expected`'s: a
  // file holds the same names in the same order object after object, so a
  // reader that passes the id it met at the same place last time mostly
  // finds it without hashing or measuring the text.
  NameId add(const char* text, NameId expected);
  // The text of an id this table gave; valid as long as the table.
  std::string_view operator[](NameId id) const noexcept { return texts_[static_cast<uint32_t>(id)]; }
  // Every id below size() is in use.
  size_t size() const noexcept { return texts_.size(); }

 private:
  static uint64_t hash(std::string_view text) noexcept;
  void grow_slots();
  std::string_view keep(std::string_view text);

  std::vector<std::string_view> texts_;
  // Open addressing: each slot holds an id plus one, 0 when free.
  std::vector<uint32_t> slots_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t block_left_ = 0;
  char* block_end_ = nullptr;
};

// The entry for `id` in a table kept by NameId, which grows (with Entry{})
// as the names it is kept for do.
template <typename Entry>
Entry& entry_for(std::vector<Entry>& table, NameId id) {
  const auto at = static_cast<uint32_t>(id);
  if (at >= table.size()) table.resize(at + 1 + table.size() / 2, Entry{});
  return table[at];
}

}  // namespace tqmapper::dwsim
