#pragma once
// Objects and counted references. Every object of the library (and every
// platform object it hands out) derives from Object and is held through Ref<T>.
// Counts are intrusive and not atomic: one apartment thread serves every object.

#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "core/failure.h"
#include "core/portability.h"

namespace tqmapper {

class HeldReferences;
namespace detail {
struct ArrayBlock;
void destroy_array(ArrayBlock* block) noexcept;
}  // namespace detail

class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // The class name as clients know it ("MapperResult", "Collection", ...).
  virtual const char* class_name() const noexcept = 0;

  void add_ref() const noexcept { ++references_; }
  void release() const noexcept {
    if (--references_ == 0) destroy();
  }
  uint32_t reference_count() const noexcept { return references_; }

  // The one interface pointer that stands for this object on the platform side,
  // kept here so that the same object always comes back as the same pointer.
  void* peer() const noexcept { return peer_; }
  void set_peer(void* peer) noexcept { peer_ = peer; }

  // Tells `held` of each counted reference this object holds to another object
  // or to an array (core/held_references.h); none by default.
  virtual void visit_held(HeldReferences& held) const;

  // Objects alive right now, across all classes; tests use it to prove no leak.
  static int64_t live_objects() noexcept;

 protected:
  Object() noexcept;
  virtual ~Object();

 private:
  // Deletes this object, or, nested in more destructions than a fixed bound,
  // leaves that to the outermost one: releasing a deep nesting then keeps to a
  // bounded stack.
  void destroy() const noexcept;
  static void finish_destruction() noexcept;
  friend void detail::destroy_array(detail::ArrayBlock* block) noexcept;

  mutable uint32_t references_ = 0;
  // Also, once the count is 0 and the object waits to be deleted, the next
  // object waiting: nothing can reach it then to ask for its peer.
  void* peer_ = nullptr;
};

template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  explicit Ref(T* p) noexcept : p_(p) {
    if (p_) p_->add_ref();
  }
  Ref(const Ref& o) noexcept : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) noexcept : Ref(o.get()) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(Ref<U>&& o) noexcept : p_(o.detach()) {}
  ~Ref() {
    if (p_) p_->release();
  }
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  void swap(Ref& other) noexcept { std::swap(p_, other.p_); }
  // Gives up ownership without releasing.
  T* detach() noexcept { return std::exchange(p_, nullptr); }

  friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.p_ == b.p_; }
  friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

using ObjectRef = Ref<Object>;

namespace fault {
#ifdef TQMAPPER_FAULT_INJECTION
// Test hook: the next `countdown` creations succeed, then every one fails with
// "Out of memory" until reset with a negative countdown.
void fail_creations_after(int countdown) noexcept;
// Test hook: the outcomes of the next creations, one character each ('x' fails,
// '.' succeeds); after the last one every creation succeeds.
void script_creations(const char* outcomes) noexcept;
bool creation_fails() noexcept;
#else
constexpr bool creation_fails() noexcept { return false; }
#endif
}  // namespace fault

// Creates an object of the library. Creation is a step that can fail (no memory).
template <class T, class... Args>
Ref<T> make(Args&&... args) {
  if (fault::creation_fails()) raise(ErrorNumber::OutOfMemory);
  return Ref<T>(new T(std::forward<Args>(args)...));
}

// As make, with `room` bytes of storage right behind the object in the same
// block, passed to T's constructor. T keeps its data there; its operator new
// gives the block, and its (destroying) operator delete frees it whole.
template <class T, class... Args>
Ref<T> make_with_room(uint32_t room, Args&&... args) {
  static_assert(std::is_nothrow_constructible_v<T, uint32_t, Args...>, "the block would leak");
  if (fault::creation_fails()) raise(ErrorNumber::OutOfMemory);
  return Ref<T>(::new (T::operator new(sizeof(T) + room)) T(room, std::forward<Args>(args)...));
}

// The object as a T, or nullptr when it is none or of another class. For a
// final class an exact type test does, which is much cheaper than dynamic_cast.
template <class T>
T* object_cast(Object* object) noexcept {
  if constexpr (std::is_final_v<T>) {
    if (!object) return nullptr;
    // The same type_info object is the common case and needs no look at its
    // name; the full comparison stays for type_info objects that a module
    // boundary duplicates.
    const std::type_info& type = typeid(*object);
    return &type == &typeid(T) || type == typeid(T) ? static_cast<T*>(object) : nullptr;
  } else {
    return dynamic_cast<T*>(object);
  }
}

// Converts a reference to the class T: none gives none, an object of another
// class fails with a type mismatch. Every Item runs it: inlined even where the
// compiler counts the cold raise against it.
template <class T>
TQMAPPER_ALWAYS_INLINE Ref<T> ref_cast(Object* object) {
  if (!object) return nullptr;
  if (auto* p = object_cast<T>(object)) return Ref<T>(p);
  raise(ErrorNumber::TypeMismatch);
}
template <class T>
TQMAPPER_ALWAYS_INLINE Ref<T> ref_cast(const ObjectRef& object) {
  return ref_cast<T>(object.get());
}

}  // namespace tqmapper
