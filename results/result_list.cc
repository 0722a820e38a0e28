#include "results/result_list.h"

#include <algorithm>
#include <iterator>

#include "core/collection_fast_path.h"

namespace tqmapper {

namespace {

// The component's text, without a copy where it holds text already; nullptr for
// Null, which compares unequal to nothing and so leaves the key at the name. Any
// other value without a text form fails here, to the caller.
const Text* component_text_of(const Variant& component, Text& converted) {
  if (component.deref().is_null()) return nullptr;
  if (const Text* text = component.if_text()) return text;
  converted = to_text(component);
  return &converted;
}

// The result key: the name alone, or the name, "!" and the component, joined
// on the stack where it fits (filing a result then allocates no key), as given
// or folded for the index.
class JoinedKey {
 public:
  enum Form { kAsGiven, kFolded };
  JoinedKey(const Text& name, const Text* component_text, Form form) {
    const bool with_component = component_text && !component_text->empty();
    if (!with_component && form == kAsGiven) {
      view_ = name;
      return;
    }
    const size_t size = with_component ? name.size() + 1 + component_text->size() : name.size();
    char16_t* out = inline_;
    if (size > std::size(inline_)) {
      spilled_.resize(size);
      out = spilled_.data();
    }
    const auto put = [form](TextView part, char16_t* at) {
      if (form == kFolded) {
        fold_case_into(part, at);
      } else {
        std::copy(part.begin(), part.end(), at);
      }
    };
    put(name, out);
    if (with_component) {
      out[name.size()] = u'!';
      put(*component_text, out + name.size() + 1);
    }
    view_ = TextView(out, size);
  }
  JoinedKey(const JoinedKey&) = delete;
  JoinedKey& operator=(const JoinedKey&) = delete;
  TextView view() const noexcept { return view_; }

 private:
  char16_t inline_[96];
  Text spilled_;
  TextView view_;
};

// The text form of a Variant, without a copy where it holds text already;
// nullptr when it has none.
const Text* text_form(const Variant& v, Text& converted) noexcept {
  if (const Text* text = v.if_text()) return text;
  return trap([&] { converted = to_text(v); }) ? &converted : nullptr;
}

}  // namespace

Text result_key(const Text& name, const Variant& component) {
  Text converted;
  return Text(JoinedKey(name, component_text_of(component, converted), JoinedKey::kAsGiven).view());
}

Ref<MapperResult> file_result(InnerList& results, const Text& name, const Text& value, const Variant& varAttUnit,
                              const Variant& varAttCompt, RefiledResult refiled) {
  const Variant& unit = omitted_as_empty(varAttUnit);
  const Variant& component = omitted_as_empty(varAttCompt);
  // The component's text serves the key and ComponentID alike.
  Text component_converted;
  const Text* component_text = component_text_of(component, component_converted);
  // Folded once, for the hash, the probe and the index alike.
  const JoinedKey joined(name, component_text, JoinedKey::kFolded);
  const FoldedKey key{joined.view(), hash_exact(joined.view())};
  // From here on every failure is trapped. A conversion that fails leaves its
  // field as it was.
  Text unit_converted;
  const Text* unit_text = text_form(unit, unit_converted);
  Ref<MapperResult> found;
  trap([&] {
    found = Ref<MapperResult>(object_cast<MapperResult>(CollectionFastPath::find_object(results.get(), key)));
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
  const TextView unit_view = unit_text ? TextView(*unit_text) : TextView();
  const TextView component_view = component_text ? TextView(*component_text) : TextView();
  // The texts go into the result's own allocation: one block per result, and a
  // consumer that reads it touches one place in memory.
  Ref<MapperResult> created;
  const uint32_t room = MapperResult::room_for(name, value, unit_view, component_view);
  if (!trap([&] { created = make_with_room<MapperResult>(room); })) return created;
  trap([&] { created->set_fields(name, value, unit_view, component_view); });
  // An element of another kind under the key (a client's, through Results) makes
  // filing fail: the new result is returned unfiled.
  trap([&] { CollectionFastPath::add_keyed(results.get(), Variant(created), key); });
  return created;
}

}  // namespace tqmapper
