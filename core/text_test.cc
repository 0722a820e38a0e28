#include "core/text.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/detail/packed_texts.h"

namespace tqmapper {
namespace {

using detail::PackedTexts;

TEST(CaseFolding, FoldsBeyondAscii) {
  struct Case {
    Text a, b;
    bool equal;
  } cases[] = {
      {u"Temperature", u"TEMPERATURE", true},
      {u"stra\u00DFe", u"STRA\u00DFE", true},         // sharp s has no simple upper fold
      {u"\u00C9T\u00C9", u"\u00E9t\u00E9", true},     // Latin-1
      {u"\u03A3\u0399\u03A3", u"\u03C3\u03B9\u03C2", true},  // final sigma folds to sigma
      {u"\u0130", u"i", false},                       // dotted capital I folds only in full folding
      {u"\u212A", u"k", true},                        // Kelvin sign
      {u"\U00010400", u"\U00010428", true},           // Deseret, a surrogate pair
      {u"\xD800", u"\xD800", true},                   // lone surrogate compares as itself
      {u"\xD800", u"\xDC00", false},
      {u"", u"", true},
      {u"a", u"ab", false},
      {u"P!X", u"p!x", true},
      // Long enough for the four-unit fast path, with non-ASCII units and a
      // surrogate pair straddling its word boundaries.
      {u"Mole Fraction 12!\u00C9thane", u"mole fraction 12!\u00E9THANE", true},
      {u"ABC\U00010400DEFGHIJ", u"abc\U00010428defghij", true},
      {u"@[`{ABCDEFGHWXYZ", u"@[`{abcdefghwxyz", true},  // the neighbours of A-Z and a-z stay
      {u"@[`{", u"`{@[", false},
      {u"Mole Fraction 12", u"Mole Fraction 13", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equal_ignoring_case(c.a, c.b), c.equal) << utf8_from_text(c.a) << " vs " << utf8_from_text(c.b);
    EXPECT_EQ(fold_case(c.a) == fold_case(c.b), c.equal) << utf8_from_text(c.a);
    if (c.equal) {
      EXPECT_EQ(hash_ignoring_case(c.a), hash_ignoring_case(c.b)) << utf8_from_text(c.a);
    }
    EXPECT_EQ(fold_case(c.a).size(), c.a.size());
    // The collection compares a query with a folded key, and hashes folded keys exactly.
    EXPECT_TRUE(equals_folded(fold_case(c.a), c.a)) << utf8_from_text(c.a);
    EXPECT_EQ(equals_folded(fold_case(c.b), c.a), c.equal) << utf8_from_text(c.a);
    EXPECT_EQ(hash_exact(fold_case(c.a)), hash_ignoring_case(c.a)) << utf8_from_text(c.a);
  }
}

TEST(PackedTexts, SetsAndReadsEachTextOnItsOwn) {
  PackedTexts texts(4);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(texts.get(i), u"");
  texts.set(2, u"kg/s");
  texts.set(0, u"Temperature");
  texts.set(3, u"");
  EXPECT_EQ(texts.get(0), u"Temperature");
  EXPECT_EQ(texts.get(1), u"");
  EXPECT_EQ(texts.get(2), u"kg/s");
  texts.set(1, {u"298.15", u"K", u"Water"});
  EXPECT_EQ(texts.get(1), u"298.15");
  EXPECT_EQ(texts.get(2), u"K");
  EXPECT_EQ(texts.get(3), u"Water");
  // Views of its own texts, of the same sizes (in place) and of others (a new block).
  texts.set(1, {texts.get(1), texts.get(2), texts.get(3)});
  EXPECT_EQ(texts.get(1), u"298.15");
  texts.set(0, {texts.get(3), texts.get(0)});
  EXPECT_EQ(texts.get(0), u"Water");
  EXPECT_EQ(texts.get(1), u"Temperature");
  EXPECT_EQ(texts.get(3), u"Water");
  for (uint32_t i = 0; i < 4; ++i) texts.set(i, u"");
  EXPECT_EQ(texts.get(0), u"");
}

// The owner's room holds the texts while they fit, once they were set while all
// were empty; a change of sizes past the room moves them to a block of their
// own, also from views of themselves (the sanitizer build checks every read
// and the one free).
TEST(PackedTexts, TakesTheOwnersRoomWhileItServes) {
  const uint32_t room_bytes = PackedTexts::block_bytes(3, 6);
  alignas(uint32_t) unsigned char room[64];
  std::memset(room, 0xAB, sizeof room);
  PackedTexts texts(3, room_bytes);
  // Read given the room, every text is the very one read without it.
  auto same_given_the_room = [&] {
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(texts.get(i, room), texts.get(i)) << i;
      EXPECT_EQ(texts.get(i, room).data(), texts.get(i).data()) << i;
    }
  };
  same_given_the_room();
  texts.set(0, {u"ab", u"cd", u"ef"}, room);
  same_given_the_room();
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(texts.get(1).data()) - room, 3 * 4 + 2 * 2);
  texts.set(1, u"xy", room);  // same size: stays in the room
  EXPECT_EQ(texts.get(1), u"xy");
  EXPECT_GE(reinterpret_cast<const unsigned char*>(texts.get(1).data()), room);
  texts.set(0, {texts.get(2), u"", texts.get(0)}, room);  // shorter, from its own texts: still in the room
  EXPECT_EQ(texts.get(0), u"ef");
  EXPECT_EQ(texts.get(1), u"");
  EXPECT_EQ(texts.get(2), u"ab");
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(texts.get(2).data()) - room, 3 * 4 + 2 * 2);
  texts.set(0, {texts.get(2), u"xy", texts.get(0)}, room);  // back to ab, xy, ef, swapped in the room
  texts.set(0, {texts.get(2), texts.get(0), u"longer than the room"}, room);
  EXPECT_EQ(texts.get(0), u"ef");
  EXPECT_EQ(texts.get(1), u"ab");
  EXPECT_EQ(texts.get(2), u"longer than the room");
  same_given_the_room();
  EXPECT_EQ(room[room_bytes], 0xAB);  // nothing written past the room
  for (uint32_t i = 0; i < 3; ++i) texts.set(i, u"", room);
  same_given_the_room();
  texts.set(2, u"back", room);  // all empty again: the room serves again
  same_given_the_room();
  EXPECT_LT(reinterpret_cast<const unsigned char*>(texts.get(2).data()), room + sizeof room);
  EXPECT_EQ(PackedTexts::block_bytes(4, uint64_t{UINT32_MAX}), 0u);  // too large for one block
}

