#pragma once
// The module's operator new and delete keep small freed blocks for reuse
// (small_blocks.cc says why).

namespace tqmapper::server {

// Hands the chunks of small blocks back to the heap when none of their blocks
// is in use (a leak keeps them); when the module is unloaded.
void release_small_blocks() noexcept;

}  // namespace tqmapper::server
