#pragma once
// Destroying a value destroys the values it holds, a few stack frames deeper
// for each level: releasing a deep nesting (a collection in a collection in
// ..., arrays of arrays, dictionaries in arrays) would overflow the stack.
// Destructions nested deeper than a fixed bound are put off instead, and the
// outermost destruction on the thread does them one after another before it
// returns, so that the stack stays bounded whatever the nesting and nothing
// outlives the release that let it go. An object waits linked through its
// peer slot, an array through its block; neither needs memory to wait.

#include "core/variant.h"

namespace tqmapper::detail {

// The elements of a Variant array, in a block that can wait for its destruction.
struct ArrayBlock {
  VariantArray elements;
  ArrayBlock* next_put_off = nullptr;
};

// Deletes `block` now, or later in the same outermost destruction.
void destroy_array(ArrayBlock* block) noexcept;

}  // namespace tqmapper::detail
