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

namespace {

// The text form of a Variant, without a copy where it holds text already;
// nullptr when it has none.
const Text* text_form(const Variant& v, Text& converted) noexcept {
  if (const Text* text = v.if_text()) return text;
  return trap([&] { converted = to_text(v); }) ? &converted : nullptr;
}

}  // namespace

Ref<MapperResult> file_result(InnerList& results, Text name, const Text& value, const Variant& varAttUnit,
                              const Variant& varAttCompt, RefiledResult refiled) {
  const Variant& unit = omitted_as_empty(varAttUnit);
  const Variant& component = omitted_as_empty(varAttCompt);
  // The component's text serves the key and ComponentID alike. Null has none
  // and leaves the key at the name; any other value without one fails here, to
  // the caller, as result_key does.
  Text component_converted;
  const Text* component_text = nullptr;
  if (!component.deref().is_null()) {
    component_text = component.if_text();
    if (!component_text) component_text = &(component_converted = to_text(component));
  }
  Text joined;
  if (component_text && !component_text->empty()) {
    joined.reserve(name.size() + 1 + component_text->size());
    joined.append(name).push_back(u'!');
    joined.append(*component_text);
  }
  const TextView key = joined.empty() ? TextView(name) : TextView(joined);
  // From here on every failure is trapped. A conversion that fails leaves its
  // field as it was.
  Text unit_converted;
  const Text* unit_text = text_form(unit, unit_converted);
  const uint64_t hash = Collection::key_hash(key);
  Ref<MapperResult> found;
  trap([&] {
    if (const Variant* filed = results.get().find(key, hash))
      if (const ObjectRef* object = filed->if_object()) found = Ref<MapperResult>(object_cast<MapperResult>(object->get()));
  });
  if (found) {
    if (refiled == RefiledResult::Update) {
      trap([&] {
        found->set_value_unit_component(value, unit_text ? TextView(*unit_text) : found->field(MapperResult::kUnit),
                                        component_text ? TextView(*component_text)
                                                       : found->field(MapperResult::kComponentID));
      });
    }
    return found;
  }
  Ref<MapperResult> created;
  if (!trap([&] { created = make<MapperResult>(); })) return created;
  trap([&] {
    created->set_fields(name, value, unit_text ? TextView(*unit_text) : TextView(),
                        component_text ? TextView(*component_text) : TextView());
  });
  // An element of another kind under the key (a client's, through Results) makes
  // filing fail: the new result is returned unfiled.
  trap([&] { results.get().add_keyed(Variant(created), key, hash); });
  return created;
}

}  // namespace tqmapper
