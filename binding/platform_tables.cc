// Member tables of the platform objects the library hands out, with the names
// and identifiers the platform publishes for them.
#include "binding/class_tables.h"
#include "binding/table_builder.h"
#include "core/collection.h"
#include "core/dictionary.h"
#include "core/enumerator.h"

namespace tqmapper::binding {
namespace {

// The row with its out-parameter named as the platform names it.
Row returning(const char* result_name, Row row) {
  // Only the last slot is renamed. The rows passed in here come from method() and read_only(),
  // which make a single slot, so that slot is the member itself. The row is taken by value,
  // changed and handed back, so calls can be nested inside a table.
  row.slots.back().result_name = result_name;
  return row;
}

}  // namespace

// The table is a function-local static: it is built on the first call, and every later call
// returns the same object, so references to it stay valid. Each entry casts with as<C>, an
// unchecked static_cast, so it must only be run on a Collection.
const ClassTable& collection_table() {
  using C = Collection;
  // Each row carries its own identifier, so unlike the library_class tables, moving a row does not
  // renumber the others.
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
                       // Key, Before and After are optional, but positions 1 to 3 are passed on
                       // without testing whether the caller gave them; Collection::Add decides
                       // what a missing one means.
                       as<C>(o).Add(a.variant(0), a.variant(1), a.variant(2), a.variant(3));
                       // An entry has to return a Variant, so members declared Type::Void return
                       // an empty one.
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

// The dictionary as the scripting runtime publishes it, in its vtable order:
// the runtime passes every Variant as [in] VARIANT*, declares CompareMode with
// an enumeration of its own and names the out-parameters.
const ClassTable& dictionary_table() {
  using C = Dictionary;
  // Builds a parameter handled as a plain Variant, neither by reference nor optional, while its
  // declared type reads VARIANT*. It serves values as well as keys, for example pRetItem and rhs.
  const auto key = [](const char* name) { return Param{name, Type::Variant, false, false, "VARIANT*"}; };
  // Shared by the putref and put slots of Item, so both kinds of assignment store in the same way.
  const Entry store_item = [](Object& o, const Args& a) {
    // Position 0 is the key and position 1 the value to store; the one-argument Item used by the
    // get slot is the read.
    as<C>(o).Item(a.variant(0), a.variant(1));
    return Variant();
  };
  // Slot order matters here as much as the numbers. Item takes three slots, putref, put and get,
  // under one identifier, and HashVal with number 10 stands after _NewEnum. The 0 inside each
  // Member is not its published identifier; that is the number at the head of the row. Rows are
  // spelled out as Member lists where the helpers cannot express them: several slots in this
  // order, a write without a read, or the restricted and hidden flags.
  static const ClassTable table = platform_class(
      "Dictionary",
      {
          {kDispidValue,
           Row{{Member{"Item", kPropertyPutRef, 0, {key("Key"), key("pRetItem")}, Type::Void, nullptr, store_item},
                Member{"Item", kPropertyPut, 0, {key("Key"), key("pRetItem")}, Type::Void, nullptr, store_item},
                Member{"Item", kPropertyGet, 0, {key("Key")}, Type::Variant, nullptr,
                       [](Object& o, const Args& a) { return as<C>(o).Item(a.variant(0)); }, "pRetItem"}}}},
          {1, method("Add", {key("Key"), key("Item")}, Type::Void,
                     [](Object& o, const Args& a) {
                       as<C>(o).Add(a.variant(0), a.variant(1));
                       return Variant();
                     })},
          {2, returning("pCount", read_only("Count", Type::Int32,
                                            [](Object& o, const Args&) { return Variant(as<C>(o).Count()); }))},
          {3, returning("pExists", method("Exists", {key("Key")}, Type::Bool16, [](Object& o, const Args& a) {
                          // Exists gives a plain result that has to be wrapped, while Items and
                          // Keys are returned as they come.
                          return Variant(as<C>(o).Exists(a.variant(0)));
                        }))},
          {4, returning("pItemsArray",
                        method("Items", {}, Type::Variant, [](Object& o, const Args&) { return as<C>(o).Items(); }))},
          {5, Row{{Member{"Key", kPropertyPut, 0, {key("Key"), key("rhs")}, Type::Void, nullptr,
                          [](Object& o, const Args& a) {
                            // Key has a write slot only. Position 0 is the index argument and
                            // position 1 the right-hand side of the assignment.
                            as<C>(o).Key(a.variant(0), a.variant(1));
                            return Variant();
                          }}}}},
          {6, returning("pKeysArray",
                        method("Keys", {}, Type::Variant, [](Object& o, const Args&) { return as<C>(o).Keys(); }))},
          {7, method("Remove", {key("Key")}, Type::Void,
                     [](Object& o, const Args& a) {
                       as<C>(o).Remove(a.variant(0));
                       return Variant();
                     })},
          {8, method("RemoveAll", {}, Type::Void,
                     [](Object& o, const Args&) {
                       as<C>(o).RemoveAll();
                       return Variant();
                     })},
          {9, Row{{Member{"CompareMode", kPropertyPut, 0, {Param{"pcomp", Type::Int32, false, false, "CompareMethod"}},
                          Type::Void, nullptr,
                          [](Object& o, const Args& a) {
                            // Handled as Int32, though both slots declare the type as
                            // CompareMethod. The number is passed on unchecked, so any range test
                            // is up to the dictionary.
                            as<C>(o).CompareMode(a.int32(0));
                            return Variant();
                          }},
                   Member{"CompareMode", kPropertyGet, 0, {}, Type::Int32, nullptr,
                          [](Object& o, const Args&) { return Variant(as<C>(o).CompareMode()); }, "pcomp",
                          "CompareMethod"}}}},
          {kDispidNewEnum, Row{{Member{"_NewEnum", kMethod, 0, {}, Type::Enumerator, nullptr,
                                       [](Object& o, const Args&) { return Variant(as<C>(o).NewEnum()); }, "ppunk",
                                       "IUnknown*", kRestricted}}}},
          {10, Row{{Member{"HashVal", kPropertyGet, 0, {key("Key")}, Type::Variant, nullptr,
                           [](Object& o, const Args& a) { return Variant(as<C>(o).HashVal(a.variant(0))); }, nullptr,
                           nullptr, kHidden}}}},
      });
  return table;
}

// Next and Skip take a signed count from the caller but need an unsigned one, so both refuse
// negative values first.
const ClassTable& enumerator_table() {
  using C = Enumerator;
  // The standard enumerator interface has no dispatch identifiers of its own;
  // these number its four members in their order.
  static const ClassTable table = platform_class(
      "Enumerator",
      {
          {1, method("Next", {in("celt", Type::Int32)}, Type::Variant,
                     [](Object& o, const Args& a) {
                       // Must come before the cast: -1 would turn into 4294967295 and ask for over
                       // four billion elements.
                       if (a.int32(0) < 0) raise(ErrorNumber::InvalidProcedureCall);
                       // The elements go back as one array Variant instead of through
                       // out-parameters. Whatever Next leaves in fetched is the whole answer; no
                       // separate count is returned.
                       VariantArray fetched;
                       as<C>(o).Next(static_cast<uint32_t>(a.int32(0)), fetched);
                       return Variant::array(std::move(fetched));
                     })},
          {2, method("Skip", {in("celt", Type::Int32)}, Type::Bool16,
                     [](Object& o, const Args& a) {
                       // The same guard as in Next, for the same cast.
                       if (a.int32(0) < 0) raise(ErrorNumber::InvalidProcedureCall);
                       // Bool16::of turns the outcome of Skip into the Bool16 that the row
                       // declares.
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
