#pragma once
// Enumerator: a cursor over a container's elements in list order, as the
// platform's standard enumerator interface offers it (Next, Skip, Reset, Clone).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/object.h"
#include "core/variant.h"

namespace tqmapper {

class Enumerator : public Object {
 public:
  const char* class_name() const noexcept override { return "Enumerator"; }

  // Appends up to `count` elements to `out`; returns how many it appended.
  virtual uint32_t Next(uint32_t count, VariantArray& out) = 0;
  // Moves past `count` elements; false when fewer than that were left.
  virtual bool Skip(uint32_t count) = 0;
  virtual void Reset() = 0;
  // A new cursor at the same place over the same elements.
  virtual Ref<Enumerator> Clone() = 0;

  // One element, for C++ loops: false at the end. A cursor over a list of
  // Variants steps here, inline, so that a walk makes no call per element;
  // any other answers step().
  bool next(Variant& element) {
    if (!elements_) return step(element);
    if (position_ * sizeof(Variant) >= element_bytes()) return false;
    const Variant& at = elements_->data()[position_++];
    // Copied before `element` lets go of its old value: that release may run
    // a client's code that changes the list under the reference.
    if (const ObjectRef* object = at.if_object_here()) [[likely]] {
      element.assign(*object);
    } else {
      copy_element(element, at);
    }
    return true;
  }

 protected:
  Enumerator() noexcept = default;
  // A cursor over `elements`, which the derived class keeps alive (by holding
  // their owner), standing on the 0-based `position`; its own members move it.
  Enumerator(const std::vector<Variant>& elements, size_t position) noexcept
      : elements_(&elements), position_(position) {}

  // One element, for a cursor that is not over a list of Variants; by default
  // through Next.
  virtual bool step(Variant& element);

  const std::vector<Variant>& elements() const noexcept { return *elements_; }
  size_t position() const noexcept { return position_; }
  void set_position(size_t position) noexcept { position_ = position; }
  // The element at the 0-based `position`, or nullptr past the last. The list
  // may have changed since the last step: it is read as it is now.
  const Variant* element_at(size_t position) const noexcept {
    return position * sizeof(Variant) < element_bytes() ? elements_->data() + position : nullptr;
  }

 private:
  // The bytes the elements take: compared with a position times the size of
  // an element, not divided by it.
  size_t element_bytes() const noexcept {
    return static_cast<size_t>(reinterpret_cast<const char*>(elements_->data() + elements_->size()) -
                               reinterpret_cast<const char*>(elements_->data()));
  }
  static void copy_element(Variant& element, const Variant& at);

  const std::vector<Variant>* elements_ = nullptr;  // nullptr: step() answers
  size_t position_ = 0;
};

}  // namespace tqmapper
