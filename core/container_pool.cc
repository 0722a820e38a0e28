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
bool release_container_storage() noexcept { return true; }

#else

namespace {

constexpr size_t kGrain = 16;
constexpr size_t kLargest = 512;  // larger blocks come from the global allocator
constexpr size_t kFirstChunk = 4096, kLargestChunk = 256 * 1024;

struct FreeBlock {
  FreeBlock* next;
};
// Each chunk starts with a link to the one made before it.
struct ChunkHeader {
  ChunkHeader* previous;
};
constexpr size_t kChunkHeader = (sizeof(ChunkHeader) + kGrain - 1) / kGrain * kGrain;

size_t size_class_of(size_t bytes) noexcept { return (std::max<size_t>(bytes, 1) + kGrain - 1) / kGrain; }

// Free lists per size class and the unused tail of the newest chunk. Chunks
// grow from 4 KiB, so that a small run pays little for the pool.
class ContainerPool {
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
    if (static_cast<size_t>(end_ - next_) < rounded) new_chunk();
    void* block = next_;
    next_ += rounded;
    ++live_;
    return block;
  }
  void free(void* block, size_t bytes) noexcept {
    const size_t size_class = size_class_of(bytes);
    Lock lock(busy_);
    free_[size_class] = new (block) FreeBlock{free_[size_class]};
    --live_;
  }
  bool release() noexcept {
    Lock lock(busy_);
    if (live_ != 0) return false;
    while (newest_) ::operator delete(std::exchange(newest_, newest_->previous));
    std::fill(std::begin(free_), std::end(free_), nullptr);
    next_ = end_ = nullptr;
    chunk_bytes_ = kFirstChunk;
    return true;
  }

 private:
  // Containers may be made on several apartment threads at once.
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
  void new_chunk() {
    // The tail of the old chunk is given up: less than one block's worth.
    char* chunk = static_cast<char*>(::operator new(chunk_bytes_));
    newest_ = new (chunk) ChunkHeader{newest_};
    next_ = chunk + kChunkHeader;
    end_ = chunk + chunk_bytes_;
    if (chunk_bytes_ < kLargestChunk) chunk_bytes_ *= 2;
  }

  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
  FreeBlock* free_[kLargest / kGrain + 1] = {};
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t chunk_bytes_ = kFirstChunk;
  ChunkHeader* newest_ = nullptr;
  size_t live_ = 0;  // blocks handed out and not yet freed
};

// Never destroyed: a container released during another static object's
// destruction still finds it.
ContainerPool& pool() {
  static ContainerPool* const the_pool = new ContainerPool;
  return *the_pool;
}

}  // namespace

void* allocate_container(size_t bytes) {
  if (bytes > kLargest) return ::operator new(bytes);
  return pool().allocate(bytes);
}

void free_container(void* block, size_t bytes) noexcept {
  if (bytes > kLargest) return ::operator delete(block);
  pool().free(block, bytes);
}

bool release_container_storage() noexcept { return pool().release(); }

#endif

void* detail::PooledStorage::operator new(size_t bytes) { return allocate_container(bytes); }
void detail::PooledStorage::operator delete(void* block, size_t bytes) noexcept { free_container(block, bytes); }

}  // namespace tqmapper
