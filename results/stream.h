#pragma once
// MapperStream: a stream with its results, each filed under its result key;
// MapperStreams: the streams of a flowsheet, filed by identifier.

#include "core/detail/pooled_storage.h"
#include "core/inner_list.h"
#include "results/result.h"

namespace tqmapper {

class MapperStream final : public Object, public detail::PooledStorage {
 public:
  const char* class_name() const noexcept override { return "MapperStream"; }

  // Files a result under its result key, or updates the one filed there
  // (Value, Unit and ComponentID replaced, Name and place kept).
  Ref<MapperResult> Add(const Text& strAttName, const Text& strAttVal, const Variant& varAttUnit = Variant::missing(),
                        const Variant& varAttCompt = Variant::missing());
  int32_t Count() { return results_.Count(); }
  Variant Delete(const Variant& varIndex) { return results_.Delete(varIndex); }
  // Fails to the caller when nothing is found or the element is no MapperResult.
  Ref<MapperResult> Item(const Variant& varIndex) { return results_.item_as<MapperResult>(varIndex); }
  Text ID() const { return id_; }
  void ID(Text strID) { id_ = std::move(strID); }
  Ref<Collection> Results() { return results_.object(); }
  Text DisplayName() const { return display_name_; }
  void DisplayName(Text strDisplayName) { display_name_ = std::move(strDisplayName); }
  void visit_held(HeldReferences& held) const override { results_.visit(held); }

 private:
  // The list first: a look-up through the stream reads it in the object's
  // first cache line, beside the reference count.
  InnerList results_;
  Text id_, display_name_;
};

class MapperStreams final : public Object {
 public:
  const char* class_name() const noexcept override { return "MapperStreams"; }

  // The stream filed under `strID`, or a new one with ID and DisplayName set to
  // it (upsert). Traps every failure.
  Ref<MapperStream> Add(Text strID);
  int32_t Count() { return list_.Count(); }
  Variant Delete(const Variant& varIndex) { return list_.Delete(varIndex); }
  // The stored stream, not converted; none on any failure.
  ObjectRef Item(const Variant& varIndex);
  Ref<Enumerator> NewEnum() { return list_.NewEnum(); }
  void visit_held(HeldReferences& held) const override { list_.visit(held); }

 private:
  InnerList list_;
};

}  // namespace tqmapper
