/*
 * Exercises adding, finding and deleting results in a stream, and streams in their list. The first
 * test checks which key a name and component give, and that keys match without regard to letter
 * case, on both sides of the length where JoinedKey leaves its stack buffer. The later ones check
 * what a repeated Add replaces, which failures reach the caller, and how foreign elements put in
 * through Results behave. Expected failures are compared by number: 5 for an unknown key, 9 for a
 * position outside the list, 13 for a wrong type.
 */
#include "results/stream.h"

#include <gtest/gtest.h>

#include "core/leak_check.h"

namespace tqmapper {
namespace {

class StreamTest : public LeakCheckedTest {};

TEST_F(StreamTest, ResultKeys) {
  struct Case {
    const char* what;
    Variant component;
    Text key;           // the key the result is found under
    Text component_id;  // what ComponentID reads
  } cases[] = {
      {"omitted", Variant::missing(), u"P", u""},
      {"empty text", Variant(u""), u"P", u""},
      {"Empty", Variant(), u"P", u""},
      {"text", Variant(u"X"), u"P!X", u"X"},
      {"number", Variant(3), u"P!3", u"3"},
      {"float", Variant(0.25), u"P!0.25", u"0.25"},
      {"truth", Variant(kFalse16), u"P!False", u"False"},
      {"Null keys by name, ComponentID stays", Variant::null(), u"P", u""},
  };
  for (const auto& c : cases) {
    auto stream = make<MapperStream>();
    auto result = stream->Add(u"P", u"1", Variant(u"K"), c.component);
    EXPECT_EQ(stream->Item(Variant(c.key)), result) << c.what;
    EXPECT_EQ(result->Name(), u"P") << c.what;
    EXPECT_EQ(result->ComponentID(), c.component_id) << c.what;
    // With a component in the key, the bare name must find nothing.
    if (c.key != u"P") {
      EXPECT_EQ(TQ_ERROR_NUMBER(stream->Item(Variant(u"P"))), 5) << c.what;
    }
  }
  // Joined keys of every length, around the length that is joined without allocating.
  for (size_t length : {40, 47, 48, 300}) {
    // With the "!" between them, 47 and 47 make 95 units and fit the 96-unit buffer, while 48 and
    // 48 make 97 and spill into a Text.
    const Text name(length, u'n'), component(length, u'C');
    auto stream = make<MapperStream>();
    auto result = stream->Add(name, u"1", Variant(), Variant(component));
    EXPECT_EQ(stream->Item(Variant(name + u"!" + component)), result) << length;
    EXPECT_EQ(stream->Add(name, u"2", Variant(), Variant(Text(length, u'c'))), result) << length;
    EXPECT_EQ(result->Value(), u"2") << length;
  }
  // Keys ignore letter case beyond ASCII too, in the name and in the component
  // (a letter outside the BMP folds as a pair of units), with and without a
  // component and past the joining buffer.
  struct Spelling {
    Text name, component, other_name, other_component;
  } spellings[] = {
      {u"Mole Fraction", u"WATER", u"mole FRACTION", u"water"},
      {u"\u00DCber", u"\u03A3", u"\u00FCBER", u"\u03C3"},
      {u"\U00010400x", u"", u"\U00010428X", u""},
      {Text(120, u'\u00C4'), u"", Text(120, u'\u00E4'), u""},
      {Text(60, u'A'), Text(60, u'\u0411'), Text(60, u'a'), Text(60, u'\u0431')},
  };
  // The last two spellings need 120 and 121 units (60 + 1 + 60), so their folded keys outgrow the
  // buffer without and with a component.
  for (const Spelling& k : spellings) {
    auto stream = make<MapperStream>();
    auto result = stream->Add(k.name, u"1", Variant(), Variant(k.component));
    auto again = stream->Add(k.other_name, u"2", Variant(), Variant(k.other_component));
    EXPECT_EQ(again, result) << utf8_from_text(k.name);
    EXPECT_EQ(stream->Count(), 1);
    // An empty component adds no "!", so the expected key is then the name alone.
    const Text other_key = k.other_component.empty() ? k.other_name : k.other_name + u"!" + k.other_component;
    EXPECT_EQ(stream->Item(Variant(other_key)), result) << utf8_from_text(k.name);
    EXPECT_EQ(result->Name(), k.name);
  }
}

TEST_F(StreamTest, ComponentsWithoutTextFormFailBeforeAnythingChanges) {
  auto stream = make<MapperStream>();
  auto filed = stream->Add(u"P", u"1", Variant(u"K"), Variant(u"X"));
  // file_result converts the component before its first trap and before the look-up, so 13 and 438
  // reach the caller with the filed result untouched.
  EXPECT_EQ(TQ_ERROR_NUMBER(stream->Add(u"P", u"2", Variant(), Variant::array({Variant(u"X")}))), 13);
  EXPECT_EQ(TQ_ERROR_NUMBER(stream->Add(u"P", u"2", Variant(), Variant(make<MapperStream>()))), 438);
  EXPECT_EQ(stream->Count(), 1);
  EXPECT_EQ(filed->Value(), u"1");
}

TEST_F(StreamTest, RepeatedAddUpdatesInPlace) {
  auto stream = make<MapperStream>();
  auto t = stream->Add(u"T", u"300", Variant(u"K"));
  auto x = stream->Add(u"X", u"0.5", Variant(), Variant(u"H2O"));
  auto again = stream->Add(u"x", u"0.7", Variant(u"-"), Variant(u"h2o"));  // the key ignores letter case
  EXPECT_EQ(again, x);
  EXPECT_EQ(x->Name(), u"X");
  EXPECT_EQ(x->Value(), u"0.7");
  EXPECT_EQ(x->Unit(), u"-");
  EXPECT_EQ(x->ComponentID(), u"h2o");
  EXPECT_EQ(stream->Add(u"T", u"310"), t);  // an omitted unit sets Unit to ""
  EXPECT_EQ(t->Unit(), u"");
  EXPECT_EQ(stream->Count(), 2);
  EXPECT_EQ(stream->Item(Variant(1)), t);

  // A name holding "!" shares its key with a name and a component.
  auto joined = stream->Add(u"A!B", u"1");
  EXPECT_EQ(stream->Add(u"A", u"2", Variant(), Variant(u"B")), joined);
  EXPECT_EQ(joined->Name(), u"A!B");
  EXPECT_EQ(joined->ComponentID(), u"B");

  // A unit without a text form leaves Unit as it was; the other fields still change.
  EXPECT_EQ(stream->Add(u"T", u"320", Variant::null()), t);
  EXPECT_EQ(t->Value(), u"320");
  EXPECT_EQ(t->Unit(), u"");
  // A new result has no earlier unit to keep, so an array as unit leaves it "".
  auto created = stream->Add(u"NEW", u"1", Variant::array({}));
  EXPECT_EQ(created->Unit(), u"");
  EXPECT_EQ(created->Value(), u"1");
}

TEST_F(StreamTest, ElementsPutThereByAClientThroughResults) {
  auto stream = make<MapperStream>();
  auto results = stream->Results();
  EXPECT_EQ(results, stream->Results());  // the same object, also before the first Add
  results->Add(Variant(u"not a result"), Variant(u"P"));
  // The text under P is no MapperResult, so the look-up gives none, and the taken key then refuses
  // the new result, which comes back unfiled.
  auto unfiled = stream->Add(u"P", u"1");
  ASSERT_TRUE(unfiled);
  EXPECT_EQ(unfiled->Value(), u"1");
  EXPECT_EQ(stream->Count(), 1);
  EXPECT_EQ(TQ_ERROR_NUMBER(stream->Item(Variant(1))), 13);
  EXPECT_EQ(TQ_ERROR_NUMBER(stream->Item(Variant(u"p"))), 13);
  results->Add(Variant(make<MapperStream>()), Variant(u"Q"));
  EXPECT_EQ(TQ_ERROR_NUMBER(stream->Item(Variant(u"Q"))), 13);
  // An element that holds no object counts as found: Item returns none without failing.
  results->Add(Variant(ObjectRef()), Variant(u"none"));
  EXPECT_FALSE(stream->Item(Variant(u"NONE")));
  EXPECT_EQ(stream->Count(), 3);
  EXPECT_TRUE(stream->Delete(Variant(u"none")).is_empty());
  EXPECT_EQ(stream->Count(), 2);
  EXPECT_TRUE(stream->Delete(Variant(u"p")).is_empty());
  EXPECT_EQ(TQ_ERROR_NUMBER(stream->Delete(Variant(u"p"))), 5);
  EXPECT_EQ(TQ_ERROR_NUMBER(stream->Item(Variant(0))), 9);
}

TEST_F(StreamTest, StreamsUpsertByIdentifier) {
  auto streams = make<MapperStreams>();
  auto s1 = streams->Add(u"S1");
  EXPECT_EQ(s1->ID(), u"S1");
  EXPECT_EQ(s1->DisplayName(), u"S1");
  s1->DisplayName(u"Feed");
  // A new ID does not move the stream: it stays filed under S1, so the Add of s1 finds it and S9
  // finds nothing.
  s1->ID(u"S9");
  EXPECT_EQ(streams->Add(u"s1"), s1);
  EXPECT_EQ(s1->DisplayName(), u"Feed");
  EXPECT_EQ(streams->Count(), 1);
  EXPECT_EQ(streams->Item(Variant(u"S1")), ObjectRef(s1));
  EXPECT_FALSE(streams->Item(Variant(u"S9")));
  EXPECT_FALSE(streams->Item(Variant(2)));
  // Delete passes the failure on, while Item above returned none for the same position.
  EXPECT_EQ(TQ_ERROR_NUMBER(streams->Delete(Variant(2))), 9);
  EXPECT_TRUE(streams->Delete(Variant(1)).is_empty());
  EXPECT_EQ(streams->Count(), 0);
  // s1 still holds the deleted stream, so the new one cannot share its address and the comparison
  // is meaningful.
  EXPECT_NE(streams->Add(u"S1"), s1);
}

}  // namespace
}  // namespace tqmapper
