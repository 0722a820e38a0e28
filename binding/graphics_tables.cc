// Member tables of the drawing geometry, in member order.
#include "binding/class_tables.h"
#include "binding/table_builder.h"
#include "graphics/block_graphic.h"
#include "graphics/stream_graphic.h"

namespace tqmapper::binding {

// Built on the first call and kept for the life of the program, so the returned reference can be
// held. Row order is part of the interface: library_class numbers properties backwards from the
// last one, so with these ten LabelY gets 0x68030000 and OID gets 0x68030009. Adding, removing or
// moving a row changes identifiers that clients may already have bound to.
const ClassTable& mapper_block_graphic_table() {
  using C = MapperBlockGraphic;
  static const ClassTable table = library_class("MapperBlockGraphic", {
                                                                          TQ_PROPERTY(C, OID, "nOID"),
                                                                          TQ_PROPERTY(C, Name, "strName"),
                                                                          TQ_PROPERTY(C, Symbol, "strSymbol"),
                                                                          TQ_PROPERTY(C, X, "nValue"),
                                                                          TQ_PROPERTY(C, Y, "nValue"),
                                                                          TQ_PROPERTY(C, ScaleFactor, "nValue"),
                                                                          TQ_PROPERTY(C, Rotate, "nValue"),
                                                                          TQ_PROPERTY(C, Reflect, "bValue"),
                                                                          TQ_PROPERTY(C, LabelX, "nValue"),
                                                                          TQ_PROPERTY(C, LabelY, "nValue"),
                                                                      });
  return table;
}

// The Add row spells out its signature by hand. Its lambda reads both arguments with float32(),
// which dereferences without checking the held type, so the types given to in() and the accessors
// must change together. The trailing "MapperPoint" is the class name that idl_type needs to spell
// a Type::Class result.
const ClassTable& mapper_stream_graphic_table() {
  using C = MapperStreamGraphic;
  static const ClassTable table = library_class(
      "MapperStreamGraphic",
      {
          TQ_PROPERTY(C, OID, "nOID"),
          TQ_PROPERTY(C, Name, "strName"),
          method("Add", {in("nX", Type::Float32), in("nY", Type::Float32)}, Type::Class,
                 [](Object& o, const Args& a) { return Variant(as<C>(o).Add(a.float32(0), a.float32(1))); },
                 "MapperPoint"),
          count_row<C>(),
          delete_by_position_row<C>(),
          item_by_position_row<C>("MapperPoint"),
          TQ_PROPERTY(C, LabelX, "nValue"),
          TQ_PROPERTY(C, LabelY, "nValue"),
          new_enum_row<C>(),
      });
  return table;
}

// With two properties, X gets 0x68030001 and Y gets 0x68030000. The class name here must match the
// registry entry, since table_named looks tables up by this text.
const ClassTable& mapper_point_table() {
  static const ClassTable table = library_class("MapperPoint", {
                                                                   TQ_PROPERTY(MapperPoint, X, "nValue"),
                                                                   TQ_PROPERTY(MapperPoint, Y, "nValue"),
                                                               });
  return table;
}

}  // namespace tqmapper::binding
