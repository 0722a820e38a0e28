/*
 * Fetches one element through Next into a scratch array and moves it out; at the end `element`
 * stays untouched.
 */
#include "core/enumerator.h"

namespace tqmapper {

bool Enumerator::next(Variant& element) {
  VariantArray one;
  if (Next(1, one) != 1) return false;
  element = std::move(one.front());
  return true;
}

}  // namespace tqmapper
