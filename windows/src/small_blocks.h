#pragma once
// The module's operator new and delete keep small freed blocks for reuse
// (small_blocks.cc says why).

namespace tqmapper::server {

// Hands the kept blocks back to the heap; when the module is unloaded.
void release_small_blocks() noexcept;

}  // namespace tqmapper::server
