/*
 * Checks a block's list of ports from creation to deletion, with two fixture helpers that turn a
 * port or the whole list into one text to compare. Positions are 1-based and close up after a
 * deletion, and each Add makes a separate port even for equal arguments. With fault injection
 * compiled in, scripts make chosen creations fail, to show that Add, Item and Delete trap such
 * failures and that Count passes them on.
 */
#include "topology/connectivity.h"

#include <gtest/gtest.h>

#include "core/leak_check.h"

namespace tqmapper {
namespace {

class ConnectivityTest : public LeakCheckedTest {
 protected:
  // DirectIn is shown as its raw bits, so -1 and 1 stay apart; "none" stands for a missing port.
  static Text fields(const Ref<MapperPort>& p) {
    return p ? p->StreamName() + u"," + p->StreamType() + u"," + text_from_utf8(std::to_string(p->DirectIn().bits)) +
                   u"," + p->PortName()
             : u"none";
  }
  // A bar follows each name, so a port with an empty name would still show.
  static Text stream_names(MapperConnectivity& c) {
    Text all;
    auto cursor = c.NewEnum();
    for (Variant v; cursor->next(v);) all += ref_cast<MapperPort>(to_object(v))->StreamName() + u"|";
    return all;
  }
};

TEST_F(ConnectivityTest, NewObjectsReadEmpty) {
  auto port = make<MapperPort>();
  EXPECT_EQ(fields(port), u",,0,");
  auto c = make<MapperConnectivity>();
  EXPECT_EQ(c->OID(), 0);
  EXPECT_EQ(c->BlockName(), u"");
  EXPECT_EQ(c->Count(), 0);
  EXPECT_EQ(stream_names(*c), u"");
}

TEST_F(ConnectivityTest, PropertiesStoreWhatIsWritten) {
  auto c = make<MapperConnectivity>();
  c->OID(-7);
  c->BlockName(u"MIX-1");
  EXPECT_EQ(c->OID(), -7);
  EXPECT_EQ(c->BlockName(), u"MIX-1");
  auto port = make<MapperPort>();
  for (int16_t bits : {int16_t{1}, int16_t{-1}, int16_t{0}, int16_t{2}, int16_t{-32768}, int16_t{32767}}) {
    port->DirectIn(Bool16(bits));
    EXPECT_EQ(port->DirectIn().bits, bits);  // not normalised to -1
  }
}

TEST_F(ConnectivityTest, AddAppendsANewPortEveryTime) {
  auto c = make<MapperConnectivity>();
  auto first = c->Add(u"F1", u"MATERIAL", kTrue16);
  EXPECT_EQ(fields(first), u"F1,MATERIAL,-1,");  // the port name defaults to ""
  EXPECT_EQ(c->Count(), 1);
  auto second = c->Add(u"F1", u"MATERIAL", Bool16(1), u"OUT");
  auto third = c->Add(u"F1", u"MATERIAL", Bool16(1), u"OUT");
  EXPECT_EQ(fields(second), u"F1,MATERIAL,1,OUT");
  EXPECT_NE(second, third);
  EXPECT_EQ(c->Count(), 3);
  EXPECT_EQ(c->Item(1), first);
  EXPECT_EQ(c->Item(3), third);
  second->PortName(u"VAPOR");  // the stored object itself
  EXPECT_EQ(c->Item(2)->PortName(), u"VAPOR");
}

TEST_F(ConnectivityTest, ItemAndDeleteTrapEveryFailure) {
  auto c = make<MapperConnectivity>();
  EXPECT_FALSE(c->Item(1));
  EXPECT_TRUE(c->Delete(1).is_empty());
  for (const char16_t* stream : {u"A", u"B", u"C"}) c->Add(stream, u"", kFalse16);
  for (int16_t outside : {int16_t{0}, int16_t{-1}, int16_t{4}, int16_t{32767}, int16_t{-32768}}) {
    // The inner check runs inside TQ_ERROR_NUMBER, so one line tests both that no failure came out
    // and that the result is none.
    EXPECT_EQ(TQ_ERROR_NUMBER(EXPECT_FALSE(c->Item(outside))), 0) << outside;
    EXPECT_EQ(TQ_ERROR_NUMBER(EXPECT_TRUE(c->Delete(outside).is_empty())), 0) << outside;
  }
  EXPECT_EQ(stream_names(*c), u"A|B|C|");
  EXPECT_TRUE(c->Delete(1).is_empty());
  EXPECT_EQ(c->Count(), 2);
  // The ports after the deleted one move up, so B is now at position 1.
  EXPECT_EQ(c->Item(1)->StreamName(), u"B");
  EXPECT_EQ(stream_names(*c), u"B|C|");
}

TEST_F(ConnectivityTest, EnumeratorsAreIndependent) {
  auto c = make<MapperConnectivity>();
  c->Add(u"A", u"", kFalse16);
  c->Add(u"B", u"", kFalse16);
  auto e1 = c->NewEnum(), e2 = c->NewEnum();
  Variant v;
  ASSERT_TRUE(e1->next(v));
  ASSERT_TRUE(e1->next(v));
  ASSERT_TRUE(e2->next(v));
  // e1 has already read A and B, yet the first step of e2 still gives A.
  EXPECT_EQ(ref_cast<MapperPort>(to_object(v))->StreamName(), u"A");
}

#ifdef TQMAPPER_FAULT_INJECTION
// Creations of a first Add on a new list: the port, then the inner list at
// storing; a failed port is retried at storing, then before returning.
TEST_F(ConnectivityTest, AddNeverFailsAndRetriesCreation) {
  struct Case {
    const char* creations;
    Text result;  // "none" when no port comes back
    bool stored;
  } cases[] = {
      {"..", u"F1,T,1,P", true},
      // The port is made at storing instead, with its defaults, and stored.
      {"x", u",,0,", true},
      // No list: the port is returned unstored.
      {".x", u"F1,T,1,P", false},
      // Made only before returning: returned with its defaults, not stored.
      {"xx", u",,0,", false},
      {"x.x", u",,0,", false},
      {"xxx", u"none", false},
  };
  for (const auto& c : cases) {
    auto connectivity = make<MapperConnectivity>();
    // Each mark decides one creation in turn, x failing it. In "x.x" the first port fails, the one
    // made at storing succeeds and the list fails, so that port returns with its defaults and
    // unstored.
    fault::script_creations(c.creations);
    Ref<MapperPort> port;
    EXPECT_EQ(TQ_ERROR_NUMBER(port = connectivity->Add(u"F1", u"T", Bool16(1), u"P")), 0) << c.creations;
    fault::script_creations("");
    EXPECT_EQ(fields(port), c.result) << c.creations;
    // Where Add left no list behind, Count makes it now and reads 0.
    EXPECT_EQ(connectivity->Count(), c.stored ? 1 : 0) << c.creations;
    if (c.stored) {
      EXPECT_EQ(connectivity->Item(1), port) << c.creations;
    }
  }
}

TEST_F(ConnectivityTest, ItemAndDeleteTrapACreationFailure) {
  auto c = make<MapperConnectivity>();
  fault::script_creations("x");
  EXPECT_EQ(TQ_ERROR_NUMBER(EXPECT_FALSE(c->Item(1))), 0);
  // The failed creation left no list behind, so Delete tries to create it again and needs a script
  // of its own.
  fault::script_creations("x");
  EXPECT_EQ(TQ_ERROR_NUMBER(EXPECT_TRUE(c->Delete(1).is_empty())), 0);
  fault::script_creations("x");
  EXPECT_EQ(TQ_ERROR_NUMBER(c->Count()), 7);  // Count traps nothing
}
#endif

}  // namespace
}  // namespace tqmapper
