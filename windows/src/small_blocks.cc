// The module's operator new and delete. Under Wine a heap allocation and its
// release cost about 100 ns, a late-bound call makes several (the texts it
// copies, the interface object of a result it returns) and frees most of them
// before it returns: small blocks freed are kept in lock-free lists by size and
// handed out again, for about a quarter of that. Each block carries a header
// of 16 bytes with its size class, so that delete without a size finds its list.
// New small blocks are carved from chunks of 1 MiB, not asked of the heap one
// by one: kept blocks strewn among the heap's own would split its free space
// into thousands of holes, which Wine's heap searches one by one for every
// block over 4 KiB (a second large read took twice the first). The chunks go
// back to the heap when the module is unloaded with every block free.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "small_blocks.h"

namespace tqmapper::server {
namespace {

constexpr size_t kStep = 16, kKeptClasses = 16;  // blocks of up to 256 bytes are kept
constexpr size_t kHeader = 16;                    // keeps the 16-byte alignment of the heap's blocks
constexpr size_t kLarge = ~size_t{0};
constexpr size_t kChunkBytes = size_t{1} << 20;   // past Wine's threshold for a mapping of its own

// The header's first bytes link a kept block into its list (the list writes
// only the entry's Next pointer), bytes 8..15 hold its class.
static_assert(offsetof(SLIST_ENTRY, Next) == 0 && sizeof(void*) <= 8 && 8 + sizeof(size_t) <= kHeader);

alignas(16) SLIST_HEADER kept[kKeptClasses];  // all zero: empty lists

size_t& class_of(void* header) { return *reinterpret_cast<size_t*>(static_cast<char*>(header) + 8); }

// The chunks small blocks are carved from; each chunk's first 16 bytes link
// it to the one made before it.
struct Chunks {
  SRWLOCK lock = SRWLOCK_INIT;
  char* last = nullptr;  // the newest chunk, carved from `next` to its end
  char* next = nullptr;
  char* end = nullptr;
  size_t carved = 0;  // blocks carved from all chunks
} chunks;

void* carve(size_t bytes) {
  AcquireSRWLockExclusive(&chunks.lock);
  if (static_cast<size_t>(chunks.end - chunks.next) < bytes) {
    char* chunk = static_cast<char*>(std::malloc(kChunkBytes));
    if (!chunk) {
      ReleaseSRWLockExclusive(&chunks.lock);
      return nullptr;
    }
    *reinterpret_cast<char**>(chunk) = chunks.last;
    chunks.last = chunk;
    chunks.next = chunk + kHeader;
    chunks.end = chunk + kChunkBytes;
  }
  void* block = chunks.next;
  chunks.next += bytes;
  ++chunks.carved;
  ReleaseSRWLockExclusive(&chunks.lock);
  return block;
}

void* allocate(size_t size) {
  const size_t kind = size == 0 ? 0 : (size - 1) / kStep;
  void* header = nullptr;
  if (kind < kKeptClasses) {
    header = InterlockedPopEntrySList(&kept[kind]);
    if (!header) header = carve(kHeader + (kind + 1) * kStep);
  } else if (size <= SIZE_MAX - kHeader) {
    header = std::malloc(kHeader + size);
  }
  if (!header) return nullptr;
  class_of(header) = kind < kKeptClasses ? kind : kLarge;
  return static_cast<char*>(header) + kHeader;
}

void release(void* block) noexcept {
  if (!block) return;
  void* header = static_cast<char*>(block) - kHeader;
  const size_t kind = class_of(header);
  if (kind == kLarge) return std::free(header);
  InterlockedPushEntrySList(&kept[kind], static_cast<SLIST_ENTRY*>(header));
}

void* allocate_or_throw(size_t size) {
  for (;;) {
    if (void* block = allocate(size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void release_small_blocks() noexcept {
  size_t free_blocks = 0;
  for (SLIST_HEADER& list : kept)
    for (SLIST_ENTRY* entry = InterlockedFlushSList(&list); entry; entry = entry->Next) ++free_blocks;
  // A block still in use (a leak) keeps every chunk.
  if (free_blocks != chunks.carved) return;
  for (char* chunk = chunks.last; chunk;) {
    char* before = *reinterpret_cast<char**>(chunk);
    std::free(chunk);
    chunk = before;
  }
  chunks.last = chunks.next = chunks.end = nullptr;
  chunks.carved = 0;
}

}  // namespace tqmapper::server

using tqmapper::server::allocate;
using tqmapper::server::allocate_or_throw;
using tqmapper::server::release;

void* operator new(size_t size) { return allocate_or_throw(size); }
void* operator new[](size_t size) { return allocate_or_throw(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, size_t) noexcept { release(block); }
void operator delete[](void* block, size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
