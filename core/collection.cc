#include "core/collection.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "core/held_references.h"
#include "core/portability.h"

namespace tqmapper {
namespace {

constexpr size_t npos = static_cast<size_t>(-1);
// The index grows past this load: linear probing stays short below it.
constexpr size_t kMostLoadNumerator = 3, kMostLoadDenominator = 4;

// Steps through the list inline (Enumerator::next); the rest is here. Each
// step reads the list as it is then: it may change while the cursor is open.
class CollectionEnumerator final : public Enumerator {
 public:
  CollectionEnumerator(Ref<Collection> list, const std::vector<Variant>& elements, size_t next)
      : Enumerator(elements, next), list_(std::move(list)) {}

  uint32_t Next(uint32_t count, VariantArray& out) override {
    uint32_t fetched = 0;
    for (; fetched < count; ++fetched) {
      const Variant* at = element_at(position());
      if (!at) break;
      out.push_back(*at);
      set_position(position() + 1);
    }
    return fetched;
  }
  bool Skip(uint32_t count) override {
    const size_t size = static_cast<size_t>(list_->Count());
    if (position() > size) {  // elements were removed behind the cursor
      set_position(size);
      return count == 0;
    }
    const bool enough = count <= size - position();
    set_position(enough ? position() + count : size);
    return enough;
  }
  void Reset() override { set_position(0); }
  Ref<Enumerator> Clone() override { return make<CollectionEnumerator>(list_, elements(), position()); }
  void visit_held(HeldReferences& held) const override { held.object(*list_); }

