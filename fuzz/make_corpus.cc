// Writes the fuzzer's seed corpus: the unit tests' cases as programs in the
// encoding of fuzz/program.h. Usage: tqmapper_fuzz_corpus DIRECTORY
// (the committed corpus is fuzz/corpus; rerun after changing the encoding).

#include <bit>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "binding/library.h"
#include "binding/member_table.h"
#include "fuzz/program.h"

namespace tqmapper::fuzz {
namespace {

// An encoded value.
struct V {
  // Values nest by plain concatenation: array() and by_ref() put their own bytes in front of those
  // of the values inside, and Program::append copies the result into the program unchanged.
  std::string bytes;
};

// The tag goes first and each payload number follows through u8, so a payload number has to fit a
// byte. With no payload the tag alone is the whole value, as in empty(), null() and missing().
V tagged(ValueTag tag, std::initializer_list<unsigned> payload = {}) {
  Writer w;
  w.u8(tag);
  for (unsigned b : payload) w.u8(b);
  return {w.bytes()};
}
V empty() { return tagged(kEmpty); }
V null() { return tagged(kNull); }
V missing() { return tagged(kMissing); }
// The 16 bits go low byte first: b16(1) has the payload 01 00 and b16(-1) has FF FF. They are
// taken as given rather than as a bool, so main can also encode a Bool16 whose bits are 1, neither
// 0 nor -1.
V b16(int16_t bits) { return tagged(kBool16, {static_cast<unsigned>(bits & 0xFF), static_cast<unsigned>((bits >> 8) & 0xFF)}); }
V i16(int16_t v) {
  Writer w;
  // The 255 comes between the tag and a number written in full, here and in i32, f32 and f64. The
  // cast keeps the bit pattern, so -1 is passed on as 0xFFFF.
  w.u8(kInt16).u8(255).u16(static_cast<uint16_t>(v));
  return {w.bytes()};
}
V i32(int32_t v) {
  Writer w;
  w.u8(kInt32).u8(255).u32(static_cast<uint32_t>(v));
  return {w.bytes()};
}
V f32(float v) {
  Writer w;
  // bit_cast copies the representation instead of converting the number: 1.5f becomes 0x3FC00000,
  // not 1. It also lets the NaNs that main builds from 0x7FC12345 and 0x7FC01234 keep their
  // payload bits.
  w.u8(kFloat32).u8(255).u32(std::bit_cast<uint32_t>(v));
  return {w.bytes()};
}
V f64(double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  Writer w;
  // The low half goes before the high half. For 1.5, whose bits are 0x3FF8000000000000, the two
  // words are 0 and then 0x3FF80000; swapping them would encode a different number.
  w.u8(kFloat64).u8(255).u32(static_cast<uint32_t>(bits)).u32(static_cast<uint32_t>(bits >> 32));
  return {w.bytes()};
}
V text(const std::u16string& t) {
  Writer w;
  const auto& pool = text_pool();
  bool pooled = false;
  // The match is on the whole string, case included, and an embedded NUL counts as a character
  // because the lengths are compared too. pool_index is asked only about a text this loop has
  // found. "S1" and "s1" are therefore separate texts here, and each may end up pooled or raw.
  for (size_t i = 0; i < pool.size(); ++i) pooled = pooled || pool[i] == t;
  if (pooled) {
    w.u8(kPoolText).u8(static_cast<unsigned>(pool_index(t)));
  } else {
    // A raw text carries its length in UTF-16 units in one byte, then the units, so it can state
    // at most 255. A longer text, such as the 300-unit key in main, has to come from the pool.
    // Units are written as they are, which lets a lone surrogate such as 0xD800 through.
    w.u8(kRawText).u8(static_cast<unsigned>(t.size()));
    for (char16_t c : t) w.u16(c);
  }
  return {w.bytes()};
}
V object(int slot) { return tagged(kSlotObject, {static_cast<unsigned>(slot)}); }
V array(std::initializer_list<V> elements) {
  // The count goes in front of the elements because nothing marks their end. array({}) is the tag
  // and a 0, and array({text(u"X")}) is the tag, a 1 and the bytes of the text. One byte holds the
  // count, so 255 elements is the limit.
  V v = tagged(kArray, {static_cast<unsigned>(elements.size())});
  for (const V& e : elements) v.bytes += e.bytes;
  return v;
}
// The byte after kByRef tells the two forms apart: with 0 the referred value follows at once,
// while by_ref_to_itself() writes 255 and nothing after it.
V by_ref(const V& referred) { return {tagged(kByRef, {0}).bytes + referred.bytes}; }
V by_ref_to_itself() { return tagged(kByRef, {255}); }
V by_ref_slot(int slot) { return tagged(kByRefSlot, {static_cast<unsigned>(slot)}); }

const binding::ClassTable& table(const char* class_name) {
  const binding::ClassTable* t = binding::table_named(class_name);
  // A misspelled class ends the run here, so callers can use the returned reference without a
  // check. Files written before that point stay in the directory.
  if (!t) {
    std::fprintf(stderr, "no class %s\n", class_name);
    std::exit(1);
  }
  return *t;
}

unsigned member_index(const char* class_name, const char* member, uint16_t kind) {
  // The index is the member's position in its class table, so reordering a table changes what
  // existing programs call. Name and kind must both match, because a property can have separate
  // entries for reading and writing under one name. Kinds match when they share a bit and the
  // first such entry wins. The comparison minds case, so callers use the table's spelling even
  // when the encoded call asks for another.
  const auto& members = table(class_name).members;
  for (size_t i = 0; i < members.size(); ++i)
    if (std::strcmp(members[i].name, member) == 0 && (members[i].kind & kind)) return static_cast<unsigned>(i);
  std::fprintf(stderr, "no member %s.%s\n", class_name, member);
  std::exit(1);
}

// The kind as a release call encodes it.
unsigned kind_choice(uint16_t kind) {
  // Kinds are compared as a whole here, not bit by bit as in member_index, so a combination such
  // as M | G needs an entry of its own in kKinds. A kind with no entry gives 0, the same answer as
  // the first entry.
  for (unsigned i = 0; i < kRawKind; ++i)
    if (kKinds[i] == kind) return i;
  return 0;
}

// Builds one program by appending to a single Writer, so the order of the calls in a chain is the
// order of the operations. Every step returns the object itself for chaining, and write() ends the
// chain. repeat() and walk() write nothing; they wait for the next call. Slots are numbers the
// caller picks, and nothing here checks that one is filled: the refusals program calls slot 5
// without having put anything there.
class Program {
 public:
  Program& create(const char* class_name, Spelling spelling, int slot) {
    unsigned index = 0;
    const auto& entries = binding::classes();
    // The position in this list is part of the encoding: a class is written as its index in
    // classes(), and these names take the numbers after the last one. With N classes, "Nothing" is
    // N + 2 and the empty name is N + 3.
    static const char* const extra[] = {"Collection", "Dictionary", "Nothing", ""};
    for (; index < entries.size() && std::strcmp(entries[index].name, class_name) != 0; ++index) {
    }
    // Runs only when the search above reached the end. A match past the first entry raises index
    // and so stops the loop. A match on "Collection" leaves index at entries.size(), and the
    // remaining rounds change nothing since no other entry equals it. A name found in neither list
    // keeps that number as well.
    for (unsigned e = 0; index == entries.size() && e < 4; ++e)
      if (std::strcmp(extra[e], class_name) == 0) index = static_cast<unsigned>(entries.size()) + e;
    w_.u8(kCreate).u8(index).u8(spelling).u8(static_cast<unsigned>(slot));
    return *this;
  }
  Program& make(Made made, int slot) {
    w_.u8(kMake).u8(made).u8(static_cast<unsigned>(slot));
    return *this;
  }
  // A client object that calls `member` of the object in `target` `times` times when released.
  Program& make_calling_client(int slot, int target, const char* class_name, const char* member, uint16_t kind,
                               std::initializer_list<V> args, int times = 1) {
    w_.u8(kMake).u8(kMakeClientCallingOnRelease).u8(static_cast<unsigned>(slot)).u8(static_cast<unsigned>(target));
    // The member is looked up in the class of the object in `target`, not in that of the client
    // being made. The kind goes in as it is, without the 1 that ordinary calls add to it.
    w_.u8(member_index(class_name, member, kind)).u8(kind_choice(kind)).u8(static_cast<unsigned>(args.size()));
    for (const V& a : args) append(a);
    // Stored as one less than the count, so the default of one call is a 0 and `times` must be at
    // least 1.
    w_.u8(static_cast<unsigned>(times - 1));
    return *this;
  }
  // A call by name, spelled as in `form`, of the object in `target` (of class `class_name`).
  Program& call(int target, const char* class_name, const char* member, uint16_t kind, std::initializer_list<V> args,
                int result_slot, NameForm form = kExactName) {
    // This has to come first: with a repeat or walk pending, operation() writes that prefix in
    // place of the call's own operation byte, and the rest of the call is laid out the same way
    // after it.
    operation(kCallByName);
    w_.u8(static_cast<unsigned>(target)).u8(member_index(class_name, member, kind)).u8(form).u8(0x5A);
    return finish_call(kind, args, result_slot);
  }
  // Takes a vector because an initializer list cannot be filled at run time, which main needs when
  // it derives arguments from a member's parameters. The bytes after the member must stay in step
  // with finish_call, which does the same for the other calls.
  Program& call_list(int target, const char* class_name, const char* member, uint16_t kind, const std::vector<V>& args,
                     int result_slot) {
    operation(kCallById);
    w_.u8(static_cast<unsigned>(target)).u8(member_index(class_name, member, kind)).u8(kMemberDispid);
    w_.u8(kind_choice(kind) + 1).u8(static_cast<unsigned>(args.size()));
    for (const V& a : args) append(a);
    w_.u8(static_cast<unsigned>(result_slot));
    return *this;
  }
  Program& call_by_id(int target, const char* class_name, const char* member, uint16_t kind,
                      std::initializer_list<V> args, int result_slot) {
    // Unlike call(), no name spelling is encoded: the member index is followed by kMemberDispid.
    operation(kCallById);
    w_.u8(static_cast<unsigned>(target)).u8(member_index(class_name, member, kind)).u8(kMemberDispid);
    return finish_call(kind, args, result_slot);
  }
  Program& call_raw_dispid(int target, int32_t dispid, uint16_t kind, std::initializer_list<V> args, int result_slot) {
    // The operation is written directly and not through operation(), so this is a single call. The
    // 0 takes the place of the member index, which a raw dispid has no use for. The cast carries
    // negative dispids over: -4, the standard one for enumeration, becomes 0xFFFFFFFC.
    w_.u8(kCallById).u8(static_cast<unsigned>(target)).u8(0).u8(kRawDispid).u32(static_cast<uint32_t>(dispid));
    return finish_call(kind, args, result_slot);
  }
  // The next call made `times` times, its texts numbered after the first.
  Program& repeat(int times) {
    // Only remembered until operation() uses it. From 2 up it turns the next call into a repeat;
    // at 1 the call is written as an ordinary one.
    repeats_ = times;
    return *this;
  }
  // The next call made `times` times, the cursor in `cursor` stepping before each.
  Program& walk(int cursor, int times) {
    // `cursor` is the slot of an enumerator and must not be negative, since a negative value
    // stands for no walk. A walk takes precedence over a repeat, so both can share the count.
    walk_cursor_ = cursor;
    repeats_ = times;
    return *this;
  }
  Program& drop(int slot) {
    w_.u8(kDrop).u8(static_cast<unsigned>(slot));
    return *this;
  }
  Program& hold(int client, int value) {
    w_.u8(kHold).u8(static_cast<unsigned>(client)).u8(static_cast<unsigned>(value));
    return *this;
  }
  Program& copy(int from, int to) {
    w_.u8(kCopy).u8(static_cast<unsigned>(from)).u8(static_cast<unsigned>(to));
    return *this;
  }
  // The next create or call: 'x' in `outcomes` fails that creation.
  Program& fail_creations(const char* outcomes) {
    unsigned mask = 0;
    // Character i decides bit i: "x.x" gives binary 101, or 5, so the first and third creations
    // fail and the second succeeds. Any character but 'x' lets its creation through, and
    // characters after the eighth are ignored. This is an operation of its own, so it belongs
    // directly before the create or call it is meant for.
    for (unsigned i = 0; outcomes[i] && i < 8; ++i)
      if (outcomes[i] == 'x') mask |= 1u << i;
    w_.u8(kFailCreations).u8(1).u8(mask);
    return *this;
  }
  void write(const std::string& directory, const char* name) const {
    const std::string path = directory + "/" + name;
    // Binary mode keeps a 0x0A byte from being expanded on Windows. An existing file of that name
    // is replaced, but the directory must already exist.
    FILE* f = std::fopen(path.c_str(), "wb");
    // The order of the tests matters: a failed open stops before fwrite can see a null file. The
    // result of fclose counts too, because buffered bytes may reach the disk only then, and a full
    // disk would otherwise leave a short file unnoticed.
    if (!f || std::fwrite(w_.bytes().data(), 1, w_.bytes().size(), f) != w_.bytes().size() || std::fclose(f) != 0) {
      std::perror(path.c_str());
      std::exit(1);
    }
  }

