#pragma once
// MapperResult: one named value of the simulation, carried as text with its unit.

#include "core/object.h"
#include "core/text.h"

namespace tqmapper {

class MapperResult final : public Object {
 public:
  const char* class_name() const noexcept override { return "MapperResult"; }

  Text Name() const { return name_; }
  void Name(Text strName) { name_ = std::move(strName); }
  Text Value() const { return value_; }
  void Value(Text strValue) { value_ = std::move(strValue); }
  Text Unit() const { return unit_; }
  void Unit(Text strUnit) { unit_ = std::move(strUnit); }
  // The component the value refers to; "" when none.
  Text ComponentID() const { return component_id_; }
  void ComponentID(Text strComponentName) { component_id_ = std::move(strComponentName); }

 private:
  Text name_, value_, unit_, component_id_;
};

}  // namespace tqmapper
