#include "core/collection.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "core/collection_fast_path.h"
#include "core/leak_check.h"

namespace tqmapper {
namespace {

class CollectionTest : public LeakCheckedTest {
 protected:
  // A, B, C filed under the keys "ka", "kb", "kc".
  Ref<Collection> abc() {
    auto c = make<Collection>();
    c->Add(Variant(u"A"), Variant(u"ka"));
    c->Add(Variant(u"B"), Variant(u"kb"));
    c->Add(Variant(u"C"), Variant(u"kc"));
    return c;
  }
  static Text contents(Collection& c) {
    Text all;
    for (int32_t i = 1; i <= c.Count(); ++i) all += to_text(c.Item(Variant(i)));
    return all;
  }
};

TEST_F(CollectionTest, ItemByKeyAndPosition) {
  auto c = abc();
  struct Case {
    Variant index;
    Text expected;  // "" when it fails
    int32_t error;
  } cases[] = {
      {Variant(u"kb"), u"B", 0},
      {Variant(u"KB"), u"B", 0},  // keys ignore letter case
      {Variant(int16_t{1}), u"A", 0},
      {Variant(int32_t{3}), u"C", 0},
      {Variant(2.5), u"B", 0},  // half to even
      {Variant(1.5f), u"B", 0},
      {Variant(3.49), u"C", 0},
      {Variant(u"2"), u"", 5},  // a text names a key, whatever its text
      {Variant(u"nope"), u"", 5},
      {Variant(0), u"", 9},
      {Variant(-1), u"", 9},
      {Variant(4), u"", 9},
      {Variant(3.5), u"", 9},
      {Variant(1e20), u"", 6},
      {Variant(), u"", 13},
      {Variant::null(), u"", 13},
      {Variant(kTrue16), u"", 13},
      {Variant::array({}), u"", 13},
  };
  for (const auto& c2 : cases) {
    const int32_t error = TQ_ERROR_NUMBER(EXPECT_EQ(to_text(c->Item(c2.index)), c2.expected));
    EXPECT_EQ(error, c2.error) << utf8_from_text(c2.expected) << " type " << int(c2.index.type());
  }
  Variant key(Text(u"KC"));
  EXPECT_EQ(to_text(c->Item(Variant::by_ref(key))), u"C");
}

TEST_F(CollectionTest, FailedOperationsLeaveTheListAsItWas) {
  auto c = abc();
  struct Case {
    const char* what;
    std::function<void(Collection&)> operation;
    int32_t error;
  } cases[] = {
      {"duplicate key", [](Collection& l) { l.Add(Variant(u"X"), Variant(u"KA")); }, 457},
      {"number as key", [](Collection& l) { l.Add(Variant(u"X"), Variant(1)); }, 13},
      {"before and after", [](Collection& l) { l.Add(Variant(u"X"), Variant::missing(), Variant(1), Variant(1)); }, 5},
      {"before unknown key", [](Collection& l) { l.Add(Variant(u"X"), Variant::missing(), Variant(u"zz")); }, 5},
      {"after bad position", [](Collection& l) { l.Add(Variant(u"X"), Variant::missing(), Variant::missing(), Variant(9)); }, 9},
      {"remove unknown key", [](Collection& l) { l.Remove(Variant(u"zz")); }, 5},
      {"remove position 0", [](Collection& l) { l.Remove(Variant(0)); }, 9},
      {"remove Empty", [](Collection& l) { l.Remove(Variant()); }, 13},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(TQ_ERROR_NUMBER(k.operation(*c)), k.error) << k.what;
    EXPECT_EQ(contents(*c), u"ABC") << k.what;
    EXPECT_EQ(to_text(c->Item(Variant(u"kc"))), u"C") << k.what;
  }
}

TEST_F(CollectionTest, AddBeforeAfterAndRemoveKeepOrderAndKeys) {
  auto c = abc();
  c->Add(Variant(u"X"), Variant(u"kx"), Variant(u"kb"));
  EXPECT_EQ(contents(*c), u"AXBC");
  c->Add(Variant(u"Y"), Variant::missing(), Variant::missing(), Variant(4));
  EXPECT_EQ(contents(*c), u"AXBCY");
  c->Add(Variant(u"Z"), Variant(u""));  // "" is a key like any other
  EXPECT_EQ(to_text(c->Item(Variant(u""))), u"Z");
  c->Remove(Variant(u"KX"));
  c->Remove(Variant(1));
  EXPECT_EQ(contents(*c), u"BCYZ");
  EXPECT_EQ(to_text(c->Item(Variant(u"kc"))), u"C");
  EXPECT_EQ(to_text(c->Item(Variant(u""))), u"Z");
  c->Add(Variant(u"A2"), Variant(u"ka"));  // a removed key can be filed again
  EXPECT_EQ(to_text(c->Item(Variant(u"ka"))), u"A2");
}

TEST_F(CollectionTest, StoresTheValueOfAByReferenceItem) {
  auto c = make<Collection>();
  Variant variable(Text(u"first"));
  c->Add(Variant::by_ref(variable));
  variable = Variant(Text(u"second"));
  EXPECT_EQ(to_text(c->Item(Variant(1))), u"first");

  // By-reference elements of an array item too: the variables they refer to
  // may be gone by the time the element is read.
  {
    Variant element(Text(u"inner"));
    c->Add(Variant::array({Variant::by_ref(element), Variant::array({Variant::by_ref(element)})}));
  }
  const Variant stored = c->Item(Variant(2));
  const VariantArray& elements = *stored.if_array();
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].type(), VarType::Text);
  EXPECT_EQ(to_text(elements[0]), u"inner");
  EXPECT_EQ(to_text((*elements[1].if_array())[0]), u"inner");
  EXPECT_FALSE((*elements[1].if_array())[0].is_by_ref());
}

