#pragma once
// MapperFlowsheets: the flowsheet identifiers of a case, as plain Text values in
// the order added. They are values, not keys: the same identifier may occur any
// number of times, and no Text index finds one.

#include "core/inner_list.h"

namespace tqmapper {

class MapperFlowsheets final : public Object {
 public:
  const char* class_name() const noexcept override { return "MapperFlowsheets"; }

  // Appends `strID` with no key and no duplicate check. Nothing is trapped: a
  // failure passes to the caller and the list stays as it was.
  void Add(Text strID);
  int32_t Count() { return list_.Count(); }
  Variant Delete(const Variant& varIndex) { return list_.Delete(varIndex); }
  // The identifier at a position; "" for any failure (a position outside the
  // list, any Text index), reported to no one.
  Text Item(const Variant& varIndex);
  // Yields each identifier as a Variant holding Text.
  Ref<Enumerator> NewEnum() { return list_.NewEnum(); }
  void visit_held(HeldReferences& held) const override { list_.visit(held); }

 private:
  InnerList list_;
};

}  // namespace tqmapper
