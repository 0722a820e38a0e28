// libFuzzer target over the late-bound surface: each input is a program of
// steps (fuzz/program.h) run through binding::create and binding::call, with
// the containers' invariants checked after every step and a leak check at the
// end. Every finding aborts with a message, so the fuzzer exits non-zero.
//
// Cycles. A client can build cycles of counted references (a client object
// holding a container that holds it, a collection filed inside itself, a
// block's Errors holding the block). On the platform those stay alive, so they
// are no leak of the library. The fuzzer tells them apart from real leaks by
// breaking every cycle a client could have made before the final count:
//   - client objects (FuzzClient) register themselves, so each one still alive
//     can be found and emptied, even when the program dropped it;
//   - only the platform containers (Collection, Dictionary) store objects a
//     client hands in; the library's own containers only hold what they made.
//     A container can only be stored into while the program holds it in a
//     slot, and when a slot lets go of one that someone else still holds, the
//     fuzzer parks a reference to it (released as soon as the park is its last
//     holder). At the end every parked container and every client object is
//     emptied, with client code off.
// After that no reference a client made is left, so every object must be gone:
// anything still alive is a leak of the library.

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "binding/dispatch.h"
#include "binding/library.h"
#include "core/collection.h"
#include "core/dictionary.h"
#include "core/enumerator.h"
#include "core/platform.h"
#include "fuzz/program.h"
#include "reader/itqmapper_reader.h"
#include "results/result_list.h"

