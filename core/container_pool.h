#pragma once
// Storage for container objects (streams, blocks, components and their lists),
// and in a pool of its own for the elements they file in numbers (results).
// Every keyed look-up passes through two containers: carved from chunks of
// their own they lie together, in few pages, instead of one each between
// thousands of results. Elements made one after another lie one after another,
// without the allocator's headers and without the blocks made between them
// (keys, grown lists), so that a walk of a list in its order reads memory in
// order, where the hardware's prefetching serves it.
//
// A container class takes part by deriving from detail::PooledStorage, an
// element class through operator new and delete of its own. Freed blocks are
// reused for later blocks of their pool; chunks stay until the module is
// unloaded. Under AddressSanitizer every block comes from the global
// allocator, so that misuse of a freed block is still caught.

#include <cstddef>

#include "core/detail/pooled_storage.h"

namespace tqmapper {

void* allocate_container(size_t bytes);
void free_container(void* block, size_t bytes) noexcept;
void* allocate_element(size_t bytes);
// REQUIRES: bytes as allocated.
void free_element(void* block, size_t bytes) noexcept;
// Gives every chunk of both pools back to the global allocator when no block
// of either is left (a module about to be unloaded); false, and nothing
// freed, otherwise.
bool release_pooled_storage() noexcept;

}  // namespace tqmapper
