/*
 * Checks the starting values of a MapperBlockGraphic and that its setters store what they are
 * given. Floats are compared through bits_of, because == would accept -0.0 for 0.0 and would
 * reject a NaN that came back unchanged.
 */
#include "graphics/block_graphic.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "core/leak_check.h"
#include "graphics/float_bits_test.h"

namespace tqmapper {
namespace {

class BlockGraphicTest : public LeakCheckedTest {};

TEST_F(BlockGraphicTest, NewGraphicReadsZeroButScaleFactorOne) {
  auto g = make<MapperBlockGraphic>();
  EXPECT_EQ(bits_of(g->ScaleFactor()), 0x3F800000u);
  EXPECT_EQ(g->OID(), 0);
  // The joined text is empty only if both parts are.
  EXPECT_EQ(g->Name() + g->Symbol(), u"");
  for (float f : {g->X(), g->Y(), g->Rotate(), g->LabelX(), g->LabelY()}) EXPECT_EQ(bits_of(f), 0u);
  EXPECT_EQ(g->Reflect().bits, 0);
}

TEST_F(BlockGraphicTest, EveryFloatKeepsItsExactBits) {
  struct Field {
    const char* name;
    std::function<void(MapperBlockGraphic&, float)> write;
    std::function<float(const MapperBlockGraphic&)> read;
  } fields[] = {
      {"X", [](MapperBlockGraphic& g, float v) { g.X(v); }, [](const MapperBlockGraphic& g) { return g.X(); }},
      {"Y", [](MapperBlockGraphic& g, float v) { g.Y(v); }, [](const MapperBlockGraphic& g) { return g.Y(); }},
      {"ScaleFactor", [](MapperBlockGraphic& g, float v) { g.ScaleFactor(v); },
       [](const MapperBlockGraphic& g) { return g.ScaleFactor(); }},
      {"Rotate", [](MapperBlockGraphic& g, float v) { g.Rotate(v); },
       [](const MapperBlockGraphic& g) { return g.Rotate(); }},
      {"LabelX", [](MapperBlockGraphic& g, float v) { g.LabelX(v); },
       [](const MapperBlockGraphic& g) { return g.LabelX(); }},
      {"LabelY", [](MapperBlockGraphic& g, float v) { g.LabelY(v); },
       [](const MapperBlockGraphic& g) { return g.LabelY(); }},
  };
  // This unwritten object supplies the expected values of the other fields, so ScaleFactor is held
  // to 1.0 and the rest to 0 without a special case.
  const auto fresh = make<MapperBlockGraphic>();
  for (const auto& field : fields) {
    auto g = make<MapperBlockGraphic>();
    // The last pattern, 0xFFFFFFFF, stays in the field when the loop ends. No field starts with
    // those bits, so two properties that shared one field would differ from fresh below.
    for (uint32_t bits : kFloat32Patterns) {
      field.write(*g, float_of(bits));
      EXPECT_EQ(bits_of(field.read(*g)), bits) << field.name << " 0x" << std::hex << bits;
    }
    // Each property has a field of its own: the others are still as created.
    for (const auto& other : fields) {
      if (&other == &field) continue;
      EXPECT_EQ(bits_of(other.read(*g)), bits_of(other.read(*fresh))) << field.name << " changed " << other.name;
    }
  }
}

TEST_F(BlockGraphicTest, OtherFieldsStoreWhatIsWritten) {
  auto g = make<MapperBlockGraphic>();
  g->ScaleFactor(0.0f);  // the 1.0 applies at creation only
  EXPECT_EQ(bits_of(g->ScaleFactor()), 0u);
  g->OID(INT32_MIN);
  g->Name(u"HX-101");
  g->Symbol(u"");
  EXPECT_EQ(g->OID(), INT32_MIN);
  EXPECT_EQ(g->Name(), u"HX-101");
  // The 16 bits are not reduced to true or false: 2 has to come back as 2. The closing 0 replaces
  // -32768, which shows that a set value can be cleared again.
  for (int16_t bits : {int16_t{1}, int16_t{-1}, int16_t{2}, int16_t{-32768}, int16_t{0}}) {
    g->Reflect(Bool16(bits));
    EXPECT_EQ(g->Reflect().bits, bits);
  }
}

}  // namespace
}  // namespace tqmapper
