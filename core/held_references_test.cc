/*
 * Checks what a collection, a dictionary and a cursor tell through visit_held. Told gathers the
 * reports in maps keyed by address, which each test step compares with the references it has set
 * up.
 */
#include "core/held_references.h"

#include <gtest/gtest.h>

#include <map>

#include "core/collection.h"
#include "core/dictionary.h"
#include "core/leak_check.h"

namespace tqmapper {
namespace {

// What one object tells of: each object with how often, each array with its owners.
struct Told final : HeldReferences {
  std::map<const void*, int> objects;
  std::map<const void*, long> arrays;
  void object(const Object& held) override { ++objects[&held]; }
  // `owners` is already a total, so it is stored, not counted up.
  void array(const VariantArray& elements, long owners) override { arrays[&elements] = owners; }
};

Told told_by(const Object& holder) {
  Told told;
  holder.visit_held(told);
  return told;
}

class HeldReferencesTest : public LeakCheckedTest {};

TEST_F(HeldReferencesTest, ContainersTellOfEachReferenceTheyHold) {
  auto list = make<Collection>(), inner = make<Collection>();
  const Variant shared = Variant::array({Variant(inner)});
  list->append(Variant(inner));
  list->append(Variant(inner));  // twice: two references
  list->append(Variant(u"text"));
  list->append(shared);
  // A null reference holds nothing, so like the text above it must add no entry.
  list->append(Variant(ObjectRef()));
  Told told = told_by(*list);
  EXPECT_EQ(told.objects, (std::map<const void*, int>{{inner.get(), 2}}));
  EXPECT_EQ(told.arrays, (std::map<const void*, long>{{shared.if_array(), 2}}));  // the list's and `shared`

  auto dictionary = make_scripting_dictionary();
  dictionary->Add(Variant(inner), Variant(list));
  dictionary->Add(Variant(1), shared);
  told = told_by(*dictionary);
  // `inner` counts once, as a key. The two references inside `list` don't show, because a visit
  // tells only of what the dictionary itself holds.
  EXPECT_EQ(told.objects, (std::map<const void*, int>{{inner.get(), 1}, {list.get(), 1}}));
  EXPECT_EQ(told.arrays.size(), 1u);

  EXPECT_EQ(told_by(*list->NewEnum()).objects, (std::map<const void*, int>{{list.get(), 1}}));  // a cursor holds its list

  // Being held by others adds nothing: an empty collection has no references of its own to tell
  // of.
  EXPECT_TRUE(told_by(*inner).objects.empty());
}

}  // namespace
}  // namespace tqmapper
