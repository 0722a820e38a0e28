/*
 * Pins down the conversions, copying and storage of Variant with gtest. Conversion tests are
 * mostly tables: a row holds an input and its expected text, number or error number, and a loop
 * runs the rows, reading failures through TQ_ERROR_NUMBER. The tests near the end look at
 * ownership instead: references that write through to a caller's variable, copies and moves
 * between kinds, and arrays that stay shared when stored. Their equality checks lean on
 * operator==, which compares arrays by identity and looks through by-reference wrappers, so an
 * equal array means the very same array.
 */
#include "core/variant.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "core/collection.h"
#include "core/leak_check.h"

namespace tqmapper {
namespace {

class VariantTest : public LeakCheckedTest {};

TEST_F(VariantTest, ConvertsToTextAsTheRuntime) {
  // The date rows show how a serial splits: zero whole days print the time alone, a whole number
  // prints the date alone, and 45000.5 prints both. For a negative serial the fraction still
  // counts forward from midnight: -1.25 is one day before 30 December 1899, then 0.25 of a day,
  // giving 12/29/1899 6:00:00 AM. The text row passes its length, 3, because the text has a NUL
  // inside that would otherwise end it.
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
      {Variant(-0.0), u"0"},
      {Variant(-0.0f), u"0"},
      {Variant(1e-5), u"1E-05"},
      {Variant(1e-4), u"0.0001"},
      {Variant(std::numeric_limits<double>::quiet_NaN()), u"NAN"},
      {Variant(-std::numeric_limits<double>::quiet_NaN()), u"-NAN(IND)"},
      {Variant(std::numeric_limits<double>::infinity()), u"INF"},
      {Variant(-std::numeric_limits<float>::infinity()), u"-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_from_text(to_text(c.value)), utf8_from_text(c.text));
}

// What Wine's VarBstrFromR8 and VarBstrFromR4 give: an exact decimal tie at 15
// (7) digits rounds away from zero, a number just beside one to the nearer; every
// NaN with the sign bit set is -NAN(IND), whatever its payload.
TEST_F(VariantTest, SpellsTiesAndNaNsAsTheRuntime) {
  // The tie rows need inputs that binary floating point holds exactly. 123456789012344.5 is such a
  // tie and goes up to ...345, while the next double toward zero lies below the tie and gives
  // ...344. 1234568.5f tells the rule from half-to-even, which would give 1234568 instead of
  // 1234569. 999999999999999.5 rounds up to a sixteenth digit, so it switches to the exponent form
  // 1E+15.
  struct Case {
    Variant value;
    const char* text;
  } cases[] = {
      {Variant(123456789012344.5), "123456789012345"},
      {Variant(-123456789012344.5), "-123456789012345"},
      {Variant(std::nextafter(123456789012344.5, 0.0)), "123456789012344"},
      {Variant(12345678901234.25), "12345678901234.3"},
      {Variant(1234567890123.125), "1234567890123.13"},
      {Variant(0.1234567890123445), "0.123456789012344"},  // 0.12345678901234449...: no tie
      {Variant(999999999999999.5), "1E+15"},
      {Variant(2.5), "2.5"},
      {Variant(1234567.5f), "1234568"},
      {Variant(1234568.5f), "1234569"},
      {Variant(-8388606.5f), "-8388607"},
      {Variant(std::bit_cast<double>(0xFFF8000000000001ull)), "-NAN(IND)"},
      {Variant(std::bit_cast<double>(0xFFF0000000000001ull)), "-NAN(IND)"},
      {Variant(std::bit_cast<double>(0xFFFFFFFFFFFFFFFFull)), "-NAN(IND)"},
      {Variant(std::bit_cast<double>(0x7FF0000000000001ull)), "NAN"},
      {Variant::float32_bits(std::array<uint32_t, 1>{0xFF800001u}.data()), "-NAN(IND)"},
      {Variant::float32_bits(std::array<uint32_t, 1>{0x7FC00001u}.data()), "NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_from_text(to_text(c.value)), c.text) << c.text;
}

TEST_F(VariantTest, FailsToConvertWhatHasNoTextForm) {
  auto object = Variant(make<Collection>());
  // An array is a type mismatch whatever it holds, and so is the missing marker, although an Empty
  // value converts to empty text without an error.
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
  // True is -1 in its 16 bits, and the number keeps that sign.
  EXPECT_EQ(to_int16(Variant(kTrue16)), -1);
  EXPECT_EQ(to_int32(Variant(u"1e3")), 1000);
  EXPECT_EQ(to_float64(Variant(u".5")), 0.5);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_int16(Variant(40000))), 6);
  // A NaN counts as out of range (6), not as a mismatch (13).
  EXPECT_EQ(TQ_ERROR_NUMBER(to_int16(Variant(std::nan("")))), 6);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_int32(Variant(3e9))), 6);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_float32(Variant(1e300))), 6);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_int16(Variant(u"abc"))), 13);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_int16(Variant(u""))), 13);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_int16(Variant(u"1e"))), 13);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_int16(Variant::null())), 94);
  EXPECT_EQ(to_bool16(Variant(u"true")), kTrue16);
  EXPECT_EQ(to_bool16(Variant(u"0")), kFalse16);
  // A number that is not zero becomes the canonical True (-1), so 7 loses its own bits; only a
  // value that is a Bool16 already keeps them, as the next check shows.
  EXPECT_EQ(to_bool16(Variant(7)), kTrue16);
  EXPECT_EQ(to_bool16(Variant(Bool16(1))).bits, 1);  // exact bits kept
}

