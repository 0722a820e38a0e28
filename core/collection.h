#pragma once
// Collection: the ordered keyed collection that every container keeps its
// elements in, behaving as the platform's own collection object. Positions are
// 1-based; keys are optional, compared ignoring letter case (simple Unicode case
// folding), and "" is a key like any other. Look-up by key and by position is
// O(1); Remove and insertion before an element are O(n).
//
// Which to call: a client, and the late-bound binding on its behalf, uses the
// platform's five operations (Add, Item, Count, Remove, NewEnum), which take
// Variants as a client passes them (by-reference wrappers, any type of index)
// and fail as the platform's collection does. The library's own members, which
// hold a Text key or a position already, use the unboxed forms below them:
// find and object_at_key to look a key up, add_keyed and append to file, at and
// element to read without a copy, remove_at to take out. The filing of results,
// which folds each key while it joins it, goes through core/collection_fast_path.h
// inside the library.
//
//   Ref<Collection> list = make_collection();        // core/platform.h
//   list->add_keyed(Variant(stream), u"Feed");       // Add(stream, "Feed")
//   const Variant* filed = list->find(u"FEED");      // the stream: keys ignore case
//   list->append(Variant(u"no key"));                // Add("no key")
//   const Variant& first = list->at(1);              // Item(1), not copied
//
// Index rules of Item and Remove: a Text always names a key, a number a
// position (a float is rounded half to even), anything else fails with 13. A key
// not filed fails with 5, a position outside the list with 9. Every failing
// operation leaves the list exactly as it was.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/detail/pooled_storage.h"
#include "core/enumerator.h"
#include "core/object.h"
#include "core/variant.h"

namespace tqmapper {

class Collection final : public Object, public detail::PooledStorage {
 public:
  Collection() = default;
  const char* class_name() const noexcept override { return "Collection"; }

  // Adds `item` after the last element, or before/after the element that
  // `before` or `after` names (giving both fails with 5). `key` is Missing for no
  // key, else a Text; a key already filed fails with 457.
  void Add(const Variant& item, const Variant& key = Variant::missing(), const Variant& before = Variant::missing(),
           const Variant& after = Variant::missing());
  Variant Item(const Variant& index) const { return element(index); }
  int32_t Count() const noexcept { return static_cast<int32_t>(entries_.size()); }
  void Remove(const Variant& index);
  Ref<Enumerator> NewEnum();
  void visit_held(HeldReferences& held) const override;

  // The same operations for the library's own members, without boxing.
  // The element filed under `key`, or nullptr.
  const Variant* find(TextView key) const noexcept { return find(key, key_hash(key)); }
  // The object filed under the key that `index` names, straight from the index
  // without the entry; nullptr when the key is not filed or its element is no
  // object, and also when `index` is no Text: the caller then takes element(),
  // which fails as Item must.
  Object* object_at_key(const Variant& index) const noexcept {
    const Text* key = index.deref().if_text();
    return key ? object_filed_under(KeyRef{*key, key_hash(*key), false}) : nullptr;
  }
  // Appends under `key`; fails with 457 when the key is filed.
  void add_keyed(Variant item, TextView key) { append_keyed(std::move(item), KeyRef{key, key_hash(key), false}); }
  // Appends with no key.
  void append(Variant item);
  // The element that `index` names, as Item finds it, without a copy.
  const Variant& element(const Variant& index) const { return entries_[position_of(index)]; }
  // The element at a 1-based position; fails with 9 outside the list.
  const Variant& at(int64_t position) const {
    if (position < 1 || position > static_cast<int64_t>(entries_.size())) raise(ErrorNumber::SubscriptOutOfRange);
    return entries_[static_cast<size_t>(position - 1)];
  }
  void remove_at(int64_t position);


 private:
  // Look-up and filing under a key folded already (core/collection_fast_path.h).
  friend class CollectionFastPath;

