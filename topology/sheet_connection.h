#pragma once
// MapperSheetConnection: a connection between flowsheets, given by the two
// streams it joins and a direction code that the library does not interpret;
// MapperSheetConnections: the connections of a case, filed under the first
// stream's identifier.

#include "core/inner_list.h"

namespace tqmapper {

class MapperSheetConnection final : public Object {
 public:
  const char* class_name() const noexcept override { return "MapperSheetConnection"; }

  Text StreamID1() const { return stream_id1_; }
  void StreamID1(Text strID) { stream_id1_ = std::move(strID); }
  Text StreamID2() const { return stream_id2_; }
  void StreamID2(Text strID) { stream_id2_ = std::move(strID); }
  int32_t Direction() const { return direction_; }
  void Direction(int32_t iDirection) { direction_ = iDirection; }

 private:
  Text stream_id1_, stream_id2_;
  int32_t direction_ = 0;
};

class MapperSheetConnections final : public Object {
 public:
  const char* class_name() const noexcept override { return "MapperSheetConnections"; }

  // The connection filed under `strID1`, returned unchanged (`strID2` and
  // `iDirection` ignored), or a new one filled from the arguments and filed
  // there. Never fails: a field that cannot be set stays at its default, a
  // connection that cannot be filed is still returned, and a failed creation is
  // retried at filing and again before returning; none only when all fail.
  Ref<MapperSheetConnection> Add(Text strID1, Text strID2, int32_t iDirection);
  int32_t Count() { return list_.Count(); }
  Variant Delete(const Variant& varIndex) { return list_.Delete(varIndex); }
  // The stored connection, not converted; none on any failure.
  ObjectRef Item(const Variant& varIndex) { return list_.trapped_item_object(varIndex); }
  Ref<Enumerator> NewEnum() { return list_.NewEnum(); }
  void visit_held(HeldReferences& held) const override { list_.visit(held); }

 private:
  InnerList list_;
};

}  // namespace tqmapper
