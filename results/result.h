#pragma once
// MapperResult: one named value of the simulation, carried as text with its unit.

#include <new>

#include "core/detail/packed_texts.h"
#include "core/object.h"
#include "core/text.h"

namespace tqmapper {

class MapperResult final : public Object {
 public:
  MapperResult() noexcept = default;
  // Made by make_with_room: texts set all at once that fit in the `room` bytes
  // behind the object live there, in the object's own allocation.
  explicit MapperResult(uint32_t room) noexcept : fields_(kFieldCount, room) {}
  // Results come from the library's pool of elements (core/container_pool.h),
  // the room behind the object included, which the deletion frees with it.
  static void* operator new(size_t bytes);
  static void operator delete(MapperResult* result, std::destroying_delete_t) noexcept;
  // For a new-expression whose constructor failed: no room then.
  static void operator delete(void* block, size_t bytes) noexcept;
  // The room that set_fields of these texts takes.
  static uint32_t room_for(TextView name, TextView value, TextView unit, TextView component_id) noexcept {
    const uint64_t units = uint64_t{name.size()} + value.size() + unit.size() + component_id.size();
    return detail::PackedTexts::block_bytes(kFieldCount, units);
  }
  const char* class_name() const noexcept override { return "MapperResult"; }

  Text Name() const { return Text(fields_.get(kName, room())); }
  void Name(Text strName) { fields_.set(kName, strName, room()); }
  Text Value() const { return Text(fields_.get(kValue, room())); }
  void Value(Text strValue) { fields_.set(kValue, strValue, room()); }
  Text Unit() const { return Text(fields_.get(kUnit, room())); }
  void Unit(Text strUnit) { fields_.set(kUnit, strUnit, room()); }
  // The component the value refers to; "" when none.
  Text ComponentID() const { return Text(fields_.get(kComponentID, room())); }
  void ComponentID(Text strComponentName) { fields_.set(kComponentID, strComponentName, room()); }

  // Value first: its text starts right after the sizes, so that reading it
  // waits for no other text's size.
  enum Field : uint32_t { kValue, kUnit, kComponentID, kName, kFieldCount };
  // A field without a copy, and all four or the last three set at once, for the
  // Add that files a result (one allocation at most).
  TextView field(Field f) const noexcept { return fields_.get(f, room()); }
  void set_fields(TextView name, TextView value, TextView unit, TextView component_id) {
    fields_.set(kValue, {value, unit, component_id, name}, room());
  }
  void set_value_unit_component(TextView value, TextView unit, TextView component_id) {
    fields_.set(kValue, {value, unit, component_id}, room());
  }

 private:
  void* room() noexcept { return this + 1; }
  const void* room() const noexcept { return this + 1; }
  detail::PackedTexts fields_{kFieldCount};
};

}  // namespace tqmapper
