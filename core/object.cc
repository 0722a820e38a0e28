#include "core/object.h"

#include <atomic>

namespace tqmapper {
namespace {
std::atomic<int64_t> live_count{0};
#ifdef TQMAPPER_FAULT_INJECTION
int creations_left = -1;
#endif
}  // namespace

Object::Object() noexcept { live_count.fetch_add(1, std::memory_order_relaxed); }
Object::~Object() { live_count.fetch_sub(1, std::memory_order_relaxed); }
int64_t Object::live_objects() noexcept { return live_count.load(std::memory_order_relaxed); }

#ifdef TQMAPPER_FAULT_INJECTION
namespace fault {
void fail_creations_after(int countdown) noexcept { creations_left = countdown; }
bool creation_fails() noexcept {
  if (creations_left < 0) return false;
  if (creations_left == 0) return true;
  --creations_left;
  return false;
}
}  // namespace fault
#endif

}  // namespace tqmapper