// Text read as a number as the runtime reads it in en-US; each expectation is
// what Wine's VarR8FromStr and VarI2FromStr gave for the same text.
TEST_F(VariantTest, ReadsNumbersFromTextAsTheRuntime) {
  // Error numbers are stored negated so that they can share a column with expected values. The
  // int16 column has no flag beside it, so a row there cannot expect a plain -13 or -6.
  constexpr int32_t kMismatch = -13, kOverflow = -6;
  struct Case {
    const char16_t* text;
    double float64;  // or kMismatch / kOverflow when float64_error
    bool float64_error;
    // Hexadecimal text is read by bit pattern at the target's width: &HFFFF is 65535 as a Float64
    // but -1 as an Int16. Decimal text is rounded half to even before the range check, so 2.5
    // gives 2, while 32767.5 becomes 32768 and overflows.
    int32_t int16;  // the Int16, or kMismatch / kOverflow
  } cases[] = {
      {u"&H10", 16, false, 16},          {u"&o10", 8, false, 8},
      {u"&HFFFF", 65535, false, -1},     {u"&H8000", 32768, false, -32768},
      {u"&H80000000", -2147483648.0, false, kOverflow},
      {u"&HFFFFFFFF", kOverflow, true, kOverflow},
      {u"  &H10  ", 16, false, 16},      {u"-&H10", 16, false, 16},
      {u"(&H10)", 16, false, 16},        {u"&H", kMismatch, true, kMismatch},
      {u"&H1g", kMismatch, true, kMismatch}, {u"&B101", kMismatch, true, kMismatch},
      {u"$5", 5, false, 5},              {u"5$", 5, false, 5},
      {u"$ 5", 5, false, 5},             {u"-$5", -5, false, -5},
      {u"$-5", -5, false, -5},           {u"$$5", kMismatch, true, kMismatch},
      {u"(5)", -5, false, -5},           {u"( 5 )", -5, false, -5},
      {u"(-5)", -5, false, -5},          {u"(5)-", -5, false, -5},
      {u"(5", kMismatch, true, kMismatch}, {u"5)", kMismatch, true, kMismatch},
      {u"5-", -5, false, -5},            {u"5 -", -5, false, -5},
      {u"-5-", kMismatch, true, kMismatch}, {u"+-1", -1, false, -1},
      {u"--1", kMismatch, true, kMismatch}, {u"1e3-", -1000, false, -1000},
      {u"1,000", 1000, false, 1000},     {u"1,,0", 10, false, 10},
      {u",5", kMismatch, true, kMismatch}, {u"1.000,5", 1.0005, false, 1},
      {u"($1,000.50)", -1000.5, false, -1000},
      {u"1 000", kMismatch, true, kMismatch},
      {u"\u00A05\u3000", 5, false, 5},  {u"\t2.5\r\n", 2.5, false, 2},
      {u"5.", 5, false, 5},              {u"-.5", -0.5, false, 0},
      {u".", kMismatch, true, kMismatch}, {u"", kMismatch, true, kMismatch},
      {u"1.e3", 1000, false, 1000},      {u"1e3.5", kMismatch, true, kMismatch},
      {u"1d3", kMismatch, true, kMismatch}, {u"1e+", kMismatch, true, kMismatch},
      {u"0.1", 0.1, false, 0},           {u"0.30000000000000004", 0.30000000000000004, false, 0},
      {u"1e309", kOverflow, true, kOverflow}, {u"1e-400", 0, false, 0},
      {u"0e400", 0, false, 0},           {u"32767.5", 32767.5, false, kOverflow},
      {u"nan", kMismatch, true, kMismatch}, {u"True", kMismatch, true, kMismatch},
      // Text that spells no number is a mismatch, however large its number.
      {u"1e999x", kMismatch, true, kMismatch}, {u"(1e999", kMismatch, true, kMismatch},
      {u"1e-999x", kMismatch, true, kMismatch}, {u"1e999-", kOverflow, true, kOverflow},
      {u"(1e999)", kOverflow, true, kOverflow},
  };
  for (const auto& c : cases) {
    const Variant text{Text(c.text)};
    const std::string name = utf8_from_text(c.text);
    // Negating the stored code restores the runtime's number, -13 becoming 13.
    if (c.float64_error)
      EXPECT_EQ(TQ_ERROR_NUMBER(to_float64(text)), -static_cast<int32_t>(c.float64)) << name;
    else
      EXPECT_EQ(to_float64(text), c.float64) << name;
    if (c.int16 == kMismatch || c.int16 == kOverflow)
      EXPECT_EQ(TQ_ERROR_NUMBER(to_int16(text)), -c.int16) << name;
    else
      EXPECT_EQ(to_int16(text), c.int16) << name;
  }
  // Negative zero compares equal to zero, so only the sign bit can show that the minus was kept.
  EXPECT_TRUE(std::signbit(to_float64(Variant(u"-0"))));
  // All 32 bits fit an Int32 as -1, though the same text overflows as a Float64 in the table
  // above; a ninth digit is too many here.
  EXPECT_EQ(to_int32(Variant(u"&HFFFFFFFF")), -1);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_int32(Variant(u"&H100000000"))), 6);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_bool16(Variant(u" true "))), 13);  // the words stand alone
  EXPECT_EQ(to_bool16(Variant(u"&H80000000")), kTrue16);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_bool16(Variant(u"yes"))), 13);
  // Float32 from text: too small for any Float32 but not zero overflows.
  EXPECT_EQ(to_float32(Variant(u"1e-39")), 1e-39f);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_float32(Variant(u"1e-50"))), 6);
  // The same magnitude held as a double goes to zero without an error; only the text form
  // overflows.
  EXPECT_EQ(to_float32(Variant(1e-50)), 0.0f);
  EXPECT_EQ(TQ_ERROR_NUMBER(to_float32(Variant(-std::numeric_limits<double>::infinity()))), 6);
}

