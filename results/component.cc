/*
 * Files results by name and components by identifier. The two treat repeats differently: a
 * component hands out a new, unfiled result, while the container returns the component already
 * there.
 */
#include "results/component.h"

namespace tqmapper {

Ref<MapperResult> MapperComponent::Add(const Text& strAttName, const Text& strAttVal, const Variant& varAttUnit) {
  const Variant& unit = omitted_as_empty(varAttUnit);
  auto result = make<MapperResult>();
  result->Name(strAttName);
  result->Value(strAttVal);
  result->Unit(to_text(unit));
  result->ComponentID(Text());
  // From here on failures are trapped: a name already filed leaves the first result in place.
  trap([&] { results_.get().add_keyed(Variant(result), strAttName); });
  return result;
}

Ref<MapperComponent> MapperComponents::Add(Text strID, Text strAlias) {
  const Text id = std::move(strID), alias = std::move(strAlias);
  // The lambda fills in new components only: adding H2O as "Steam" after "Water" leaves the alias
  // "Water".
  return list_.upsert<MapperComponent>(id, [&](MapperComponent& component) {
    trap([&] { component.ID(id); });
    trap([&] { component.Alias(alias); });
  });
}

Ref<MapperComponent> MapperComponents::Item(const Variant& varIndex) {
  return list_.trapped_item_as<MapperComponent>(varIndex);
}

}  // namespace tqmapper
