// Member tables of the flowsheet topology, in member order.
#include "binding/class_tables.h"
#include "binding/table_builder.h"
#include "topology/connectivity.h"
#include "topology/flowsheets.h"
#include "topology/sheet_connection.h"

namespace tqmapper::binding {

// Four read-write properties in eight slots, from StreamName at 0x68030003 down to PortName at
// 0x68030000. DirectIn gets its type from its getter like the others, so changing the C++ type
// also changes the declared one.
const ClassTable& mapper_port_table() {
  static const ClassTable table = library_class("MapperPort", {
                                                                  TQ_PROPERTY(MapperPort, StreamName, "strValue"),
                                                                  TQ_PROPERTY(MapperPort, StreamType, "strValue"),
                                                                  TQ_PROPERTY(MapperPort, DirectIn, "bValue"),
                                                                  TQ_PROPERTY(MapperPort, PortName, "strValue"),
                                                              });
  return table;
}

// OID and BlockName take two property numbers, so Add is 0x60030002 and Item 0x60030005. Delete
// and Item use the by-position rows: they take an Int16 by reference, not the Variant index of the
// other containers in this file, so a text key does not fit their declared parameter.
const ClassTable& mapper_connectivity_table() {
  using C = MapperConnectivity;
  static const ClassTable table = library_class(
      "MapperConnectivity",
      {
          TQ_PROPERTY(C, OID, "nOID"),
          TQ_PROPERTY(C, BlockName, "strName"),
          method("Add",
                 {in("strName", Type::Text), in("strType", Type::Text), ref("bDirectIn", Type::Bool16),
                  optional_in("strPortName", Type::Text)},
                 Type::Class,
                 [](Object& o, const Args& a) {
                   // strPortName is optional but read as a text, not as a Variant, and
                   // MapperConnectivity::Add is always called with four arguments.
                   return Variant(as<C>(o).Add(a.text(0), a.text(1), a.bool16(2), a.text(3)));
                 },
                 "MapperPort"),
          count_row<C>(),
          delete_by_position_row<C>(),
          item_by_position_row<C>("MapperPort"),
          new_enum_row<C>(),
      });
  return table;
}

// The elements are texts, not objects: Add is declared without a result and Item returns
// Type::Text.
const ClassTable& mapper_flowsheets_table() {
  using C = MapperFlowsheets;
  static const ClassTable table = library_class(
      "MapperFlowsheets", {
                              method("Add", {in("strID", Type::Text)}, Type::Void,
                                     [](Object& o, const Args& a) {
                                       // Add yields nothing to the caller, so the entry returns an
                                       // empty Variant.
                                       as<C>(o).Add(a.text(0));
                                       return Variant();
                                     }),
                              count_row<C>(),
                              delete_row<C>(),
                              method("Item", {in("varIndex", Type::Variant)}, Type::Text,
                                     [](Object& o, const Args& a) { return Variant(as<C>(o).Item(a.variant(0))); }),
                              new_enum_row<C>(),
                          });
  return table;
}

// Three read-write properties make six slots, with StreamID1 at 0x68030002 and Direction at
// 0x68030000. Both stream properties name their write parameter strID; the shared name does no
// harm because each belongs to its own slot.
const ClassTable& mapper_sheet_connection_table() {
  using C = MapperSheetConnection;
  static const ClassTable table = library_class("MapperSheetConnection", {
                                                                             TQ_PROPERTY(C, StreamID1, "strID"),
                                                                             TQ_PROPERTY(C, StreamID2, "strID"),
                                                                             TQ_PROPERTY(C, Direction, "iDirection"),
                                                                         });
  return table;
}

// Add declares MapperSheetConnection as its result, while Item declares only an object. The
// direction is read as an Int32 at position 2 and passed on without a range check in this row.
const ClassTable& mapper_sheet_connections_table() {
  using C = MapperSheetConnections;
  static const ClassTable table = library_class(
      "MapperSheetConnections",
      {
          method("Add", {in("strID1", Type::Text), in("strID2", Type::Text), in("iDirection", Type::Int32)}, Type::Class,
                 [](Object& o, const Args& a) { return Variant(as<C>(o).Add(a.text(0), a.text(1), a.int32(2))); },
                 "MapperSheetConnection"),
          count_row<C>(),
          delete_row<C>(),
          method("Item", {in("varIndex", Type::Variant)}, Type::Object,
                 [](Object& o, const Args& a) { return Variant(as<C>(o).Item(a.variant(0))); }),
          new_enum_row<C>(),
      });
  return table;
}

}  // namespace tqmapper::binding
