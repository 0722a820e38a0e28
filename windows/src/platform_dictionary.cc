// The platform's own scripting-runtime dictionary, installed as the core's
// dictionary maker: the error tally of a block drives it through its
// dictionary interface, and clients get that very object from Errors.
#include "platform_dictionary.h"

#include "bridge.h"
#include "core/platform.h"

namespace tqmapper::server {

namespace {

// {EE09B103-97E0-11CF-978F-00A02463E06F}: the scripting runtime's Dictionary class.
const CLSID kScriptingDictionary = {0xEE09B103, 0x97E0, 0x11CF, {0x97, 0x8F, 0x00, 0xA0, 0x24, 0x63, 0xE0, 0x6F}};

// A core enumerator over a platform IEnumVARIANT.
class PlatformEnumerator final : public Enumerator {
 public:
  // Takes over the caller's reference without an AddRef; the destructor gives it back.
  explicit PlatformEnumerator(IEnumVARIANT* platform) noexcept : platform_(platform) { set_peer(platform); }
  ~PlatformEnumerator() override { platform_->Release(); }

  // Appends to out without clearing it and returns how many were added. With count 5 and three
  // elements left, three are appended, the fourth fetch yields S_FALSE and the result is 3.
  uint32_t Next(uint32_t count, VariantArray& out) override {
    uint32_t appended = 0;
    for (; appended < count; ++appended) {
      VariantValue element;
      ULONG fetched = 0;
      const HRESULT status = platform_->Next(1, &element, &fetched);
      check(status);
      // S_FALSE is a success code, so check lets the end of the sequence through and it has to be
      // tested here.
      if (status != S_OK || fetched == 0) break;
      out.push_back(core_of(element));
    }
    return appended;
  }
  bool Skip(uint32_t count) override {
    const HRESULT status = platform_->Skip(count);
    check(status);
    // S_FALSE means that fewer than count elements were left to skip.
    return status == S_OK;
  }
  void Reset() override { check(platform_->Reset()); }
  Ref<Enumerator> Clone() override {
    IEnumVARIANT* clone = nullptr;
    check(platform_->Clone(&clone));
    // The new enumerator owns the reference that Clone returned.
    return make<PlatformEnumerator>(clone);
  }

 private:
  IEnumVARIANT* platform_;
};

// A platform value of a core key or item, cleared when done.
struct PlatformValue : VariantValue {
  // The base has already run VariantInit, so store writes into an empty VARIANT, and the base's
  // destructor clears it even if store throws.
  explicit PlatformValue(const Variant& value) { store(value, this); }
};

// Holds no entries of its own: each call converts its arguments, asks the platform object and
// converts the answer back, so changes clients make directly to that object show here at once.
class PlatformDictionary final : public Dictionary {
 public:
  explicit PlatformDictionary(IDictionary* platform) noexcept : platform_(platform) {
    set_peer(static_cast<IUnknown*>(platform));
  }
  ~PlatformDictionary() override { platform_->Release(); }

  // Fails for a key that is already present, unlike the writing Item, which replaces the item or
  // adds the key.
  void Add(const Variant& key, const Variant& item) override {
    PlatformValue k(key), i(item);
    check(platform_->Add(&k, &i));
  }
  int32_t Count() override {
    LONG count = 0;
    check(platform_->get_Count(&count));
    return count;
  }
  Bool16 Exists(const Variant& key) override {
    PlatformValue k(key);
    VARIANT_BOOL exists = VARIANT_FALSE;
    check(platform_->Exists(&k, &exists));
    return Bool16(exists);
  }
  // Reading an absent key makes the platform add it with an empty item, so Count grows by one; ask
  // Exists first where that matters.
  Variant Item(const Variant& key) override {
    PlatformValue k(key);
    VariantValue item;
    check(platform_->get_Item(&k, &item));
    return core_of(item);
  }
  void Item(const Variant& key, const Variant& item) override {
    PlatformValue k(key), i(item);
    // An object is stored as a reference, anything else as a value.
    check(V_VT(&i) == VT_DISPATCH || V_VT(&i) == VT_UNKNOWN ? platform_->putref_Item(&k, &i)
                                                            : platform_->put_Item(&k, &i));
  }
  // Renames an entry and keeps its item; the platform refuses an absent key or a new key already
  // in use.
  void Key(const Variant& key, const Variant& new_key) override {
    PlatformValue k(key), n(new_key);
    check(platform_->put_Key(&k, &n));
  }
  Variant Keys() override {
    VariantValue keys;
    check(platform_->Keys(&keys));
    return core_of(keys);
  }
  Variant Items() override {
    VariantValue items;
    check(platform_->Items(&items));
    return core_of(items);
  }
  void Remove(const Variant& key) override {
    PlatformValue k(key);
    check(platform_->Remove(&k));
  }
  void RemoveAll() override { check(platform_->RemoveAll()); }
  int32_t CompareMode() override {
    CompareMethod mode = BinaryCompare;
    check(platform_->get_CompareMode(&mode));
    return mode;
  }
  // The platform accepts a new mode only while the dictionary is empty.
  void CompareMode(int32_t mode) override { check(platform_->put_CompareMode(static_cast<CompareMethod>(mode))); }
  Ref<Enumerator> NewEnum() override {
    ComRef<IUnknown> unknown;
    check(platform_->_NewEnum(unknown.put()));
    IEnumVARIANT* cursor = nullptr;
    // QueryInterface adds a reference of its own, which the new enumerator takes over, while the
    // ComRef releases the one from _NewEnum.
    check(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&cursor)));
    return make<PlatformEnumerator>(cursor);
  }
  int32_t HashVal(const Variant& key) override {
    PlatformValue k(key);
    VariantValue hash;
    check(platform_->get_HashVal(&k, &hash));
    return to_int32(core_of(hash));
  }

 private:
  IDictionary* platform_;
};

// COM must be initialized on the calling thread, or CoCreateInstance fails.
Ref<Dictionary> make_platform_dictionary() {
  IDictionary* platform = nullptr;
  check(CoCreateInstance(kScriptingDictionary, nullptr, CLSCTX_INPROC_SERVER, IID_IDictionary,
                         reinterpret_cast<void**>(&platform)));
  try {
    return make<PlatformDictionary>(platform);
  } catch (...) {
    // The constructor is noexcept, so when make throws for want of memory no dictionary owns the
    // reference yet and it is released here.
    platform->Release();
    throw;
  }
}

}  // namespace

// Passes on the function alone; the COM object is created when the maker is called, so a failure
// to create it surfaces there.
void install_platform_dictionary() noexcept { set_dictionary_maker(make_platform_dictionary); }

}  // namespace tqmapper::server