 private:
  // Chooses how the next call starts. The counts are stored less their smallest value: repeat(60)
  // writes 58, since a repeat is at least 2, and walk(4, 3) writes the cursor 4 and then 2, since
  // a walk is at least 1. The closing 1 or 0 says whether the call is by name or by id, which the
  // replaced operation byte would have told.
  void operation(Op call) {
    if (walk_cursor_ >= 0) {
      w_.u8(kWalk).u8(static_cast<unsigned>(walk_cursor_)).u8(static_cast<unsigned>(repeats_ - 1));
      w_.u8(call == kCallByName ? 1 : 0);
    } else if (repeats_ >= 2) {
      w_.u8(kRepeat).u8(static_cast<unsigned>(repeats_ - 2)).u8(call == kCallByName ? 1 : 0);
    } else {
      w_.u8(call);
    }
    // A prefix covers one call only. Without this reset, the single Add after repeat(50) and its
    // Remove in the container program would be repeated as well.
    repeats_ = 0;
    walk_cursor_ = -1;
  }
  void append(const V& v) {
    // The cast matters where char is signed: a 0xFF byte would otherwise widen to 0xFFFFFFFF
    // before reaching u8.
    for (char c : v.bytes) w_.u8(static_cast<unsigned char>(c));
  }
  Program& finish_call(uint16_t kind, std::initializer_list<V> args, int result_slot) {
    // The kind is written plus one, so this byte is never 0 in a call. The argument count must
    // come before the arguments, which vary in length, and the result slot comes last.
    w_.u8(kind_choice(kind) + 1).u8(static_cast<unsigned>(args.size()));
    for (const V& a : args) append(a);
    w_.u8(static_cast<unsigned>(result_slot));
    return *this;
  }
  Writer w_;
  int repeats_ = 0;
  // -1 rather than 0 means no walk, because slot 0 can hold a cursor.
  int walk_cursor_ = -1;
};

// Kinds can be combined, as in the M | G of the calls on dispid 0, which ask for a method or a
// property read at once.
constexpr uint16_t M = binding::kMethod, G = binding::kPropertyGet, P = binding::kPropertyPut;

}  // namespace
}  // namespace tqmapper::fuzz

