#pragma once
// Counts the heap bytes live in this process while counting is on, so that a
// benchmark can tell the peak memory of one filled structure. Bytes are what the
// allocator really hands out: the usable size of each block plus its header.
#include <cstdint>

namespace tqmapper::bench {

struct HeapWindow {
  // Starts counting from zero; returns nothing, read peak_bytes() when done.
  static void open() noexcept;
  static void close() noexcept;
  static int64_t live_bytes() noexcept;  // since open(), may fall below 0
  static int64_t peak_bytes() noexcept;  // highest live_bytes() since open()
};

}  // namespace tqmapper::bench
