#include "core/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/collection.h"
#include "core/leak_check.h"

namespace tqmapper {
namespace {

class VariantTest : public LeakCheckedTest {};

TEST_F(VariantTest, ConvertsToTextAsTheRuntime) {
  struct Case {
    Variant value;
    Text text;
  } cases[] = {
      {Variant(), u""},
      {Variant(int16_t{-32768}), u"-32768"},
      {Variant(int32_t{2147483647}), u"2147483647"},
      {Variant(1.5), u"1.5"},
      {Variant(1.0 / 3.0), u"0.333333333333333"},
      {Variant(1e20), u"1E+20"},
      {Variant(123456789012345.0), u"123456789012345"},
      {Variant(1e15), u"1E+15"},
      {Variant(-2.5e-7), u"-2.5E-07"},
      {Variant(0.1f), u"0.1"},
      {Variant(1.0f / 3.0f), u"0.3333333"},
      {Variant(kTrue16), u"True"},
      {Variant(Bool16(1)), u"True"},
      {Variant(kFalse16), u"False"},
      {Variant(Date{0}), u"12:00:00 AM"},
      {Variant(Date{1}), u"12/31/1899"},
      {Variant(Date{45000.5}), u"3/15/2023 12:00:00 PM"},
      {Variant(Date{-1.25}), u"12/29/1899 6:00:00 AM"},
      {Variant(Text(u"x\0y", 3)), Text(u"x\0y", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_from_text(to_text(c.value)), utf8_from_text(c.text));
}

TEST_F(VariantTest, FailsToConvertWhatHasNoTextForm) {
  auto object = Variant(make<Collection>());
  struct Case {
    Variant value;
    int32_t error;
  } cases[] = {
      {Variant::null(), 94},
      {Variant::array({Variant(1)}), 13},
      {object, 438},
      {Variant::missing(), 13},
  };
  for (const auto& c : cases) EXPECT_EQ(TQ_ERROR_NUMBER(to_text(c.value)), c.error) << int(c.value.type());
}

TEST_F(VariantTest, ConvertsNumbersWithRangeChecks) {
  EXPECT_EQ(to_int16(Variant(u"12")), 12);
  EXPECT_EQ(to_int16(Variant(u" -1,234 ")), -1234);
  EXPECT_EQ(to_int16(Variant(2.5)), 2);  // half to even
  EXPECT_EQ(to_int16(Variant(3.5)), 4);
  EXPECT_EQ(to_int16(Variant()), 0);
  EXPECT_EQ(to_int16(Variant(kTrue16)), -1);
  EXPECT_EQ(to_int32(Variant(u"1e3")), 1000);
  EXPECT_EQ(to_float64(Variant(u".5")), 0.5);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_int16(Variant(40000))), 6);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_int16(Variant(std::nan("")))), 6);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_int32(Variant(3e9))), 6);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_float32(Variant(1e300))), 6);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_int16(Variant(u"abc"))), 13);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_int16(Variant(u""))), 13);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_int16(Variant(u"1e"))), 13);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_int16(Variant::null())), 94);
  EXPECT_EQ(to_bool16(Variant(u"true")), kTrue16);
  EXPECT_EQ(to_bool16(Variant(u"0")), kFalse16);
  EXPECT_EQ(to_bool16(Variant(7)), kTrue16);
  EXPECT_EQ(to_bool16(Variant(Bool16(1))).bits, 1);  // exact bits kept
}

TEST_F(VariantTest, FollowsReferencesAndKeepsExactFloats) {
  Variant target(Text(u"abc"));
  Variant ref = Variant::by_ref(target);
  EXPECT_EQ(ref.type(), VarType::ByRef);
  EXPECT_EQ(to_text(ref), u"abc");
  ref.deref() = Variant(5);
  EXPECT_EQ(to_int32(target), 5);
  const float negative_zero = -0.0f;
  EXPECT_TRUE(std::signbit(to_float32(Variant(negative_zero))));
  EXPECT_TRUE(omitted_as_empty(Variant::missing()).if_text());
}

TEST_F(VariantTest, StoredArraysAreSharedUnlessTheyReferOut) {
  // The same array twice, 64 times over: 2^64 paths through 65 arrays.
  Variant doubled = Variant::array({Variant(1)});
  for (int i = 0; i < 64; ++i) doubled = Variant::array({doubled, doubled});
  EXPECT_EQ(stored_value(doubled), doubled);  // the very array

  Variant target(Text(u"x"));
  const Variant refers = Variant::array({Variant(2), Variant::array({doubled, Variant::by_ref(target)})});
  const Variant stored = stored_value(refers);
  EXPECT_FALSE(stored == refers);
  const VariantArray& inner = *(*stored.if_array())[1].if_array();
  EXPECT_EQ(inner[0], doubled);  // a part that refers nowhere stays shared
  EXPECT_FALSE(inner[1].is_by_ref());
  EXPECT_EQ(to_text(inner[1]), u"x");
}

}  // namespace
}  // namespace tqmapper