// Each chain below starts from a fresh Program, so slot numbers and pending repeats do not carry
// over from one file to the next. The exit status is 2 for wrong usage, 1 when a lookup or a write
// fails and 0 once all the files are written.
int main(int argc, char** argv) {
  using namespace tqmapper::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];

  // The typical road, late-bound: streams, results by reference, Results, enumeration.
  Program()
      .create("MapperStreams", kAsNamed, 0)
      .call(0, "MapperStreams", "Add", M, {text(u"S1")}, 1)
      .call(0, "MapperStreams", "Add", M, {text(u"s1")}, 2, kUpperName)
      .call(1, "MapperStream", "Add", M, {text(u"T"), by_ref(text(u"300")), by_ref(text(u"K"))}, 3)
      .call(1, "MapperStream", "Add", M, {text(u"X"), f64(0.25), missing(), text(u"H2O")}, 3)
      .call(1, "MapperStream", "Add", M, {text(u"x"), f64(0.7), text(u"-"), text(u"h2o")}, 3)
      .call(1, "MapperStream", "Item", M, {text(u"X!H2O")}, 4)
      .call(1, "MapperStream", "Results", G, {}, 5)
      .call_raw_dispid(5, 0, M | G, {i32(2)}, 6)
      .call_raw_dispid(0, -4, M, {}, 7)
      .call(0, "MapperStreams", "Add", M, {text(u"S2")}, 8)
      .call(7, "Enumerator", "Next", M, {i32(5)}, 9)
      .call(0, "MapperStreams", "Delete", M, {i32(1)}, 10)
      .call(0, "MapperStreams", "Item", M, {f64(2147483648.0)}, 10)
      .write(dir, "streams");

  // The error tally and values a client put in it.
  Program()
      .create("MapperBlock", kLowerCase, 0)
      .call(0, "MapperBlock", "AddError", M, {text(u"E")}, 1)
      .call(0, "MapperBlock", "AddError", M, {text(u"E")}, 1)
      .call(0, "MapperBlock", "AddError", M, {text(u"e")}, 1)
      .call(0, "MapperBlock", "Errors", G, {}, 2)
      .call(2, "Dictionary", "Item", G, {text(u"E")}, 3)
      .call(2, "Dictionary", "Add", M, {text(u"abc"), text(u"abc")}, 3)
      .call(0, "MapperBlock", "AddError", M, {text(u"abc")}, 3)
      .call(2, "Dictionary", "Add", M, {text(u"1"), i32(40000)}, 3)
      .call(0, "MapperBlock", "AddError", M, {text(u"1")}, 3)
      .call(2, "Dictionary", "Item", P, {text(u"E"), i16(32767)}, 3)
      .call(0, "MapperBlock", "AddError", M, {text(u"E")}, 3)
      .call(0, "MapperBlock", "Add", M, {text(u"Duty"), text(u"5"), text(u"kW"), text(u"X")}, 4)
      .call(0, "MapperBlock", "Add", M, {text(u"DUTY"), text(u"7"), text(u"W"), text(u"x")}, 5)
      .call(0, "MapperBlock", "Add", M, {text(u"Duty"), text(u"1"), null(), array({text(u"X")})}, 5)
      .write(dir, "block_tally");

  // The keyed collection: keys ignoring case, before/after, positions at the edges.
  Program()
      .make(kMakeCollection, 0)
      .call(0, "Collection", "Add", M, {i32(1), text(u"A")}, 1)
      .call(0, "Collection", "Add", M, {i32(2), text(u"a")}, 1)
      .call(0, "Collection", "Add", M, {i32(3), missing(), text(u"A")}, 1)
      .call(0, "Collection", "Add", M, {i32(4), missing(), missing(), i32(1)}, 1)
      .call(0, "Collection", "Add", M, {i32(5), text(u"B"), text(u"A"), text(u"A")}, 1)
      .call(0, "Collection", "Add", M, {i32(6), text(u"\xD800")}, 1)
      .call(0, "Collection", "Add", M, {i32(7), text(u"\x212A")}, 1)
      .call(0, "Collection", "Add", M, {i32(8), text(u"k")}, 1)
      .call(0, "Collection", "Add", M, {i32(9), text(std::u16string(u"A\0B", 3))}, 1)
      .call(0, "Collection", "Item", M, {f64(2.5)}, 2)
      .call(0, "Collection", "Item", M, {i32(32768)}, 2)
      .call(0, "Collection", "Item", M, {f64(2147483648.0)}, 2)
      .call(0, "Collection", "Item", M, {i32(-1)}, 2)
      .call(0, "Collection", "_NewEnum", M, {}, 3)
      .call(3, "Enumerator", "Next", M, {i32(1)}, 4)
      .call(0, "Collection", "Remove", M, {i32(1)}, 4)
      .call(3, "Enumerator", "Skip", M, {i32(2)}, 4)
      .call(0, "Collection", "Remove", M, {text(u"a")}, 4)
      .call(0, "Collection", "Remove", M, {i32(0)}, 4)
      .call(3, "Enumerator", "Clone", M, {}, 5)
      .drop(0)
      .call(5, "Enumerator", "Next", M, {i32(32767)}, 6)
      .write(dir, "collection");

  // The dictionary: number keys by value, compare modes, renaming, reading adds.
  Program()
      .make(kMakeDictionary, 0)
      .call(0, "Dictionary", "Add", M, {i32(1), text(u"x")}, 1)
      .call(0, "Dictionary", "Add", M, {f64(1.0), text(u"y")}, 1)
      .call(0, "Dictionary", "Add", M, {text(u"A"), i32(1)}, 1)
      .call(0, "Dictionary", "Add", M, {text(u"a"), i32(2)}, 1)
      .call(0, "Dictionary", "CompareMode", P, {i32(1)}, 1)
      .call(0, "Dictionary", "RemoveAll", M, {}, 1)
      .call(0, "Dictionary", "CompareMode", P, {i32(1)}, 1)
      .call(0, "Dictionary", "Add", M, {text(u"\x03A3"), i32(1)}, 1)
      .call(0, "Dictionary", "Add", M, {text(u"\x03C3"), i32(2)}, 1)
      .call(0, "Dictionary", "Key", P, {text(u"\x03C3"), text(u"B")}, 1)
      .call(0, "Dictionary", "Item", G, {text(u"Q")}, 1)
      .call(0, "Dictionary", "Add", M, {f64(std::numeric_limits<double>::quiet_NaN()), null()}, 1)
      .call(0, "Dictionary", "Add", M, {f64(-0.0), empty()}, 1)
      .call(0, "Dictionary", "Add", M, {i32(0), empty()}, 1)
      .call(0, "Dictionary", "Add", M, {object(0), object(0)}, 1)
      .call(0, "Dictionary", "HashVal", G, {f64(std::numeric_limits<double>::quiet_NaN())}, 1)
      .call(0, "Dictionary", "Keys", M, {}, 2)
      .call(0, "Dictionary", "Items", M, {}, 3)
      .call(0, "Dictionary", "Remove", M, {text(u"b")}, 4)
      .call(0, "Dictionary", "Exists", M, {array({})}, 4)
      .call(0, "Dictionary", "_NewEnum", M, {}, 5)
      .write(dir, "dictionary");

  // Components: upsert by identifier, trapped Item, failing creations.
  Program()
      .create("MapperComponents", kProgId, 0)
      .call(0, "MapperComponents", "Add", M, {text(u"H2O"), text(u"Water")}, 1)
      .call(0, "MapperComponents", "Add", M, {text(u"h2o"), text(u"Steam")}, 2)
      .call(0, "MapperComponents", "Item", M, {i16(0)}, 3)
      .call(0, "MapperComponents", "Item", M, {i32(-1)}, 3)
      .call(0, "MapperComponents", "Item", M, {null()}, 3)
      .call(0, "MapperComponents", "Delete", M, {text(u"zz")}, 3)
      .call(0, "MapperComponents", "Delete", M, {i32(9)}, 3)
      .call(1, "MapperComponent", "DisplayName", P, {text(u"W")}, 3)
      .call(1, "MapperComponent", "Add", M, {text(u"MW"), text(u"18.015"), text(u"g/mol")}, 3)
      .call(1, "MapperComponent", "Add", M, {text(u"mw"), text(u"99")}, 3)
      .call(1, "MapperComponent", "Add", M, {text(u"P"), text(u"1"), object(1)}, 3)
      .fail_creations("x.x")
      .call(0, "MapperComponents", "Add", M, {text(u"A"), text(u"x")}, 4)
      .fail_creations("x")
      .call(0, "MapperComponents", "Add", M, {text(u"B"), empty()}, 4)
      .call(0, "MapperComponents", "NewEnum", M, {}, 5)
      .write(dir, "components");

  // Blocks filed by display name; connectivity and graphics reached by Int16 positions.
  Program()
      .create("MapperBlocks", kUpperCase, 0)
      .call(0, "MapperBlocks", "Add", M, {text(u"Heater"), empty(), text(u"Heater"), text(u"Heater")}, 1)
      .call(0, "MapperBlocks", "Add", M, {text(u"B7"), empty(), text(u"HeatX"), text(u"HX-100")}, 1)
      .call(0, "MapperBlocks", "Item", M, {text(u"B7")}, 2)
      .call(0, "MapperBlocks", "Delete", M, {text(u"hx-100")}, 2)
      .create("MapperConnectivity", kClassId, 3)
      .call(3, "MapperConnectivity", "OID", P, {text(u"12")}, 4)
      .call(3, "MapperConnectivity", "Add", M, {text(u"F1"), text(u"T"), by_ref(b16(1))}, 4)
      .call(3, "MapperConnectivity", "Item", M, {f64(1.0)}, 5)
      .call(3, "MapperConnectivity", "Item", M, {i32(40000)}, 5)
      .call(3, "MapperConnectivity", "Delete", M, {i16(32767)}, 5)
      .create("MapperStreamGraphic", kBracedClassId, 6)
      .call(6, "MapperStreamGraphic", "Add", M, {f32(std::bit_cast<float>(0x7FC12345u)), f64(1.5)}, 7)
      .call(6, "MapperStreamGraphic", "Delete", M, {i16(-1)}, 8)
      .call(6, "MapperStreamGraphic", "Item", M, {i16(1)}, 8)
      .create("MapperBlockGraphic", kAsNamed, 9)
      .call(9, "MapperBlockGraphic", "ScaleFactor", P, {f32(std::bit_cast<float>(0x7FC01234u))}, 10)
      .call(9, "MapperBlockGraphic", "ScaleFactor", P, {f64(1e300)}, 10)
      .call(9, "MapperBlockGraphic", "Reflect", P, {b16(1)}, 10)
      .write(dir, "blocks_and_graphics");

  // Flowsheets are values, sheet connections filed under their first stream.
  Program()
      .create("MapperFlowsheets", kAsNamed, 0)
      .call(0, "MapperFlowsheets", "Add", M, {text(u"FS1")}, 1)
      .call(0, "MapperFlowsheets", "Add", M, {text(u"FS1")}, 1)
      .call(0, "MapperFlowsheets", "Item", M, {text(u"FS1")}, 1)
      .call(0, "MapperFlowsheets", "Item", M, {i32(2)}, 1)
      .call(0, "MapperFlowsheets", "NewEnum", M, {}, 2)
      .create("MapperSheetConnections", kAsNamed, 3)
      .call(3, "MapperSheetConnections", "Add", M, {text(u"S1"), text(u"S2"), i32(1)}, 4)
      .call(3, "MapperSheetConnections", "Add", M, {text(u"s1"), text(u"X"), f64(2.5)}, 5)
      .call(3, "MapperSheetConnections", "Item", M, {text(u"S1")}, 5)
      .call(3, "MapperSheetConnections", "Delete", M, {text(u"S1")}, 5)
      .write(dir, "flowsheets_and_connections");

  // Refused creations and the dispatcher's failures.
  Program()
      .create("ITQMapperReader", kAsNamed, 0)
      .create("ITQMapperReader", kProgId, 0)
      .create("ITQMapperReader", kClassId, 0)
      .create("Collection", kAsNamed, 0)
      .create("Nothing", kAsNamed, 0)
      .create("", kAsNamed, 0)
      .create("MapperStream", kWithNul, 0)
      .create("MapperStream", kAsNamed, 0)
      .call_raw_dispid(0, 0x60030099, M, {}, 1)
      .call_raw_dispid(0, 0, M | G, {i32(1)}, 1)
      .call_raw_dispid(0, 0x68030001, P, {empty()}, 1)
      .call(0, "MapperStream", "Count", M, {i32(1)}, 1)
      .call(0, "MapperStream", "Add", M, {text(u"T")}, 1)
      .call(0, "MapperStream", "Add", M, {missing(), text(u"1")}, 1)
      .call(0, "MapperStream", "Add", M, {null(), text(u"1")}, 1)
      .call(0, "MapperStream", "ID", P, {array({})}, 1)
      .call(0, "MapperStream", "Add", M, {by_ref_to_itself(), by_ref_slot(0)}, 1)
      .call(5, "MapperStream", "Count", M, {}, 1)
      .write(dir, "refusals_and_dispatch_failures");

  // Every member of every creatable class once, with arguments of its types.
  const char* const groups[][7] = {
      {"MapperResult", "MapperComponent", "MapperComponents", "MapperStream", "MapperStreams", nullptr},
      {"MapperBlock", "MapperBlocks", "MapperPort", "MapperConnectivity", "MapperPoint", nullptr},
      {"MapperFlowsheets", "MapperSheetConnection", "MapperSheetConnections", "MapperBlockGraphic",
       "MapperStreamGraphic", nullptr},
  };
  // Runs parallel to `groups`: entry g names the file for row g. A new row needs a name here and a
  // higher bound in the loop below.
  const char* const group_files[] = {"every_member_results", "every_member_blocks_topology",
                                     "every_member_flowsheets_graphics"};
  for (int g = 0; g < 3; ++g) {
    Program every;
    // The nullptr ends a row, so each row must keep at least one. The position in the row is also
    // the object's slot: the five classes of the first row fill slots 0 to 4.
    for (int c = 0; groups[g][c]; ++c) {
      const char* name = groups[g][c];
      every.create(name, kAsNamed, c);
      // The members are read from the table as it is now, so one added to a class enters the
      // corpus at the next run without a change here.
      const auto& members = table(name).members;
      for (const auto& m : members) {
        std::vector<V> args;
        for (const auto& p : m.params) {
          // One value per kind of parameter. Int16 parameters get an Int32 1, like Int32 ones, and
          // Float32 parameters get a Float64 1.5, so the argument is not always of the exact
          // declared type.
          switch (p.type) {
            case tqmapper::binding::Type::Int16:
            case tqmapper::binding::Type::Int32: args.push_back(i32(1)); break;
            case tqmapper::binding::Type::Float32:
            case tqmapper::binding::Type::Float64: args.push_back(f64(1.5)); break;
            // -1, all bits set, is Automation's True.
            case tqmapper::binding::Type::Bool16: args.push_back(b16(-1)); break;
            // Every type not named above, not just strings, receives the text "A".
            default: args.push_back(text(u"A")); break;
          }
        }
        // Results all go to slot 11, beyond the slots used for the objects, so no call replaces an
        // object that later calls still need.
        every.call_list(c, name, m.name, m.kind, args, 11);
      }
    }
    every.write(dir, group_files[g]);
  }

  // Containers at a size: long keys added and removed until their store compacts.
  const std::u16string long_key(300, u'x');
  // The repeat counts leave something behind: 60 long keys are added and 50 removals follow, and
  // the stream gets 64 additions against 30 deletions at position 1. The texts of both Collection
  // runs are numbered alike, so the removals name keys that the additions made.
  Program()
      .make(kMakeCollection, 0)
      .repeat(60)
      .call(0, "Collection", "Add", M, {i32(1), text(long_key)}, 1)
      .repeat(50)
      .call(0, "Collection", "Remove", M, {text(long_key)}, 1)
      .call(0, "Collection", "Add", M, {i32(2), text(u"k")}, 1)
      .create("MapperStream", kAsNamed, 2)
      .repeat(64)
      .call(2, "MapperStream", "Add", M, {text(u"P"), text(u"1"), empty(), text(u"X")}, 3)
      .repeat(30)
      .call(2, "MapperStream", "Delete", M, {i32(1)}, 3)
      .create("MapperConnectivity", kAsNamed, 4)
      .repeat(64)
      .call(4, "MapperConnectivity", "Add", M, {text(u"F"), text(u"T"), b16(-1)}, 5)
      .write(dir, "containers_at_size");

  // A C++ loop's cursor steps while the list loses the element its variable
  // holds, whose release runs a client's call that changes the list.
  Program()
      .make(kMakeCollection, 0)
      .make_calling_client(1, 0, "Collection", "Add", M, {i32(7), missing(), i32(1)}, 8)
      .call(0, "Collection", "Add", M, {array({object(1)})}, 2)
      .drop(1)
      .call(0, "Collection", "Add", M, {text(u"x")}, 2)
      .make(kMakeDictionary, 3)
      .call(0, "Collection", "Add", M, {object(3)}, 2)
      .drop(3)
      .call(0, "Collection", "_NewEnum", M, {}, 4)
      .walk(4, 3)
      .call(0, "Collection", "Remove", M, {i32(1)}, 5)
      .write(dir, "cursor_walk_with_client_code");

  // A reader that overrides nothing answers every member with its default.
  Program()
      .make(kMakeReader, 0)
      .call(0, "ITQMapperReader", "OpenResultsFile", M, {by_ref(text(u"file.txt")), text(u"")}, 1)
      .call(0, "ITQMapperReader", "BlockResults", M, {text(u"B"), by_ref(null()), text(u"")}, 1)
      .call(0, "ITQMapperReader", "StreamGraphic", M, {text(u"S1"), text(u"FS1")}, 1)
      .call(0, "ITQMapperReader", "ScaleFactor", M, {}, 1)
      .call(0, "ITQMapperReader", "OpenGraphicsFile", M, {array({})}, 1)
      .write(dir, "reader");

  // Cycles a client makes, and client code run while the library releases.
  Program()
      .make(kMakeCollection, 0)
      .make(kMakeClient, 1)
      .call(0, "Collection", "Add", M, {object(1), text(u"me")}, 2)
      .hold(1, 0)
      .create("MapperStream", kAsNamed, 3)
      .call(3, "MapperStream", "Results", G, {}, 4)
      .call(4, "Collection", "Add", M, {object(3)}, 5)
      .make(kMakeDictionary, 6)
      .call(6, "Dictionary", "Add", M, {object(6), object(6)}, 7)
      .make_calling_client(8, 0, "Collection", "Remove", M, {i32(1)})
      .call(0, "Collection", "Add", M, {object(8)}, 9)
      .drop(8)
      .call(0, "Collection", "Remove", M, {i32(2)}, 9)
      .copy(4, 10)
      .drop(0)
      .drop(1)
      .drop(3)
      .drop(4)
      .drop(6)
      .write(dir, "cycles_and_client_code");
  return 0;
}
