#pragma once
// Filing of stream and block results under their result key: the name alone, or
// the name, "!" and the component.

#include "core/collection.h"
#include "core/inner_list.h"
#include "results/result.h"

namespace tqmapper {

// What an Add does with a result already filed under its key.
enum class RefiledResult {
  Update,     // a stream: Value, Unit and ComponentID are replaced
  KeepFirst,  // a block: the filed result is returned unchanged
};

// The result key of a name and a component (Missing already read as ""). A
// component that cannot be compared with text or joined to it fails (13, 438);
// Null compares unequal to nothing, so it leaves the key at the name.
Text result_key(const Text& name, const Variant& component);

// The Add of a stream or a block. Only the result key can fail to the caller;
// every later step is trapped, each field setting on its own, and a result that
// cannot be filed is returned unfiled.
Ref<MapperResult> file_result(InnerList& results, const Text& name, const Text& value, const Variant& varAttUnit,
                              const Variant& varAttCompt, RefiledResult refiled);

}  // namespace tqmapper
