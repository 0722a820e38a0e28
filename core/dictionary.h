#pragma once
// Dictionary: the scripting runtime's dictionary, with its published members.
// Keys are any Variant but arrays; numbers compare by value, texts by the compare
// mode (binary by default, or text: ignoring letter case), objects by identity.
// Pairs keep their insertion order; Remove keeps the order of the rest.
//
// Dictionary is an interface: the library's members only use these operations,
// so the Windows server can hand in the platform's own dictionary instead of
// ScriptingDictionary (see core/platform.h).

#include <cstdint>

#include "core/enumerator.h"
#include "core/object.h"
#include "core/variant.h"

namespace tqmapper {

enum class CompareMode : int32_t { Binary = 0, Text = 1, Database = 2 };

// Whether texts under compare `mode` are compared ignoring letter case. The
// platform takes any mode while a dictionary is empty and documents those
// above 2 as a locale's text comparison (its identifier): they ignore letter
// case here, with the library's one case folding for every locale. A negative
// mode names no locale and compares binary. Wine's dictionary, which the
// Windows build hands out, compares binary for every mode but 1 and 2.
constexpr bool ignores_letter_case(int32_t mode) noexcept { return mode > 0; }

class Dictionary : public Object {
 public:
  const char* class_name() const noexcept override { return "Dictionary"; }

  // Fails with 457 when the key is present.
  virtual void Add(const Variant& key, const Variant& item) = 0;
  virtual int32_t Count() = 0;
  virtual Bool16 Exists(const Variant& key) = 0;
  // Reading a key that is absent adds it with the value Empty, as the runtime does.
  virtual Variant Item(const Variant& key) = 0;
  virtual void Item(const Variant& key, const Variant& item) = 0;
  // Renames `key` to `new_key` in place: 32811 when absent, 457 when new_key is present.
  virtual void Key(const Variant& key, const Variant& new_key) = 0;
  // Arrays of the keys and of the items, in insertion order.
  virtual Variant Keys() = 0;
  virtual Variant Items() = 0;
  // Fails with 32811 when absent.
  virtual void Remove(const Variant& key) = 0;
  virtual void RemoveAll() = 0;
  virtual int32_t CompareMode() = 0;
  // Fails with 5 once the dictionary holds a pair, or for an unknown mode.
  virtual void CompareMode(int32_t mode) = 0;
  // Enumerates the keys.
  virtual Ref<Enumerator> NewEnum() = 0;
  virtual int32_t HashVal(const Variant& key) = 0;
};

// The library's own dictionary.
Ref<Dictionary> make_scripting_dictionary();

}  // namespace tqmapper
