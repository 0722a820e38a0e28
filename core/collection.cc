#include "core/collection.h"

#include <cmath>
#include <utility>

namespace tqmapper {
namespace {

constexpr size_t npos = static_cast<size_t>(-1);

uint32_t tag_of(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

class CollectionEnumerator final : public Enumerator {
 public:
  CollectionEnumerator(Ref<Collection> list, int64_t next) : list_(std::move(list)), next_(next) {}

  uint32_t Next(uint32_t count, VariantArray& out) override {
    uint32_t fetched = 0;
    // Re-reads the count each time: the list may change while the cursor is open.
    while (fetched < count && next_ < list_->Count()) {
      out.push_back(list_->at(next_ + 1));
      ++next_;
      ++fetched;
    }
    return fetched;
  }
  bool Skip(uint32_t count) override {
    const int64_t left = list_->Count() - next_;
    if (left < 0) {
      next_ = list_->Count();
      return count == 0;
    }
    const bool enough = count <= left;
    next_ += enough ? count : left;
    return enough;
  }
  void Reset() override { next_ = 0; }
  Ref<Enumerator> Clone() override { return make<CollectionEnumerator>(list_, next_); }

 private:
  Ref<Collection> list_;
  int64_t next_;  // 0-based position of the next element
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
  const TextView key_view = key_text ? TextView(*key_text) : TextView();
  // A by-reference item is stored as the value it refers to.
  insert(position, item.deref(), key_text ? &key_view : nullptr);
}

Variant Collection::Item(const Variant& index) const { return entries_[position_of(index)].item; }

void Collection::Remove(const Variant& index) { remove_at(static_cast<int64_t>(position_of(index)) + 1); }

Ref<Enumerator> Collection::NewEnum() { return make<CollectionEnumerator>(Ref<Collection>(this), 0); }

const Variant* Collection::find(TextView key) const noexcept {
  const size_t slot = find_slot(key, hash_ignoring_case(key));
  return slot == npos ? nullptr : &entries_[slots_[slot].position - 1].item;
}

void Collection::add_keyed(Variant item, TextView key) { insert(entries_.size(), std::move(item), &key); }

void Collection::append(Variant item) { insert(entries_.size(), std::move(item), nullptr); }

const Variant& Collection::at(int64_t position) const {
  if (position < 1 || position > static_cast<int64_t>(entries_.size())) raise(ErrorNumber::SubscriptOutOfRange);
  return entries_[static_cast<size_t>(position - 1)].item;
}

void Collection::remove_at(int64_t position) {
  if (position < 1 || position > static_cast<int64_t>(entries_.size())) raise(ErrorNumber::SubscriptOutOfRange);
  const size_t at = static_cast<size_t>(position - 1);
  if (entries_[at].keyed) {
    const Text& key = entries_[at].folded_key;
    unindex_slot(find_slot(key, hash_ignoring_case(key)));
    --keyed_count_;
  }
  // The element is released only after the list is consistent again: releasing it
  // may run a client's code, which may even drop the last reference to this list.
  Variant removed = std::move(entries_[at].item);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  if (at < entries_.size()) shift_positions(at + 1, -1);
}

size_t Collection::position_of(const Variant& index) const {
  const Variant& v = index.deref();
  double number = 0;
  switch (v.type()) {
    case VarType::Text: {
      const size_t slot = find_slot(*v.if_text(), hash_ignoring_case(*v.if_text()));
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

size_t Collection::find_slot(TextView key, uint64_t hash) const noexcept {
  if (slots_.empty()) return npos;
  const size_t mask = slots_.size() - 1;
  const uint32_t tag = tag_of(hash);
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.position == 0) return npos;
    if (slot.tag == tag && equal_ignoring_case(entries_[slot.position - 1].folded_key, key)) return i;
  }
}

void Collection::insert(size_t position, Variant item, const TextView* key) {
  uint64_t hash = 0;
  if (key) {
    hash = hash_ignoring_case(*key);
    if (find_slot(*key, hash) != npos) raise(ErrorNumber::KeyAlreadyAssociated);
    if ((keyed_count_ + 1) * 4 > slots_.size() * 3) grow_index();
  }
  Entry entry{std::move(item), key ? fold_case(*key) : Text(), key != nullptr};
  if (entries_.size() == entries_.capacity()) entries_.reserve(entries_.capacity() * 2 + 4);
  // Nothing below allocates or throws: the list changes all at once or not at all.
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
  if (position + 1 < entries_.size()) shift_positions(position, +1);
  if (key) {
    index_key(hash, position);
    ++keyed_count_;
  }
}

void Collection::index_key(uint64_t hash, size_t position) {
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].position != 0) i = (i + 1) & mask;
  slots_[i] = Slot{tag_of(hash), static_cast<uint32_t>(position + 1)};
}

void Collection::unindex_slot(size_t slot) {
  // Backward-shift deletion keeps every probe chain unbroken without tombstones.
  const size_t mask = slots_.size() - 1;
  size_t hole = slot;
  for (size_t i = (hole + 1) & mask; slots_[i].position != 0; i = (i + 1) & mask) {
    const Text& key = entries_[slots_[i].position - 1].folded_key;
    const size_t home = hash_ignoring_case(key) & mask;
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
  std::vector<Slot> grown(slots_.empty() ? 16 : slots_.size() * 2);
  slots_.swap(grown);
  for (size_t p = 0; p < entries_.size(); ++p)
    if (entries_[p].keyed) index_key(hash_ignoring_case(entries_[p].folded_key), p);
}

}  // namespace tqmapper