  // The hash under which `key` is filed.
  static uint64_t key_hash(TextView key) noexcept { return hash_ignoring_case(key); }
  const Variant* find(TextView key, uint64_t hash) const noexcept;  // REQUIRES: hash == key_hash(key)

  // Folded keys live back to back in blocks of their own, each led by its
  // length: no allocation and no 32-byte string per key. Keys of removed
  // elements stay until the dead ones outweigh the live ones.
  class KeyStore {
   public:
    // Makes room for a key of `length` units, so that store() cannot fail.
    void reserve(size_t length);
    void reserve_exactly(size_t units);  // one block of `units`, headers included
    // Stores fold_case(key), or a key folded already, in the room reserved;
    // returns its handle.
    const char16_t* store(TextView key) noexcept { return place(key, true); }
    const char16_t* store_folded(TextView folded) noexcept { return place(folded, false); }
    static TextView key_of(const char16_t* handle) noexcept;
    void forget(const char16_t* handle) noexcept;  // its units are dead
    bool worth_compacting() const noexcept { return dead_ > 1024 && dead_ > live_; }
    size_t live_units() const noexcept { return live_; }
    void clear() noexcept;

   private:
    struct Block {
      std::unique_ptr<char16_t[]> units;
      size_t size = 0, used = 0;
    };
    const char16_t* place(TextView key, bool fold) noexcept;
    std::vector<Block> blocks_;
    size_t live_ = 0, dead_ = 0;
  };
  // A keyed element's entry in the index, with its key: a look-up reaches the
  // key and the element at once, not one after the other.
  struct Slot {
    uint32_t hash = 0;      // the low 32 bits of the key's hash; home slot = hash & mask
    uint32_t position = 0;  // 0-based position + 1; 0 marks an empty slot
    const char16_t* key = nullptr;  // in keys_
    // The element when it is an object (entries never change in place), so that
    // the object's load starts with the key's, not after the entry's.
    Object* object = nullptr;
  };
  // What a look-up reads once the slot matches; its load is started early.
  enum class ReadNext { Entry, Object };
  // A key as the probe and the store take it: as given, or folded already.
  struct KeyRef {
    TextView units;
    uint64_t hash;
    bool folded;
  };
  // The 0-based position of an element named by `index`, or a failure.
  size_t position_of(const Variant& index) const {
    // The common case inline: a whole number inside the list (if_a looks
    // through a by-reference index too).
    if (const int32_t* whole = index.if_a<int32_t>(); whole && *whole >= 1 && static_cast<size_t>(*whole) <= entries_.size())
      return static_cast<size_t>(*whole) - 1;
    return position_of_other(index);
  }
  size_t position_of_other(const Variant& index) const;  // every other index
  // Index into slots_, or npos.
  size_t find_slot(const KeyRef& key, ReadNext next = ReadNext::Entry) const noexcept;
  size_t find_slot(TextView key, uint64_t hash, ReadNext next = ReadNext::Entry) const noexcept {
    return find_slot(KeyRef{key, hash, false}, next);
  }
  void insert(size_t position, Variant item, const KeyRef* key);
  Object* object_filed_under(const KeyRef& key) const noexcept;
  void append_keyed(Variant item, const KeyRef& key) { insert(entries_.size(), std::move(item), &key); }
  void index_key(const Slot& filed) noexcept;
  size_t slot_at_position(size_t position) const noexcept;  // npos for an element with no key
  void unindex_slot(size_t slot) noexcept;
  void shift_positions(size_t from, int delta) noexcept;
  void grow_index();
  void compact_keys() noexcept;  // best effort: keeps the dead keys when out of memory
  // The index first: a key look-up reads only the object's first cache line.
  std::vector<Slot> slots_;  // open addressing, linear probing; size a power of two or 0
  std::vector<Variant> entries_;
  size_t keyed_count_ = 0;
  KeyStore keys_;
};

}  // namespace tqmapper
