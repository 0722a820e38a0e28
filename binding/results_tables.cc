// Member tables of the results model, in member order.
#include "binding/class_tables.h"
#include "binding/table_builder.h"
#include "results/block.h"
#include "results/component.h"
#include "results/stream.h"

namespace tqmapper::binding {

// Four read-write properties make eight slots, numbered from the last back to the first:
// ComponentID is 0x68030000 and Name 0x68030003. A fifth property added at the end would take
// 0x68030000 and push Name to 0x68030004, while one added at the front would leave these four
// unchanged.
const ClassTable& mapper_result_table() {
  // TQ_PROPERTY takes the declared type from the return type of the C++ getter; the string only
  // names the parameter of the write slot.
  static const ClassTable table = library_class(
      "MapperResult", {
                          TQ_PROPERTY(MapperResult, Name, "strName"),
                          TQ_PROPERTY(MapperResult, Value, "strValue"),
                          TQ_PROPERTY(MapperResult, Unit, "strUnit"),
                          TQ_PROPERTY(MapperResult, ComponentID, "strComponentName"),
                      });
  return table;
}

// Add is listed first, yet its number is 0x60030004, because methods count on from the number of
// properties and there are four. Results counts as one of them although it is read-only and takes
// a single slot, so the table has 1 + 3 * 2 + 1 = 8 slots.
const ClassTable& mapper_component_table() {
  static const ClassTable table = library_class(
      "MapperComponent",
      {
          method("Add", {in("strAttName", Type::Text), ref("strAttVal", Type::Text), optional_ref("varAttUnit", Type::Variant)},
                 Type::Class,
                 [](Object& o, const Args& a) {
                   // The unit is optional and is passed on as a Variant, so MapperComponent::Add
                   // deals with a missing one.
                   return Variant(as<MapperComponent>(o).Add(a.text(0), a.text(1), a.variant(2)));
                 },
                 "MapperResult"),
          TQ_PROPERTY(MapperComponent, ID, "strID"),
          TQ_PROPERTY(MapperComponent, Alias, "strAlias"),
          TQ_PROPERTY(MapperComponent, DisplayName, "strDisplayName"),
          read_only("Results", Type::Object,
                    [](Object& o, const Args&) { return Variant(as<MapperComponent>(o).Results()); }),
      });
  return table;
}

// With no properties, Add starts at 0x60030000 and Item ends at 0x60030003; NewEnum is always -4
// and uses up no number. Item declares the class of its result here, whereas in MapperStreams and
// MapperBlocks it is a plain Type::Object.
const ClassTable& mapper_components_table() {
  using C = MapperComponents;
  static const ClassTable table = library_class(
      "MapperComponents",
      {
          method("Add", {in("strID", Type::Text), in("strAlias", Type::Text)}, Type::Class,
                 [](Object& o, const Args& a) { return Variant(as<C>(o).Add(a.text(0), a.text(1))); },
                 "MapperComponent"),
          count_row<C>(),
          delete_row<C>(),
          method("Item", {in("varIndex", Type::Variant)}, Type::Class,
                 [](Object& o, const Args& a) { return Variant(as<C>(o).Item(a.variant(0))); }, "MapperComponent"),
          new_enum_row<C>(),
      });
  return table;
}

namespace {
// Add of a stream or a block: the same parameters.
template <class C>
Row add_result_row() {
  // Has one parameter more than Add of MapperComponent: the optional varAttCompt at position 3.
  return method("Add",
                {in("strAttName", Type::Text), ref("strAttVal", Type::Text), optional_ref("varAttUnit", Type::Variant),
                 optional_ref("varAttCompt", Type::Variant)},
                Type::Class,
                [](Object& o, const Args& a) {
                  // The lambda is compiled separately for each C, so the cast in as<C> goes to the
                  // class whose table uses the row.
                  return Variant(as<C>(o).Add(a.text(0), a.text(1), a.variant(2), a.variant(3)));
                },
                "MapperResult");
}
template <class C>
Row item_result_row() {
  // For containers whose Item declares a MapperResult; item_object_row is the variant that names
  // no class.
  return method("Item", {in("varIndex", Type::Variant)}, Type::Class,
                [](Object& o, const Args& a) { return Variant(as<C>(o).Item(a.variant(0))); }, "MapperResult");
}
template <class C>
Row item_object_row() {
  return method("Item", {in("varIndex", Type::Variant)}, Type::Object,
                [](Object& o, const Args& a) { return Variant(as<C>(o).Item(a.variant(0))); });
}
}  // namespace

// Three properties, so the four methods run from 0x60030003 to 0x60030006, and ID, Results and
// DisplayName count down from 0x68030002 to 0x68030000. It has the container members but no
// NewEnum row.
const ClassTable& mapper_stream_table() {
  using C = MapperStream;
  static const ClassTable table = library_class(
      "MapperStream", {
                          add_result_row<C>(),
                          count_row<C>(),
                          delete_row<C>(),
                          item_result_row<C>(),
                          TQ_PROPERTY(C, ID, "strID"),
                          read_only("Results", Type::Object, [](Object& o, const Args&) { return Variant(as<C>(o).Results()); }),
                          TQ_PROPERTY(C, DisplayName, "strDisplayName"),
                      });
  return table;
}

// Same numbering as MapperComponents, since there are no properties here either. Add declares
// MapperStream as its result, but Item only an object.
const ClassTable& mapper_streams_table() {
  using C = MapperStreams;
  static const ClassTable table = library_class(
      "MapperStreams", {
                           method("Add", {in("strID", Type::Text)}, Type::Class,
                                  [](Object& o, const Args& a) { return Variant(as<C>(o).Add(a.text(0))); }, "MapperStream"),
                           count_row<C>(),
                           delete_row<C>(),
                           item_object_row<C>(),
                           new_enum_row<C>(),
                       });
  return table;
}

const ClassTable& mapper_blocks_table() {
  using C = MapperBlocks;
  // Of the four texts of Add only strDisplayName is passed by reference.
  static const ClassTable table = library_class(
      "MapperBlocks",
      {
          method("Add",
                 {in("strID", Type::Text), in("strSubID", Type::Text), in("strBlockType", Type::Text),
                  ref("strDisplayName", Type::Text)},
                 Type::Class,
                 [](Object& o, const Args& a) { return Variant(as<C>(o).Add(a.text(0), a.text(1), a.text(2), a.text(3))); },
                 "MapperBlock"),
          count_row<C>(),
          delete_row<C>(),
          item_object_row<C>(),
          new_enum_row<C>(),
      });
  return table;
}

// Six properties, two of them read-only, put Add at 0x60030006 and AddError at 0x6003000A. The
// slots add up to 5 methods + 4 * 2 + 2 = 15.
const ClassTable& mapper_block_table() {
  using C = MapperBlock;
  // AddError is declared as a Variant and its result is returned without wrapping, while Errors is
  // wrapped and declared as Type::Dictionary.
  static const ClassTable table = library_class(
      "MapperBlock", {
                         add_result_row<C>(),
                         count_row<C>(),
                         delete_row<C>(),
                         item_result_row<C>(),
                         method("AddError", {in("errorText", Type::Text)}, Type::Variant,
                                [](Object& o, const Args& a) { return as<C>(o).AddError(a.text(0)); }),
                         TQ_PROPERTY(C, ID, "strID"),
                         TQ_PROPERTY(C, SubID, "strSubID"),
                         TQ_PROPERTY(C, BlockType, "strBlockType"),
                         read_only("Results", Type::Object, [](Object& o, const Args&) { return Variant(as<C>(o).Results()); }),
                         TQ_PROPERTY(C, DisplayName, "strDisplayName"),
                         read_only("Errors", Type::Dictionary, [](Object& o, const Args&) { return Variant(as<C>(o).Errors()); }),
                     });
  return table;
}

}  // namespace tqmapper::binding
