#pragma once
// For consumers: walks a list that a reader handed out as a plain object
// reference, in list order.

#include "core/object.h"
#include "core/variant.h"

namespace tqmapper {

// Calls `each` with every element of class T in `list`, a list of class List
// (one with NewEnum). A list that is none or of another class yields nothing,
// and so does an element that is not a T.
template <class List, class T, class Each>
void for_each_element(const ObjectRef& list, Each&& each) {
  auto* known = dynamic_cast<List*>(list.get());
  if (!known) return;
  auto cursor = known->NewEnum();
  for (Variant element; cursor->next(element);) {
    const ObjectRef* object = element.if_object();
    if (auto* item = object ? dynamic_cast<T*>(object->get()) : nullptr) each(*item);
  }
}

}  // namespace tqmapper
