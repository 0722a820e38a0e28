#include "results/block.h"

#include "core/platform.h"
#include "results/result_list.h"

namespace tqmapper {

Ref<MapperResult> MapperBlock::Add(const Text& strAttName, const Text& strAttVal, const Variant& varAttUnit,
                                   const Variant& varAttCompt) {
  return file_result(results_, strAttName, strAttVal, varAttUnit, varAttCompt, RefiledResult::KeepFirst);
}

Ref<Dictionary> MapperBlock::Errors() {
  if (!errors_) errors_ = make_dictionary();
  return errors_;
}

Variant MapperBlock::AddError(Text errorText) {
  const Variant text(std::move(errorText));
  Dictionary& tally = *Errors();
  if (!tally.Exists(text)) tally.Add(text, Variant(int16_t{0}));
  // The sum as the runtime's + gives it (a text holding a number counts as that
  // number), then converted to Int16: past 32767 that fails with an overflow.
  const Variant filed = tally.Item(text);
  const int16_t count = to_int16(Variant(to_float64(filed) + 1.0));
  tally.Remove(text);
  tally.Add(text, Variant(count));
  return Variant();
}

Ref<MapperBlock> MapperBlocks::Add(Text strID, Text strSubID, Text strBlockType, const Text& strDisplayName) {
  const Text id = std::move(strID), sub_id = std::move(strSubID), block_type = std::move(strBlockType);
  // One key both to look up and to file: the display name.
  const Text& block_key = strDisplayName;
  return list_.upsert<MapperBlock>(block_key, [&](MapperBlock& block) {
    trap([&] { block.ID(id); });
    trap([&] { block.SubID(sub_id); });
    trap([&] { block.BlockType(block_type); });
    trap([&] { block.DisplayName(strDisplayName); });
  });
}

ObjectRef MapperBlocks::Item(const Variant& varIndex) { return list_.trapped_item_object(varIndex); }

}  // namespace tqmapper
