/*
 * Replaces the global allocation operators with wrappers over malloc and free that keep a running
 * total of heap bytes, and its highest value, while a window is open. The operator forms defined
 * here end in the same allocate() or deallocate(), so both sides of the sum use one measure.
 * HeapWindow resets and switches the counters; its readers just return them, so the figures stay
 * readable after close() until the next open().
 */
#include "bench/allocation_counter.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace tqmapper::bench {
namespace {

// One thread runs the benchmarks, so plain counters do.
bool counting = false;
int64_t live = 0;
int64_t peak = 0;
constexpr int64_t kBlockHeader = 8;  // glibc's size word before each block

void* allocate(std::size_t size) {
  // malloc(0) may return null, which the next line would take for exhaustion, so an empty request
  // asks for one byte.
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  if (counting) {
    live += static_cast<int64_t>(malloc_usable_size(p)) + kBlockHeader;
    if (live > peak) peak = live;
  }
  return p;
}

void deallocate(void* p) noexcept {
  if (!p) return;
  // The size has to be read before free(). A block from before open() is subtracted without ever
  // having been added, which is how live goes negative.
  if (counting) live -= static_cast<int64_t>(malloc_usable_size(p)) + kBlockHeader;
  std::free(p);
}

}  // namespace

void HeapWindow::open() noexcept {
  live = peak = 0;
  counting = true;
}
void HeapWindow::close() noexcept { counting = false; }
int64_t HeapWindow::live_bytes() noexcept { return live; }
int64_t HeapWindow::peak_bytes() noexcept { return peak; }

}  // namespace tqmapper::bench

// The process-wide replacements: the library, the baselines and the standard
// library all allocate through these.
void* operator new(std::size_t size) { return tqmapper::bench::allocate(size); }
void* operator new[](std::size_t size) { return tqmapper::bench::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return tqmapper::bench::allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { tqmapper::bench::deallocate(p); }
void operator delete[](void* p) noexcept { tqmapper::bench::deallocate(p); }
void operator delete(void* p, std::size_t) noexcept { tqmapper::bench::deallocate(p); }
void operator delete[](void* p, std::size_t) noexcept { tqmapper::bench::deallocate(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { tqmapper::bench::deallocate(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { tqmapper::bench::deallocate(p); }
