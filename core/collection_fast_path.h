#pragma once
// The keyed collection's look-up and filing under a key that its caller folded
// and hashed already, for the library's own members and not installed: a caller
// that builds the key anyway (a result key, joined while folded) folds it once
// for the probe, the comparison and the store. A key that breaks the contract
// below misses what is filed under it, or files a second element under it.

#include <cstdint>
#include <utility>

#include "core/collection.h"

namespace tqmapper {

// REQUIRES: units == fold_case(units) and hash == hash_exact(units).
struct FoldedKey {
  TextView units;
  uint64_t hash;
};

class CollectionFastPath {
 public:
  // The object filed under `key`; nullptr when the key is not filed or its
  // element is no object.
  static Object* find_object(const Collection& list, const FoldedKey& key) noexcept {
    return list.object_filed_under(Collection::KeyRef{key.units, key.hash, true});
  }
  // Appends under `key`; fails with 457 when the key is filed.
  static void add_keyed(Collection& list, Variant item, const FoldedKey& key) {
    list.append_keyed(std::move(item), Collection::KeyRef{key.units, key.hash, true});
  }
};

}  // namespace tqmapper
