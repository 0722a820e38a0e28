#include "topology/sheet_connection.h"

namespace tqmapper {

Ref<MapperSheetConnection> MapperSheetConnections::Add(Text strID1, Text strID2, int32_t iDirection) {
  const Text key = std::move(strID1), id2 = std::move(strID2);

  // From here on every failure is trapped, step by step. A failed look-up
  // counts as "not filed".
  Ref<MapperSheetConnection> found;
  trap([&] {
    if (const Variant* filed = list_.get().find(key)) found = ref_cast<MapperSheetConnection>(to_object(*filed));
  });
  if (found) return found;

  Ref<MapperSheetConnection> created;
  trap([&] { created = make<MapperSheetConnection>(); });
  if (created) {
    trap([&] { created->StreamID1(key); });
    trap([&] { created->StreamID2(id2); });
    trap([&] { created->Direction(iDirection); });
  }
  // Filing and returning each make the connection first if it is still none,
  // so a creation that failed above is retried; such a connection keeps its defaults.
  trap([&] {
    if (!created) created = make<MapperSheetConnection>();
    list_.get().add_keyed(Variant(created), key);
  });
  trap([&] {
    if (!created) created = make<MapperSheetConnection>();
  });
  return created;
}

}  // namespace tqmapper