 private:
  Ref<Collection> list_;
};

}  // namespace

void Collection::Add(const Variant& item, const Variant& key, const Variant& before, const Variant& after) {
  const Variant& key_value = key.deref();
  const Text* key_text = nullptr;
  if (!key_value.is_missing()) {
    key_text = key_value.if_text();
    if (!key_text) raise(ErrorNumber::TypeMismatch);
  }
  const bool has_before = !before.deref().is_missing(), has_after = !after.deref().is_missing();
  if (has_before && has_after) raise(ErrorNumber::InvalidProcedureCall);
  size_t position = entries_.size();
  if (has_before) position = position_of(before);
  if (has_after) position = position_of(after) + 1;
  const KeyRef key_ref = key_text ? KeyRef{*key_text, key_hash(*key_text), false} : KeyRef{};
  // A by-reference item is stored as the value it refers to.
  insert(position, stored_value(item), key_text ? &key_ref : nullptr);
}

void Collection::Remove(const Variant& index) { remove_at(static_cast<int64_t>(position_of(index)) + 1); }

Ref<Enumerator> Collection::NewEnum() { return make<CollectionEnumerator>(Ref<Collection>(this), entries_, 0); }

void Collection::visit_held(HeldReferences& held) const {
  for (const Variant& entry : entries_) held.value(entry);
}

const Variant* Collection::find(TextView key, uint64_t hash) const noexcept {
  const size_t slot = find_slot(key, hash);
  return slot == npos ? nullptr : &entries_[slots_[slot].position - 1];
}

Object* Collection::object_filed_under(const KeyRef& key) const noexcept {
  const size_t slot = find_slot(key, ReadNext::Object);
  return slot == npos ? nullptr : slots_[slot].object;
}

void Collection::append(Variant item) { insert(entries_.size(), std::move(item), nullptr); }

void Collection::remove_at(int64_t position) {
  if (position < 1 || position > static_cast<int64_t>(entries_.size())) raise(ErrorNumber::SubscriptOutOfRange);
  const size_t at = static_cast<size_t>(position - 1);
  if (const size_t slot = slot_at_position(at); slot != npos) {
    keys_.forget(slots_[slot].key);
    unindex_slot(slot);
    --keyed_count_;
  }
  // The element is released only after the list is consistent again: releasing it
  // may run a client's code, which may even drop the last reference to this list.
  Variant removed = std::move(entries_[at]);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  if (at < entries_.size()) shift_positions(at + 1, -1);
  if (entries_.empty()) {
    keys_.clear();
  } else if (keys_.worth_compacting()) {
    compact_keys();
  }
}

size_t Collection::position_of_other(const Variant& index) const {
  const Variant& v = index.deref();
  double number = 0;
  switch (v.type()) {
    case VarType::Text: {
      const size_t slot = find_slot(*v.if_text(), key_hash(*v.if_text()));
      if (slot == npos) raise(ErrorNumber::InvalidProcedureCall);
      return slots_[slot].position - 1;
    }
    case VarType::Int16: number = *v.if_a<int16_t>(); break;
    case VarType::Int32: number = *v.if_a<int32_t>(); break;
    case VarType::Float32: number = round_half_even(*v.if_a<float>()); break;
    case VarType::Float64: number = round_half_even(*v.if_a<double>()); break;
    default: raise(ErrorNumber::TypeMismatch);
  }
  if (!(number >= -2147483648.0 && number <= 2147483647.0)) raise(ErrorNumber::Overflow);
  if (number < 1 || number > static_cast<double>(entries_.size())) raise(ErrorNumber::SubscriptOutOfRange);
  return static_cast<size_t>(number) - 1;
}

size_t Collection::find_slot(const KeyRef& key, ReadNext next) const noexcept {
  // Every look-up and filing passes here: the contracts of find(key, hash) and
  // of a FoldedKey, whose breach would quietly miss a filed key.
  assert(key.hash == (key.folded ? hash_exact(key.units) : key_hash(key.units)));
  assert(!key.folded || equals_folded(key.units, key.units));
  if (slots_.empty()) return npos;
  const size_t mask = slots_.size() - 1;
  const auto hash32 = static_cast<uint32_t>(key.hash);
  for (size_t i = hash32 & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.position == 0) return npos;
    if (slot.hash == hash32) {
      // The caller reads the element next: its load overlaps the key's. The
      // object's reference count is written next, hence the write hint.
      if (next == ReadNext::Object) {
        if (slot.object) TQMAPPER_PREFETCH_FOR_WRITE(slot.object);
      } else {
        TQMAPPER_PREFETCH(&entries_[slot.position - 1]);
      }
      const TextView filed = KeyStore::key_of(slot.key);
      if (key.folded ? filed == key.units : equals_folded(filed, key.units)) return i;
    }
  }
}

void Collection::insert(size_t position, Variant item, const KeyRef* key) {
  if (key) {
    if (find_slot(*key) != npos) raise(ErrorNumber::KeyAlreadyAssociated);
    if ((keyed_count_ + 1) * kMostLoadDenominator > slots_.size() * kMostLoadNumerator) grow_index();
    keys_.reserve(key->units.size());
  }
  if (entries_.size() == entries_.capacity()) entries_.reserve(entries_.capacity() * 2 + 4);
  // Nothing below allocates or throws: the list changes all at once or not at all.
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
  if (position + 1 < entries_.size()) shift_positions(position, +1);
  if (key) {
    const ObjectRef* object = entries_[position].if_object();
    const char16_t* stored = key->folded ? keys_.store_folded(key->units) : keys_.store(key->units);
    index_key(Slot{static_cast<uint32_t>(key->hash), static_cast<uint32_t>(position + 1), stored,
                   object ? object->get() : nullptr});
    ++keyed_count_;
  }
}

size_t Collection::slot_at_position(size_t position) const noexcept {
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].position == position + 1) return i;
  return npos;
}

void Collection::index_key(const Slot& filed) noexcept {
  const size_t mask = slots_.size() - 1;
  size_t i = filed.hash & mask;
  while (slots_[i].position != 0) i = (i + 1) & mask;
  slots_[i] = filed;
}

