/*
 * Checks that flowsheet identifiers are kept as plain values in the order added, duplicates and
 * empty ones included, and are reached by position only. Item answers "" for an index it cannot
 * serve, while Add and Delete let their failures through. The enumerated helper joins the whole
 * list into one text for comparing order and content.
 */
#include "topology/flowsheets.h"

#include <gtest/gtest.h>

#include "core/leak_check.h"

namespace tqmapper {
namespace {

class FlowsheetsTest : public LeakCheckedTest {
 protected:
  static Text enumerated(MapperFlowsheets& sheets) {
    Text all;
    auto cursor = sheets.NewEnum();
    for (Variant v; cursor->next(v);) {
      EXPECT_EQ(v.type(), VarType::Text);
      // The bar makes an empty identifier visible: the list MAIN, 2, MAIN, "" ends in two bars.
      all += to_text(v) + u"|";
    }
    return all;
  }
};

TEST_F(FlowsheetsTest, NewListIsEmpty) {
  auto sheets = make<MapperFlowsheets>();
  EXPECT_EQ(sheets->Count(), 0);
  EXPECT_EQ(enumerated(*sheets), u"");
  EXPECT_EQ(sheets->Item(Variant(1)), u"");
}

TEST_F(FlowsheetsTest, IdentifiersAreValuesNotKeys) {
  auto sheets = make<MapperFlowsheets>();
  sheets->Add(u"MAIN");
  sheets->Add(u"2");
  sheets->Add(u"MAIN");  // no duplicate check
  sheets->Add(u"");      // an empty identifier is stored and counted
  EXPECT_EQ(sheets->Count(), 4);
  EXPECT_EQ(enumerated(*sheets), u"MAIN|2|MAIN||");

  struct Case {
    Variant index;
    Text expected;
  } cases[] = {
      {Variant(int16_t{1}), u"MAIN"},
      {Variant(int32_t{2}), u"2"},
      {Variant(3.0), u"MAIN"},
      {Variant(4), u""},
      {Variant(u"MAIN"), u""},  // a Text index names a key, and nothing has one
      {Variant(u"2"), u""},
      {Variant(u""), u""},
      {Variant(0), u""},
      {Variant(-1), u""},
      {Variant(5), u""},
      {Variant(int16_t{32767}), u""},
      {Variant(1e20), u""},
      {Variant(), u""},
      {Variant::null(), u""},
  };
  // Index 4 reads the stored empty identifier and 5 lies outside the list, yet both give "", so
  // the result cannot tell them apart. Text "2" is not read as position 2.
  for (const auto& c : cases) {
    Text item;
    EXPECT_EQ(TQ_ERROR_NUMBER(item = sheets->Item(c.index)), 0) << "type " << int(c.index.type());
    EXPECT_EQ(item, c.expected) << "type " << int(c.index.type()) << " expected " << utf8_from_text(c.expected);
  }
}

TEST_F(FlowsheetsTest, DeletePassesFailuresAndKeepsTheOrderOfTheRest) {
  auto sheets = make<MapperFlowsheets>();
  for (const char16_t* id : {u"A", u"B", u"C"}) sheets->Add(id);
  // A Text index fails as an unknown key with 5, a position outside 1 to 3 with 9.
  EXPECT_EQ(TQ_ERROR_NUMBER(sheets->Delete(Variant(u"B"))), 5);
  EXPECT_EQ(TQ_ERROR_NUMBER(sheets->Delete(Variant(0))), 9);
  EXPECT_EQ(TQ_ERROR_NUMBER(sheets->Delete(Variant(4))), 9);
  EXPECT_EQ(sheets->Count(), 3);
  EXPECT_TRUE(sheets->Delete(Variant(2)).is_empty());
  EXPECT_EQ(enumerated(*sheets), u"A|C|");
}

#ifdef TQMAPPER_FAULT_INJECTION
TEST_F(FlowsheetsTest, AddPassesACreationFailureAndItemTrapsIt) {
  auto sheets = make<MapperFlowsheets>();
  fault::script_creations("x");  // the inner list
  EXPECT_EQ(TQ_ERROR_NUMBER(sheets->Add(u"A")), 7);
  fault::script_creations("x");
  EXPECT_EQ(TQ_ERROR_NUMBER(EXPECT_EQ(sheets->Item(Variant(1)), u"")), 0);
  // The list is created at last here and is empty: the failed Add stored nothing.
  EXPECT_EQ(sheets->Count(), 0);
}
#endif

}  // namespace
}  // namespace tqmapper