// Wine's VarR4FromR8: doubles just above the largest Float32 become it, up to
// a limit below the point where IEEE rounding would give infinity.
TEST_F(VariantTest, TakesDoublesJustAboveTheLargestFloat32AsTheRuntime) {
  constexpr float kMax = std::numeric_limits<float>::max();
  // These two are neighbouring doubles, so the limit is pinned to a single step. The refused one
  // is itself one step below 0x1.ffffffp+127, the midpoint from which IEEE rounding gives
  // infinity, so a plain cast to float would accept it.
  const double last_taken = 0x1.fffffeffffffep+127, first_refused = 0x1.fffffefffffffp+127;
  for (const double sign : {1.0, -1.0}) {
    EXPECT_EQ(to_float32(Variant(sign * std::nextafter(double{kMax}, 1e300))), sign * kMax);
    EXPECT_EQ(to_float32(Variant(sign * last_taken)), sign * kMax);
    EXPECT_EQ(TQ_ERROR_NUMBER(to_float32(Variant(sign * first_refused))), 6);
  }
  // This decimal is slightly above the largest Float32 and still becomes it, so text gets the same
  // tolerance.
  EXPECT_EQ(to_float32(Variant(u"3.4028235e38")), kMax);
}

TEST_F(VariantTest, FollowsReferencesAndKeepsExactFloats) {
  Variant target(Text(u"abc"));
  Variant ref = Variant::by_ref(target);
  EXPECT_EQ(ref.type(), VarType::ByRef);
  EXPECT_EQ(to_text(ref), u"abc");
  // Assigning through deref() replaces the caller's variable, type included: target turns from
  // text into an Int32. Assigning to ref itself would only replace the wrapper.
  ref.deref() = Variant(5);
  EXPECT_EQ(to_int32(target), 5);
  const float negative_zero = -0.0f;
  EXPECT_TRUE(std::signbit(to_float32(Variant(negative_zero))));
  EXPECT_TRUE(omitted_as_empty(Variant::missing()).if_text());
}