void Collection::unindex_slot(size_t slot) noexcept {
  // Backward-shift deletion keeps every probe chain unbroken without tombstones.
  const size_t mask = slots_.size() - 1;
  size_t hole = slot;
  for (size_t i = (hole + 1) & mask; slots_[i].position != 0; i = (i + 1) & mask) {
    const size_t home = slots_[i].hash & mask;
    // Move slot i into the hole when its home does not lie cyclically in (hole, i].
    const bool home_in_range = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
    if (!home_in_range) {
      slots_[hole] = slots_[i];
      hole = i;
    }
  }
  slots_[hole] = Slot{};
}

void Collection::shift_positions(size_t from, int delta) noexcept {
  // Slots store position + 1; every element at 0-based position >= from moves.
  for (Slot& slot : slots_)
    if (slot.position != 0 && slot.position - 1 >= from)
      slot.position = static_cast<uint32_t>(static_cast<int64_t>(slot.position) + delta);
}

void Collection::grow_index() {
  // The slots keep the hash bits that place them: growing hashes no key again.
  std::vector<Slot> grown(slots_.empty() ? 16 : slots_.size() * 2);
  slots_.swap(grown);
  for (const Slot& slot : grown)
    if (slot.position != 0) index_key(slot);
}

void Collection::compact_keys() noexcept {
  if (keys_.live_units() == 0) return keys_.clear();
  KeyStore compacted;
  try {
    compacted.reserve_exactly(keys_.live_units());
  } catch (const std::bad_alloc&) {
    return;
  }
  for (Slot& slot : slots_)
    if (slot.position != 0) slot.key = compacted.store_folded(KeyStore::key_of(slot.key));
  keys_ = std::move(compacted);
}

namespace {
constexpr size_t kKeyHeader = 2;       // the length, as two code units
constexpr size_t kLargestBlock = 2048;  // code units; a longer key gets a block of its own
}  // namespace

void Collection::KeyStore::reserve(size_t length) {
  const size_t need = length + kKeyHeader;
  if (!blocks_.empty() && blocks_.back().size - blocks_.back().used >= need) return;
  // Growing by half, not doubling: the last block's unused tail is the waste.
  const size_t grown = blocks_.empty() ? 64 : std::min(blocks_.back().size * 3 / 2, kLargestBlock);
  reserve_exactly(std::max(need, grown));
}

void Collection::KeyStore::reserve_exactly(size_t units) {
  if (units > UINT32_MAX) throw std::bad_alloc();
  blocks_.reserve(blocks_.size() + 1);
  Block block{std::make_unique_for_overwrite<char16_t[]>(units), units, 0};
  blocks_.push_back(std::move(block));
}

const char16_t* Collection::KeyStore::place(TextView key, bool fold) noexcept {
  Block& block = blocks_.back();
  char16_t* at = block.units.get() + block.used;
  const auto length = static_cast<uint32_t>(key.size());
  at[0] = static_cast<char16_t>(length & 0xFFFF);
  at[1] = static_cast<char16_t>(length >> 16);
  if (fold) {
    fold_case_into(key, at + kKeyHeader);
  } else if (!key.empty()) {
    std::memcpy(at + kKeyHeader, key.data(), key.size() * sizeof(char16_t));
  }
  block.used += key.size() + kKeyHeader;
  live_ += key.size() + kKeyHeader;
  return at;
}

TextView Collection::KeyStore::key_of(const char16_t* handle) noexcept {
  const uint32_t length = uint32_t(handle[0]) | uint32_t(handle[1]) << 16;
  return TextView(handle + kKeyHeader, length);
}

void Collection::KeyStore::forget(const char16_t* handle) noexcept {
  const size_t units = key_of(handle).size() + kKeyHeader;
  live_ -= units;
  dead_ += units;
}

void Collection::KeyStore::clear() noexcept {
  blocks_.clear();
  live_ = dead_ = 0;
}

}  // namespace tqmapper
