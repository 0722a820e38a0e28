/*
 * Pins down the accepted and refused spellings of the text parsers, the offsets reported for
 * broken UTF-8 and the exact form of quoted messages. Most tests run a table of inputs and print
 * the failing one. Results are compared through the returned problem or optional, since none of
 * these functions is expected to throw.
 */
#include "dwsim/text_value.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tqmapper::dwsim {
namespace {

TEST(ParseNumber, ReadsWhatDotNetWrites) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{"300", 300.0},
               {"-2536.663933206857", -2536.663933206857},
               {"9.015971221979523E-07", 9.015971221979523e-07},
               {"1E+20", 1e20},
               {" 42\r\n", 42.0},
               {"0.5", 0.5},
               {".5", 0.5},
               {"1e-400", 0.0}};  // below the smallest double: zero, not an error
  for (const auto& c : cases) {
    const ParsedNumber parsed = parse_number(c.text);
    EXPECT_EQ(parsed.problem, NumberProblem::none) << c.text;
    // Allows a few units in the last place; the problem code above is compared exactly.
    EXPECT_DOUBLE_EQ(parsed.value, c.value) << c.text;
  }
  // NaN equals nothing, itself included, so it can't be a row of the table.
  EXPECT_TRUE(std::isnan(parse_number("NaN").value));
  EXPECT_EQ(parse_number("Infinity").value, INFINITY);
  EXPECT_EQ(parse_number("-Infinity").value, -INFINITY);
}

TEST(ParseNumber, RefusesOtherSpellings) {
  // "1e" has an exponent without digits, and "inf" is refused although "Infinity" is accepted.
  for (const char* text : {"", "hot", "1,5", "0x10", "1e", "--1", "+1", "1.2.3", "inf", "12abc", "1 2"})
    EXPECT_EQ(parse_number(text).problem, NumberProblem::not_a_number) << text;
  // The long number has no exponent: it overflows by its count of digits alone.
  for (const char* text : {"1e999", "-4e400", "179769313486231570000000000000000000000000000000000000000000000000000000"
                                                "00000000000000000000000000000000000000000000000000000000000000000000000"
                                                "00000000000000000000000000000000000000000000000000000000000000000000000"
                                                "00000000000000000000000000000000000000000000000000000000000000000000000"
                                                "000000000000000000000000000000000000000000"})
    EXPECT_EQ(parse_number(text).problem, NumberProblem::out_of_range) << text;
}

TEST(ParseInt, AcceptsOnlyWholeNumbersInRange) {
  EXPECT_EQ(parse_int("10"), 10);
  EXPECT_EQ(parse_int("-1"), -1);
  // Too big for int: refused, not wrapped or clamped.
  EXPECT_FALSE(parse_int("99999999999"));
  EXPECT_FALSE(parse_int("1.0"));
  EXPECT_FALSE(parse_int(""));
  EXPECT_EQ(parse_bool("True"), true);
  // Compared with the value, because EXPECT_FALSE on an optional would pass only when nothing was
  // parsed.
  EXPECT_EQ(parse_bool("false"), false);
  EXPECT_FALSE(parse_bool("1"));
}

TEST(Utf8, FindsTheFirstBrokenByte) {
  // Tests for an empty optional; a fault at offset 0 would still count as found.
  EXPECT_FALSE(find_invalid_utf8("plain ascii"));
  EXPECT_FALSE(find_invalid_utf8("W\xC3\xA4rme \xE2\x82\xAC \xF0\x9F\x94\xA5"));  // ä € and an emoji
  const struct {
    const char* text;
    size_t at;
  } broken[] = {{"v\xE1lvula", 1},             // Latin-1 byte
                {"ab\xC3", 2},                 // cut sequence
                {"\xC0\xAF", 0},               // overlong '/'
                {"x\xED\xA0\x80", 1},          // UTF-16 surrogate
                {"\xF4\x90\x80\x80", 0},       // beyond U+10FFFF
                {"ok\x80", 2}};                // stray continuation byte
  // Each offset is that of the lead byte: in "ab" and a lone C3 it is 2, though what is missing
  // would come after it.
  for (const auto& c : broken) EXPECT_EQ(find_invalid_utf8(c.text), c.at) << c.text;
  EXPECT_EQ(quote_for_message("v\xE1lvula"), "v\\xE1lvula");
  // Ten bytes are kept and the dots come on top of the limit.
  EXPECT_EQ(quote_for_message(std::string(50, 'a'), 10), "aaaaaaaaaa...");
  EXPECT_EQ(quote_for_message("\x1b]0;title\x07 \x7f\tx"), "\\x1B]0;title\\x07 \\x7F\\x09x");
  // The literal is split after \x9b because a hex escape takes in every hex digit that follows,
  // and the 2 would become part of it.
  EXPECT_EQ(quote_for_message("\xc2\x9b" "2J \xc2\xa0"), "\\u009B2J \xc2\xa0");  // CSI escaped, no-break space kept
}

}  // namespace
}  // namespace tqmapper::dwsim
