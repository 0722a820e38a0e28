#pragma once
// The inner list of a container and the members that all containers share
// (Count, Delete, Item, NewEnum). The list is none until a member first needs
// it, also one that only reads, and is then kept for the container's life.
// None of these traps: each container decides at its own member what it traps.

#include "core/held_references.h"
#include "core/platform.h"

namespace tqmapper {

class InnerList {
 public:
  // The list itself, created on first use (creation can fail).
  Collection& get() {
    if (!list_) list_ = make_collection();
    return *list_;
  }
  Ref<Collection> object() {
    get();
    return list_;
  }

  int32_t Count() { return get().Count(); }
  // Removes the element that `index` names; the result is Empty.
  Variant Delete(const Variant& index) {
    get().Remove(index);
    return Variant();
  }
  // The element that `index` names, as an object reference (an element that is
  // not an object fails with 13).
  ObjectRef item_object(const Variant& index) {
    if (Object* keyed = get().object_at_key(index)) return ObjectRef(keyed);
    return to_object(get().element(index));
  }
  // The same, converted to the class T (another class fails with 13).
  template <class T>
  Ref<T> item_as(const Variant& index) {
    if (Object* keyed = get().object_at_key(index)) return ref_cast<T>(keyed);
    const Variant& element = get().element(index);
    if (const ObjectRef* object = element.if_object()) return ref_cast<T>(*object);
    return ref_cast<T>(to_object(element));
  }
  Ref<Enumerator> NewEnum() { return get().NewEnum(); }
  // Tells `held` of the list, once it is there.
  void visit(HeldReferences& held) const {
    if (list_) held.object(*list_);
  }

  // Item of a container that traps every failure: none when nothing is found.
  // No copy of the index is taken: nothing that runs here can change it.
  ObjectRef trapped_item_object(const Variant& varIndex) {
    ObjectRef result;
    trap([&] { result = item_object(varIndex); });
    return result;
  }
  template <class T>
  Ref<T> trapped_item_as(const Variant& varIndex) {
    Ref<T> result;
    trap([&] { result = item_as<T>(varIndex); });
    return result;
  }

  // The keyed Add of the list classes: the element filed under `key`, or a new T
  // that `fill` sets up (each of its settings trapped on its own) and that is
  // then filed under `key`. Every step traps its failure; a failed look-up
  // counts as "not filed", and a new element that cannot be filed is still returned.
  template <class T, class Fill>
  Ref<T> upsert(TextView key, Fill&& fill) {
    Ref<T> result;
    const Variant* filed = nullptr;
    trap([&] { filed = get().find(key); });
    if (filed) {
      trap([&] { result = ref_cast<T>(to_object(*filed)); });
      return result;
    }
    if (!trap([&] { result = make<T>(); })) return result;
    fill(*result);
    trap([&] { get().add_keyed(Variant(result), key); });
    return result;
  }

 private:
  Ref<Collection> list_;
};

}  // namespace tqmapper
