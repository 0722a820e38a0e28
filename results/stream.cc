/*
 * Forwards a stream's Add to file_result with Update, so a repeated key changes the filed result,
 * and files streams through the list's upsert.
 */
#include "results/stream.h"

#include "results/result_list.h"

namespace tqmapper {

Ref<MapperResult> MapperStream::Add(const Text& strAttName, const Text& strAttVal, const Variant& varAttUnit,
                                    const Variant& varAttCompt) {
  return file_result(results_, strAttName, strAttVal, varAttUnit, varAttCompt, RefiledResult::Update);
}

Ref<MapperStream> MapperStreams::Add(Text strID) {
  const Text id = std::move(strID);
  return list_.upsert<MapperStream>(id, [&](MapperStream& stream) {
    // Each setting is trapped alone, so DisplayName is still set when ID fails.
    trap([&] { stream.ID(id); });
    trap([&] { stream.DisplayName(id); });
  });
}

ObjectRef MapperStreams::Item(const Variant& varIndex) { return list_.trapped_item_object(varIndex); }

}  // namespace tqmapper
