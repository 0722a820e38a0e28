#pragma once
// Storage for container objects (streams, blocks, components and their lists).
// They are few beside the results they hold, but every keyed look-up passes
// through two of them: carved from chunks of their own they lie together, in
// few pages, instead of one each between thousands of results.
//
// A class takes part by deriving from detail::PooledStorage. Freed blocks are
// reused for later containers; chunks stay until the module is unloaded. Under
// AddressSanitizer every block comes from the global allocator, so that misuse
// of a freed container is still caught.

#include <cstddef>

#include "core/detail/pooled_storage.h"

namespace tqmapper {

void* allocate_container(size_t bytes);
void free_container(void* block, size_t bytes) noexcept;
// Gives every chunk back to the global allocator when no container is left
// (a module about to be unloaded); false, and nothing freed, otherwise.
bool release_container_storage() noexcept;

}  // namespace tqmapper
