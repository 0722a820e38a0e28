#pragma once
// MapperComponent: a component of the simulation with its results, filed by
// name; MapperComponents: the components of a run, filed by identifier.

#include "core/detail/pooled_storage.h"
#include "core/inner_list.h"
#include "results/result.h"

namespace tqmapper {

class MapperComponent final : public Object, public detail::PooledStorage {
 public:
  const char* class_name() const noexcept override { return "MapperComponent"; }

  // Creates a result and files it under `strAttName` without looking first: when
  // the name is filed already, the new result is returned unfiled and the filed
  // one stays. A unit with no text form fails before anything is filed.
  Ref<MapperResult> Add(const Text& strAttName, const Text& strAttVal, const Variant& varAttUnit = Variant::missing());
  Text ID() const { return id_; }
  void ID(Text strID) { id_ = std::move(strID); }
  Text Alias() const { return alias_; }
  void Alias(Text strAlias) { alias_ = std::move(strAlias); }
  // Reads and writes the stored ID.
  Text DisplayName() const { return id_; }
  void DisplayName(Text strDisplayName) { id_ = std::move(strDisplayName); }
  // The inner list itself: what a client does to it is what the component holds.
  Ref<Collection> Results() { return results_.object(); }
  void visit_held(HeldReferences& held) const override { results_.visit(held); }

 private:
  Text id_, alias_;
  InnerList results_;
};

class MapperComponents final : public Object {
 public:
  const char* class_name() const noexcept override { return "MapperComponents"; }

  // The component filed under `strID`, or a new one filed there (upsert). Traps
  // every failure: a component that could not be filed is still returned.
  Ref<MapperComponent> Add(Text strID, Text strAlias);
  int32_t Count() { return list_.Count(); }
  Variant Delete(const Variant& varIndex) { return list_.Delete(varIndex); }
  // Traps every failure: none when nothing is found or the element is no component.
  Ref<MapperComponent> Item(const Variant& varIndex);
  Ref<Enumerator> NewEnum() { return list_.NewEnum(); }
  void visit_held(HeldReferences& held) const override { list_.visit(held); }

 private:
  InnerList list_;
};

}  // namespace tqmapper
