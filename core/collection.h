#pragma once
// Collection: the ordered keyed collection that every container keeps its
// elements in, behaving as the platform's own collection object. Positions are
// 1-based; keys are optional, compared ignoring letter case (simple Unicode case
// folding), and "" is a key like any other. Look-up by key and by position is
// O(1); Remove and insertion before an element are O(n).
//
// Index rules of Item and Remove: a Text always names a key, a number a
// position (a float is rounded half to even), anything else fails with 13. A key
// not filed fails with 5, a position outside the list with 9. Every failing
// operation leaves the list exactly as it was.

#include <cstdint>
#include <vector>

#include "core/enumerator.h"
#include "core/object.h"
#include "core/variant.h"

namespace tqmapper {

class Collection final : public Object {
 public:
  Collection() = default;
  const char* class_name() const noexcept override { return "Collection"; }

  // Adds `item` after the last element, or before/after the element that
  // `before` or `after` names (giving both fails with 5). `key` is Missing for no
  // key, else a Text; a key already filed fails with 457.
  void Add(const Variant& item, const Variant& key = Variant::missing(), const Variant& before = Variant::missing(),
           const Variant& after = Variant::missing());
  Variant Item(const Variant& index) const;
  int32_t Count() const noexcept { return static_cast<int32_t>(entries_.size()); }
  void Remove(const Variant& index);
  Ref<Enumerator> NewEnum();

  // The same operations for the library's own members, without boxing.
  // The element filed under `key`, or nullptr.
  const Variant* find(TextView key) const noexcept;
  // Appends under `key`; fails with 457 when the key is filed.
  void add_keyed(Variant item, TextView key);
  // Appends with no key.
  void append(Variant item);
  // The element at a 1-based position; fails with 9 outside the list.
  const Variant& at(int64_t position) const;
  void remove_at(int64_t position);

 private:
  struct Entry {
    Variant item;
    Text folded_key;
    bool keyed = false;
  };
  struct Slot {
    uint32_t tag = 0;       // high bits of the key's hash, never 0 in a used slot
    uint32_t position = 0;  // 0-based position + 1; 0 marks an empty slot
  };

  // The 0-based position of an element named by `index`, or a failure.
  size_t position_of(const Variant& index) const;
  size_t find_slot(TextView key, uint64_t hash) const noexcept;  // index into slots_, or npos
  void insert(size_t position, Variant item, const TextView* key);
  void index_key(uint64_t hash, size_t position);
  void unindex_slot(size_t slot);
  void shift_positions(size_t from, int delta) noexcept;
  void grow_index();

  std::vector<Entry> entries_;
  std::vector<Slot> slots_;  // open addressing, linear probing; size a power of two or 0
  size_t keyed_count_ = 0;
};

}  // namespace tqmapper
