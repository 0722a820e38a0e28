#pragma once
// Who holds whom, for a caller that must know (the Python module's garbage
// collection): Object::visit_held tells a HeldReferences of each counted
// reference the object holds, once each. A class that tells nothing is a leaf
// to such a caller, which then knows less than there is, never more.

#include "core/variant.h"

namespace tqmapper {

class HeldReferences {
 public:
  // One counted reference to `held`.
  virtual void object(const Object& held) = 0;
  // One of the `owners` references to an array; its elements are the caller's
  // to visit, with value(), if it walks on.
  virtual void array(const VariantArray& elements, long owners) = 0;
  // What a stored value holds: its object or its array, if any (a by-reference
  // wrapper holds nothing).
  void value(const Variant& v);

 protected:
  ~HeldReferences() = default;
};

}  // namespace tqmapper
