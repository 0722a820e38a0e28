/*
 * Pins down how components file their results and how the container finds, replaces and walks
 * components. The main contrast is in failures: adding a result lets errors through until it is
 * about to be filed, whereas the container's Add and Item swallow them and its Delete passes them
 * on. The fault tests are built only with TQMAPPER_FAULT_INJECTION.
 */
#include "results/component.h"

#include <gtest/gtest.h>

#include "core/leak_check.h"

namespace tqmapper {
namespace {

class ComponentTest : public LeakCheckedTest {};

TEST_F(ComponentTest, NewObjectsReadEmpty) {
  auto result = make<MapperResult>();
  EXPECT_EQ(result->Name() + result->Value() + result->Unit() + result->ComponentID(), u"");
  auto component = make<MapperComponent>();
  EXPECT_EQ(component->ID() + component->Alias() + component->DisplayName(), u"");
  EXPECT_EQ(component->Results()->Count(), 0);
  EXPECT_EQ(component->Results(), component->Results());
}

TEST_F(ComponentTest, AddFilesUnderTheNameAndNeverLooksFirst) {
  auto component = make<MapperComponent>();
  auto first = component->Add(u"MW", u"18.015", Variant(u"g/mol"));
  EXPECT_EQ(first->Name(), u"MW");
  EXPECT_EQ(first->Value(), u"18.015");
  EXPECT_EQ(first->Unit(), u"g/mol");
  EXPECT_EQ(first->ComponentID(), u"");
  auto second = component->Add(u"mw", u"99");  // same key, letter case aside
  // The second result is a separate object that the caller can read, but the list still holds just
  // the first.
  EXPECT_NE(second, first);
  EXPECT_EQ(second->Value(), u"99");
  EXPECT_EQ(second->Unit(), u"");
  auto results = component->Results();
  ASSERT_EQ(results->Count(), 1);
  EXPECT_EQ(to_object(results->Item(Variant(u"MW"))), ObjectRef(first));
  EXPECT_EQ(first->Value(), u"18.015");
}

TEST_F(ComponentTest, UnitConversion) {
  struct Case {
    Variant unit;
    Text stored;
    int32_t error;
  } cases[] = {
      {Variant::missing(), u"", 0},
      {Variant(), u"", 0},
      {Variant(3), u"3", 0},
      {Variant(0.5), u"0.5", 0},
      {Variant(kTrue16), u"True", 0},
      {Variant::null(), u"", 94},
      {Variant::array({}), u"", 13},
      {Variant(make<MapperResult>()), u"", 438},
  };
  // A fresh component for each case means a count of 0 proves that this very call filed nothing.
  for (const auto& c : cases) {
    auto component = make<MapperComponent>();
    Ref<MapperResult> result;
    EXPECT_EQ(TQ_ERROR_NUMBER(result = component->Add(u"P", u"1", c.unit)), c.error);
    if (c.error) {
      EXPECT_FALSE(result);
      EXPECT_EQ(component->Results()->Count(), 0);  // nothing filed before the failure
    } else {
      EXPECT_EQ(result->Unit(), c.stored);
    }
  }
}

TEST_F(ComponentTest, ComponentsUpsertByIdentifierUnderTheKeyFiledFirst) {
  auto components = make<MapperComponents>();
  auto water = components->Add(u"H2O", u"Water");
  EXPECT_EQ(water->ID(), u"H2O");
  EXPECT_EQ(water->DisplayName(), u"H2O");
  EXPECT_EQ(water->Alias(), u"Water");
  EXPECT_EQ(components->Add(u"H2O", u"Steam"), water);
  EXPECT_EQ(water->Alias(), u"Water");
  EXPECT_EQ(components->Count(), 1);

  // DisplayName and ID share one stored text, so setting either changes both.
  water->DisplayName(u"WATER2");
  EXPECT_EQ(water->ID(), u"WATER2");
  water->ID(u"W");
  EXPECT_EQ(water->DisplayName(), u"W");
  EXPECT_EQ(components->Item(Variant(u"H2O")), water);  // still filed under its first ID
  EXPECT_EQ(components->Add(u"H2O", u""), water);
  // W is the first component's current ID but not its key, which was fixed at filing. The look-up
  // therefore misses and a second component is made.
  auto other = components->Add(u"W", u"");
  EXPECT_NE(other, water);
  EXPECT_EQ(components->Count(), 2);
}

TEST_F(ComponentTest, ContainerMembersTrapInItemAndPassInDelete) {
  auto components = make<MapperComponents>();
  EXPECT_EQ(components->Count(), 0);
  EXPECT_FALSE(components->Item(Variant(1)));
  components->Add(u"A", u"");
  components->Add(u"2", u"");
  components->Add(u"C", u"");
  EXPECT_EQ(components->Item(Variant(u"2"))->ID(), u"2");  // a text names a key
  // A number is a position counted from 1, so 3 finds C although no key is "3", and 0 and 4 below
  // fall outside the list.
  EXPECT_EQ(components->Item(Variant(2))->ID(), u"2");
  EXPECT_EQ(components->Item(Variant(3))->ID(), u"C");
  for (const Variant& bad : {Variant(0), Variant(4), Variant(u"zz"), Variant::null(), Variant()})
    EXPECT_FALSE(components->Item(bad));
  // An unknown key raises 5 and a position outside the list raises 9; neither changes the list.
  EXPECT_EQ(TQ_ERROR_NUMBER(components->Delete(Variant(u"zz"))), 5);
  EXPECT_EQ(TQ_ERROR_NUMBER(components->Delete(Variant(9))), 9);
  EXPECT_EQ(components->Count(), 3);
  EXPECT_TRUE(components->Delete(Variant(u"a")).is_empty());
  // Deleting A moves the rest up, so "2" is now first. Adding A again files it last, which gives
  // the order 2, C, A below.
  EXPECT_EQ(components->Item(Variant(1))->ID(), u"2");
  EXPECT_NE(components->Add(u"A", u"again"), nullptr);
  EXPECT_EQ(components->Count(), 3);

  // Each enumerator keeps its own position: after e1 has run to the end, e2 still starts at the
  // first component.
  auto e1 = components->NewEnum(), e2 = components->NewEnum();
  Variant v;
  Text order;
  while (e1->next(v)) order += ref_cast<MapperComponent>(to_object(v))->ID();
  EXPECT_EQ(order, u"2CA");
  ASSERT_TRUE(e2->next(v));
  EXPECT_EQ(ref_cast<MapperComponent>(to_object(v))->ID(), u"2");
}

#ifdef TQMAPPER_FAULT_INJECTION
TEST_F(ComponentTest, CreationFailures) {
  auto components = make<MapperComponents>();
  // The inner list cannot be made at the look-up nor at filing: the new
  // component still comes back, unfiled.
  fault::script_creations("x.x");
  // The script is used up one creation at a time, x failing and the dot succeeding: the list at
  // look-up, the component, then the list at filing.
  auto unfiled = components->Add(u"A", u"x");
  ASSERT_TRUE(unfiled);
  EXPECT_EQ(unfiled->ID(), u"A");
  EXPECT_EQ(unfiled->Alias(), u"x");
  EXPECT_EQ(components->Count(), 0);

  fault::script_creations("x");  // no memory for the component itself: none, and nothing reported
  EXPECT_FALSE(components->Add(u"B", u""));
  EXPECT_EQ(components->Count(), 0);

  auto component = make<MapperComponent>();
  fault::script_creations("x");  // before filing, a failure passes to the caller
  // The result is created outside the trap, so running out of memory reaches the caller as error
  // 7, unlike in the container's Add above.
  EXPECT_EQ(TQ_ERROR_NUMBER(component->Add(u"P", u"1")), 7);
  EXPECT_EQ(component->Results()->Count(), 0);
}
#endif

}  // namespace
}  // namespace tqmapper
