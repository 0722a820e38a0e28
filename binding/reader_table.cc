// The member table of the reader contract, in member order.
#include "binding/class_tables.h"
#include "binding/table_builder.h"
#include "reader/itqmapper_reader.h"

namespace tqmapper::binding {

namespace {
// Builds the parameter list of a member that takes only required texts by reference. N is deduced
// from the braced list, which must hold at least one name; members without parameters pass {} to
// method() instead.
template <size_t N>
std::vector<Param> texts_by_ref(const char* const (&names)[N]) {
  // Parameters keep the order of the names, so the first name is the one an entry reads as
  // a.text(0).
  std::vector<Param> params;
  for (const char* name : names) params.push_back(ref(name, Type::Text));
  return params;
}
}  // namespace

// The contract has 19 methods and no properties, so the numbers start at 0x60030000 with
// OpenResultsFile and follow the row position up to 0x60030012 for StreamGraphic. A row inserted
// in the middle renumbers all rows after it, and a single property added anywhere moves every
// method up by one. New methods leave the existing numbers alone only at the end.
const ClassTable& itqmapper_reader_table() {
  using C = ITQMapperReader;
  // Result types are written by hand and not derived from the C++ methods, so a row has to change
  // together with its method. OpenGraphicsFile, for instance, is declared Int16, while the other
  // open and close members are Bool16.
  static const ClassTable table = library_class(
      "ITQMapperReader",
      {
          method("OpenResultsFile", texts_by_ref({"strFileName", "strRegistryPath"}), Type::Bool16,
                 [](Object& o, const Args& a) { return Variant(as<C>(o).OpenResultsFile(a.text(0), a.text(1))); }),
          method("CloseResultsFile", {}, Type::Bool16,
                 [](Object& o, const Args&) { return Variant(as<C>(o).CloseResultsFile()); }),
          method("RunName", {}, Type::Text, [](Object& o, const Args&) { return Variant(as<C>(o).RunName()); }),
          method("RunDate", {}, Type::Text, [](Object& o, const Args&) { return Variant(as<C>(o).RunDate()); }),
          method("RunDescription", {}, Type::Text,
                 [](Object& o, const Args&) { return Variant(as<C>(o).RunDescription()); }),
          method("ScaleFactor", {}, Type::Float64,
                 [](Object& o, const Args&) { return Variant(as<C>(o).ScaleFactor()); }),
          method("FlowsheetIDs", {}, Type::Object,
                 [](Object& o, const Args&) { return Variant(as<C>(o).FlowsheetIDs()); }),
          method("SheetConnections", {}, Type::Object,
                 [](Object& o, const Args&) { return Variant(as<C>(o).SheetConnections()); }),
          method("StreamIDs", {}, Type::Object, [](Object& o, const Args&) { return Variant(as<C>(o).StreamIDs()); }),
          method("BlockIDs", {}, Type::Object, [](Object& o, const Args&) { return Variant(as<C>(o).BlockIDs()); }),
          method("ComponentIDs", {}, Type::Object,
                 [](Object& o, const Args&) { return Variant(as<C>(o).ComponentIDs()); }),
          method("ComponentResults", texts_by_ref({"strComponentID"}), Type::Object,
                 [](Object& o, const Args& a) { return Variant(as<C>(o).ComponentResults(a.text(0))); }),
          method("StreamResults", texts_by_ref({"strStreamID"}), Type::Object,
                 [](Object& o, const Args& a) { return Variant(as<C>(o).StreamResults(a.text(0))); }),
          method("BlockResults", texts_by_ref({"strBlockID", "strSubBlockID", "strBlockType"}), Type::Object,
                 [](Object& o, const Args& a) {
                   // All three arguments are texts, so swapping two of them would still compile.
                   // The positions must match the names in the row: block, sub-block, block type.
                   return Variant(as<C>(o).BlockResults(a.text(0), a.text(1), a.text(2)));
                 }),
          method("OpenGraphicsFile", texts_by_ref({"strFileName"}), Type::Int16,
                 [](Object& o, const Args& a) { return Variant(as<C>(o).OpenGraphicsFile(a.text(0))); }),
          method("CloseGraphicsFile", {}, Type::Bool16,
                 [](Object& o, const Args&) { return Variant(as<C>(o).CloseGraphicsFile()); }),
          method("Connectivity", texts_by_ref({"strBlockID", "strBlockType", "strFlowsheetName"}), Type::Object,
                 [](Object& o, const Args& a) {
                   // Here the block type is at position 1 and the flowsheet name at position 2,
                   // unlike BlockResults, where position 1 is the sub-block.
                   return Variant(as<C>(o).Connectivity(a.text(0), a.text(1), a.text(2)));
                 }),
          method("BlockGraphic", texts_by_ref({"strBlockID", "strBlockType", "strFlowsheetName"}), Type::Class,
                 [](Object& o, const Args& a) {
                   // Declared as Type::Class, which goes with the class name given after the
                   // entry. The rows declared Type::Object name no class.
                   return Variant(as<C>(o).BlockGraphic(a.text(0), a.text(1), a.text(2)));
                 },
                 "MapperBlockGraphic"),
          method("StreamGraphic", texts_by_ref({"strStreamID", "strFlowsheetName"}), Type::Class,
                 [](Object& o, const Args& a) { return Variant(as<C>(o).StreamGraphic(a.text(0), a.text(1))); },
                 "MapperStreamGraphic"),
      });
  // The same static table on every call, built once on first use.
  return table;
}

}  // namespace tqmapper::binding
