#pragma once
// NamePairMap: a value for each pair of NameIds met, in one flat table, for
// the look-ups made once per value of a file (its unit by name and component,
// whether a block filed the pair already, a phase's name joined to a key).

#include <cstdint>
#include <utility>
#include <vector>

#include "dwsim/names.h"

namespace tqmapper::dwsim {

template <typename Value>
class NamePairMap {
 public:
  NamePairMap() : slots_(kFirstSlots) {}

  // The value of (first, second), or null when none was put there.
  const Value* find(NameId first, NameId second) const {
    const uint64_t key = key_of(first, second);
    for (size_t at = start(key);; at = (at + 1) & mask()) {
      const Slot& slot = slots_[at];
      if (!slot.used) return nullptr;
      if (slot.key == key) return &slot.value;
    }
  }
  // The value of (first, second), made with `make()` when none was there.
  template <typename Make>
  Value& get(NameId first, NameId second, Make&& make) {
    const uint64_t key = key_of(first, second);
    size_t at = start(key);
    for (; slots_[at].used; at = (at + 1) & mask())
      if (slots_[at].key == key) return slots_[at].value;
    Value value = make();
    if (2 * (count_ + 1) > slots_.size()) {
      grow();
      for (at = start(key); slots_[at].used; at = (at + 1) & mask()) {
      }
    }
    ++count_;
    slots_[at] = Slot{key, std::move(value), true};
    return slots_[at].value;
  }
  // Puts (first, second) in; false when it was there already.
  bool insert(NameId first, NameId second) {
    bool made = false;
    get(first, second, [&] {
      made = true;
      return Value();
    });
    return made;
  }
  void clear() {
    if (count_ == 0) return;
    for (Slot& slot : slots_) slot = Slot();
    count_ = 0;
  }

 private:
  static constexpr size_t kFirstSlots = 64;
  struct Slot {
    uint64_t key = 0;
    Value value{};
    bool used = false;
  };

  static uint64_t key_of(NameId first, NameId second) {
    return uint64_t{static_cast<uint32_t>(first)} << 32 | static_cast<uint32_t>(second);
  }
  size_t mask() const { return slots_.size() - 1; }
  size_t start(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> 32) & mask(); }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (Slot& slot : old) {
      if (!slot.used) continue;
      size_t at = start(slot.key);
      while (slots_[at].used) at = (at + 1) & mask();
      slots_[at] = std::move(slot);
    }
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace tqmapper::dwsim
