// Member tables of the platform objects the library hands out, with the names
// and identifiers the platform publishes for them.
#include "binding/class_tables.h"
#include "binding/table_builder.h"
#include "core/collection.h"
#include "core/dictionary.h"
#include "core/enumerator.h"

namespace tqmapper::binding {

const ClassTable& collection_table() {
  using C = Collection;
  static const ClassTable table = platform_class(
      "Collection",
      {
          {kDispidValue, method("Item", {in("Index", Type::Variant)}, Type::Variant,
                                [](Object& o, const Args& a) { return as<C>(o).Item(a.variant(0)); })},
          {1, method("Add",
                     {in("Item", Type::Variant), optional_in("Key", Type::Variant), optional_in("Before", Type::Variant),
                      optional_in("After", Type::Variant)},
                     Type::Void,
                     [](Object& o, const Args& a) {
                       as<C>(o).Add(a.variant(0), a.variant(1), a.variant(2), a.variant(3));
                       return Variant();
                     })},
          {2, method("Count", {}, Type::Int32, [](Object& o, const Args&) { return Variant(as<C>(o).Count()); })},
          {3, method("Remove", {in("Index", Type::Variant)}, Type::Void,
                     [](Object& o, const Args& a) {
                       as<C>(o).Remove(a.variant(0));
                       return Variant();
                     })},
          {kDispidNewEnum,
           method("_NewEnum", {}, Type::Enumerator, [](Object& o, const Args&) { return Variant(as<C>(o).NewEnum()); })},
      });
  return table;
}

const ClassTable& dictionary_table() {
  using C = Dictionary;
  static const ClassTable table = platform_class(
      "Dictionary",
      {
          {kDispidValue, Row{{Member{"Item", kPropertyGet, 0, {in("Key", Type::Variant)}, Type::Variant, nullptr,
                                     [](Object& o, const Args& a) { return as<C>(o).Item(a.variant(0)); }},
                              Member{"Item", kPropertyPut, 0, {in("Key", Type::Variant), in("pRetItem", Type::Variant)},
                                     Type::Void, nullptr,
                                     [](Object& o, const Args& a) {
                                       as<C>(o).Item(a.variant(0), a.variant(1));
                                       return Variant();
                                     }}}}},
          {1, method("Add", {in("Key", Type::Variant), in("Item", Type::Variant)}, Type::Void,
                     [](Object& o, const Args& a) {
                       as<C>(o).Add(a.variant(0), a.variant(1));
                       return Variant();
                     })},
          {2, read_only("Count", Type::Int32, [](Object& o, const Args&) { return Variant(as<C>(o).Count()); })},
          {3, method("Exists", {in("Key", Type::Variant)}, Type::Bool16,
                     [](Object& o, const Args& a) { return Variant(as<C>(o).Exists(a.variant(0))); })},
          {4, method("Items", {}, Type::Variant, [](Object& o, const Args&) { return as<C>(o).Items(); })},
          {5, Row{{Member{"Key", kPropertyPut, 0, {in("Key", Type::Variant), in("rhs", Type::Variant)}, Type::Void,
                          nullptr,
                          [](Object& o, const Args& a) {
                            as<C>(o).Key(a.variant(0), a.variant(1));
                            return Variant();
                          }}}}},
          {6, method("Keys", {}, Type::Variant, [](Object& o, const Args&) { return as<C>(o).Keys(); })},
          {7, method("Remove", {in("Key", Type::Variant)}, Type::Void,
                     [](Object& o, const Args& a) {
                       as<C>(o).Remove(a.variant(0));
                       return Variant();
                     })},
          {8, method("RemoveAll", {}, Type::Void,
                     [](Object& o, const Args&) {
                       as<C>(o).RemoveAll();
                       return Variant();
                     })},
          {9, property(
                  "CompareMode", Type::Int32, "pcomp",
                  [](Object& o, const Args&) { return Variant(as<C>(o).CompareMode()); },
                  [](Object& o, const Args& a) {
                    as<C>(o).CompareMode(a.int32(0));
                    return Variant();
                  })},
          {kDispidNewEnum,
           method("_NewEnum", {}, Type::Enumerator, [](Object& o, const Args&) { return Variant(as<C>(o).NewEnum()); })},
          {10, Row{{Member{"HashVal", kPropertyGet, 0, {in("Key", Type::Variant)}, Type::Variant, nullptr,
                           [](Object& o, const Args& a) { return Variant(as<C>(o).HashVal(a.variant(0))); }}}}},
      });
  return table;
}

const ClassTable& enumerator_table() {
  using C = Enumerator;
  // The standard enumerator interface has no dispatch identifiers of its own;
  // these number its four members in their order.
  static const ClassTable table = platform_class(
      "Enumerator",
      {
          {1, method("Next", {in("celt", Type::Int32)}, Type::Variant,
                     [](Object& o, const Args& a) {
                       if (a.int32(0) < 0) raise(ErrorNumber::InvalidProcedureCall);
                       VariantArray fetched;
                       as<C>(o).Next(static_cast<uint32_t>(a.int32(0)), fetched);
                       return Variant::array(std::move(fetched));
                     })},
          {2, method("Skip", {in("celt", Type::Int32)}, Type::Bool16,
                     [](Object& o, const Args& a) {
                       if (a.int32(0) < 0) raise(ErrorNumber::InvalidProcedureCall);
                       return Variant(Bool16::of(as<C>(o).Skip(static_cast<uint32_t>(a.int32(0)))));
                     })},
          {3, method("Reset", {}, Type::Void,
                     [](Object& o, const Args&) {
                       as<C>(o).Reset();
                       return Variant();
                     })},
          {4, method("Clone", {}, Type::Enumerator, [](Object& o, const Args&) { return Variant(as<C>(o).Clone()); })},
      });
  return table;
}

}  // namespace tqmapper::binding
