/*
 * Makes the library's collections and dictionaries, the latter through a replaceable maker shared
 * by all callers.
 */
#include "core/platform.h"

namespace tqmapper {
namespace {
DictionaryMaker dictionary_maker = nullptr;
}

Ref<Collection> make_collection() { return make<Collection>(); }

// The maker is looked up at each call, so replacing it affects only later dictionaries.
Ref<Dictionary> make_dictionary() { return dictionary_maker ? dictionary_maker() : make_scripting_dictionary(); }

void set_dictionary_maker(DictionaryMaker maker) noexcept { dictionary_maker = maker; }

}  // namespace tqmapper
