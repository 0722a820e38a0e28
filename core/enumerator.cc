/*
 * Slow paths of the inline one-element walk: fetching through Next, and copying elements not
 * directly objects.
 */
#include "core/enumerator.h"

namespace tqmapper {

bool Enumerator::step(Variant& element) {
  VariantArray one;
  // At the end `element` keeps its old value.
  if (Next(1, one) != 1) return false;
  element = std::move(one.front());
  return true;
}

void Enumerator::copy_element(Variant& element, const Variant& at) {
  if (const ObjectRef* object = at.if_object()) return element.assign(*object);
  // Moving from a local keeps `at` unread while the old value is released.
  Variant copy = at;
  element = std::move(copy);
}

}  // namespace tqmapper
