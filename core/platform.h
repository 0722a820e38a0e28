#pragma once
// The one factory for the platform's objects that the library's members make:
// the keyed collection and the dictionary of an error tally. The Windows server
// installs a dictionary maker that hands out the platform's own dictionary.

#include "core/collection.h"
#include "core/dictionary.h"

namespace tqmapper {

Ref<Collection> make_collection();
Ref<Dictionary> make_dictionary();

using DictionaryMaker = Ref<Dictionary> (*)();
// Replaces the dictionary maker; nullptr restores the library's own.
void set_dictionary_maker(DictionaryMaker maker) noexcept;

}  // namespace tqmapper
