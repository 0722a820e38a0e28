/*
 * Checks MapperStreamGraphic and its MapperPoint objects: exact float storage, the order of the
 * path, positions outside it, and what Add, Item, Delete and NewEnum do when an object cannot be
 * created. Paths are compared as text, built by enumerating the graphic. The creation failures are
 * scripted and need TQMAPPER_FAULT_INJECTION.
 */
#include "graphics/stream_graphic.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "core/leak_check.h"
#include "graphics/float_bits_test.h"

namespace tqmapper {
namespace {

class StreamGraphicTest : public LeakCheckedTest {
 protected:
  // std::to_string prints six decimals, so (1.5, 2.5) reads "1.500000,2.500000"; a null reference
  // reads "none".
  static Text xy(const Ref<MapperPoint>& p) {
    return p ? text_from_utf8(std::to_string(p->X()) + "," + std::to_string(p->Y())) : u"none";
  }
  static Text path(MapperStreamGraphic& g) {
    Text all;
    auto cursor = g.NewEnum();
    for (Variant v; cursor->next(v);) all += xy(ref_cast<MapperPoint>(to_object(v))) + u"|";
    return all;
  }
};

TEST_F(StreamGraphicTest, NewObjectsReadEmpty) {
  auto point = make<MapperPoint>();
  // The OR is zero only if both coordinates are zero bit for bit, so -0.0 would fail too.
  EXPECT_EQ(bits_of(point->X()) | bits_of(point->Y()), 0u);
  auto g = make<MapperStreamGraphic>();
  EXPECT_EQ(g->OID(), 0);
  EXPECT_EQ(g->Name(), u"");
  EXPECT_EQ(bits_of(g->LabelX()) | bits_of(g->LabelY()), 0u);
  EXPECT_EQ(g->Count(), 0);
  EXPECT_EQ(path(*g), u"");
}

TEST_F(StreamGraphicTest, EveryFloatKeepsItsExactBits) {
  auto g = make<MapperStreamGraphic>();
  auto point = make<MapperPoint>();
  g->OID(INT32_MAX);
  g->Name(u"S-7");
  for (uint32_t bits : kFloat32Patterns) {
    const float f = float_of(bits);
    g->LabelX(f);
    // The complement gives the second field different bits in every round, so swapped or shared
    // fields cannot pass: 0x3F800000 goes to LabelX while 0xC07FFFFF goes to LabelY.
    g->LabelY(float_of(~bits));
    point->X(f);
    point->Y(float_of(~bits));
    EXPECT_EQ(bits_of(g->LabelX()), bits) << std::hex << bits;
    EXPECT_EQ(bits_of(g->LabelY()), ~bits) << std::hex << bits;
    EXPECT_EQ(bits_of(point->X()), bits) << std::hex << bits;
    EXPECT_EQ(bits_of(point->Y()), ~bits) << std::hex << bits;
    auto added = g->Add(f, float_of(~bits));  // through Add as well
    EXPECT_EQ(bits_of(added->X()), bits) << std::hex << bits;
    EXPECT_EQ(bits_of(added->Y()), ~bits) << std::hex << bits;
  }
  EXPECT_EQ(g->OID(), INT32_MAX);
  EXPECT_EQ(g->Name(), u"S-7");
}

TEST_F(StreamGraphicTest, AddAppendsThePathInOrder) {
  auto g = make<MapperStreamGraphic>();
  auto first = g->Add(1.5f, 2.5f);
  EXPECT_EQ(first->X(), 1.5f);
  EXPECT_EQ(first->Y(), 2.5f);
  EXPECT_EQ(g->Count(), 1);
  auto second = g->Add(3, 4);
  auto third = g->Add(3, 4);  // no duplicate check
  // Equal coordinates still make two objects; the references differ.
  EXPECT_NE(second, third);
  EXPECT_EQ(g->Count(), 3);
  EXPECT_EQ(g->Item(1), first);
  EXPECT_EQ(g->Item(3), third);
  second->X(9);  // the stored object itself
  EXPECT_EQ(g->Item(2)->X(), 9.0f);
  EXPECT_EQ(path(*g), u"1.500000,2.500000|9.000000,4.000000|3.000000,4.000000|");
}

TEST_F(StreamGraphicTest, ItemAndDeleteTrapEveryFailure) {
  auto g = make<MapperStreamGraphic>();
  EXPECT_FALSE(g->Item(1));
  EXPECT_TRUE(g->Delete(1).is_empty());
  for (float x : {1.0f, 2.0f, 3.0f}) g->Add(x, 0);
  // With three points, 0 and 4 lie just outside the valid positions 1 to 3; the others are
  // negative or at the limits of int16_t.
  for (int16_t outside : {int16_t{0}, int16_t{-1}, int16_t{4}, int16_t{32767}, int16_t{-32768}}) {
    EXPECT_EQ(TQ_ERROR_NUMBER(EXPECT_FALSE(g->Item(outside))), 0) << outside;
    EXPECT_EQ(TQ_ERROR_NUMBER(EXPECT_TRUE(g->Delete(outside).is_empty())), 0) << outside;
  }
  EXPECT_EQ(g->Count(), 3);
  EXPECT_TRUE(g->Delete(1).is_empty());
  EXPECT_EQ(g->Count(), 2);
  // Deleting position 1 moves the later points down, so the point with x = 2 is now first.
  EXPECT_EQ(g->Item(1)->X(), 2.0f);
  EXPECT_EQ(path(*g), u"2.000000,0.000000|3.000000,0.000000|");
}

TEST_F(StreamGraphicTest, EnumerationReachesPointsThatNoInt16PositionNames) {
  auto g = make<MapperStreamGraphic>();
  // 32769 points are two more than an int16_t can number. Item(32767) is the last one a position
  // reaches, and its x is 32766 because i starts at 0.
  for (int i = 0; i < 32769; ++i) g->Add(static_cast<float>(i), 0);
  EXPECT_EQ(g->Item(32767)->X(), 32766.0f);
  int32_t seen = 0;
  auto cursor = g->NewEnum();
  for (Variant v; cursor->next(v);) ++seen;
  EXPECT_EQ(seen, 32769);
  EXPECT_EQ(g->Count(), 32769);
}

#ifdef TQMAPPER_FAULT_INJECTION
// Creations of a first Add on a new graphic: the point, then the inner list at
// storing; a failed point is retried at storing, then before returning.
TEST_F(StreamGraphicTest, AddNeverFailsAndRetriesCreation) {
  // One character stands for one creation: 'x' fails, '.' succeeds, and creations past the end of
  // the script succeed. For "x.x" the first point fails, its retry at storing works, then the
  // inner list fails, so a point at (0, 0) comes back unstored. For "xx" the third attempt, just
  // before returning, supplies the point.
  struct Case {
    const char* creations;
    Text result;  // "none" when no point comes back
    bool stored;
  } cases[] = {
      {"..", u"1.500000,2.500000", true},
      {"x", u"0.000000,0.000000", true},
      {".x", u"1.500000,2.500000", false},
      {"xx", u"0.000000,0.000000", false},
      {"x.x", u"0.000000,0.000000", false},
      {"xxx", u"none", false},
  };
  for (const auto& c : cases) {
    auto g = make<MapperStreamGraphic>();
    fault::script_creations(c.creations);
    Ref<MapperPoint> point;
    EXPECT_EQ(TQ_ERROR_NUMBER(point = g->Add(1.5f, 2.5f)), 0) << c.creations;
    // Cleared before the checks, so that no scripted failure left over can reach Count or Item.
    fault::script_creations("");
    EXPECT_EQ(xy(point), c.result) << c.creations;
    EXPECT_EQ(g->Count(), c.stored ? 1 : 0) << c.creations;
    if (c.stored) {
      EXPECT_EQ(g->Item(1), point) << c.creations;
    }
  }
}

TEST_F(StreamGraphicTest, ItemAndDeleteTrapACreationFailure) {
  auto g = make<MapperStreamGraphic>();
  fault::script_creations("x");
  EXPECT_EQ(TQ_ERROR_NUMBER(EXPECT_FALSE(g->Item(1))), 0);
  // The script is set anew for each call. The inner list that failed before was not kept, so the
  // next call tries to create it again.
  fault::script_creations("x");
  EXPECT_EQ(TQ_ERROR_NUMBER(EXPECT_TRUE(g->Delete(1).is_empty())), 0);
  fault::script_creations("x");
  EXPECT_EQ(TQ_ERROR_NUMBER(g->NewEnum()), 7);  // NewEnum traps nothing
}
#endif

}  // namespace
}  // namespace tqmapper
