#pragma once
// MapperBlock: a unit-operation block with its results (filed under the result
// key, the first report kept) and its error tally; MapperBlocks: the blocks of a
// flowsheet, filed under their block key.

#include "core/detail/pooled_storage.h"
#include "core/dictionary.h"
#include "core/inner_list.h"
#include "results/result.h"

namespace tqmapper {

class MapperBlock final : public Object, public detail::PooledStorage {
 public:
  const char* class_name() const noexcept override { return "MapperBlock"; }

  // Files a result under its result key; a result already filed there is
  // returned unchanged.
  Ref<MapperResult> Add(const Text& strAttName, const Text& strAttVal, const Variant& varAttUnit = Variant::missing(),
                        const Variant& varAttCompt = Variant::missing());
  int32_t Count() { return results_.Count(); }
  Variant Delete(const Variant& varIndex) { return results_.Delete(varIndex); }
  Ref<MapperResult> Item(const Variant& varIndex) { return results_.item_as<MapperResult>(varIndex); }
  // Counts one more report of `errorText` (an Int16, at most 32767) and moves it
  // to the end of the tally. Nothing is trapped: a count that would pass 32767,
  // or a value a client put there that cannot be added to 1, fails and leaves
  // the tally as it was. The result is Empty.
  Variant AddError(Text errorText);
  Text ID() const { return id_; }
  void ID(Text strID) { id_ = std::move(strID); }
  Text SubID() const { return sub_id_; }
  void SubID(Text strSubID) { sub_id_ = std::move(strSubID); }
  Text BlockType() const { return block_type_; }
  void BlockType(Text strBlockType) { block_type_ = std::move(strBlockType); }
  Ref<Collection> Results() { return results_.object(); }
  Text DisplayName() const { return display_name_; }
  void DisplayName(Text strDisplayName) { display_name_ = std::move(strDisplayName); }
  // The error tally itself, created on first use.
  Ref<Dictionary> Errors();
  void visit_held(HeldReferences& held) const override {
    results_.visit(held);
    if (errors_) held.object(*errors_);
  }

 private:
  // The list first: a look-up through the block reads it in the object's
  // first cache line, beside the reference count.
  InnerList results_;
  Ref<Dictionary> errors_;
  Text id_, sub_id_, block_type_, display_name_;
};

class MapperBlocks final : public Object {
 public:
  const char* class_name() const noexcept override { return "MapperBlocks"; }

  // The block filed under the block key, or a new one filed there (upsert). The
  // block key is the text that `strDisplayName` refers to, both to look up and to
  // file, so a second Add always finds the block the first one filed. Traps
  // every failure.
  Ref<MapperBlock> Add(Text strID, Text strSubID, Text strBlockType, const Text& strDisplayName);
  int32_t Count() { return list_.Count(); }
  Variant Delete(const Variant& varIndex) { return list_.Delete(varIndex); }
  ObjectRef Item(const Variant& varIndex);
  Ref<Enumerator> NewEnum() { return list_.NewEnum(); }
  void visit_held(HeldReferences& held) const override { list_.visit(held); }

 private:
  InnerList list_;
};

}  // namespace tqmapper
