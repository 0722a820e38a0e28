/*
 * Takes results from the element pool and gives each back with its block's size, trailing room
 * included.
 */
#include "results/result.h"

#include "core/container_pool.h"

namespace tqmapper {

void* MapperResult::operator new(size_t bytes) { return allocate_element(bytes); }

void MapperResult::operator delete(MapperResult* result, std::destroying_delete_t) noexcept {
  // Computed before the destructor runs, because fields_ can no longer be read afterwards.
  const size_t bytes = sizeof(MapperResult) + result->fields_.room_bytes();
  result->~MapperResult();
  free_element(result, bytes);
}

void MapperResult::operator delete(void* block, size_t bytes) noexcept { free_element(block, bytes); }

}  // namespace tqmapper
