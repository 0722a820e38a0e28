/*
 * Pins down how blocks file results, tally errors and are found again. The tally tests compare its
 * whole order as text, because a counted entry moves to the end while a failed count leaves it in
 * place. TQ_ERROR_NUMBER yields the number of the error an expression raises, and 0 when it raises
 * none.
 */
#include "results/block.h"

#include <gtest/gtest.h>

#include "core/leak_check.h"

namespace tqmapper {
namespace {

class BlockTest : public LeakCheckedTest {
 protected:
  // The tally as "key=count," in its order.
  static Text tally_of(MapperBlock& block) {
    auto errors = block.Errors();
    const Variant keys = errors->Keys();
    Text all;
    for (const Variant& key : *keys.if_array()) all += to_text(key) + u"=" + to_text(errors->Item(key)) + u",";
    return all;
  }
};

TEST_F(BlockTest, NewBlockAndRepeatedAddKeepsTheFirstResult) {
  auto block = make<MapperBlock>();
  EXPECT_EQ(block->ID() + block->SubID() + block->BlockType() + block->DisplayName(), u"");
  EXPECT_EQ(block->Results()->Count(), 0);
  ASSERT_TRUE(block->Errors());
  EXPECT_EQ(block->Errors()->Count(), 0);
  EXPECT_EQ(block->Errors(), block->Errors());
  EXPECT_EQ(block->Results(), block->Results());

  auto duty = block->Add(u"Duty", u"5", Variant(u"kW"), Variant(u"X"));
  // Property and component both match with letter case aside, so the first result comes back and
  // keeps its value and unit.
  EXPECT_EQ(block->Add(u"DUTY", u"7", Variant(u"W"), Variant(u"x")), duty);
  EXPECT_EQ(duty->Value(), u"5");
  EXPECT_EQ(duty->Unit(), u"kW");
  EXPECT_EQ(duty->ComponentID(), u"X");
  EXPECT_EQ(block->Item(Variant(u"Duty!X")), duty);
  // Without a component the key is no longer "Duty!X", so this is a second result.
  auto plain = block->Add(u"Duty", u"1", Variant(), Variant());
  EXPECT_NE(plain, duty);
  EXPECT_EQ(block->Count(), 2);
}

TEST_F(BlockTest, ErrorTallyCountsAndMovesTheLatestLast) {
  auto block = make<MapperBlock>();
  EXPECT_TRUE(block->AddError(u"E1").is_empty());
  EXPECT_EQ(block->Errors()->Item(Variant(u"E1")).type(), VarType::Int16);
  block->AddError(u"E2");
  block->AddError(u"E1");
  block->AddError(u"e1");  // letter case counts
  EXPECT_EQ(tally_of(*block), u"E2=1,E1=2,e1=1,");
}

TEST_F(BlockTest, ErrorTallyOverflowsAt32767AndLeavesTheEntry) {
  auto block = make<MapperBlock>();
  for (int i = 0; i < 32767; ++i) block->AddError(u"E");
  block->AddError(u"F");
  // The sum 32768 fails in the Int16 conversion, before the entry is removed, so E keeps both its
  // count and its place ahead of F.
  EXPECT_EQ(TQ_ERROR_NUMBER(block->AddError(u"E")), 6);
  EXPECT_EQ(tally_of(*block), u"E=32767,F=1,");
}

TEST_F(BlockTest, ValuesAClientPutInTheTally) {
  struct Case {
    Variant value;
    int32_t error;
    Text tally;
  } cases[] = {
      {Variant(u"abc"), 13, u"F=1,E=abc,"},
      {Variant::null(), 94, u"F=1,"},
      {Variant(make<MapperBlock>()), 438, u""},
      {Variant(u"41"), 0, u"F=1,E=42,"},
      {Variant(2.5), 0, u"F=1,E=4,"},  // 3.5 rounds half to even
      {Variant(40000), 6, u"F=1,E=40000,"},
      {Variant(), 0, u"F=1,E=1,"},
  };
  // F is added after E, so a successful count shows as E moving behind F. On failure E must still
  // come first, and the expected tally is built from the value put in.
  for (const auto& c : cases) {
    auto block = make<MapperBlock>();
    block->Errors()->Add(Variant(u"E"), c.value);
    block->AddError(u"F");
    EXPECT_EQ(TQ_ERROR_NUMBER(block->AddError(u"E")), c.error) << utf8_from_text(c.tally);
    // Null and objects have no text form, so tally_of cannot print them; the count of entries
    // below still covers these cases.
    if (!c.value.if_object() && !c.value.is_null()) {
      EXPECT_EQ(tally_of(*block), c.error ? u"E=" + to_text(c.value) + u",F=1," : c.tally);
    }
    EXPECT_EQ(block->Errors()->Count(), 2);
  }
}

TEST_F(BlockTest, BlocksAreKeyedByDisplayName) {
  auto blocks = make<MapperBlocks>();
  const Text name = u"Heater";
  auto heater = blocks->Add(u"Heater", u"", u"Heater", name);
  EXPECT_EQ(heater->ID() + u"|" + heater->SubID() + u"|" + heater->BlockType() + u"|" + heater->DisplayName(),
            u"Heater||Heater|Heater");
  // The key matches, so the differing sub-block and type are ignored.
  EXPECT_EQ(blocks->Add(u"Heater", u"sub", u"Other", name), heater);
  EXPECT_EQ(heater->SubID(), u"");
  EXPECT_EQ(name, u"Heater");

  // Where identifier and display name differ, the display name keys both the
  // look-up and the filing: a second Add finds the block the first one filed.
  const Text shown = u"HX-100";
  auto exchanger = blocks->Add(u"B7", u"", u"HeatX", shown);
  EXPECT_EQ(blocks->Add(u"B7", u"", u"HeatX", shown), exchanger);
  EXPECT_EQ(blocks->Count(), 2);
  EXPECT_EQ(blocks->Item(Variant(u"HX-100")), ObjectRef(exchanger));
  EXPECT_FALSE(blocks->Item(Variant(u"B7")));
  // The identifier is no key, so deleting by it fails, while the display name works in any letter
  // case.
  EXPECT_EQ(TQ_ERROR_NUMBER(blocks->Delete(Variant(u"B7"))), 5);
  blocks->Delete(Variant(u"hx-100"));
  EXPECT_EQ(blocks->Count(), 1);
}

}  // namespace
}  // namespace tqmapper
