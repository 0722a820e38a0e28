#include "core/dictionary.h"

#include <cmath>
#include <list>
#include <unordered_map>

namespace tqmapper {
namespace {

// The comparison form of a key: what two keys must share to be the same key.
struct KeyForm {
  enum Kind : uint8_t { Empty, Null, Number, Text, Object } kind = Empty;
  double number = 0;
  tqmapper::Text text;
  const tqmapper::Object* object = nullptr;

  friend bool operator==(const KeyForm& a, const KeyForm& b) noexcept {
    return a.kind == b.kind && a.number == b.number && a.text == b.text && a.object == b.object;
  }
};

struct KeyFormHash {
  size_t operator()(const KeyForm& k) const noexcept {
    switch (k.kind) {
      case KeyForm::Number: return std::hash<double>()(k.number) ^ 0x9e3779b97f4a7c15ull;
      case KeyForm::Text: return hash_exact(k.text);
      case KeyForm::Object: return std::hash<const void*>()(k.object);
      default: return k.kind;
    }
  }
};

class ScriptingDictionary;

class KeySnapshotEnumerator final : public Enumerator {
 public:
  KeySnapshotEnumerator(Variant keys, size_t next) : keys_(std::move(keys)), next_(next) {}
  uint32_t Next(uint32_t count, VariantArray& out) override {
    const VariantArray& keys = *keys_.if_array();
    uint32_t fetched = 0;
    for (; fetched < count && next_ < keys.size(); ++fetched) out.push_back(keys[next_++]);
    return fetched;
  }
  bool Skip(uint32_t count) override {
    const size_t left = keys_.if_array()->size() - next_;
    next_ += count <= left ? count : left;
    return count <= left;
  }
  void Reset() override { next_ = 0; }
  Ref<Enumerator> Clone() override { return make<KeySnapshotEnumerator>(keys_, next_); }

 private:
  Variant keys_;  // an array of the keys when the cursor was made: later changes cannot unsettle it
  size_t next_;
};

class ScriptingDictionary final : public Dictionary {
 public:
  void Add(const Variant& key, const Variant& item) override {
    KeyForm form = form_of(key);
    if (index_.count(form)) raise(ErrorNumber::KeyAlreadyAssociated);
    insert(std::move(form), key.deref(), stored_value(item));
  }
  int32_t Count() override { return static_cast<int32_t>(pairs_.size()); }
  Bool16 Exists(const Variant& key) override { return Bool16::of(index_.count(form_of(key)) != 0); }
  Variant Item(const Variant& key) override {
    KeyForm form = form_of(key);
    auto found = index_.find(form);
    if (found == index_.end()) {
      insert(std::move(form), key.deref(), Variant());
      return Variant();
    }
    return found->second->item;
  }
  void Item(const Variant& key, const Variant& item) override {
    KeyForm form = form_of(key);
    auto found = index_.find(form);
    if (found == index_.end()) return insert(std::move(form), key.deref(), stored_value(item));
    // The old value goes only after the new one is in place (its release may run client code).
    Variant old = std::exchange(found->second->item, stored_value(item));
  }
  void Key(const Variant& key, const Variant& new_key) override {
    KeyForm form = form_of(key), new_form = form_of(new_key);
    auto found = index_.find(form);
    if (found == index_.end()) raise(ErrorNumber::ElementNotFound);
    if (index_.count(new_form)) raise(ErrorNumber::KeyAlreadyAssociated);
    const auto pair = found->second;
    index_.emplace(std::move(new_form), pair);  // may throw: nothing changed yet
    index_.erase(found);
    Variant old = std::exchange(pair->key, new_key.deref());
  }
  Variant Keys() override {
    VariantArray keys;
    keys.reserve(pairs_.size());
    for (const Pair& p : pairs_) keys.push_back(p.key);
    return Variant::array(std::move(keys));
  }
  Variant Items() override {
    VariantArray items;
    items.reserve(pairs_.size());
    for (const Pair& p : pairs_) items.push_back(p.item);
    return Variant::array(std::move(items));
  }
  void Remove(const Variant& key) override {
    auto found = index_.find(form_of(key));
    if (found == index_.end()) raise(ErrorNumber::ElementNotFound);
    std::list<Pair> removed;
    removed.splice(removed.end(), pairs_, found->second);
    index_.erase(found);
  }
  void RemoveAll() override {
    std::list<Pair> removed;
    removed.swap(pairs_);
    index_.clear();
  }
  int32_t CompareMode() override { return static_cast<int32_t>(mode_); }
  void CompareMode(int32_t mode) override {
    if (mode < 0 || mode > 2 || !pairs_.empty()) raise(ErrorNumber::InvalidProcedureCall);
    mode_ = static_cast<tqmapper::CompareMode>(mode);
  }
  Ref<Enumerator> NewEnum() override { return make<KeySnapshotEnumerator>(Keys(), 0); }
  int32_t HashVal(const Variant& key) override {
    return static_cast<int32_t>(KeyFormHash()(form_of(key)) % 1201);
  }

 private:
  struct Pair {
    Variant key;
    Variant item;
  };

  KeyForm form_of(const Variant& key) const {
    const Variant& v = key.deref();
    KeyForm form;
    switch (v.type()) {
      case VarType::Empty: form.kind = KeyForm::Empty; break;
      case VarType::Null: form.kind = KeyForm::Null; break;
      case VarType::Text:
        form.kind = KeyForm::Text;
        form.text = mode_ == tqmapper::CompareMode::Binary ? *v.if_text() : fold_case(*v.if_text());
        break;
      case VarType::Object:
        form.kind = KeyForm::Object;
        form.object = v.if_object()->get();
        break;
      case VarType::Bool16:
      case VarType::Int16:
      case VarType::Int32:
      case VarType::Float32:
      case VarType::Float64:
      case VarType::Date: {
        form.kind = KeyForm::Number;
        const double d = to_float64(v);
        // One key for both zeros, and one for every NaN (marked by its text, as NaN
        // equals nothing), so that every key can be found again.
        form.number = std::isnan(d) || d == 0 ? 0.0 : d;
        if (std::isnan(d)) form.text = u"NaN";
        break;
      }
      default: raise(ErrorNumber::InvalidProcedureCall);  // arrays and the missing marker
    }
    return form;
  }

  void insert(KeyForm form, const Variant& key, const Variant& item) {
    std::list<Pair> node;
    node.push_back(Pair{key, item});
    auto it = node.begin();
    index_.emplace(std::move(form), it);  // may throw: nothing changed yet
    pairs_.splice(pairs_.end(), node);
  }

  std::list<Pair> pairs_;
  std::unordered_map<KeyForm, std::list<Pair>::iterator, KeyFormHash> index_;
  tqmapper::CompareMode mode_ = tqmapper::CompareMode::Binary;
};

}  // namespace

Ref<Dictionary> make_scripting_dictionary() { return make<ScriptingDictionary>(); }

}  // namespace tqmapper
