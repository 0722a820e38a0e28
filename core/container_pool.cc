#include "core/container_pool.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <new>
#include <utility>

#include "core/portability.h"

namespace tqmapper {

#if TQMAPPER_ADDRESS_SANITIZER

void* allocate_container(size_t bytes) { return ::operator new(bytes); }
void free_container(void* block, size_t) noexcept { ::operator delete(block); }
void* allocate_element(size_t bytes) { return ::operator new(bytes); }
void free_element(void* block, size_t) noexcept { ::operator delete(block); }
bool release_pooled_storage() noexcept { return true; }

#else

namespace {

constexpr size_t kGrain = 16;
constexpr size_t kLargest = 512;  // larger blocks come from the global allocator
constexpr size_t kFirstChunk = 4096, kLargestChunk = 256 * 1024;

struct FreeBlock {
  FreeBlock* next;
};
// Chunks are kept in the order they were made.
struct ChunkHeader {
  ChunkHeader* next;
  size_t bytes;
};
constexpr size_t kChunkHeader = (sizeof(ChunkHeader) + kGrain - 1) / kGrain * kGrain;

size_t size_class_of(size_t bytes) noexcept { return (std::max<size_t>(bytes, 1) + kGrain - 1) / kGrain; }

// Free lists per size class and the unused tail of the chunk being carved.
// Chunks grow from 4 KiB, so that a small run pays little for the pool. Once
// no block is left (a run and everything in it let go), carving starts again
// at the first chunk, so that the next run's blocks lie in the order they are
// made, as the first run's did, instead of in the order the free lists give.
class BlockPool {
 public:
  void* allocate(size_t bytes) {
    const size_t size_class = size_class_of(bytes);
    Lock lock(busy_);
    if (FreeBlock* reused = free_[size_class]) {
      free_[size_class] = reused->next;
      ++live_;
      return reused;
    }
    const size_t rounded = size_class * kGrain;
    if (static_cast<size_t>(end_ - next_) < rounded) next_chunk();
    void* block = next_;
    next_ += rounded;
    ++live_;
    return block;
  }
  void free(void* block, size_t bytes) noexcept {
    const size_t size_class = size_class_of(bytes);
    Lock lock(busy_);
    free_[size_class] = new (block) FreeBlock{free_[size_class]};
    if (--live_ == 0) rewind();
  }
  bool release() noexcept {
    Lock lock(busy_);
    if (live_ != 0) return false;
    while (first_) ::operator delete(std::exchange(first_, first_->next));
    rewind();
    chunk_bytes_ = kFirstChunk;
    return true;
  }

 private:
  // Blocks may be made on several apartment threads at once.
  class Lock {
   public:
    explicit Lock(std::atomic_flag& busy) noexcept : busy_(busy) {
      while (busy_.test_and_set(std::memory_order_acquire)) {
      }
    }
    ~Lock() { busy_.clear(std::memory_order_release); }

   private:
    std::atomic_flag& busy_;
  };
  // The tail of the chunk being carved is given up: less than one block's worth.
  void next_chunk() {
    ChunkHeader* chunk = current_ ? current_->next : first_;
    if (!chunk) {
      chunk = new (::operator new(chunk_bytes_)) ChunkHeader{nullptr, chunk_bytes_};
      (current_ ? current_->next : first_) = chunk;
      if (chunk_bytes_ < kLargestChunk) chunk_bytes_ *= 2;
    }
    current_ = chunk;
    next_ = reinterpret_cast<char*>(chunk) + kChunkHeader;
    end_ = reinterpret_cast<char*>(chunk) + chunk->bytes;
  }
  void rewind() noexcept {
    std::fill(std::begin(free_), std::end(free_), nullptr);
    current_ = nullptr;
    next_ = end_ = nullptr;
  }

  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
  FreeBlock* free_[kLargest / kGrain + 1] = {};
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t chunk_bytes_ = kFirstChunk;
  ChunkHeader* first_ = nullptr;
  ChunkHeader* current_ = nullptr;  // the chunk being carved; nullptr before the first
  size_t live_ = 0;  // blocks handed out and not yet freed
};

// Never destroyed: a block released during another static object's
// destruction still finds its pool.
BlockPool& containers() {
  static BlockPool* const the_pool = new BlockPool;
  return *the_pool;
}
BlockPool& elements() {
  static BlockPool* const the_pool = new BlockPool;
  return *the_pool;
}

void* allocate_in(BlockPool& pool, size_t bytes) { return bytes > kLargest ? ::operator new(bytes) : pool.allocate(bytes); }
void free_in(BlockPool& pool, void* block, size_t bytes) noexcept {
  if (bytes > kLargest) return ::operator delete(block);
  pool.free(block, bytes);
}

}  // namespace

void* allocate_container(size_t bytes) { return allocate_in(containers(), bytes); }
void free_container(void* block, size_t bytes) noexcept { free_in(containers(), block, bytes); }
void* allocate_element(size_t bytes) { return allocate_in(elements(), bytes); }
void free_element(void* block, size_t bytes) noexcept { free_in(elements(), block, bytes); }

bool release_pooled_storage() noexcept {
  const bool containers_released = containers().release();
  return elements().release() && containers_released;
}

#endif

void* detail::PooledStorage::operator new(size_t bytes) { return allocate_container(bytes); }
void detail::PooledStorage::operator delete(void* block, size_t bytes) noexcept { free_container(block, bytes); }

}  // namespace tqmapper
