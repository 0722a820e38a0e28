#include "core/object.h"

#include <atomic>

namespace tqmapper {
namespace {
std::atomic<int64_t> live_count{0};
#ifdef TQMAPPER_FAULT_INJECTION
int creations_left = -1;
const char* creation_script = nullptr;
#endif
}  // namespace

Object::Object() noexcept { live_count.fetch_add(1, std::memory_order_relaxed); }
Object::~Object() { live_count.fetch_sub(1, std::memory_order_relaxed); }
int64_t Object::live_objects() noexcept { return live_count.load(std::memory_order_relaxed); }

#ifdef TQMAPPER_FAULT_INJECTION
namespace fault {
void fail_creations_after(int countdown) noexcept {
  creations_left = countdown;
  creation_script = nullptr;
}
void script_creations(const char* outcomes) noexcept {
  creation_script = outcomes;
  creations_left = -1;
}
bool creation_fails() noexcept {
  if (creation_script) {
    const char outcome = *creation_script;
    if (outcome == 0) {
      creation_script = nullptr;
      return false;
    }
    ++creation_script;
    return outcome == 'x';
  }
  if (creations_left < 0) return false;
  if (creations_left == 0) return true;
  --creations_left;
  return false;
}
}  // namespace fault
#endif

}  // namespace tqmapper
