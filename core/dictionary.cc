#include "core/dictionary.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <unordered_map>
#include <vector>

#include "core/held_references.h"

namespace tqmapper {
namespace {

// The comparison form of a key: what two keys must share to be the same key.
struct KeyForm {
  enum Kind : uint8_t { Empty, Null, Number, Text, Object } kind = Empty;
  double number = 0;
  tqmapper::Text text;
  const tqmapper::Object* object = nullptr;
  size_t hash = 0;  // kept, as the index rehashes every key it passes on a look-up

  friend bool operator==(const KeyForm& a, const KeyForm& b) noexcept {
    return a.hash == b.hash && a.kind == b.kind && a.number == b.number && a.text == b.text &&
           a.object == b.object;
  }
};

// A key as it is looked up: views into the caller's Variant, so that a look-up
// copies and folds no text (the stored form holds texts folded in text mode).
struct KeyProbe {
  KeyForm::Kind kind = KeyForm::Empty;
  bool fold = false;  // text compare mode: the text is compared by its folded form
  double number = 0;
  TextView text;
  const tqmapper::Object* object = nullptr;
  size_t hash = 0;  // the hash of the stored form, as KeyForm::hash

  void set_hash() noexcept {
    switch (kind) {
      case KeyForm::Number: hash = std::hash<double>()(number) ^ 0x9e3779b97f4a7c15ull; break;
      case KeyForm::Text: hash = fold ? hash_ignoring_case(text) : hash_exact(text); break;
      case KeyForm::Object: hash = std::hash<const void*>()(object); break;
      default: hash = kind;
    }
  }
};

struct KeyFormHash {
  using is_transparent = void;
  size_t operator()(const KeyForm& k) const noexcept { return k.hash; }
  size_t operator()(const KeyProbe& k) const noexcept { return k.hash; }
};

struct KeyFormEqual {
  using is_transparent = void;
  bool operator()(const KeyForm& a, const KeyForm& b) const noexcept { return a == b; }
  bool operator()(const KeyForm& a, const KeyProbe& b) const noexcept {
    return a.hash == b.hash && a.kind == b.kind && a.number == b.number && a.object == b.object &&
           (b.fold ? equals_folded(a.text, b.text) : TextView(a.text) == b.text);
  }
  bool operator()(const KeyProbe& a, const KeyForm& b) const noexcept { return (*this)(b, a); }
};

class KeyCursor;

class ScriptingDictionary final : public Dictionary {
 public:
  void Add(const Variant& key, const Variant& item) override {
    const KeyProbe probe = probe_of(key);
    if (index_.count(probe)) raise(ErrorNumber::KeyAlreadyAssociated);
    insert(probe, key.deref(), stored_value(item));
  }
  int32_t Count() override { return static_cast<int32_t>(pairs_.size()); }
  Bool16 Exists(const Variant& key) override { return Bool16::of(index_.count(probe_of(key)) != 0); }
  Variant Item(const Variant& key) override {
    const KeyProbe probe = probe_of(key);
    auto found = index_.find(probe);
    if (found == index_.end()) {
      insert(probe, key.deref(), Variant());
      return Variant();
    }
    return found->second->item;
  }
  void Item(const Variant& key, const Variant& item) override {
    const KeyProbe probe = probe_of(key);
    auto found = index_.find(probe);
    if (found == index_.end()) return insert(probe, key.deref(), stored_value(item));
    // The old value goes only after the new one is in place (its release may run client code).
    Variant old = std::exchange(found->second->item, stored_value(item));
  }
  void Key(const Variant& key, const Variant& new_key) override {
    const KeyProbe probe = probe_of(key), new_probe = probe_of(new_key);
    auto found = index_.find(probe);
    if (found == index_.end()) raise(ErrorNumber::ElementNotFound);
    if (index_.count(new_probe)) raise(ErrorNumber::KeyAlreadyAssociated);
    const auto pair = found->second;
    KeyForm new_form;
    fill_form(new_form, new_probe);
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
    auto found = index_.find(probe_of(key));
    if (found == index_.end()) raise(ErrorNumber::ElementNotFound);
    const auto pair = found->second;
    // A cursor standing on the pair moves on to the next, as the platform's does.
    for (KeyCursor* cursor : cursors_) step_past(*cursor, pair);
    // The nodes are kept for the next insert (a tally removes and adds the same key
    // on every report), a text key too, for its storage; objects go at the end, once
    // the dictionary is whole again (their release may run client code).
    spare_index_node_ = index_.extract(found);
    Variant old_key = pair->key.if_object() ? std::exchange(pair->key, Variant()) : Variant();
    Variant old_item = std::exchange(pair->item, Variant());
    std::list<Pair> removed;
    removed.splice(removed.end(), pairs_, pair);
    if (spare_pairs_.empty()) spare_pairs_.swap(removed);
  }
  void RemoveAll() override {
    for (KeyCursor* cursor : cursors_) finish(*cursor);
    std::list<Pair> removed;
    removed.swap(pairs_);
    index_.clear();
  }
  int32_t CompareMode() override { return mode_; }
  // Any mode is taken while the dictionary is empty, as the platform takes it
  // (see ignores_letter_case).
  void CompareMode(int32_t mode) override {
    if (!pairs_.empty()) raise(ErrorNumber::InvalidProcedureCall);
    mode_ = mode;
  }
  Ref<Enumerator> NewEnum() override;
  int32_t HashVal(const Variant& key) override {
    return static_cast<int32_t>(KeyFormHash()(probe_of(key)) % 1201);
  }
  void visit_held(HeldReferences& held) const override {
    for (const Pair& p : pairs_) {
      held.value(p.key);
      held.value(p.item);
    }
  }

