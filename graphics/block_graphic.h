#pragma once
// MapperBlockGraphic: where one block's symbol is drawn and how. The numbers
// are stored as written and never computed with: every Float32 keeps its exact
// 32 bits (negative zero and NaN payloads included), Reflect its exact 16 bits.

#include "core/object.h"
#include "core/text.h"
#include "core/variant.h"

namespace tqmapper {

class MapperBlockGraphic final : public Object {
 public:
  const char* class_name() const noexcept override { return "MapperBlockGraphic"; }

  int32_t OID() const { return oid_; }
  void OID(int32_t nOID) { oid_ = nOID; }
  Text Name() const { return name_; }
  void Name(Text strName) { name_ = std::move(strName); }
  Text Symbol() const { return symbol_; }
  void Symbol(Text strSymbol) { symbol_ = std::move(strSymbol); }
  float X() const { return x_; }
  void X(float nValue) { x_ = nValue; }
  float Y() const { return y_; }
  void Y(float nValue) { y_ = nValue; }
  // 1.0 at creation; afterwards whatever was written, 0 and negatives included.
  float ScaleFactor() const { return scale_factor_; }
  void ScaleFactor(float nValue) { scale_factor_ = nValue; }
  float Rotate() const { return rotate_; }
  void Rotate(float nValue) { rotate_ = nValue; }
  Bool16 Reflect() const { return reflect_; }
  void Reflect(Bool16 bValue) { reflect_ = bValue; }
  float LabelX() const { return label_x_; }
  void LabelX(float nValue) { label_x_ = nValue; }
  float LabelY() const { return label_y_; }
  void LabelY(float nValue) { label_y_ = nValue; }

 private:
  int32_t oid_ = 0;
  Text name_, symbol_;
  float x_ = 0, y_ = 0;
  float scale_factor_ = 1.0f;  // the one field of the library that does not start at zero
  float rotate_ = 0;
  Bool16 reflect_;
  float label_x_ = 0, label_y_ = 0;
};

}  // namespace tqmapper
