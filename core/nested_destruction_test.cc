#include "core/nested_destruction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/collection.h"
#include "core/dictionary.h"
#include "core/leak_check.h"

namespace tqmapper {
namespace {

// Deep enough that destroying level by level overflowed the stack.
constexpr int kDepth = 150'000;

enum class Level { Collection, Dictionary, Array, Enumerator };

// A value of kind `level` that holds `inner` and nothing else.
Variant around(Level level, Variant inner) {
  switch (level) {
    case Level::Collection: {
      auto list = make<Collection>();
      list->append(std::move(inner));
      return Variant(list);
    }
    case Level::Dictionary: {
      auto dictionary = make_scripting_dictionary();
      dictionary->Add(Variant(int32_t{1}), inner);
      return Variant(dictionary);
    }
    case Level::Array: return Variant::array({std::move(inner)});
    case Level::Enumerator: {
      auto list = make<Collection>();
      list->append(std::move(inner));
      return Variant(list->NewEnum());  // the cursor holds its list
    }
  }
  return Variant();
}

struct Nesting {
  const char* name;
  std::vector<Level> cycle;  // the kinds from the inside out, repeated
};

const Nesting kNestings[] = {
    {"collections in collections", {Level::Collection}},
    {"dictionaries in dictionaries", {Level::Dictionary}},
    {"arrays of arrays", {Level::Array}},
    {"enumerators over lists of enumerators", {Level::Enumerator}},
    {"dictionaries in arrays", {Level::Dictionary, Level::Array}},
    {"mixed", {Level::Collection, Level::Array, Level::Dictionary, Level::Enumerator, Level::Array}},
};

// Every level from the innermost (a text) out; each holds the one before it.
std::vector<Variant> nested(const Nesting& nesting) {
  std::vector<Variant> levels{Variant(Text(u"innermost"))};
  levels.reserve(kDepth + 1);
  for (int i = 0; i < kDepth; ++i)
    levels.push_back(around(nesting.cycle[static_cast<size_t>(i) % nesting.cycle.size()], levels.back()));
  return levels;
}

class NestedDestructionTest : public LeakCheckedTest {};

// Each order ends with every level destroyed by the last release.
TEST_F(NestedDestructionTest, LevelsReleasedInEveryOrder) {
  enum class Order { InsideOut, OutsideIn, Shuffled, EveryOtherThenRest };
  for (const Nesting& nesting : kNestings) {
    for (Order order : {Order::InsideOut, Order::OutsideIn, Order::Shuffled, Order::EveryOtherThenRest}) {
      const int64_t live = Object::live_objects();
      std::vector<Variant> levels = nested(nesting);
      std::vector<size_t> sequence(levels.size());
      for (size_t i = 0; i < sequence.size(); ++i) sequence[i] = i;
      switch (order) {
        case Order::InsideOut: break;  // the outermost last: its release frees the whole nesting
        case Order::OutsideIn: std::reverse(sequence.begin(), sequence.end()); break;
        case Order::Shuffled: std::shuffle(sequence.begin(), sequence.end(), std::mt19937(19)); break;
        case Order::EveryOtherThenRest:
          // Half the handles go first, so that each later release frees a run of two levels.
          std::stable_partition(sequence.begin(), sequence.end(), [](size_t i) { return i % 2 == 1; });
          break;
      }
      for (size_t i : sequence) levels[i] = Variant();
      EXPECT_EQ(Object::live_objects(), live) << nesting.name << ", order " << static_cast<int>(order);
    }
  }
}

TEST_F(NestedDestructionTest, ANestingRemovedFromItsContainer) {
  auto list = make<Collection>();
  auto dictionary = make_scripting_dictionary();
  const int64_t live = Object::live_objects();
  for (const Nesting& nesting : kNestings) {
    list->append(nested(nesting).back());
    dictionary->Add(Variant(u"deep"), nested(nesting).back());
    list->remove_at(1);
    dictionary->RemoveAll();
    EXPECT_EQ(Object::live_objects(), live) << nesting.name;
  }
}

}  // namespace
}  // namespace tqmapper
