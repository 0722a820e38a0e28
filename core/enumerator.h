#pragma once
// Enumerator: a cursor over a container's elements in list order, as the
// platform's standard enumerator interface offers it (Next, Skip, Reset, Clone).

#include <cstdint>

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

  // One element, for C++ loops: false at the end. A cursor may answer it
  // without the array that Next fills.
  virtual bool next(Variant& element);
};

}  // namespace tqmapper
