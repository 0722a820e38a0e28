#pragma once
// The byte encoding of a fuzzing program, shared by the fuzzer and the seed
// corpus generator. Every byte string is a valid program: reading past the end
// gives zeros, and every choice is taken modulo its number of options.
//
// A program is a list of steps, each an operation byte and its operands:
//   kCreate        class u8, spelling u8, slot u8
//   kMake          made u8, slot u8 [, target u8, member u8, kind u8, argc u8, values..., times u8]
// Operation bytes are taken modulo kOpCount + 8; those past kOpCount repeat
// calls (most), kMake, kDrop and kCreate. A slot byte that names an object
// takes the next slot holding one when its own holds none.
//   kCallById      target u8, member u8, dispid form u8 [, raw u32], kind u8, argc u8, values..., result slot u8
//   kCallByName    target u8, member u8, name form u8 [, raw text], kind u8, argc u8, values..., result slot u8
//   kDrop          slot u8
//   kHold          client slot u8, value slot u8
//   kFailCreations mode u8, count u8   (applies to the next create or call)
//   kCopy          from slot u8, to slot u8
//   kRepeat        times u8 (2 + times % 63), by name u8 (odd), then a call as above without its operation byte;
//                  each call after the first appends its number to the texts among the arguments
//   kWalk          cursor slot u8, times u8 (1 + times % 16), by name u8 (odd), then a call as kRepeat's;
//                  before each call the cursor steps once (Enumerator::next) into one kept variable
// A value is a tag u8 and its payload (see ValueTag).

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tqmapper::fuzz {

constexpr int kSlots = 12;
constexpr size_t kMaxSteps = 64;
constexpr int kMaxArgs = 6;

enum Op : uint8_t {
  kCreate,
  kMake,
  kCallById,
  kCallByName,
  kDrop,
  kHold,
  kFailCreations,
  kCopy,
  kRepeat,
  kWalk,
  kOpCount
};

enum Made : uint8_t {
  kMakeCollection,
  kMakeDictionary,
  kMakeClient,
  kMakeClientCallingOnRelease,  // a client object that makes a late-bound call when its last reference goes
  kMakeReader,                  // a reader of the client's that overrides nothing
  kMadeCount
};

// How kCreate spells the class: its name, letter case changed, the programmatic
// identifier, the class identifier with or without braces, or a name with a NUL.
enum Spelling : uint8_t { kAsNamed, kLowerCase, kUpperCase, kProgId, kClassId, kBracedClassId, kWithNul, kSpellingCount };

enum DispidForm : uint8_t { kMemberDispid, kInterestingDispid, kRawDispid, kNearDispid, kDispidFormCount };
enum NameForm : uint8_t { kExactName, kLowerName, kUpperName, kMixedName, kRawName, kNameFormCount };

// Call kinds of kCallById and kCallByName: 0 the chosen member's own kind, then
// these (the dispatch flags alone and combined, none), last any 16 bits.
inline constexpr uint16_t kKinds[] = {1, 2, 3, 4, 5, 8, 0};
constexpr uint8_t kRawKind = sizeof kKinds / sizeof kKinds[0];

enum ValueTag : uint8_t {
  kEmpty,
  kNull,
  kMissing,
  kBool16,      // u16 bits
  kInt16,       // u8 pool index, or raw u16 when the index is 255
  kInt32,       // u8 pool index, or raw u32 when 255
  kFloat32,     // u8 pool index, or raw u32 bits when 255
  kFloat64,     // u8 pool index, or raw u64 bits when 255
  kDate,        // u8 pool index
  kPoolText,    // u8 pool index
  kRawText,     // u8 length, then that many u16 code units
  kSlotObject,  // u8 slot: the object there, or none
  kArray,       // u8 length (mod 5), then the values
  kByRef,       // u8 shape, then the value referred to (shape 255: a wrapper referring to itself)
  kSlotValue,   // u8 slot: whatever the slot holds
  kByRefSlot,   // u8 slot: a by-reference wrapper to the slot itself
  kTagCount
};

inline const std::vector<int16_t>& int16_pool() {
  static const std::vector<int16_t> pool{0, 1, -1, 2, 3, 32767, -32768};
  return pool;
}
inline const std::vector<int32_t>& int32_pool() {
  static const std::vector<int32_t> pool{0,     1,     -1,      2,          3,          32767,
                                         32768, 65536, -32769,  2147483647, -2147483647 - 1};
  return pool;
}
inline const std::vector<double>& number_pool() {
  static const std::vector<double> pool{0.0,
                                        -0.0,
                                        0.5,
                                        1.0,
                                        1.5,
                                        2.5,
                                        -0.5,
                                        -1.0,
                                        32767.0,
                                        32767.5,
                                        32768.0,
                                        2147483647.5,
                                        2147483648.0,
                                        -2147483649.0,
                                        1e300,
                                        4.9e-324,
                                        3.4028235e38,
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN()};
  return pool;
}
inline const std::vector<double>& date_pool() {
  static const std::vector<double> pool{0.0, 0.5, -1.5, 36526.75, -657434.0, 2958465.999, 2958466.0, 1e10};
  return pool;
}

// Texts that matter to keys: letter-case variants under simple case folding,
// embedded NULs, lone and paired surrogates, numbers as text and the result key's "!".
inline const std::vector<std::u16string>& text_pool() {
  static const std::vector<std::u16string> pool{
      u"",
      u"A",
      u"a",
      u"S1",
      u"s1",
      u"Duty",
      u"DUTY",
      u"Duty!X",
      u"duty!x",
      u"X",
      u"H2O",
      u"h2o",
      u"E",
      u"e",
      u"HX-100",
      u"1",
      u"2",
      u"-1",
      u"32768",
      u"2147483648",
      u" 3 ",
      u"1e400",
      u"True",
      u"abc",
      std::u16string(u"A\0B", 3),
      std::u16string(u"a\0b", 3),
      std::u16string(1, u'\0'),
      u"\xD800",
      u"\xDC00",
      u"\xD801\xDC00",
      u"\xD801\xDC28",
      u"\x00DF",
      u"\x1E9E",
      u"SS",
      u"\x017F",
      u"s",
      u"\x212A",
      u"k",
      u"\x03A3",
      u"\x03C3",
      u"\x03C2",
      u"\x0130",
      u"i",
      u"NaN",
      std::u16string(300, u'x'),
  };
  return pool;
}

inline size_t pool_index(const std::u16string& text) {
  const auto& pool = text_pool();
  for (size_t i = 0; i < pool.size(); ++i)
    if (pool[i] == text) return i;
  return 0;
}

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
  uint32_t u32() { return u16() | static_cast<uint32_t>(u16()) << 16; }
  uint64_t u64() { return u32() | static_cast<uint64_t>(u32()) << 32; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class Writer {
 public:
  Writer& u8(unsigned v) {
    bytes_.push_back(static_cast<char>(v & 0xFF));
    return *this;
  }
  Writer& u16(unsigned v) { return u8(v).u8(v >> 8); }
  Writer& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace tqmapper::fuzz
