#pragma once
// Internal to the library, installed only because public class definitions
// derive from it: the container classes whose objects come from the library's
// container pool (core/container_pool.h) rather than straight from the heap.

#include <cstddef>

namespace tqmapper::detail {

struct PooledStorage {
  static void* operator new(size_t bytes);
  static void operator delete(void* block, size_t bytes) noexcept;
};

}  // namespace tqmapper::detail
