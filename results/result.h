#pragma once
// MapperResult: one named value of the simulation, carried as text with its unit.

#include "core/object.h"
#include "core/text.h"

namespace tqmapper {

class MapperResult final : public Object {
 public:
  const char* class_name() const noexcept override { return "MapperResult"; }

  Text Name() const { return Text(fields_.get(kName)); }
  void Name(Text strName) { fields_.set(kName, strName); }
  Text Value() const { return Text(fields_.get(kValue)); }
  void Value(Text strValue) { fields_.set(kValue, strValue); }
  Text Unit() const { return Text(fields_.get(kUnit)); }
  void Unit(Text strUnit) { fields_.set(kUnit, strUnit); }
  // The component the value refers to; "" when none.
  Text ComponentID() const { return Text(fields_.get(kComponentID)); }
  void ComponentID(Text strComponentName) { fields_.set(kComponentID, strComponentName); }

  enum Field : uint32_t { kName, kValue, kUnit, kComponentID, kFieldCount };
  // A field without a copy, and all four or the last three set at once, for the
  // Add that files a result (one allocation at most).
  TextView field(Field f) const noexcept { return fields_.get(f); }
  void set_fields(TextView name, TextView value, TextView unit, TextView component_id) {
    fields_.set(kName, {name, value, unit, component_id});
  }
  void set_value_unit_component(TextView value, TextView unit, TextView component_id) {
    fields_.set(kValue, {value, unit, component_id});
  }

 private:
  PackedTexts fields_{kFieldCount};
};

}  // namespace tqmapper