TEST(Utf8, RoundTripsAndReplacesMalformedInput) {
  EXPECT_EQ(text_from_utf8("K\xC3\xA9 \xF0\x9F\x98\x80"), u"K\u00E9 \U0001F600");
  EXPECT_EQ(utf8_from_text(u"K\u00E9 \U0001F600"), "K\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(text_from_utf8("a\xFF" "b\xC3"), u"a\uFFFDb\uFFFD");
  EXPECT_EQ(text_from_utf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  EXPECT_EQ(utf8_from_text(u"\xD800x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(text_from_utf8(std::string_view("a\0b", 3)), Text(u"a\0b", 3));
}

// One U+FFFD per maximal subpart of a malformed sequence, as Python, ICU and
// browsers decode it.
TEST(Utf8, OneReplacementPerMaximalSubpart) {
  struct Case {
    const char* utf8;
    const char16_t* text;
  } cases[] = {
      {"\xE2\x82", u"\uFFFD"},                        // a truncated euro sign
      {"\xE2\x82x", u"\uFFFDx"},
      {"\xF0\x9F\x98", u"\uFFFD"},
      {"\xF0\x9F\x98\xE2\x82\xAC", u"\uFFFD\u20AC"},  // the breaking byte starts anew
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                   // overlong: no lead byte
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},         // overlong: the second byte is out of range
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\x80\xBF", u"\uFFFD\uFFFD"},
      {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      // The Unicode standard's own example (its table 3-8).
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_from_utf8(c.utf8), c.text) << c.utf8;
}

}  // namespace
}  // namespace tqmapper
