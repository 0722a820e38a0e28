#include "topology/sheet_connection.h"

#include <gtest/gtest.h>

#include <climits>

#include "core/leak_check.h"

namespace tqmapper {
namespace {

class SheetConnectionTest : public LeakCheckedTest {
 protected:
  static Ref<MapperSheetConnection> connection_at(MapperSheetConnections& list, const Variant& index) {
    return ref_cast<MapperSheetConnection>(list.Item(index));
  }
  static Text ends(const Ref<MapperSheetConnection>& c) {
    return c ? c->StreamID1() + u">" + c->StreamID2() + u":" + text_from_utf8(std::to_string(c->Direction()))
             : u"none";
  }
};

TEST_F(SheetConnectionTest, PropertiesStoreWhatIsWritten) {
  auto c = make<MapperSheetConnection>();
  EXPECT_EQ(ends(c), u">:0");
  for (int32_t direction : {1, -1, INT32_MIN, INT32_MAX, 0}) {
    c->Direction(direction);
    EXPECT_EQ(c->Direction(), direction);
  }
  c->StreamID1(u"S1");
  c->StreamID2(u"");
  EXPECT_EQ(ends(c), u"S1>:0");
}

TEST_F(SheetConnectionTest, AddUpsertsByTheFirstStream) {
  auto list = make<MapperSheetConnections>();
  EXPECT_EQ(list->Count(), 0);
  auto s1 = list->Add(u"S1", u"S2", 1);
  EXPECT_EQ(ends(s1), u"S1>S2:1");
  EXPECT_EQ(list->Count(), 1);

  // A second connection from S1 gets the first one back, untouched.
  EXPECT_EQ(list->Add(u"S1", u"S9", 2), s1);
  EXPECT_EQ(ends(s1), u"S1>S2:1");
  EXPECT_EQ(list->Count(), 1);

  auto s3 = list->Add(u"S3", u"S1", 0);
  EXPECT_NE(s3, s1);
  EXPECT_EQ(connection_at(*list, Variant(1)), s1);
  EXPECT_EQ(connection_at(*list, Variant(u"S3")), s3);
  EXPECT_EQ(list->Item(Variant(2)), ObjectRef(s3));  // the stored object itself
}

TEST_F(SheetConnectionTest, TheKeyIsFixedAtFiling) {
  auto list = make<MapperSheetConnections>();
  auto s1 = list->Add(u"S1", u"S2", 1);
  s1->StreamID1(u"S7");
  EXPECT_EQ(connection_at(*list, Variant(u"S1")), s1);
  EXPECT_EQ(list->Add(u"S1", u"X", 5), s1);
  EXPECT_EQ(ends(s1), u"S7>S2:1");
  EXPECT_FALSE(list->Item(Variant(u"S7")));
  auto s7 = list->Add(u"S7", u"S8", 3);
  EXPECT_NE(s7, s1);
  EXPECT_EQ(list->Count(), 2);
}

TEST_F(SheetConnectionTest, ItemTrapsAndDeletePasses) {
  auto list = make<MapperSheetConnections>();
  EXPECT_FALSE(list->Item(Variant(1)));
  list->Add(u"S1", u"S2", 1);
  list->Add(u"2", u"S4", 1);
  for (const Variant& index : {Variant(u"nope"), Variant(0), Variant(-1), Variant(3), Variant(), Variant::null()})
    EXPECT_EQ(TQ_ERROR_NUMBER(EXPECT_FALSE(list->Item(index))), 0) << "type " << int(index.type());
  EXPECT_EQ(ends(connection_at(*list, Variant(u"2"))), u"2>S4:1");  // a Text index is a key
  EXPECT_EQ(ends(connection_at(*list, Variant(2))), u"2>S4:1");

  EXPECT_EQ(TQ_ERROR_NUMBER(list->Delete(Variant(u"S9"))), 5);
  EXPECT_EQ(TQ_ERROR_NUMBER(list->Delete(Variant(3))), 9);
  EXPECT_EQ(list->Count(), 2);
  EXPECT_TRUE(list->Delete(Variant(u"S1")).is_empty());
  EXPECT_EQ(list->Count(), 1);
  // The removed key is free again: a new connection is filed, last.
  auto again = list->Add(u"S1", u"S5", 4);
  EXPECT_EQ(ends(again), u"S1>S5:4");
  EXPECT_EQ(connection_at(*list, Variant(2)), again);

  Text order;
  auto cursor = list->NewEnum();
  for (Variant v; cursor->next(v);) order += ref_cast<MapperSheetConnection>(to_object(v))->StreamID1() + u"|";
  EXPECT_EQ(order, u"2|S1|");
}

#ifdef TQMAPPER_FAULT_INJECTION
// Creations of a first Add on a new list: the inner list at the look-up, then
// the connection; a failed one is retried at filing, then before returning.
TEST_F(SheetConnectionTest, AddNeverFailsAndRetriesCreation) {
  struct Case {
    const char* creations;
    Text result;  // "none" when no connection comes back
    bool filed;
  } cases[] = {
      {".", u"S1>S2:1", true},
      // No list at the look-up: it is made at filing.
      {"x..", u"S1>S2:1", true},
      // The connection is made at filing instead, with its defaults, and filed.
      {".x", u">:0", true},
      {"xx..", u">:0", true},
      // Made only before returning: returned with its defaults, not filed.
      {".xx", u">:0", false},
      {"xxx.", u">:0", false},
      // No list at the look-up nor at filing: the connection is returned unfiled.
      {"x.x", u"S1>S2:1", false},
      {".xxx", u"none", false},
      {"xxxx", u"none", false},
  };
  for (const auto& c : cases) {
    auto list = make<MapperSheetConnections>();
    fault::script_creations(c.creations);
    Ref<MapperSheetConnection> result;
    EXPECT_EQ(TQ_ERROR_NUMBER(result = list->Add(u"S1", u"S2", 1)), 0) << c.creations;
    fault::script_creations("");
    EXPECT_EQ(ends(result), c.result) << c.creations;
    EXPECT_EQ(list->Count(), c.filed ? 1 : 0) << c.creations;
    if (c.filed) {
      EXPECT_EQ(connection_at(*list, Variant(u"S1")), result) << c.creations;
    }
  }
}
#endif

}  // namespace
}  // namespace tqmapper
