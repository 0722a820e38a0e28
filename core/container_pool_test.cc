#include "core/container_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "core/portability.h"

namespace tqmapper {
namespace {

// The two pools, each through its own pair of functions.
struct Pool {
  const char* name;
  void* (*allocate)(size_t);
  void (*free)(void*, size_t) noexcept;
};
const Pool kPools[] = {{"containers", allocate_container, free_container}, {"elements", allocate_element, free_element}};

// Every live block is its own: filled with a pattern of its own, it keeps it
// while others of every size come and go, and it is aligned for any object.
TEST(ContainerPoolTest, LiveBlocksAreDistinctAlignedAndKeepTheirContents) {
  for (const Pool& pool : kPools) {
    SCOPED_TRACE(pool.name);
    struct Block {
      unsigned char* at;
      size_t bytes;
      unsigned char pattern;
    };
    std::vector<Block> live;
    auto check = [](const Block& b) {
      for (size_t i = 0; i < b.bytes; ++i) ASSERT_EQ(b.at[i], b.pattern) << "byte " << i << " of " << b.bytes;
    };
    for (int round = 0; round < 20000; ++round) {
      const size_t bytes = 8 + (round * 37) % 700;  // crosses the largest pooled size
      auto* at = static_cast<unsigned char*>(pool.allocate(bytes));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(at) % alignof(std::max_align_t), 0u);
      const auto pattern = static_cast<unsigned char>(round);
      std::memset(at, pattern, bytes);
      live.push_back({at, bytes, pattern});
      if (round % 3 == 2) {  // free one from the middle
        const size_t victim = (round * 7919) % live.size();
        check(live[victim]);
        pool.free(live[victim].at, live[victim].bytes);
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(victim));
      }
    }
    for (const Block& b : live) {
      check(b);
      pool.free(b.at, b.bytes);
    }
  }
}

// Containers made and released over and over take no new memory.
TEST(ContainerPoolTest, FreedBlocksAreReused) {
#if TQMAPPER_ADDRESS_SANITIZER
  GTEST_SKIP() << "the sanitizer's allocator serves containers here";
#endif
  std::set<void*> seen;
  for (int i = 0; i < 10000; ++i) {
    void* a = allocate_container(96);
    void* b = allocate_container(120);
    seen.insert(a);
    seen.insert(b);
    free_container(a, 96);
    free_container(b, 120);
  }
  EXPECT_EQ(seen.size(), 2u);
}

// A module unloaded with no block of either pool left gives their chunks
// back, and one loaded again starts afresh; with one left, nothing is freed.
TEST(ContainerPoolTest, StorageGoesBackOnlyWhenNoBlockIsLeft) {
#if TQMAPPER_ADDRESS_SANITIZER
  GTEST_SKIP() << "the sanitizer's allocator serves the pools here";
#endif
  for (const Pool& pool : kPools) {
    SCOPED_TRACE(pool.name);
    ASSERT_TRUE(release_pooled_storage());
    auto* kept = static_cast<unsigned char*>(pool.allocate(200));
    std::memset(kept, 0x5A, 200);
    EXPECT_FALSE(release_pooled_storage());
    for (const Pool& other_pool : kPools) {
      void* other = other_pool.allocate(200);
      EXPECT_NE(other, kept);
      other_pool.free(other, 200);
    }
    for (int i = 0; i < 200; ++i) ASSERT_EQ(kept[i], 0x5A);
    pool.free(kept, 200);
    EXPECT_TRUE(release_pooled_storage());
    void* fresh = pool.allocate(200);
    std::memset(fresh, 0, 200);
    pool.free(fresh, 200);
  }
}

// Elements made one after another lie one after another, without the blocks
// of the other pool or of the heap made between them; and so again once every
// one was freed, in whatever order, where the free lists would scatter them.
TEST(ContainerPoolTest, ElementsMadeInTurnLieInTurn) {
#if TQMAPPER_ADDRESS_SANITIZER
  GTEST_SKIP() << "the sanitizer's allocator serves the pools here";
#endif
  ASSERT_TRUE(release_pooled_storage());  // no free blocks from earlier tests
  for (int round = 0; round < 2; ++round) {
    std::vector<char*> elements;
    std::vector<void*> between;
    for (int i = 0; i < 100; ++i) {
      elements.push_back(static_cast<char*>(allocate_element(i % 3 ? 144 : 128)));
      between.push_back(allocate_container(48));
      between.push_back(::operator new(40));
    }
    size_t adjacent = 0;
    for (size_t i = 1; i < elements.size(); ++i)
      adjacent += elements[i] == elements[i - 1] + ((i - 1) % 3 ? 144 : 128);
    EXPECT_GE(adjacent, 95u) << "round " << round;  // all but where a new chunk begins
    for (size_t i = 0; i < elements.size(); ++i) {
      const size_t scrambled = i * 37 % elements.size();
      free_element(elements[scrambled], scrambled % 3 ? 144 : 128);
    }
    for (size_t i = 0; i < between.size(); i += 2) {
      free_container(between[i], 48);
      ::operator delete(between[i + 1]);
    }
  }
}

// Apartments on several threads make and release containers at once.
TEST(ContainerPoolTest, ThreadsShareThePoolSafely) {
  auto churn = [](unsigned char pattern, bool* intact) {
    std::vector<unsigned char*> mine;
    for (int i = 0; i < 50000; ++i) {
      auto* at = static_cast<unsigned char*>(allocate_container(64));
      std::memset(at, pattern, 64);
      mine.push_back(at);
      if (mine.size() == 64) {
        for (unsigned char* block : mine) {
          for (int k = 0; k < 64; ++k) *intact &= block[k] == pattern;
          free_container(block, 64);
        }
        mine.clear();
      }
    }
    for (unsigned char* block : mine) free_container(block, 64);
  };
  bool intact[4] = {true, true, true, true};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(churn, static_cast<unsigned char>(0x11 * (t + 1)), &intact[t]);
  for (std::thread& t : threads) t.join();
  for (bool ok : intact) EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace tqmapper
