#pragma once
// MapperPort: one port of a block, with the stream attached there;
// MapperConnectivity: a block's object number, name and ports, reached by
// position only. The library never interprets what the reader stores here.

#include "core/inner_list.h"

namespace tqmapper {

class MapperPort final : public Object {
 public:
  const char* class_name() const noexcept override { return "MapperPort"; }

  Text StreamName() const { return stream_name_; }
  void StreamName(Text strValue) { stream_name_ = std::move(strValue); }
  Text StreamType() const { return stream_type_; }
  void StreamType(Text strValue) { stream_type_ = std::move(strValue); }
  // Keeps the exact 16 bits written: 1 reads back 1.
  Bool16 DirectIn() const { return direct_in_; }
  void DirectIn(Bool16 bValue) { direct_in_ = bValue; }
  Text PortName() const { return port_name_; }
  void PortName(Text strValue) { port_name_ = std::move(strValue); }

 private:
  Text stream_name_, stream_type_;
  Bool16 direct_in_;
  Text port_name_;
};

class MapperConnectivity final : public Object {
 public:
  const char* class_name() const noexcept override { return "MapperConnectivity"; }

  int32_t OID() const { return oid_; }
  void OID(int32_t nOID) { oid_ = nOID; }
  Text BlockName() const { return block_name_; }
  void BlockName(Text strName) { block_name_ = std::move(strName); }
  // Appends a new port: `strName` and `strType` are the attached stream's,
  // `strPortName` the port's own. No duplicate check. Never fails: a field that
  // cannot be set stays at its default, a port that cannot be stored is still
  // returned, and a failed creation is retried at storing and again before
  // returning; none only when all fail.
  Ref<MapperPort> Add(Text strName, Text strType, Bool16 bDirectIn, Text strPortName = u"");
  int32_t Count() { return list_.Count(); }
  // Removes the port at a 1-based position; traps every failure, so a position
  // that names no port removes nothing. The result is Empty.
  Variant Delete(int16_t nIndex);
  // The port at a 1-based position; none on any failure.
  Ref<MapperPort> Item(int16_t nIndex) { return list_.trapped_item_as<MapperPort>(Variant(nIndex)); }
  Ref<Enumerator> NewEnum() { return list_.NewEnum(); }
  void visit_held(HeldReferences& held) const override { list_.visit(held); }

 private:
  int32_t oid_ = 0;
  Text block_name_;
  InnerList list_;
};

}  // namespace tqmapper