// Copies, moves and assignments between every pair of kinds keep the value
// and let go of what the old one held: a text on the heap, an object, an array
// holding an object (the fixture counts the objects, the sanitizer the heap).
TEST_F(VariantTest, EveryKindCopiesMovesAndLetsGoOfWhatItHeld) {
  Variant target(5);
  // One row for each alternative of Variant's storage, in the same order. A new alternative needs
  // a row here, since the hand-written destructor picks the owning ones by index. The target is
  // declared first so that it outlives the wrapper in the last row.
  const Variant kinds[] = {Variant(),
                           Variant::null(),
                           Variant::missing(),
                           Variant(kTrue16),
                           Variant(int16_t{-2}),
                           Variant(7),
                           Variant(1.5f),
                           Variant(2.5),
                           Variant(Date{3}),
                           Variant(Text(u"a text too long to be kept inside the string")),
                           Variant(make<Collection>()),
                           Variant::array({Variant(make<Collection>())}),
                           Variant::by_ref(target)};
  for (const Variant& a : kinds) {
    for (const Variant& b : kinds) {
      // Each pair runs through copy construction, copy assignment over a live value, move
      // construction, assignment into the moved-from x, and move assignment over a live value. The
      // second x = a matters: it gives the last step something of kind a to release.
      Variant x = a;
      x = b;
      EXPECT_EQ(x, b);
      Variant y = std::move(x);
      EXPECT_EQ(y, b);
      x = a;
      x = std::move(y);
      EXPECT_EQ(x, b);
    }
  }
}

TEST_F(VariantTest, StoredArraysAreSharedUnlessTheyReferOut) {
  // The same array twice, 64 times over: 2^64 paths through 65 arrays.
  Variant doubled = Variant::array({Variant(1)});
  // Each round wraps two references to the previous array, so only 65 arrays exist, but a walk
  // that did not remember the arrays it had seen would never finish.
  for (int i = 0; i < 64; ++i) doubled = Variant::array({doubled, doubled});
  EXPECT_EQ(stored_value(doubled), doubled);  // the very array

  Variant target(Text(u"x"));
  const Variant refers = Variant::array({Variant(2), Variant::array({doubled, Variant::by_ref(target)})});
  const Variant stored = stored_value(refers);
  // The reference sits one level down, so the outer array has to be rebuilt along with the inner
  // one that holds it.
  EXPECT_FALSE(stored == refers);
  // A reference into the array that stored holds, so it is valid only while stored keeps that
  // array.
  const VariantArray& inner = *(*stored.if_array())[1].if_array();
  EXPECT_EQ(inner[0], doubled);  // a part that refers nowhere stays shared
  EXPECT_FALSE(inner[1].is_by_ref());
  EXPECT_EQ(to_text(inner[1]), u"x");
}

}  // namespace
}  // namespace tqmapper