namespace tqmapper::fuzz {
namespace {

using binding::CallResult;
using binding::ClassTable;
using binding::Member;
using binding::Type;

[[noreturn]] void finding(const char* what, const std::string& detail = std::string()) {
  std::fprintf(stderr, "\n*** FUZZ FINDING: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

#define FUZZ_CHECK(condition, detail) \
  do {                                \
    if (!(condition)) finding(#condition, detail); \
  } while (0)

std::string hex(int64_t v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(v));
  return buffer;
}

bool client_code_off = false;
int64_t client_calls = 0;  // late-bound calls client objects made while being released

class FuzzClient;
std::vector<FuzzClient*>& live_clients() {
  static std::vector<FuzzClient*> all;
  return all;
}

// An object of the client's own: it may hold any values (containers that hold
// it included), and may make a late-bound call when its last reference goes,
// which then runs inside whatever library member released it.
class FuzzClient final : public Object {
 public:
  FuzzClient() { live_clients().push_back(this); }
  ~FuzzClient() override {
    if (release_target && !client_code_off) {
      for (int i = 0; i < release_times; ++i) {
        ++client_calls;
        VariantArray args = release_args;
        binding::call(release_target, release_dispid, release_kind, args);
      }
    }
    auto& all = live_clients();
    all.erase(std::find(all.begin(), all.end(), this));
  }
  const char* class_name() const noexcept override { return "FuzzClient"; }

  bool holds_anything() const { return !held.empty() || release_target || !release_args.empty(); }
  // Drops what it holds; the caller keeps the object itself alive meanwhile.
  void let_go() {
    std::vector<Variant> values = std::move(held);
    held.clear();
    ObjectRef target = std::move(release_target);
    VariantArray args = std::move(release_args);
    release_args.clear();
  }

  std::vector<Variant> held;
  ObjectRef release_target;
  int32_t release_dispid = 0;
  uint16_t release_kind = 0;
  VariantArray release_args;
  int release_times = 1;
};

// A reader of the client's: the reader class cannot be created, only derived from.
class FuzzReader final : public ITQMapperReader {};

// Comparing values, as the checks need it.

bool same(const Variant& a, const Variant& b) {
  const Variant& x = a.deref();
  const Variant& y = b.deref();
  if (x.type() != y.type()) return false;
  if (const float* f = x.if_a<float>()) return std::bit_cast<uint32_t>(*f) == std::bit_cast<uint32_t>(*y.if_a<float>());
  if (const double* d = x.if_a<double>())
    return std::bit_cast<uint64_t>(*d) == std::bit_cast<uint64_t>(*y.if_a<double>());
  if (const Date* d = x.if_a<Date>())
    return std::bit_cast<uint64_t>(d->serial) == std::bit_cast<uint64_t>(y.if_a<Date>()->serial);
  return x == y;
}

// The same, arrays compared element by element (a container keeps a copy of an
// array whose elements refer to the caller's variables).
bool same_value(const Variant& a, const Variant& b, int depth = 0) {
  const VariantArray* x = a.if_array();
  const VariantArray* y = b.if_array();
  if (!x || !y || depth > 8) return same(a, b);
  if (x->size() != y->size()) return false;
  for (size_t i = 0; i < x->size(); ++i)
    if (!same_value((*x)[i], (*y)[i], depth + 1)) return false;
  return true;
}

bool same_sequence(const std::vector<Variant>& a, const std::vector<Variant>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

ObjectRef object_in(const Variant& v) {
  const ObjectRef* o = v.if_object();
  return o ? *o : ObjectRef();
}

template <class T>
T* as(const ObjectRef& o) {
  return o ? dynamic_cast<T*>(o.get()) : nullptr;
}
// Not from a temporary reference: the object may go with it.
template <class T>
T* as(ObjectRef&& o) = delete;
// The object that `v` holds, valid while `v` holds it.
template <class T>
T* as(const Variant& v) {
  const ObjectRef* o = v.if_object();
  return o ? as<T>(*o) : nullptr;
}

// The state of one program.

struct Fault {
  bool pending = false;
  int countdown = -1;
  char script[9] = {};
};

struct Run {
  Variant slots[kSlots];
  std::vector<ObjectRef> parked;
  std::vector<Text> keys;  // texts the program used: the keys the checks look up
  Fault fault;
  bool fault_armed = false;
};

constexpr size_t kMaxKeys = 24;

// The object a slot byte names: that slot's object, or when it holds none the
// next slot's that does (so that most bytes reach a live object); 255 names none.
ObjectRef object_named(const Run& run, uint8_t byte) {
  if (byte == 255) return nullptr;
  for (int i = 0; i < kSlots; ++i)
    if (ObjectRef o = object_in(run.slots[(byte + i) % kSlots])) return o;
  return nullptr;
}

void note_key(Run& run, const Text& key) {
  if (run.keys.size() >= kMaxKeys || key.size() > 400) return;
  if (std::find(run.keys.begin(), run.keys.end(), key) == run.keys.end()) run.keys.push_back(key);
}

void note_keys_of(Run& run, const VariantArray& args) {
  for (const Variant& arg : args) {
    try {
      note_key(run, to_text(arg));
    } catch (const Failure&) {
    }
  }
  if (!args.empty()) {
    try {
      note_key(run, result_key(to_text(args[0]), args.size() > 3 ? omitted_as_empty(args[3]) : Variant(Text())));
    } catch (const Failure&) {
    }
  }
}

void arm_fault(Run& run) {
#ifdef TQMAPPER_FAULT_INJECTION
  if (!run.fault.pending) return;
  run.fault.pending = false;
  run.fault_armed = true;
  if (run.fault.script[0])
    fault::script_creations(run.fault.script);
  else
    fault::fail_creations_after(run.fault.countdown);
#else
  (void)run;
#endif
}

void disarm_fault(Run& run) {
#ifdef TQMAPPER_FAULT_INJECTION
  fault::fail_creations_after(-1);
#endif
  run.fault_armed = false;
}

bool is_platform_container(const ObjectRef& o) { return as<Collection>(o) || as<Dictionary>(o); }

// Lets go of a slot's value. A platform container that someone else still
// holds is parked: it may be in a cycle the client made (see the top).
void release_slot(Run& run, Variant& slot) {
  Variant old = std::move(slot);
  slot = Variant();
  if (ObjectRef o = object_in(old); o && o->reference_count() > 2 && is_platform_container(o)) {
    const bool already = std::any_of(run.parked.begin(), run.parked.end(), [&](const ObjectRef& p) { return p == o; });
    if (!already) run.parked.push_back(o);
  }
}

void unpark_unheld(Run& run) {
  std::vector<ObjectRef> released;
  for (size_t i = 0; i < run.parked.size();) {
    if (run.parked[i]->reference_count() == 1) {
      released.push_back(std::move(run.parked[i]));
      run.parked.erase(run.parked.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  // Released here, outside the loop: client code may run.
}

// The checks make their own calls late-bound, as a client would.

CallResult call_named(const ObjectRef& o, const char16_t* name, uint16_t kind, VariantArray args = {}) {
  return binding::call(o, name, kind, args);
}

bool has_member(const ObjectRef& o, const char16_t* name) {
  int32_t dispid = 0;
  return o && binding::dispid_of(*o, name, dispid) == status::kOk;
}

constexpr uint32_t kEnumerationBound = 100000;

// Every element an enumerator yields from where it stands, bounded.
std::vector<Variant> drain(Enumerator& e, uint32_t bound) {
  std::vector<Variant> all;
  Variant v;
  while (all.size() <= bound && e.next(v)) all.push_back(v);
  return all;
}

// The elements of a library container through its late-bound NewEnum.
std::vector<Variant> enumerated(const ObjectRef& o, uint32_t bound) {
  VariantArray none;
  CallResult r = binding::call(o, binding::kDispidNewEnum, binding::kMethod, none);
  FUZZ_CHECK(r.ok(), std::string(o->class_name()) + " NewEnum status " + hex(r.status));
  Enumerator* e = as<Enumerator>(r.value);
  FUZZ_CHECK(e, o->class_name());
  return drain(*e, bound);
}

int32_t late_bound_count(const ObjectRef& o) {
  CallResult r = call_named(o, u"Count", binding::kMethod | binding::kPropertyGet);
  FUZZ_CHECK(r.ok() && r.value.type() == VarType::Int32, std::string(o->class_name()) + " Count " + hex(r.status));
  const int32_t n = *r.value.if_a<int32_t>();
  FUZZ_CHECK(n >= 0, o->class_name());
  return n;
}

// Snapshots: what a failing call must leave as it was.

void snapshot_into(const ObjectRef& o, std::vector<Variant>& out, int depth);

void snapshot_collection(Collection& c, std::vector<Variant>& out) {
  out.push_back(Variant(c.Count()));
  for (int64_t i = 1; i <= c.Count(); ++i) out.push_back(c.at(i));
}

void snapshot_dictionary(Dictionary& d, std::vector<Variant>& out) {
  out.push_back(Variant(d.Count()));
  out.push_back(Variant(d.CompareMode()));
  const Variant keys = d.Keys(), items = d.Items();
  for (const Variant& key : *keys.if_array()) out.push_back(key);
  for (const Variant& item : *items.if_array()) out.push_back(item);
}

void snapshot_into(const ObjectRef& o, std::vector<Variant>& out, int depth) {
  if (!o) return;
  if (Collection* c = as<Collection>(o)) return snapshot_collection(*c, out);
  if (Dictionary* d = as<Dictionary>(o)) return snapshot_dictionary(*d, out);
  if (Enumerator* e = as<Enumerator>(o)) {
    Ref<Enumerator> clone = e->Clone();
    for (Variant& v : drain(*clone, kEnumerationBound)) out.push_back(std::move(v));
    return;
  }
  if (FuzzClient* client = as<FuzzClient>(o)) {
    for (const Variant& v : client->held) out.push_back(v);
    return;
  }
  const ClassTable* table = binding::table_of(*o);
  if (!table) return;
  for (const Member& m : table->members) {
    if (!m.params.empty() || m.kind == binding::kPropertyPut) continue;
    if (m.kind != binding::kPropertyGet && std::u16string_view(text_from_utf8(m.name)) != u"Count") continue;
    VariantArray none;
    CallResult r = binding::call(o, m.dispid, m.kind, none);
    out.push_back(Variant(r.status));
    out.push_back(r.value);
    if (depth == 0 && (m.result == Type::Object || m.result == Type::Dictionary))
      snapshot_into(object_in(r.value), out, depth + 1);
  }
  if (has_member(o, u"NewEnum"))
    for (Variant& v : enumerated(o, kEnumerationBound)) out.push_back(std::move(v));
}

std::vector<Variant> snapshot(const ObjectRef& o) {
  std::vector<Variant> out;
  snapshot_into(o, out, 0);
  return out;
}

// For a collection: the element filed under each key (Empty when none); for a
// library container: what Item gives for the key; for a dictionary: the item.
std::vector<Variant> lookups(const Run& run, const ObjectRef& o) {
  std::vector<Variant> found;
  if (Collection* c = as<Collection>(o)) {
    for (const Text& key : run.keys) {
      const Variant* v = c->find(key);
      found.push_back(v ? *v : Variant());
    }
  } else if (Dictionary* d = as<Dictionary>(o)) {
    for (const Text& key : run.keys) found.push_back(d->Exists(Variant(key)) ? d->Item(Variant(key)) : Variant());
  } else if (o && binding::table_of(*o) && has_member(o, u"Item") && has_member(o, u"NewEnum")) {
    const ClassTable* table = binding::table_of(*o);
    int32_t dispid = 0;
    table->dispid_of(u"Item", dispid);
    const Member* item = table->find(dispid, binding::kMethod);
    if (!item || item->params.empty() || item->params[0].type != Type::Variant) return found;
    for (const Text& key : run.keys) {
      VariantArray args{Variant(key)};
      CallResult r = binding::call(o, dispid, binding::kMethod, args);
      found.push_back(r.ok() ? r.value : Variant());
    }
  }
  return found;
}

bool found_something(const Variant& v) {
  if (v.is_empty()) return false;
  if (const ObjectRef* o = v.if_object()) return *o != nullptr;
  if (const Text* t = v.if_text()) return !t->empty();
  return true;
}

// The invariants every live object keeps after each step.

// Reads a stored value through and through: what a container keeps must stay
// readable after the call that stored it (no reference into a caller's variables).
void touch(const Variant& v, int depth = 0) {
  const Variant& value = v.deref();
  FUZZ_CHECK(!value.is_by_ref(), "a stored value is a by-reference wrapper");
  if (const VariantArray* elements = value.if_array(); elements && depth < 8)
    for (const Variant& e : *elements) touch(e, depth + 1);
}

void check_collection(const Run& run, Collection& c) {
  const int32_t n = c.Count();
  FUZZ_CHECK(n >= 0, "");
  std::vector<Variant> listed;
  for (int64_t i = 1; i <= n; ++i) listed.push_back(c.at(i));
  Ref<Enumerator> e = c.NewEnum();
  const std::vector<Variant> walked = drain(*e, static_cast<uint32_t>(n) + 1);
  FUZZ_CHECK(walked.size() == static_cast<size_t>(n), "Count " + std::to_string(n) + " enumerated " +
                                                          std::to_string(walked.size()));
  FUZZ_CHECK(same_sequence(walked, listed), "enumeration differs from the positions");
  for (const Variant& v : listed) touch(v);

  // Keys: each finds its own element, one element per key under the comparison.
  std::vector<std::pair<Text, const Variant*>> hits;
  int misses_tried = 0;
  for (const Text& key : run.keys) {
    const Variant* filed = c.find(key);
    // A key not filed fails Item with 5; a failure is dear, so only a few are tried.
    if (!filed && ++misses_tried > 2) continue;
    Variant item;
    bool item_found = true;
    try {
      item = c.Item(Variant(key));
    } catch (const Failure& failure) {
      FUZZ_CHECK(failure.error_number() == 5, "Item by key failed with " + hex(failure.status()));
      item_found = false;
    }
    FUZZ_CHECK(item_found == (filed != nullptr), "find and Item disagree on " + utf8_from_text(key));
    if (!filed) continue;
    FUZZ_CHECK(same(item, *filed), "Item by key is not the filed element");
    bool at_a_position = false;
    for (int64_t i = 1; i <= n && !at_a_position; ++i) at_a_position = &c.at(i) == filed;
    FUZZ_CHECK(at_a_position, "a key finds no element of the list");
    hits.emplace_back(fold_case(key), filed);
  }
  for (size_t i = 0; i < hits.size(); ++i)
    for (size_t j = i + 1; j < hits.size(); ++j)
      FUZZ_CHECK((hits[i].first == hits[j].first) == (hits[i].second == hits[j].second),
                 "two keys and their elements do not match up under the comparison");
}

// The comparison form of a dictionary key, as the dictionary's rules define it.
struct KeyForm {
  int kind = 0;
  double number = 0;
  bool nan = false;
  Text text;
  const Object* object = nullptr;
  bool operator==(const KeyForm& o) const {
    return kind == o.kind && number == o.number && nan == o.nan && text == o.text && object == o.object;
  }
};

KeyForm form_of(const Variant& key, int32_t mode) {
  const Variant& v = key.deref();
  KeyForm f;
  f.kind = static_cast<int>(v.type());
  switch (v.type()) {
    case VarType::Text: f.text = ignores_letter_case(mode) ? fold_case(*v.if_text()) : *v.if_text(); break;
    case VarType::Object: f.object = v.if_object()->get(); break;
    case VarType::Bool16:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Float32:
    case VarType::Float64:
    case VarType::Date: {
      f.kind = -1;
      const double d = to_float64(v);
      f.nan = d != d;
      f.number = f.nan || d == 0 ? 0.0 : d;
      break;
    }
    default: break;
  }
  return f;
}

void check_dictionary(const Run& run, Dictionary& d) {
  const int32_t n = d.Count();
  const VariantArray keys = *d.Keys().if_array();
  const VariantArray items = *d.Items().if_array();
  FUZZ_CHECK(keys.size() == static_cast<size_t>(n) && items.size() == keys.size(), "Count, Keys and Items differ");
  Ref<Enumerator> e = d.NewEnum();
  FUZZ_CHECK(same_sequence(drain(*e, static_cast<uint32_t>(n) + 1), keys), "enumeration differs from Keys");
  const int32_t mode = d.CompareMode();  // any value
  std::vector<KeyForm> forms;
  for (size_t i = 0; i < keys.size(); ++i) {
    FUZZ_CHECK(d.Exists(keys[i]) == kTrue16, "a listed key does not exist");
    FUZZ_CHECK(same(d.Item(keys[i]), items[i]), "Item of a listed key is not its item");
    forms.push_back(form_of(keys[i], mode));
    touch(keys[i]);
    touch(items[i]);
  }
  FUZZ_CHECK(d.Count() == n, "reading listed keys added pairs");
  if (forms.size() <= 200)
    for (size_t i = 0; i < forms.size(); ++i)
      for (size_t j = i + 1; j < forms.size(); ++j) FUZZ_CHECK(!(forms[i] == forms[j]), "two pairs share one key");
  (void)run;
}

void check_library_object(const Run& run, const ObjectRef& o) {
  if (has_member(o, u"NewEnum")) {
    const int32_t n = late_bound_count(o);
    const std::vector<Variant> walked = enumerated(o, static_cast<uint32_t>(n) + 1);
    FUZZ_CHECK(walked.size() == static_cast<size_t>(n), std::string(o->class_name()) + " Count " +
                                                            std::to_string(n) + " enumerated " +
                                                            std::to_string(walked.size()));
    // Item by each position finds what the enumeration yields.
    for (int32_t i = 0; i < n && i < 64; ++i) {
      VariantArray args{Variant(static_cast<int16_t>(i + 1))};
      CallResult r = call_named(o, u"Item", binding::kMethod, args);
      FUZZ_CHECK(r.ok(), std::string(o->class_name()) + " Item by position " + hex(r.status));
      FUZZ_CHECK(same(r.value, walked[static_cast<size_t>(i)]), std::string(o->class_name()) + " Item(" +
                                                                     std::to_string(i + 1) + ") differs");
    }
    // Keys that are one under the comparison find one element.
    Run pairs;
    for (size_t i = 0; i < run.keys.size(); ++i)
      for (size_t j = i + 1; j < run.keys.size(); ++j)
        if (run.keys[i] != run.keys[j] && fold_case(run.keys[i]) == fold_case(run.keys[j])) {
          pairs.keys.push_back(run.keys[i]);
          pairs.keys.push_back(run.keys[j]);
        }
    const std::vector<Variant> found = lookups(pairs, o);
    for (size_t i = 0; i + 1 < found.size(); i += 2)
      FUZZ_CHECK(same(found[i], found[i + 1]), std::string(o->class_name()) + ": one key, two elements");
  }
  // The containers that show their inner list: its count is theirs.
  if (has_member(o, u"Results")) {
    CallResult r = call_named(o, u"Results", binding::kPropertyGet);
    FUZZ_CHECK(r.ok(), hex(r.status));
    Collection* results = as<Collection>(r.value);
    FUZZ_CHECK(results, "Results is no collection");
    check_collection(run, *results);
    if (has_member(o, u"Count")) FUZZ_CHECK(late_bound_count(o) == results->Count(), "Count is not Results.Count");
  }
  if (has_member(o, u"Errors")) {
    CallResult r = call_named(o, u"Errors", binding::kPropertyGet);
    FUZZ_CHECK(r.ok(), hex(r.status));
    Dictionary* errors = as<Dictionary>(r.value);
    FUZZ_CHECK(errors, "Errors is no dictionary");
    check_dictionary(run, *errors);
  }
}

void check_all(const Run& run) {
  std::vector<const Object*> seen;
  for (const Variant& slot : run.slots) {
    ObjectRef o = object_in(slot);
    if (!o || std::find(seen.begin(), seen.end(), o.get()) != seen.end()) continue;
    seen.push_back(o.get());
    if (Collection* c = as<Collection>(o))
      check_collection(run, *c);
    else if (Dictionary* d = as<Dictionary>(o))
      check_dictionary(run, *d);
    else if (!as<Enumerator>(o) && binding::table_of(*o))
      check_library_object(run, o);
  }
}

// Members that trap every failure of their own: they never report one.
bool traps_everything(const char* class_name, const Member& m) {
  static const std::pair<std::string_view, std::string_view> trapped[] = {
      {"MapperComponents", "Add"},       {"MapperComponents", "Item"},    {"MapperStreams", "Add"},
      {"MapperStreams", "Item"},         {"MapperBlocks", "Add"},         {"MapperBlocks", "Item"},
      {"MapperConnectivity", "Add"},     {"MapperConnectivity", "Delete"}, {"MapperConnectivity", "Item"},
      {"MapperStreamGraphic", "Add"},    {"MapperStreamGraphic", "Delete"}, {"MapperStreamGraphic", "Item"},
      {"MapperSheetConnections", "Add"}, {"MapperSheetConnections", "Item"}, {"MapperFlowsheets", "Item"},
  };
  for (const auto& [c, name] : trapped)
    if (c == class_name && name == m.name) return true;
  // Scalar properties of the library's classes neither fail nor allocate objects.
  const bool library_class = binding::class_named(class_name) != nullptr;
  const bool scalar = m.result != Type::Object && m.result != Type::Dictionary && m.result != Type::Class &&
                      m.result != Type::Enumerator;
  return library_class && m.kind != binding::kMethod && scalar;
}

bool known_status(int32_t s) {
  switch (s) {
    case status::kOk:
    case status::kMemberNotFound:
    case status::kParamNotFound:
    case status::kTypeMismatch:
    case status::kUnknownName:
    case status::kBadVarType:
    case status::kException:
    case status::kOverflow:
    case status::kBadParamCount:
    case status::kParamNotOptional: return true;
    default: return false;
  }
}

void check_result_type(const Member& m, const Variant& value) {
  const std::string what = std::string(m.name) + " result type " + std::to_string(static_cast<int>(value.type()));
  FUZZ_CHECK(!value.is_by_ref(), what);
  switch (m.result) {
    case Type::Void: FUZZ_CHECK(value.is_empty(), what); break;
    case Type::Bool16: FUZZ_CHECK(value.type() == VarType::Bool16, what); break;
    case Type::Int16: FUZZ_CHECK(value.type() == VarType::Int16, what); break;
    case Type::Int32: FUZZ_CHECK(value.type() == VarType::Int32, what); break;
    case Type::Float32: FUZZ_CHECK(value.type() == VarType::Float32, what); break;
    case Type::Float64: FUZZ_CHECK(value.type() == VarType::Float64, what); break;
    case Type::Text: FUZZ_CHECK(value.type() == VarType::Text, what); break;
    case Type::Variant: break;
    case Type::Object: FUZZ_CHECK(value.type() == VarType::Object, what); break;
    case Type::Class: {
      FUZZ_CHECK(value.type() == VarType::Object, what);
      ObjectRef o = object_in(value);
      FUZZ_CHECK(!o || std::string_view(o->class_name()) == m.result_class, what);
      break;
    }
    case Type::Dictionary: FUZZ_CHECK(as<Dictionary>(value), what); break;
    case Type::Enumerator: FUZZ_CHECK(as<Enumerator>(value), what); break;
  }
}

// Values decoded from the fuzzer's bytes.

template <class T>
const T& pick(const std::vector<T>& pool, uint8_t i) {
  return pool[i % pool.size()];
}

Variant read_value(Reader& in, Run& run, std::deque<Variant>& variables, int depth, bool by_ref_allowed) {
  switch (in.u8() % kTagCount) {
    case kEmpty: return Variant();
    case kNull: return Variant::null();
    case kMissing: return Variant::missing();
    case kBool16: return Variant(Bool16(static_cast<int16_t>(in.u16())));
    case kInt16: {
      const uint8_t i = in.u8();
      return Variant(i == 255 ? static_cast<int16_t>(in.u16()) : pick(int16_pool(), i));
    }
    case kInt32: {
      const uint8_t i = in.u8();
      return Variant(i == 255 ? static_cast<int32_t>(in.u32()) : pick(int32_pool(), i));
    }
    case kFloat32: {
      const uint8_t i = in.u8();
      return Variant(i == 255 ? std::bit_cast<float>(in.u32()) : static_cast<float>(pick(number_pool(), i)));
    }
    case kFloat64: {
      const uint8_t i = in.u8();
      return Variant(i == 255 ? std::bit_cast<double>(in.u64()) : pick(number_pool(), i));
    }
    case kDate: return Variant(Date{pick(date_pool(), in.u8())});
    case kPoolText: return Variant(pick(text_pool(), in.u8()));
    case kRawText: {
      Text t;
      for (uint8_t n = in.u8(); n > 0; --n) t.push_back(static_cast<char16_t>(in.u16()));
      return Variant(std::move(t));
    }
    case kSlotObject: return Variant(object_named(run, in.u8()));
    case kArray: {
      const uint8_t n = in.u8() % 5;
      VariantArray elements;
      if (depth < 3)
        for (uint8_t i = 0; i < n; ++i) elements.push_back(read_value(in, run, variables, depth + 1, by_ref_allowed));
      return Variant::array(std::move(elements));
    }
    case kByRef: {
      const uint8_t shape = in.u8();
      if (!by_ref_allowed) return read_value(in, run, variables, depth + 1, false);
      if (shape == 255) {
        Variant& self = variables.emplace_back();
        self = Variant::by_ref(self);
        return Variant::by_ref(self);
      }
      Variant referred = depth < 4 ? read_value(in, run, variables, depth + 1, true) : Variant();
      return Variant::by_ref(variables.emplace_back(std::move(referred)));
    }
    case kSlotValue: return run.slots[in.u8() % kSlots];
    case kByRefSlot: {
      Variant& slot = run.slots[in.u8() % kSlots];
      return by_ref_allowed ? Variant::by_ref(slot) : Variant();
    }
  }
  return Variant();
}

Text ascii_name(const char* name) { return text_from_utf8(name); }

Text case_changed(Text name, uint8_t form, uint8_t mask) {
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t& c = name[i];
    const bool upper = form == kUpperName || (form == kMixedName && (mask >> (i % 8) & 1));
    if (form == kExactName) break;
    if (upper && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if (!upper && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return name;
}

// The steps a program is made of, each decoded from the input.

void create_step(Reader& in, Run& run) {
  const auto& entries = binding::classes();
  static const char* const extra[] = {"Collection", "Dictionary", "Nothing", ""};
  const size_t choice = in.u8() % (entries.size() + 4);
  const uint8_t spelling = in.u8() % kSpellingCount;
  Variant& slot = run.slots[in.u8() % kSlots];
  const binding::ClassEntry* entry = choice < entries.size() ? &entries[choice] : nullptr;
  const Text name = ascii_name(entry ? entry->name : extra[choice - entries.size()]);
  Text request;
  switch (spelling) {
    case kAsNamed: request = name; break;
    case kLowerCase: request = fold_case(name); break;
    case kUpperCase: request = case_changed(name, kUpperName, 0); break;
    case kProgId: request = u"tqMapperUtils380." + name; break;
    case kClassId: request = entry ? ascii_name(entry->class_id.to_string().c_str()) : name; break;
    case kBracedClassId: request = entry ? u"{" + fold_case(ascii_name(entry->class_id.to_string().c_str())) + u"}" : name; break;
    case kWithNul: request = name + Text(1, u'\0'); break;
  }
  const bool should_create = entry && entry->creatable && spelling != kWithNul;
  const int64_t live_before = Object::live_objects();
  arm_fault(run);
  const bool faulty = run.fault_armed;
  ObjectRef created;
  int32_t failed_status = 0;
  try {
    created = binding::create(request);
  } catch (const Failure& failure) {
    failed_status = failure.status();
  }
  disarm_fault(run);
  if (failed_status) {
    FUZZ_CHECK(Object::live_objects() == live_before, "a refused creation left objects alive");
    if (should_create) {
      FUZZ_CHECK(faulty && failed_status == status_of(ErrorNumber::OutOfMemory),
                 utf8_from_text(request) + " refused with " + hex(failed_status));
    } else {
      FUZZ_CHECK(failed_status == status::kClassNotAvailable, utf8_from_text(request) + " " + hex(failed_status));
    }
    return;
  }
  FUZZ_CHECK(should_create && created && created->class_name() == std::string_view(entry->name),
             utf8_from_text(request) + " was created");
  release_slot(run, slot);
  slot = Variant(created);
}

// Which member a call names, as the dispatcher will find it.
const Member* member_called(const ObjectRef& target, int32_t dispid, uint16_t kind) {
  const ClassTable* table = target ? binding::table_of(*target) : nullptr;
  return table ? table->find(dispid, static_cast<binding::CallKind>(kind)) : nullptr;
}

// What a successful call must have done, by its member's rules.
void check_success(Run& run, const ObjectRef& target, const Member& m, const VariantArray& args, const CallResult& r,
                   const std::vector<Variant>& before, bool faulty) {
  const std::string_view cls = target->class_name();
  const std::string_view name = m.name;
  // A Text parameter's value as the dispatcher converts it: a truth value
  // becomes its number, as the platform's dispatcher converts it.
  auto text_arg = [&](size_t i) {
    if (i >= args.size()) return Text();
    const Variant& arg = omitted_as_empty(args[i]);
    if (const Bool16* truth = arg.if_a<Bool16>()) return to_text(Variant(truth->bits));
    return to_text(arg);
  };
  // The adds that never fail give none only when creations failed.
  const bool never_none = name == "Add" && (cls == "MapperComponents" || cls == "MapperStreams" || cls == "MapperBlocks" ||
                                            cls == "MapperConnectivity" || cls == "MapperStreamGraphic" ||
                                            cls == "MapperSheetConnections");
  if (never_none && !faulty) FUZZ_CHECK(object_in(r.value), std::string(cls) + ".Add gave none");
  // An upsert files what it returns: the same key finds it again.
  const bool upsert = name == "Add" && (cls == "MapperComponents" || cls == "MapperStreams" || cls == "MapperBlocks" ||
                                        cls == "MapperSheetConnections");
  if (upsert && !faulty) {
    const Text key = text_arg(cls == "MapperBlocks" ? 3 : 0);
    VariantArray index{Variant(key)};
    CallResult again = call_named(target, u"Item", binding::kMethod, index);
    FUZZ_CHECK(again.ok() && same(again.value, r.value), std::string(cls) + ".Add: its key does not find it");
  }
  // A result filed by a stream or a block, or by a component, sits under its key.
  if (name == "Add" && !faulty && (cls == "MapperStream" || cls == "MapperBlock" || cls == "MapperComponent")) {
    const Text key = cls == "MapperComponent"
                         ? text_arg(0)
                         : result_key(text_arg(0), args.size() > 3 ? omitted_as_empty(args[3]) : Variant(Text()));
    CallResult results = call_named(target, u"Results", binding::kPropertyGet);
    Collection* list = as<Collection>(results.value);
    FUZZ_CHECK(list, "");
    const Variant* filed = list->find(key);
    FUZZ_CHECK(filed, std::string(cls) + ".Add filed nothing under " + utf8_from_text(key));
    if (cls != "MapperComponent" && as<Object>(*filed) &&
        std::string_view(object_in(*filed)->class_name()) == "MapperResult")
      FUZZ_CHECK(same(*filed, r.value), std::string(cls) + ".Add returned another result than the one filed");
  }
  if (Collection* c = as<Collection>(target)) {
    std::vector<Variant> after;
    snapshot_collection(*c, after);
    if (name == "Add" && !faulty) {
      FUZZ_CHECK(after.size() == before.size() + 1, "Collection.Add did not add one element");
      // The list is the one before with the item inserted somewhere.
      std::vector<Variant> old(before.begin() + 1, before.end()), now(after.begin() + 1, after.end());
      bool fits = false;
      for (size_t p = 0; p < now.size() && !fits; ++p) {
        if (!same_value(now[p], args[0])) continue;
        std::vector<Variant> without = now;
        without.erase(without.begin() + static_cast<std::ptrdiff_t>(p));
        fits = same_sequence(without, old);
      }
      FUZZ_CHECK(fits, "Collection.Add changed other elements");
      if (args.size() > 1 && !args[1].deref().is_missing()) {
        const Variant* filed = c->find(*args[1].deref().if_text());
        FUZZ_CHECK(filed && same_value(*filed, args[0]), "Collection.Add: the key does not find the item");
      }
    }
    if (name == "Remove") FUZZ_CHECK(after.size() + 1 == before.size(), "Collection.Remove did not remove one");
  }
  if (Dictionary* d = as<Dictionary>(target)) {
    if (name == "Add") FUZZ_CHECK(d->Exists(args[0]) == kTrue16, "Dictionary.Add: the key does not exist");
    if (name == "Remove") FUZZ_CHECK(d->Exists(args[0]) == kFalse16, "Dictionary.Remove: the key still exists");
  }
  (void)run;
}

// A cursor a C++ loop walks while the calls run: one step of it before each
// call, into the one variable the loop keeps.
struct Walk {
  Enumerator* cursor = nullptr;
  Variant* element = nullptr;
  void step() const {
    if (cursor && cursor->next(*element)) touch(*element);
  }
};

void call_step(Reader& in, Run& run, bool by_name, int repeats = 1, Walk walk = {}) {
  const ObjectRef target = object_named(run, in.u8());
  const ClassTable* table = target ? binding::table_of(*target) : nullptr;
  const uint8_t chosen = in.u8();
  const Member* member = table && !table->members.empty() ? &table->members[chosen % table->members.size()] : nullptr;
  int32_t dispid = 0;
  Text name;
  std::deque<Variant> variables;
  if (!by_name) {
    static const int32_t interesting[] = {0, -4, -1, 1, 2, 3, 4, 5, 8, 9, 10, 0x60030000, 0x60030008,
                                          0x68030000, 0x6803000A, -2147483647 - 1, 2147483647};
    switch (in.u8() % kDispidFormCount) {
      case kMemberDispid: dispid = member ? member->dispid : 0; break;
      case kInterestingDispid: dispid = interesting[chosen % (sizeof interesting / sizeof interesting[0])]; break;
      case kRawDispid: dispid = static_cast<int32_t>(in.u32()); break;
      case kNearDispid: dispid = (member ? member->dispid : 0) + static_cast<int8_t>(in.u8()); break;
    }
  } else {
    const uint8_t form = in.u8() % kNameFormCount;
    if (form == kRawName) {
      Text raw;
      for (uint8_t n = in.u8() % 24; n > 0; --n) raw.push_back(static_cast<char16_t>(in.u16()));
      name = raw;
    } else {
      name = case_changed(ascii_name(member ? member->name : "Item"), form, in.u8());
    }
  }
  // 0: the member's own kind; then the fixed kinds; last any 16 bits.
  const uint8_t kind_choice = in.u8() % (kRawKind + 2);
  const uint16_t kind = kind_choice == 0            ? static_cast<uint16_t>(member ? member->kind : binding::kMethod)
                        : kind_choice <= kRawKind ? kKinds[kind_choice - 1]
                                                  : in.u16();
  VariantArray args;
  for (int n = in.u8() % (kMaxArgs + 1); n > 0; --n) args.push_back(read_value(in, run, variables, 0, true));
  const uint8_t result_slot = in.u8() % kSlots;

  if (by_name && target && binding::dispid_of(*target, name, dispid) != status::kOk) dispid = 0x7FFFFFFF;
  // Repeated, each time with the count appended to the texts: containers grow
  // (or shrink) to sizes a single step never reaches. Only the last call is checked in full.
  for (int i = 1; i < repeats; ++i) {
    walk.step();
    VariantArray numbered = args;
    for (Variant& arg : numbered)
      if (const Text* t = arg.if_text(); t && !arg.is_by_ref()) arg = Variant(*t + text_from_utf8(std::to_string(i)));
    const CallResult r = by_name ? binding::call(target, name, kind, numbered) : binding::call(target, dispid, kind, numbered);
    FUZZ_CHECK(known_status(r.status), "repeated call status " + hex(r.status));
    if (const Member* m = member_called(target, dispid, kind); m && r.ok()) check_result_type(*m, r.value);
  }
  walk.step();
  note_keys_of(run, args);
  const Member* called = member_called(target, dispid, kind);

  // What the call must not change when it fails, and what the arguments were.
  const std::vector<Variant> before = snapshot(target);
  const std::vector<Variant> found_before = lookups(run, target);
  std::vector<Variant> variables_before(variables.begin(), variables.end());
  std::vector<Variant> slots_before(std::begin(run.slots), std::end(run.slots));

  const int64_t client_calls_before = client_calls;
  arm_fault(run);
  const bool faulty = run.fault_armed;
  const CallResult r = by_name ? binding::call(target, name, kind, args) : binding::call(target, dispid, kind, args);
  disarm_fault(run);
  const bool client_code_ran = client_calls != client_calls_before;

  const std::string what =
      std::string(target ? target->class_name() : "none") + "." + (called ? called->name : "?") + " kind " +
      std::to_string(kind) + " status " + hex(r.status) + " error " + hex(r.error_status);
  static const bool trace = std::getenv("TQMAPPER_FUZZ_TRACE") != nullptr;
  if (trace) std::fprintf(stderr, "call %s%s\n", what.c_str(), faulty ? " (creations failing)" : "");
  FUZZ_CHECK(known_status(r.status), what);
  if (!target) FUZZ_CHECK(r.error_number() == 91, what);
  if (r.status == status::kException) {
    FUZZ_CHECK(r.error_status != 0 && !r.description.empty(), what);
    if (called) FUZZ_CHECK(!traps_everything(target->class_name(), *called), "a trapping member failed: " + what);
  }
  if (r.ok()) {
    FUZZ_CHECK(called, "a call no member answers succeeded: " + what);
    check_result_type(*called, r.value);
  }
  // No member writes to its caller's variables.
  for (size_t i = 0; i < variables_before.size(); ++i)
    FUZZ_CHECK(same(variables_before[i], variables[i]), "a by-reference argument was written: " + what);
  for (int i = 0; i < kSlots; ++i)
    FUZZ_CHECK(same(slots_before[static_cast<size_t>(i)], run.slots[i]), "a by-reference slot was written: " + what);

  if (target && !client_code_ran) {
    if (!r.ok()) {
      FUZZ_CHECK(same_sequence(before, snapshot(target)), "a failing call changed its object: " + what);
    } else if (called) {
      check_success(run, target, *called, args, r, before, faulty);
      // Keys found before still find the same element, but for the one a removal took.
      const std::vector<Variant> found_after = lookups(run, target);
      const std::string_view n = called->name;
      const bool removes = n == "Remove" || n == "Delete" || n == "RemoveAll" || n == "Key";
      const bool rewrites =
          n == "Item" && (called->kind == binding::kPropertyPut || called->kind == binding::kPropertyPutRef);
      if (found_after.size() == found_before.size() && !rewrites) {
        for (size_t i = 0; i < found_before.size(); ++i) {
          if (!found_something(found_before[i])) continue;
          if (removes && !found_something(found_after[i])) continue;
          FUZZ_CHECK(same(found_before[i], found_after[i]),
                     "a key found another element after " + what + ": " + utf8_from_text(run.keys[i]));
        }
      }
    }
  }
  if (!r.value.is_empty()) {
    release_slot(run, run.slots[result_slot]);
    run.slots[result_slot] = r.value;
  }
}

void walk_step(Reader& in, Run& run) {
  const ObjectRef cursor = object_named(run, in.u8());
  const int repeats = 1 + in.u8() % 16;
  Variant element;  // kept from step to step, as a C++ loop keeps it
  call_step(in, run, in.u8() % 2 == 1, repeats, Walk{as<Enumerator>(cursor), &element});
}

void make_step(Reader& in, Run& run) {
  const uint8_t made = in.u8() % kMadeCount;
  Variant& slot = run.slots[in.u8() % kSlots];
  ObjectRef object;
  switch (made) {
    case kMakeCollection: object = make_collection(); break;
    case kMakeDictionary: object = make_dictionary(); break;
    case kMakeClient: object = make<FuzzClient>(); break;
    case kMakeReader: object = make<FuzzReader>(); break;
    case kMakeClientCallingOnRelease: {
      Ref<FuzzClient> client = make<FuzzClient>();
      client->release_target = object_named(run, in.u8());
      const ClassTable* table = client->release_target ? binding::table_of(*client->release_target) : nullptr;
      const uint8_t chosen = in.u8();
      if (table && !table->members.empty()) client->release_dispid = table->members[chosen % table->members.size()].dispid;
      const uint8_t kind_choice = in.u8() % kRawKind;
      client->release_kind = kKinds[kind_choice];
      std::deque<Variant> unused;
      for (int n = in.u8() % (kMaxArgs + 1); n > 0; --n)
        client->release_args.push_back(read_value(in, run, unused, 0, false));
      client->release_times = 1 + in.u8() % 8;
      note_keys_of(run, client->release_args);
      object = client;
      break;
    }
  }
  release_slot(run, slot);
  slot = Variant(object);
}

void hold_step(Reader& in, Run& run) {
  const ObjectRef holder = object_named(run, in.u8());
  const Variant value = run.slots[in.u8() % kSlots];
  if (FuzzClient* client = as<FuzzClient>(holder)) client->held.push_back(value);
}

void fail_creations_step(Reader& in, Run& run) {
  const uint8_t mode = in.u8(), count = in.u8();
  run.fault = Fault();
  run.fault.pending = true;
  if (mode % 2 == 0) {
    run.fault.countdown = count % 6;
  } else {
    for (int i = 0; i < 8; ++i) run.fault.script[i] = (count >> i & 1) ? 'x' : '.';
  }
}

// Breaks every cycle a client could have made (see the top) and checks that
// nothing is left alive.
void tear_down(Run& run, int64_t live_at_start) {
  client_code_off = true;
  for (Variant& slot : run.slots) release_slot(run, slot);
  for (int round = 0; round < 8; ++round) {
    bool changed = false;
    for (const ObjectRef& parked : run.parked) {
      if (Collection* c = as<Collection>(parked)) {
        for (int32_t bound = c->Count(); c->Count() > 0 && bound >= 0; --bound) {
          c->remove_at(c->Count());
          changed = true;
        }
      } else if (Dictionary* d = as<Dictionary>(parked)) {
        if (d->Count() > 0) changed = true;
        d->RemoveAll();
      }
    }
    for (;;) {
      auto& all = live_clients();
      auto busy = std::find_if(all.begin(), all.end(), [](FuzzClient* c) { return c->holds_anything(); });
      if (busy == all.end()) break;
      Ref<FuzzClient> keep(*busy);
      keep->let_go();
      changed = true;
    }
    if (!changed) break;
  }
  run.parked.clear();
  client_code_off = false;
  const int64_t left = Object::live_objects() - live_at_start;
  if (left != 0) finding("objects alive at the end", std::to_string(left) + " more than at the start");
}

}  // namespace
}  // namespace tqmapper::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tqmapper::fuzz;
  const int64_t live_at_start = tqmapper::Object::live_objects();
  {
    Run run;
    Reader in(data, size);
    for (size_t step = 0; step < kMaxSteps && !in.done(); ++step) {
      // Calls come most often: operation bytes past the list repeat them.
      static constexpr uint8_t kExtra[] = {kCallById, kCallById, kCallById, kCallByName, kCallByName, kMake, kDrop, kCreate};
      const uint8_t op_byte = in.u8() % (kOpCount + sizeof kExtra);
      switch (op_byte < kOpCount ? op_byte : kExtra[op_byte - kOpCount]) {
        case kCreate: create_step(in, run); break;
        case kMake: make_step(in, run); break;
        case kCallById: call_step(in, run, false); break;
        case kCallByName: call_step(in, run, true); break;
        case kDrop: release_slot(run, run.slots[in.u8() % kSlots]); break;
        case kHold: hold_step(in, run); break;
        case kFailCreations: fail_creations_step(in, run); break;
        case kRepeat: {
          const int repeats = 2 + in.u8() % 63;
          call_step(in, run, in.u8() % 2 == 1, repeats);
          break;
        }
        case kWalk: walk_step(in, run); break;
        case kCopy: {
          const tqmapper::Variant value = run.slots[in.u8() % kSlots];
          tqmapper::Variant& to = run.slots[in.u8() % kSlots];
          release_slot(run, to);
          to = value;
          break;
        }
      }
      unpark_unheld(run);
      check_all(run);
    }
    tear_down(run, live_at_start);
  }
  return 0;
}
