/*
 * Drives late-bound calls from creation to result: objects come from `create`, members are reached
 * by name or by identifier, and assertions read the status, value, argument position and error
 * number handed back. The calls change real library objects, so later assertions within a test
 * depend on the state left by earlier ones. Between them the tests cover the initial state of new
 * objects, a typical sequence of reports, the status of each kind of refusal, argument conversion,
 * and a reader class that overrides nothing.
 */
#include "binding/dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "binding/class_tables.h"
#include "binding/library.h"
#include "core/leak_check.h"
#include "graphics/block_graphic.h"
#include "reader/itqmapper_reader.h"
#include "results/block.h"
#include "results/stream.h"

namespace tqmapper::binding {
namespace {

// The helpers take `args` by value because `call` needs a modifiable array, and this lets a test
// pass a braced list. Both expect a target that is not none: `call_both_ways` dereferences it to
// look up the identifier.
class DispatchTest : public LeakCheckedTest {
 protected:
  // Calls by name and checks that the call by identifier gives the same.
  static CallResult call_both_ways(const ObjectRef& target, const char* name, uint16_t kind, VariantArray args) {
    // Copied before the first call, since a by-reference Variant parameter is bound to the array's
    // own element and the member could write to it. The member runs twice, so use this only where
    // repeating the call does no harm.
    VariantArray copy = args;
    CallResult by_name = call(target, text_from_utf8(name), kind, args);
    int32_t dispid = 0;
    EXPECT_EQ(dispid_of(*target, text_from_utf8(name), dispid), status::kOk) << name;
    CallResult by_id = call(target, dispid, kind, copy);
    EXPECT_EQ(by_name.status, by_id.status) << name;
    return by_name;
  }
  static Variant get(const ObjectRef& target, const char* name, VariantArray args = {}) {
    // Combining the two kinds lets one helper reach methods and property reads alike. A failed
    // call is recorded but does not stop the test; the value returned is then the default Variant.
    CallResult r = call(target, text_from_utf8(name), kMethod | kPropertyGet, args);
    EXPECT_TRUE(r.ok()) << name << " status " << std::hex << r.status;
    return r.value;
  }
};

TEST_F(DispatchTest, CreatesEveryCreatableClassInItsInitialStateAndRefusesTheRest) {
  for (const ClassEntry& entry : classes()) {
    const Text name = text_from_utf8(entry.name);
    if (!entry.creatable) {
      // Refusal must not depend on spelling: the bare name, the name behind the library prefix and
      // the class identifier all have to raise the same status.
      for (const Text& request : {name, u"TQMapperUtils380." + name, text_from_utf8(entry.class_id.to_string())}) {
        try {
          create(request);
          ADD_FAILURE() << entry.name << " was created";
        } catch (const Failure& failure) {
          EXPECT_EQ(failure.status(), status::kClassNotAvailable);
        }
      }
      continue;
    }
    // Creation accepts the folded name, a lower-case library prefix and the class identifier in
    // braces, and each spelling must give an object of the same class.
    for (const Text& request : {name, fold_case(name), u"tqmapperutils380." + name,
                                u"{" + text_from_utf8(entry.class_id.to_string()) + u"}"}) {
      ObjectRef object = create(request);
      ASSERT_TRUE(object) << entry.name;
      EXPECT_STREQ(object->class_name(), entry.name);
      // Every property reads its zero value, but the block graphic's scale.
      for (const Member& m : entry.members().members) {
        // Object and Dictionary results are skipped because they have no text or number to compare
        // with a zero value.
        if (m.kind != kPropertyGet || m.result == Type::Object || m.result == Type::Dictionary) continue;
        VariantArray none;
        CallResult r = call(object, m.dispid, kPropertyGet, none);
        ASSERT_TRUE(r.ok()) << entry.name << "." << m.name;
        const bool is_scale = std::strcmp(m.name, "ScaleFactor") == 0;
        if (m.result == Type::Text)
          EXPECT_EQ(to_text(r.value), u"") << entry.name << "." << m.name;
        else
          EXPECT_EQ(to_float64(r.value), is_scale ? 1.0 : 0.0) << entry.name << "." << m.name;
      }
    }
  }
  for (const Text& unknown : {Text(u"Nothing"), Text(u"TQMapperUtils380."), Text(u"00000000-0000-0000-0000-000000000000"),
                              Text(u"Collection"), Text()}) {
    EXPECT_THROW(create(unknown), Failure);
  }
}

TEST_F(DispatchTest, TypicalRoadLateBound) {
  ObjectRef streams = create(u"MapperStreams");
  VariantArray args{Variant(u"S1")};
  // `Add` runs twice here with "S1", by name and by identifier. The next check therefore also
  // shows that adding a stream again leaves the first object filed.
  ObjectRef stream = to_object(call_both_ways(streams, "Add", kMethod, args).value);
  EXPECT_EQ(to_object(get(streams, "ADD", {Variant(u"s1")})), stream);  // names ignore letter case
  Variant value(Text(u"300"));
  Variant unit(Text(u"K"));
  // A by-reference argument for strAttVal and varAttUnit: the caller's variables.
  ObjectRef result = to_object(get(stream, "Add", {Variant(u"T"), Variant::by_ref(value), Variant::by_ref(unit)}));
  get(stream, "Add", {Variant(u"X"), Variant(0.25), Variant::missing(), Variant(u"H2O")});
  // `Add` received the variable itself, so this shows that it read the text without writing back.
  EXPECT_EQ(to_text(value), u"300");
  EXPECT_EQ(to_text(get(result, "Unit")), u"K");
  EXPECT_EQ(to_int32(get(stream, "Count")), 2);
  // The key joins name and component with "!", so "X" with "H2O" is found as "X!H2O". Its value
  // went in as the number 0.25 and reads back as text.
  EXPECT_EQ(to_text(get(to_object(get(stream, "Item", {Variant(u"X!H2O")})), "Value")), u"0.25");

  // Results is the platform collection, callable through its own identifiers.
  ObjectRef results = to_object(get(stream, "Results"));
  // Reading the property twice must give the same object, not a fresh collection for each read.
  EXPECT_EQ(to_object(get(stream, "Results")), results);
  // Positions count from 1, so 2 is the second result added, "X".
  VariantArray index{Variant(2)};
  CallResult by_default = call(results, kDispidValue, kMethod | kPropertyGet, index);
  ASSERT_TRUE(by_default.ok());
  EXPECT_EQ(to_text(get(to_object(by_default.value), "Name")), u"X");

  // Enumeration through -4, in list order.
  VariantArray none;
  // Taken while only "S1" is filed. "S2" is added before the first fetch and must still be
  // delivered, so the enumerator may not work from a snapshot.
  ObjectRef enumerator = to_object(call(streams, kDispidNewEnum, kMethod, none).value);
  get(streams, "Add", {Variant(u"S2")});
  // Asking for more than remains is no failure: with two streams, a request for 5 gives an array
  // of 2.
  const Variant fetched = get(enumerator, "Next", {Variant(5)});
  ASSERT_EQ(fetched.if_array()->size(), 2u);
  EXPECT_EQ(to_text(get(to_object((*fetched.if_array())[1]), "ID")), u"S2");

  // The tally through the dictionary's published members.
  ObjectRef block = create(u"MapperBlock");
  get(block, "AddError", {Variant(u"E")});
  get(block, "AddError", {Variant(u"E")});
  ObjectRef errors = to_object(get(block, "Errors"));
  VariantArray key{Variant(u"E")};
  // Two reports of "E" make one entry with a count of 2, which is why `Count` below is 1.
  EXPECT_EQ(to_int32(call(errors, kDispidValue, kPropertyGet, key).value), 2);
  EXPECT_EQ(to_int32(get(errors, "Count")), 1);
  // Item's write by reference, which the runtime publishes beside the write by value.
  ObjectRef point = create(u"MapperPoint");
  // For a property write the index comes first and the new value last. "P" is not in the
  // dictionary yet, so this write also has to create the entry.
  VariantArray pair{Variant(u"P"), Variant(point)};
  ASSERT_TRUE(call(errors, kDispidValue, kPropertyPutRef, pair).ok());
  EXPECT_EQ(to_object(get(errors, "Item", {Variant(u"P")})), point);
}

TEST_F(DispatchTest, DispatchFailuresCarryThePlatformsStatus) {
  ObjectRef stream = create(u"MapperStream");
  ObjectRef connectivity = create(u"MapperConnectivity");
  ObjectRef graphic = create(u"MapperBlockGraphic");
  // One refused call per row. `argument` is the 0-based position of the value that failed to
  // convert, or -1 when the call failed before conversion or inside the member. For example, 40000
  // is above the Int16 limit of 32767, giving kOverflow at 0. A real object given for a scalar is
  // a type mismatch, while a none reference is a bad variable type.
  struct Case {
    const char* what;
    ObjectRef target;
    int32_t dispid;
    uint16_t kind;
    VariantArray args;
    int32_t status;
    int32_t argument;
  } cases[] = {
      {"unknown identifier", stream, 0x60030099, kMethod, {}, status::kMemberNotFound, -1},
      {"no default member", stream, 0, kMethod | kPropertyGet, {Variant(1)}, status::kMemberNotFound, -1},
      {"write to a read-only property", stream, 0x68030001, kPropertyPut, {Variant()}, status::kMemberNotFound, -1},
      {"method called as a property", stream, 0x60030004, kPropertyGet, {}, status::kMemberNotFound, -1},
      {"property called as a method", stream, 0x68030002, kMethod, {}, status::kMemberNotFound, -1},
      {"too many arguments", stream, 0x60030004, kMethod, {Variant(1)}, status::kBadParamCount, -1},
      // The platform's dispatcher counts the arguments before it converts any.
      {"required argument left out", stream, 0x60030003, kMethod, {Variant(u"T")}, status::kBadParamCount, -1},
      {"missing marker for a required Text", stream, 0x60030003, kMethod, {Variant::missing(), Variant(u"1")},
       status::kTypeMismatch, 0},
      {"text that is no number", connectivity, 0x68030001, kPropertyPut, {Variant(u"abc")}, status::kTypeMismatch, 0},
      {"Int16 overflow", connectivity, 0x60030005, kMethod, {Variant(40000)}, status::kOverflow, 0},
      {"Null for a Text", stream, 0x60030003, kMethod, {Variant::null(), Variant(u"1")}, status::kTypeMismatch, 0},
      {"array for a Text", stream, 0x68030002, kPropertyPut, {Variant::array({})}, status::kTypeMismatch, 0},
      {"object for a Float32", graphic, 0x68030006, kPropertyPut, {Variant(create(u"MapperPoint"))},
       status::kTypeMismatch, 0},
      {"none object for a Text", stream, 0x68030002, kPropertyPut, {Variant(ObjectRef())}, status::kBadVarType, 0},
      {"Float32 overflow", graphic, 0x68030006, kPropertyPut, {Variant(1e300)}, status::kOverflow, 0},
      {"member failure", stream, 0x60030006, kMethod, {Variant(u"none")}, status::kException, -1},
  };
  for (auto& c : cases) {
    CallResult r = call(c.target, c.dispid, c.kind, c.args);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.argument, c.argument) << c.what;
  }
  VariantArray index{Variant(u"none")};
  CallResult failure = call(stream, u"item", kMethod, index);
  // The number is the low half of the failure status: 0x800A0005 gives 5.
  EXPECT_EQ(failure.error_number(), 5);
  EXPECT_EQ(failure.description, u"Invalid procedure call or argument");
  VariantArray none;
  EXPECT_EQ(call(stream, u"Nope", kMethod, none).status, status::kUnknownName);
  // A none target is reported as a member failure, 0x800A005B or 91, before the name is looked up.
  EXPECT_EQ(call(ObjectRef(), u"Count", kMethod, none).error_number(), 91);
}

TEST_F(DispatchTest, ConvertsArgumentsByTheRuntimesRules) {
  ObjectRef graphic = create(u"MapperBlockGraphic");
  ObjectRef connectivity = create(u"MapperConnectivity");
  VariantArray args{Variant(u"12")};
  ASSERT_TRUE(call(connectivity, u"OID", kPropertyPut, args).ok());
  // The text "12" was converted on the way in, so the property holds an Int32, not the caller's
  // text.
  EXPECT_EQ(get(connectivity, "OID").type(), VarType::Int32);
  EXPECT_EQ(to_int32(get(connectivity, "OID")), 12);

  // A Float32 keeps its exact bits through the dispatcher.
  float nan_with_payload;
  // A NaN with extra bits set in its fraction. It compares unequal even to itself, so the test
  // copies the bits out and compares those. The argument is already a Float32 and is passed on
  // without conversion.
  const uint32_t bits = 0x7FC01234;
  std::memcpy(&nan_with_payload, &bits, 4);
  VariantArray scale{Variant(nan_with_payload)};
  ASSERT_TRUE(call(graphic, u"ScaleFactor", kPropertyPut, scale).ok());
  const float back = *get(graphic, "ScaleFactor").if_a<float>();
  uint32_t back_bits;
  std::memcpy(&back_bits, &back, 4);
  EXPECT_EQ(back_bits, bits);

  // A truth value for a Text parameter becomes its number, as the platform's
  // dispatcher converts it; a member's own conversion spells it.
  ObjectRef text_target = create(u"MapperResult");
  // The number comes from the stored bits, so a truth value of 1 gives "1" and is not normalised
  // to "-1".
  for (const auto& [truth, text] : {std::pair{kTrue16, u"-1"}, std::pair{Bool16(1), u"1"}, std::pair{kFalse16, u"0"}}) {
    VariantArray value{Variant(truth)};
    ASSERT_TRUE(call(text_target, u"Value", kPropertyPut, value).ok());
    EXPECT_EQ(to_text(get(text_target, "Value")), text);
  }
  ObjectRef unit_target = create(u"MapperStream");
  // The unit parameter is a Variant, so the dispatcher leaves the truth value alone and the
  // member's own conversion spells it.
  EXPECT_EQ(to_text(get(to_object(get(unit_target, "Add", {Variant(u"T"), Variant(u"1"), Variant(kTrue16)})), "Unit")),
            u"True");

  // Optional Text left out reads "", by-reference Bool16 read and never written.
  Variant direction(Bool16(1));
  ObjectRef port = to_object(get(connectivity, "Add", {Variant(u"F1"), Variant(u"T"), Variant::by_ref(direction)}));
  EXPECT_EQ(to_text(get(port, "PortName")), u"");
  EXPECT_EQ(get(port, "DirectIn").if_a<Bool16>()->bits, 1);
  EXPECT_EQ(direction.if_a<Bool16>()->bits, 1);
  // A Float64 position works too: 1.0 finds the first port.
  EXPECT_EQ(get(connectivity, "Item", {Variant(1.0)}), Variant(port));

  // An argument of its parameter's type is read where the caller holds it, but
  // what the member keeps is its own: the caller's value or variable may change
  // afterwards.
  ObjectRef stream = create(u"MapperStream");
  Variant variable(u"Mass flow of the outlet, by reference");
  VariantArray add{Variant(u"Temperature of the outlet stream"), Variant::by_ref(variable)};
  ObjectRef result = to_object(get(stream, "Add", add));
  add[0] = Variant(u"changed");
  // The argument still refers to this variable. A result that had kept the reference instead of
  // the value would now read "changed too".
  variable = Variant(u"changed too");
  EXPECT_EQ(to_text(get(result, "Name")), u"Temperature of the outlet stream");
  EXPECT_EQ(to_text(get(result, "Value")), u"Mass flow of the outlet, by reference");
}

TEST_F(DispatchTest, TheReaderClassAnswersWithDefaults) {
  struct BareReader final : ITQMapperReader {};
  ObjectRef reader(new BareReader);
  for (const Member& m : itqmapper_reader_table().members) {
    VariantArray args;
    // Built at full size before any reference is taken: the arguments point at these elements, and
    // growing the vector would move them.
    std::vector<Variant> variables(m.params.size(), Variant(Text(u"file.txt")));
    for (Variant& v : variables) args.push_back(Variant::by_ref(v));
    CallResult r = call(reader, m.dispid, kMethod, args);
    ASSERT_TRUE(r.ok()) << m.name;
    // The default members must leave the caller's variables as they were, even though each was
    // passed by reference.
    for (const Variant& v : variables) EXPECT_EQ(to_text(v), u"file.txt") << m.name;
    switch (m.result) {
      case Type::Text: EXPECT_EQ(to_text(r.value), u"") << m.name; break;
      case Type::Object:
      case Type::Class: EXPECT_FALSE(to_object(r.value)) << m.name; break;
      default: EXPECT_EQ(to_float64(r.value), 0.0) << m.name;
    }
  }
}

}  // namespace
}  // namespace tqmapper::binding
