#include "core/dictionary.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/leak_check.h"

namespace tqmapper {
namespace {

class DictionaryTest : public LeakCheckedTest {
 protected:
  static Text keys_of(Dictionary& d) {
    Text all;
    const Variant keys = d.Keys();
    for (const Variant& k : *keys.if_array()) all += to_text(k) + u",";
    return all;
  }
};

TEST_F(DictionaryTest, PublishedMembers) {
  auto d = make_scripting_dictionary();
  d->Add(Variant(u"a"), Variant(1));
  d->Add(Variant(u"b"), Variant(2));
  d->Add(Variant(u"c"), Variant(3));
  EXPECT_EQ(TQ_ERROR_NUMBER(d->Add(Variant(u"a"), Variant(9))), 457);
  EXPECT_EQ(d->Exists(Variant(u"a")), kTrue16);
  EXPECT_EQ(d->Exists(Variant(u"A")), kFalse16);  // binary compare by default
  EXPECT_EQ(to_int32(d->Item(Variant(u"b"))), 2);
  d->Item(Variant(u"b"), Variant(20));
  EXPECT_EQ(to_int32(d->Item(Variant(u"b"))), 20);
  d->Key(Variant(u"b"), Variant(u"B"));
  EXPECT_EQ(keys_of(*d), u"a,B,c,");
  EXPECT_EQ(TQ_ERROR_NUMBER(d->Key(Variant(u"zz"), Variant(u"y"))), 32811);
  EXPECT_EQ(TQ_ERROR_NUMBER(d->Key(Variant(u"a"), Variant(u"c"))), 457);
  d->Remove(Variant(u"a"));
  EXPECT_EQ(keys_of(*d), u"B,c,");
  EXPECT_EQ(TQ_ERROR_NUMBER(d->Remove(Variant(u"a"))), 32811);
  EXPECT_TRUE(d->Item(Variant(u"new")).is_empty());  // reading an absent key adds it
  EXPECT_EQ(keys_of(*d), u"B,c,new,");
  const Variant items = d->Items();
  EXPECT_EQ(to_int32((*items.if_array())[0]), 20);
  EXPECT_EQ(TQ_ERROR_NUMBER(d->CompareMode(1)), 5);  // not while it holds pairs
  d->RemoveAll();
  EXPECT_EQ(d->Count(), 0);
  d->CompareMode(1);
  d->Add(Variant(u"Key"), Variant(1));
  EXPECT_EQ(d->Exists(Variant(u"KEY")), kTrue16);
  EXPECT_EQ(TQ_ERROR_NUMBER(d->Add(Variant(u"\u00C9"), Variant()); d->Add(Variant(u"\u00E9"), Variant())), 457);
}

TEST_F(DictionaryTest, KeysOfEveryKind) {
  auto d = make_scripting_dictionary();
  auto object = make_scripting_dictionary();
  d->Add(Variant(int16_t{1}), Variant(u"one"));
  EXPECT_EQ(TQ_ERROR_NUMBER(d->Add(Variant(1.0), Variant())), 457);  // numbers by value
  EXPECT_EQ(d->Exists(Variant(int32_t{1})), kTrue16);
  EXPECT_EQ(d->Exists(Variant(u"1")), kFalse16);
  d->Add(Variant(0.0), Variant());
  EXPECT_EQ(d->Exists(Variant(-0.0)), kTrue16);
  d->Add(Variant(std::nan("")), Variant());
  EXPECT_EQ(d->Exists(Variant(std::nan(""))), kTrue16);
  d->Add(Variant(), Variant(u"empty"));
  d->Add(Variant::null(), Variant(u"null"));
  d->Add(Variant(object), Variant(u"object"));
  EXPECT_EQ(d->Exists(Variant(object)), kTrue16);
  EXPECT_EQ(to_text(d->Item(Variant::null())), u"null");
  EXPECT_EQ(TQ_ERROR_NUMBER(d->Add(Variant::array({}), Variant())), 5);
  EXPECT_EQ(d->Count(), 6);
}

// Remove followed by Add, as a tally does on every report, under either compare
// mode and with keys of other kinds taking the place of the removed one.
TEST_F(DictionaryTest, RemoveThenAddOfAnyKey) {
  for (int32_t mode : {0, 1}) {
    auto d = make_scripting_dictionary();
    d->CompareMode(mode);
    const Variant keys[] = {Variant(u"Error one is long enough"), Variant(u"x"), Variant(2.5),
                            Variant(std::nan("")), Variant(), Variant(int32_t{7})};
    for (const Variant& key : keys) d->Add(key, Variant(int16_t{0}));
    for (int round = 0; round < 3; ++round) {
      for (const Variant& key : keys) {
        const int16_t count = to_int16(d->Item(key));
        d->Remove(key);
        EXPECT_EQ(d->Exists(key), kFalse16);
        d->Add(key, Variant(int16_t(count + 1)));
      }
    }
    EXPECT_EQ(keys_of(*d), u"Error one is long enough,x,2.5,NAN,,7,") << mode;
    for (const Variant& key : keys) EXPECT_EQ(to_int16(d->Item(key)), 3) << mode;
    const Variant upper(u"ERROR ONE IS LONG ENOUGH");
    EXPECT_EQ(d->Exists(upper), mode == 1 ? kTrue16 : kFalse16);
    if (mode == 1) {
      EXPECT_EQ(d->HashVal(upper), d->HashVal(keys[0]));
      d->Remove(upper);
      d->Add(upper, Variant());
      EXPECT_EQ(TQ_ERROR_NUMBER(d->Add(keys[0], Variant())), 457);
      d->Key(upper, Variant(u"\u00C9"));
      EXPECT_EQ(d->Exists(Variant(u"\u00E9")), kTrue16);
    }
    EXPECT_EQ(d->Count(), 6);
  }
}

// An object removed as key or item goes at once, not when the node is used again.
TEST_F(DictionaryTest, RemoveReleasesObjectKeysAndItems) {
  auto d = make_scripting_dictionary();
  const int64_t before = Object::live_objects();
  d->Add(Variant(make_scripting_dictionary()), Variant(u"object key"));
  d->Add(Variant(u"object item"), Variant(make_scripting_dictionary()));
  EXPECT_EQ(Object::live_objects(), before + 2);
  const Variant key = d->Keys().if_array()->at(0);
  d->Remove(key);
  d->Remove(Variant(u"object item"));
  EXPECT_EQ(Object::live_objects(), before + 1);  // `key` still holds the first
  d->Add(Variant(1), Variant(u"reused"));
  EXPECT_EQ(keys_of(*d), u"1,");
}

TEST_F(DictionaryTest, ItemsInsideArraysAreStoredAsTheirValues) {
  auto d = make_scripting_dictionary();
  {
    Variant element(Text(u"inner"));
    const Variant array = Variant::array({Variant::by_ref(element)});
    d->Add(Variant(u"added"), array);
    d->Item(Variant(u"written"), array);  // a new key
    d->Item(Variant(u"added"), Variant::by_ref(const_cast<Variant&>(array)));  // a filed key
  }
  for (const char16_t* key : {u"added", u"written"}) {
    const Variant item = d->Item(Variant(key));
    const Variant& element = (*item.if_array())[0];
    EXPECT_FALSE(element.is_by_ref()) << utf8_from_text(key);
    EXPECT_EQ(to_text(element), u"inner");
  }
}

// The cursor walks the keys as they are now, as the platform's does: what is
// removed before it gets there is not yielded, what is added is.
TEST_F(DictionaryTest, EnumeratesTheLiveKeys) {
  auto d = make_scripting_dictionary();
  for (const char16_t* key : {u"a", u"b", u"c"}) d->Add(Variant(key), Variant(1));
  auto e = d->NewEnum();
  Text walked;
  Variant k;
  ASSERT_TRUE(e->next(k));
  walked += to_text(k);
  d->Remove(Variant(u"c"));
  d->Add(Variant(u"z"), Variant(1));
  while (e->next(k)) walked += to_text(k);
  EXPECT_EQ(walked, u"abz");

  // The key it stands on removed: it moves on to the next; at the end it stays
  // there, also when keys are added afterwards.
  e->Reset();
  ASSERT_TRUE(e->next(k));  // a; it stands on b
  auto clone = e->Clone();
  d->Remove(Variant(u"b"));
  ASSERT_TRUE(e->next(k));
  EXPECT_EQ(to_text(k), u"z");
  ASSERT_TRUE(clone->next(k));
  EXPECT_EQ(to_text(k), u"z");
  EXPECT_FALSE(e->next(k));
  d->Add(Variant(u"late"), Variant(1));
  EXPECT_FALSE(e->next(k));
  EXPECT_FALSE(clone->next(k));

  // Skip counts what is left; RemoveAll sends every cursor to the end.
  e->Reset();
  EXPECT_TRUE(e->Skip(3));
  EXPECT_FALSE(e->Skip(1));
  e->Reset();
  d->RemoveAll();
  EXPECT_FALSE(e->next(k));
  d->Add(Variant(u"again"), Variant(1));
  EXPECT_FALSE(e->next(k));
}

// Each report of a tally removes its text and adds it at the end: a walk that
// reports every key it meets keeps finding keys, as on the platform.
TEST_F(DictionaryTest, AWalkThatReAddsEachKeyGoesOn) {
  auto d = make_scripting_dictionary();
  d->Add(Variant(u"a"), Variant(1));
  d->Add(Variant(u"b"), Variant(1));
  auto e = d->NewEnum();
  Text walked;
  Variant k;
  for (int steps = 0; steps < 6 && e->next(k); ++steps) {
    walked += to_text(k);
    const Variant item = d->Item(k);
    d->Remove(k);
    d->Add(k, item);
  }
  EXPECT_EQ(walked, u"ababab");
}

// The cursor holds the dictionary: it outlives the client's last reference.
TEST_F(DictionaryTest, ACursorKeepsItsDictionary) {
  Ref<Enumerator> e;
  {
    auto d = make_scripting_dictionary();
    d->Add(Variant(u"only"), Variant(1));
    e = d->NewEnum();
  }
  Variant k;
  ASSERT_TRUE(e->next(k));
  EXPECT_EQ(to_text(k), u"only");
}

// Above 2 a mode is a locale's text comparison; a negative one is binary.
TEST_F(DictionaryTest, TakesAnyCompareModeWhileEmpty) {
  struct Case {
    int32_t mode;
    bool ignores_case;
  } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {1033, true}, {INT32_MAX, true}, {-1, false}, {INT32_MIN, false}};
  for (const Case& c : cases) {
    auto d = make_scripting_dictionary();
    d->CompareMode(c.mode);
    EXPECT_EQ(d->CompareMode(), c.mode);
    d->Add(Variant(u"Key"), Variant(1));
    EXPECT_EQ(d->Exists(Variant(u"KEY")), Bool16::of(c.ignores_case)) << c.mode;
    EXPECT_EQ(d->HashVal(Variant(u"KEY")) == d->HashVal(Variant(u"Key")), c.ignores_case) << c.mode;
    EXPECT_EQ(TQ_ERROR_NUMBER(d->CompareMode(c.mode)), 5) << c.mode;  // not even the same mode once it holds a pair
  }
}

}  // namespace
}  // namespace tqmapper