// A C++ loop reuses its variable: the element it held last may go with the
// next step, and the client code its release runs may change the list. The
// element held last is an object itself or a value that holds one.
TEST_F(CollectionTest, CursorStepSurvivesClientCodeRunByTheElementItLetsGo) {
  struct Grower final : Object {
    const char* class_name() const noexcept override { return "Grower"; }
    ~Grower() override {
      for (int i = 0; i < 100; ++i) list->Add(Variant(i));
    }
    Ref<Collection> list;
  };
  for (const bool in_array : {true, false}) {
    SCOPED_TRACE(in_array ? "grower in an array" : "grower itself");
    auto c = make<Collection>();
    auto grower = make<Grower>();
    grower->list = c;
    const auto last = make<Collection>();
    c->Add(in_array ? Variant::array({Variant(grower)}) : Variant(grower));
    c->Add(Variant(u"x"));
    c->Add(Variant(last));
    grower = nullptr;
    auto cursor = c->NewEnum();
    Variant v;
    ASSERT_TRUE(cursor->next(v));
    c->Remove(Variant(1));  // v holds the grower alone now
    ASSERT_TRUE(cursor->next(v));
    EXPECT_EQ(to_object(v), ObjectRef(last));
    EXPECT_EQ(c->Count(), 102);
  }
}

TEST_F(CollectionTest, EnumeratorsAreIndependentAndSafeWhileTheListChanges) {
  auto c = abc();
  auto e1 = c->NewEnum(), e2 = c->NewEnum();
  Variant v;
  ASSERT_TRUE(e1->next(v));
  EXPECT_EQ(to_text(v), u"A");
  ASSERT_TRUE(e2->next(v));
  EXPECT_EQ(to_text(v), u"A");
  auto e3 = e1->Clone();
  c->Remove(Variant(1));
  ASSERT_TRUE(e1->next(v));  // the cursor stays at position 2 of what is left: nothing dangles
  EXPECT_EQ(to_text(v), u"C");
  EXPECT_FALSE(e1->next(v));
  c = nullptr;  // the enumerators keep the list alive
  e3->Reset();
  VariantArray all;
  EXPECT_EQ(e3->Next(10, all), 2u);
  EXPECT_FALSE(e3->Skip(1));
}

TEST_F(CollectionTest, KeyedLookupMatchesAReferenceModelUnderRandomChurn) {
  auto c = make<Collection>();
  std::vector<Text> keys;  // the list's keys in order, as a model
  std::mt19937 random(7);
  for (int step = 0; step < 20000; ++step) {
    if (keys.empty() || random() % 3) {
      Text key = u"K" + text_from_utf8(std::to_string(random() % 5000));
      const bool filed = std::find_if(keys.begin(), keys.end(), [&](const Text& k) {
                           return equal_ignoring_case(k, key);
                         }) != keys.end();
      EXPECT_EQ(TQ_ERROR_NUMBER(c->Add(Variant(key), Variant(key))), filed ? 457 : 0);
      if (!filed) keys.push_back(key);
    } else {
      const size_t at = random() % keys.size();
      c->Remove(Variant(static_cast<int32_t>(at + 1)));
      keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  ASSERT_EQ(c->Count(), static_cast<int32_t>(keys.size()));
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(to_text(c->Item(Variant(keys[i]))), keys[i]);
    EXPECT_EQ(to_text(c->Item(Variant(static_cast<int32_t>(i + 1)))), keys[i]);
  }
}

TEST_F(CollectionTest, KeysStayFoundWhenMostElementsAreRemoved) {
  // Enough removals for the dead keys to be compacted away, more than once.
  auto c = make<Collection>();
  std::vector<Text> keys;
  for (int i = 0; i < 3000; ++i) {
    keys.push_back(u"Mole Fraction " + text_from_utf8(std::to_string(i)) + u"!Component");
    c->Add(Variant(keys.back()), Variant(keys.back()));
  }
  std::mt19937 random(3);
  std::vector<Text> removed;
  while (keys.size() > 100) {
    const size_t at = random() % keys.size();
    c->Remove(Variant(static_cast<int32_t>(at + 1)));
    removed.push_back(keys[at]);
    keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(at));
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(to_text(c->Item(Variant(fold_case(keys[i])))), keys[i]);
    EXPECT_EQ(to_text(c->Item(Variant(static_cast<int32_t>(i + 1)))), keys[i]);
  }
  for (const Text& key : removed) EXPECT_EQ(c->find(key), nullptr);
  c->Add(Variant(removed.front()), Variant(removed.front()));
  EXPECT_EQ(to_text(c->Item(Variant(removed.front()))), removed.front());
  while (c->Count() > 0) c->Remove(Variant(1));
  c->Add(Variant(u"again"), Variant(u"AGAIN"));
  EXPECT_EQ(to_text(c->Item(Variant(u"again"))), u"again");
}

// The folded-key path trusts its caller's folding and hash; a debug build
// stops at a key that breaks either, a release build only misses it.
TEST_F(CollectionTest, FoldedKeyOutsideItsContractStopsADebugBuild) {
  auto c = abc();
  EXPECT_DEBUG_DEATH(CollectionFastPath::find_object(*c, FoldedKey{u"ka", hash_exact(u"ka") + 1}), "key.hash");
  EXPECT_DEBUG_DEATH(CollectionFastPath::find_object(*c, FoldedKey{u"KA", hash_exact(u"KA")}), "equals_folded");
}

}  // namespace
}  // namespace tqmapper
