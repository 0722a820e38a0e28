#include "topology/flowsheets.h"

namespace tqmapper {

void MapperFlowsheets::Add(Text strID) { list_.get().append(Variant(std::move(strID))); }

Text MapperFlowsheets::Item(const Variant& varIndex) {
  const Variant index = varIndex;
  Text result;
  // Traps from the first step on, the inner list's creation included.
  trap([&] { result = to_text(list_.get().Item(index)); });
  return result;
}

}  // namespace tqmapper