 private:
  friend class KeyCursor;
  struct Pair {
    Variant key;
    Variant item;
  };
  using Pairs = std::list<Pair>;
  using Index = std::unordered_map<KeyForm, std::list<Pair>::iterator, KeyFormHash, KeyFormEqual>;

  // Valid while `key` is.
  KeyProbe probe_of(const Variant& key) const {
    const Variant& v = key.deref();
    KeyProbe probe;
    switch (v.type()) {
      case VarType::Empty: probe.kind = KeyForm::Empty; break;
      case VarType::Null: probe.kind = KeyForm::Null; break;
      case VarType::Text:
        probe.kind = KeyForm::Text;
        probe.fold = ignores_letter_case(mode_);
        probe.text = *v.if_text();
        break;
      case VarType::Object:
        probe.kind = KeyForm::Object;
        probe.object = v.if_object()->get();
        break;
      case VarType::Bool16:
      case VarType::Int16:
      case VarType::Int32:
      case VarType::Float32:
      case VarType::Float64:
      case VarType::Date: {
        probe.kind = KeyForm::Number;
        const double d = to_float64(v);
        // One key for both zeros, and one for every NaN (marked by its text, as NaN
        // equals nothing), so that every key can be found again.
        probe.number = std::isnan(d) || d == 0 ? 0.0 : d;
        if (std::isnan(d)) probe.text = u"NaN";
        break;
      }
      default: raise(ErrorNumber::InvalidProcedureCall);  // arrays and the missing marker
    }
    probe.set_hash();
    return probe;
  }

  // Overwrites `form` with the stored form of `probe`, reusing its text's storage.
  static void fill_form(KeyForm& form, const KeyProbe& probe) {
    form.kind = probe.kind;
    form.number = probe.number;
    form.object = probe.object;
    form.hash = probe.hash;
    if (probe.fold) {
      form.text.resize(probe.text.size());
      fold_case_into(probe.text, form.text.data());
    } else {
      form.text.assign(probe.text);
    }
  }

  void insert(const KeyProbe& probe, const Variant& key, const Variant& item) {
    std::list<Pair> node;
    if (!spare_pairs_.empty()) {
      node.splice(node.end(), spare_pairs_);
      node.front().key = key;
      node.front().item = item;
    } else {
      node.push_back(Pair{key, item});
    }
    auto it = node.begin();
    // may throw: nothing changed yet
    if (spare_index_node_.empty()) {
      KeyForm form;
      fill_form(form, probe);
      index_.emplace(std::move(form), it);
    } else {
      fill_form(spare_index_node_.key(), probe);
      spare_index_node_.mapped() = it;
      index_.insert(std::move(spare_index_node_));
    }
    pairs_.splice(pairs_.end(), node);
  }

  std::list<Pair> pairs_;
  Index index_;
  // At most one node of each, left by Remove for the next insert; they hold no object.
  std::list<Pair> spare_pairs_;
  Index::node_type spare_index_node_;
  int32_t mode_ = static_cast<int32_t>(tqmapper::CompareMode::Binary);
  // The live cursors over the pairs, told when the pair they stand on goes.
  std::vector<KeyCursor*> cursors_;

  static void step_past(KeyCursor& cursor, Pairs::iterator removed) noexcept;
  void finish(KeyCursor& cursor) noexcept;
};

// A cursor over the dictionary's keys as they are now, not as they were when
// it was made: it stands on the next pair to yield (or at the end, which it
// then keeps, as the platform's does, when pairs are added later). It holds
// the dictionary, which moves it on when its pair is removed.
class KeyCursor final : public Enumerator {
 public:
  explicit KeyCursor(Ref<ScriptingDictionary> dictionary) : dictionary_(std::move(dictionary)) {
    dictionary_->cursors_.push_back(this);
    at_ = dictionary_->pairs_.begin();
  }
  ~KeyCursor() override {
    auto& cursors = dictionary_->cursors_;
    cursors.erase(std::find(cursors.begin(), cursors.end(), this));
  }
  uint32_t Next(uint32_t count, VariantArray& out) override {
    uint32_t fetched = 0;
    for (; fetched < count && at_ != dictionary_->pairs_.end(); ++fetched, ++at_) out.push_back(at_->key);
    return fetched;
  }
  bool step(Variant& element) override {
    if (at_ == dictionary_->pairs_.end()) return false;
    element = at_->key;
    ++at_;
    return true;
  }
  bool Skip(uint32_t count) override {
    for (; count > 0 && at_ != dictionary_->pairs_.end(); --count) ++at_;
    return count == 0;
  }
  void Reset() override { at_ = dictionary_->pairs_.begin(); }
  Ref<Enumerator> Clone() override {
    auto clone = make<KeyCursor>(dictionary_);
    clone->at_ = at_;
    return clone;
  }
  void visit_held(HeldReferences& held) const override { held.object(*dictionary_); }

 private:
  friend class ScriptingDictionary;
  Ref<ScriptingDictionary> dictionary_;
  ScriptingDictionary::Pairs::iterator at_;
};

void ScriptingDictionary::step_past(KeyCursor& cursor, Pairs::iterator removed) noexcept {
  if (cursor.at_ == removed) ++cursor.at_;
}

void ScriptingDictionary::finish(KeyCursor& cursor) noexcept { cursor.at_ = pairs_.end(); }

Ref<Enumerator> ScriptingDictionary::NewEnum() { return make<KeyCursor>(Ref<ScriptingDictionary>(this)); }

}  // namespace

Ref<Dictionary> make_scripting_dictionary() { return make<ScriptingDictionary>(); }

}  // namespace tqmapper
