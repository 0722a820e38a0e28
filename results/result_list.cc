#include "results/result_list.h"

namespace tqmapper {

Text result_key(const Text& name, const Variant& component) {
  // Null is neither equal nor unequal to "": it leaves the key at the name.
  if (component.deref().is_null()) return name;
  Text component_text = to_text(component);
  if (component_text.empty()) return name;
  Text key;
  key.reserve(name.size() + 1 + component_text.size());
  key.append(name).push_back(u'!');
  key.append(component_text);
  return key;
}

Ref<MapperResult> file_result(InnerList& results, Text name, const Text& value, const Variant& varAttUnit,
                              const Variant& varAttCompt, RefiledResult refiled) {
  const Variant& unit = omitted_as_empty(varAttUnit);
  const Variant& component = omitted_as_empty(varAttCompt);
  const Text key = result_key(name, component);

  // From here on every failure is trapped, each setting on its own.
  Ref<MapperResult> found;
  trap([&] {
    if (const Variant* filed = results.get().find(key))
      if (const ObjectRef* object = filed->if_object()) found = Ref<MapperResult>(dynamic_cast<MapperResult*>(object->get()));
  });
  if (found) {
    if (refiled == RefiledResult::Update) {
      trap([&] { found->Value(value); });
      trap([&] { found->Unit(to_text(unit)); });
      trap([&] { found->ComponentID(to_text(component)); });
    }
    return found;
  }
  Ref<MapperResult> created;
  if (!trap([&] { created = make<MapperResult>(); })) return created;
  trap([&] { created->Name(std::move(name)); });
  trap([&] { created->Value(value); });
  trap([&] { created->Unit(to_text(unit)); });
  trap([&] { created->ComponentID(to_text(component)); });
  // An element of another kind under the key (a client's, through Results) makes
  // filing fail: the new result is returned unfiled.
  trap([&] { results.get().add_keyed(Variant(created), key); });
  return created;
}

}  // namespace tqmapper
