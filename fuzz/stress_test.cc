// The containers at scale: a million results in one stream, a hundred thousand
// blocks with tallies, nested enumeration while deleting, and objects shared by
// several containers released in every order. Every test ends with no more
// live objects than it started with.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "core/leak_check.h"
#include "core/platform.h"
#include "results/block.h"
#include "results/stream.h"

namespace tqmapper {
namespace {

class StressTest : public LeakCheckedTest {};

Text numbered(const char* prefix, int i) { return text_from_utf8(prefix + std::to_string(i)); }

Text id_of(const Variant& element) { return ref_cast<MapperStream>(to_object(element))->ID(); }
Text name_of(const Variant& element) { return ref_cast<MapperResult>(to_object(element))->Name(); }

TEST_F(StressTest, AMillionResultsInOneStream) {
  constexpr int kResults = 1000000;
  auto stream = make<MapperStream>();
  for (int i = 0; i < kResults; ++i) stream->Add(numbered("r", i), u"1", Variant(u"K"));
  ASSERT_EQ(stream->Count(), kResults);

  // A second report of a result updates it in place, under any letter case.
  for (int i = 0; i < kResults; i += 9973) {
    auto again = stream->Add(numbered("R", i), u"2");
    EXPECT_EQ(again->Name(), numbered("r", i));
    EXPECT_EQ(stream->Item(Variant(numbered("r", i))), again);
  }
  ASSERT_EQ(stream->Count(), kResults);
  EXPECT_EQ(stream->Item(Variant(kResults))->Name(), numbered("r", kResults - 1));

  // The enumeration yields every result once, in the order added.
  auto results = stream->Results();
  auto cursor = results->NewEnum();
  Variant element;
  int seen = 0;
  bool in_order = true;
  while (cursor->next(element)) in_order = in_order && name_of(element) == numbered("r", seen++);
  EXPECT_EQ(seen, kResults);
  EXPECT_TRUE(in_order);

  // Deleting from the end, by key and by position.
  for (int i = kResults - 1; i >= kResults - 1000; i -= 2) {
    stream->Delete(Variant(numbered("R", i)));
    stream->Delete(Variant(stream->Count()));
  }
  EXPECT_EQ(stream->Count(), kResults - 1000);
  EXPECT_EQ(TQ_ERROR_NUMBER(stream->Item(Variant(numbered("r", kResults - 1)))), 5);
  EXPECT_EQ(stream->Item(Variant(u"r0"))->Name(), u"r0");
}

TEST_F(StressTest, AHundredThousandBlocksWithTallies) {
  constexpr int kBlocks = 100000;
  auto blocks = make<MapperBlocks>();
  for (int i = 0; i < kBlocks; ++i) {
    auto block = blocks->Add(numbered("B", i), u"", u"Heater", numbered("Block ", i));
    for (int report = 0; report < 3; ++report) block->AddError(numbered("E", i % 7));
    block->AddError(u"F");
    block->Add(u"Duty", numbered("", i), Variant(u"kW"));
  }
  ASSERT_EQ(blocks->Count(), kBlocks);
  // The same display name finds the block again rather than adding one.
  EXPECT_EQ(ObjectRef(blocks->Add(u"x", u"", u"", u"BLOCK 42")), blocks->Item(Variant(u"Block 42")));
  ASSERT_EQ(blocks->Count(), kBlocks);

  auto cursor = blocks->NewEnum();
  Variant element;
  int seen = 0, tallies_right = 0;
  while (cursor->next(element)) {
    auto block = ref_cast<MapperBlock>(to_object(element));
    auto errors = block->Errors();
    const Variant keys = errors->Keys();
    const VariantArray& order = *keys.if_array();
    // The latest report moves last: E first, then F.
    if (errors->Count() == 2 && to_text(order[0]) == numbered("E", seen % 7) && to_text(order[1]) == u"F" &&
        to_int32(errors->Item(order[0])) == 3 && to_int32(errors->Item(order[1])) == 1 &&
        block->Item(Variant(u"duty"))->Value() == numbered("", seen))
      ++tallies_right;
    ++seen;
  }
  EXPECT_EQ(seen, kBlocks);
  EXPECT_EQ(tallies_right, kBlocks);
}

// Streams of results, walked with one cursor inside another while both lists
// lose elements ahead of their cursors: each cursor yields exactly the survivors.
TEST_F(StressTest, NestedEnumerationWhileDeleting) {
  constexpr int kStreams = 2000, kResultsEach = 50;
  auto streams = make<MapperStreams>();
  for (int s = 0; s < kStreams; ++s) {
    auto stream = streams->Add(numbered("S", s));
    for (int r = 0; r < kResultsEach; ++r) stream->Add(numbered("P", r), u"1");
  }
  auto outer = streams->NewEnum();
  Variant element;
  int streams_seen = 0, inner_right = 0;
  bool outer_right = true;
  while (outer->next(element)) {
    // The stream after this one goes before the cursor reaches it.
    outer_right = outer_right && id_of(element) == numbered("S", 2 * streams_seen);
    ++streams_seen;
    if (streams->Count() >= streams_seen + 1) streams->Delete(Variant(streams_seen + 1));
    auto stream = ref_cast<MapperStream>(to_object(element));
    auto inner = stream->Results()->NewEnum();
    Variant result;
    int results_seen = 0;
    bool right = true;
    while (inner->next(result)) {
      right = right && name_of(result) == numbered("P", 2 * results_seen);
      ++results_seen;
      // The next result goes, by key, before the cursor reaches it.
      if (2 * results_seen - 1 < kResultsEach) stream->Delete(Variant(numbered("p", 2 * results_seen - 1)));
    }
    if (right && results_seen == kResultsEach / 2 && stream->Count() == kResultsEach / 2) ++inner_right;
  }
  EXPECT_TRUE(outer_right);
  EXPECT_EQ(streams_seen, kStreams / 2);
  EXPECT_EQ(streams->Count(), kStreams / 2);
  EXPECT_EQ(inner_right, kStreams / 2);

  // A cursor keeps its list alive after its owner goes, and one over a list
  // emptied behind it simply ends.
  auto stream = ref_cast<MapperStream>(streams->Item(Variant(1)));
  auto cursor = stream->Results()->NewEnum();
  auto clone = cursor->Clone();
  ASSERT_TRUE(cursor->next(element));
  while (stream->Count() > 0) stream->Delete(Variant(1));
  streams = nullptr;
  stream = nullptr;
  EXPECT_FALSE(cursor->next(element));
  EXPECT_FALSE(clone->next(element));
  EXPECT_FALSE(clone->Skip(1));
}

// The same objects in a collection, a dictionary, a stream's results and a
// client's own list, the holders released in each of the 24 orders: every
// object lives exactly as long as one holder still holds it.
TEST_F(StressTest, SharedObjectsReleasedInEveryOrder) {
  constexpr int kShared = 200;
  std::array<int, 4> order{0, 1, 2, 3};
  int orders = 0;
  do {
    const int64_t before = Object::live_objects();
    std::vector<ObjectRef> shared;
    for (int i = 0; i < kShared; ++i) shared.push_back(make<MapperResult>());
    auto collection = make_collection();
    auto dictionary = make_dictionary();
    auto stream = make<MapperStream>();
    std::vector<ObjectRef> client_list;
    for (int i = 0; i < kShared; ++i) {
      collection->Add(Variant(shared[i]), Variant(numbered("k", i)));
      dictionary->Add(Variant(shared[i]), Variant(shared[(i + 1) % kShared]));  // objects as keys and as items
      stream->Results()->Add(Variant(shared[kShared - 1 - i]));
      client_list.push_back(shared[i]);
    }
    const int64_t holders_alive = Object::live_objects();
    shared.clear();  // the holders are all that hold the objects now
    EXPECT_EQ(Object::live_objects(), holders_alive);
    for (int step = 0; step < 4; ++step) {
      const bool last = step == 3;
      switch (order[step]) {
        case 0: collection = nullptr; break;
        case 1: dictionary = nullptr; break;
        case 2: stream = nullptr; break;
        case 3: client_list.clear(); break;
      }
      if (!last) {
        EXPECT_GE(Object::live_objects(), before + kShared) << "an object died while still held";
      }
    }
    EXPECT_EQ(Object::live_objects(), before) << "order " << order[0] << order[1] << order[2] << order[3];
    ++orders;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 24);
}

}  // namespace
}  // namespace tqmapper
