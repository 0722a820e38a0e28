#pragma once
// MapperPoint: one point of a stream's path; MapperStreamGraphic: how one
// stream is drawn, its path being the points in the order added, reached by
// position only. Every Float32 keeps the exact 32 bits written.

#include "core/inner_list.h"

namespace tqmapper {

class MapperPoint final : public Object {
 public:
  const char* class_name() const noexcept override { return "MapperPoint"; }

  float X() const { return x_; }
  void X(float nValue) { x_ = nValue; }
  float Y() const { return y_; }
  void Y(float nValue) { y_ = nValue; }

 private:
  float x_ = 0, y_ = 0;
};

class MapperStreamGraphic final : public Object {
 public:
  const char* class_name() const noexcept override { return "MapperStreamGraphic"; }

  int32_t OID() const { return oid_; }
  void OID(int32_t nOID) { oid_ = nOID; }
  Text Name() const { return name_; }
  void Name(Text strName) { name_ = std::move(strName); }
  // Appends a new point at the end of the path; no duplicate check. Never
  // fails: a coordinate that cannot be set stays 0, a point that cannot be
  // stored is still returned, and a failed creation is retried at storing and
  // again before returning; none only when all fail.
  Ref<MapperPoint> Add(float nX, float nY);
  int32_t Count() { return points_.Count(); }
  // Removes the point at a 1-based position; traps every failure, so a position
  // that names no point removes nothing. The result is Empty.
  Variant Delete(int16_t nIndex);
  // The point at a 1-based position; none on any failure.
  Ref<MapperPoint> Item(int16_t nIndex) { return points_.trapped_item_as<MapperPoint>(Variant(nIndex)); }
  float LabelX() const { return label_x_; }
  void LabelX(float nValue) { label_x_ = nValue; }
  float LabelY() const { return label_y_; }
  void LabelY(float nValue) { label_y_ = nValue; }
  // Yields the points in path order.
  Ref<Enumerator> NewEnum() { return points_.NewEnum(); }
  void visit_held(HeldReferences& held) const override { points_.visit(held); }

 private:
  int32_t oid_ = 0;
  Text name_;
  InnerList points_;
  float label_x_ = 0, label_y_ = 0;
};

}  // namespace tqmapper
