#include "core/object.h"

#include <atomic>

#include "core/nested_destruction.h"

namespace tqmapper {
namespace {
std::atomic<int64_t> live_count{0};

// Deeper than this a destruction is put off: a level takes well under a
// kilobyte of stack, also under the sanitizers.
constexpr int kMostNestedDestructions = 64;
// Per thread: each apartment of the Windows server has its own.
thread_local int destruction_depth = 0;
thread_local const Object* objects_put_off = nullptr;
thread_local detail::ArrayBlock* arrays_put_off = nullptr;
#ifdef TQMAPPER_FAULT_INJECTION
int creations_left = -1;
const char* creation_script = nullptr;
#endif
}  // namespace

Object::Object() noexcept { live_count.fetch_add(1, std::memory_order_relaxed); }
Object::~Object() { live_count.fetch_sub(1, std::memory_order_relaxed); }
int64_t Object::live_objects() noexcept { return live_count.load(std::memory_order_relaxed); }
void Object::visit_held(HeldReferences&) const {}

void Object::destroy() const noexcept {
  if (destruction_depth >= kMostNestedDestructions) {
    const_cast<Object*>(this)->peer_ = const_cast<Object*>(objects_put_off);
    objects_put_off = this;
    return;
  }
  ++destruction_depth;
  delete this;
  finish_destruction();
}

void Object::finish_destruction() noexcept {
  // The outermost destruction does the put-off ones, each from the top of the
  // stack again; theirs may put off more, which this loop then takes too.
  if (destruction_depth == 1) {
    for (;;) {
      if (const Object* object = objects_put_off) {
        objects_put_off = static_cast<const Object*>(object->peer_);
        delete object;
      } else if (detail::ArrayBlock* array = arrays_put_off) {
        arrays_put_off = array->next_put_off;
        delete array;
      } else {
        break;
      }
    }
  }
  --destruction_depth;
}

void detail::destroy_array(ArrayBlock* block) noexcept {
  if (destruction_depth >= kMostNestedDestructions) {
    block->next_put_off = arrays_put_off;
    arrays_put_off = block;
    return;
  }
  ++destruction_depth;
  delete block;
  Object::finish_destruction();
}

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
