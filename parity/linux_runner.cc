// tqmapper-parity: runs the differential test's table through the Linux
// dispatcher (binding::create and binding::call), printing what the Windows
// client prints for each DLL under Wine.
//   tqmapper-parity TABLE
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>

#include "binding/dispatch.h"
#include "binding/library.h"
#include "core/enumerator.h"
#include "parity/script.h"

namespace {

using namespace tqmapper;

// Turns a Variant into the form that script.cc prints. The deref comes first, so a by-reference
// Variant is reported as the value it refers to.
parity::Value neutral(const Variant& value) {
  const Variant& v = value.deref();
  parity::Value out;
  switch (v.type()) {
    case VarType::Empty: out.kind = parity::Value::Empty; break;
    case VarType::Null: out.kind = parity::Value::Null; break;
    case VarType::Missing: out.kind = parity::Value::Missing; break;
    case VarType::Int16: out = parity::Value::number(parity::Value::Int16, *v.if_a<int16_t>()); break;
    case VarType::Int32: out = parity::Value::number(parity::Value::Int32, *v.if_a<int32_t>()); break;
    case VarType::Bool16: out = parity::Value::number(parity::Value::Bool16, v.if_a<Bool16>()->bits); break;
    case VarType::Float32: {
      uint32_t bits;
      // Copied as bytes, not converted, so NaN payloads and -0.0 survive. The four bytes go
      // through a uint32_t because out.bits is shared with the 8-byte kinds; the value then sits
      // in the low half whatever the byte order.
      std::memcpy(&bits, v.if_a<float>(), 4);
      out.kind = parity::Value::Float32;
      out.bits = bits;
      break;
    }
    case VarType::Float64: out.kind = parity::Value::Float64; std::memcpy(&out.bits, v.if_a<double>(), 8); break;
    case VarType::Date: out.kind = parity::Value::Date; std::memcpy(&out.bits, &v.if_a<Date>()->serial, 8); break;
    case VarType::Text: out.kind = parity::Value::Text; out.text = *v.if_text(); break;
    // The address is there to be tested for null and compared, which is how the script tells that
    // two variables hold one object.
    case VarType::Object: out.kind = parity::Value::Object; out.object = v.if_object()->get(); break;
    case VarType::Array:
      out.kind = parity::Value::Array;
      // Recursive, so an array inside an array is converted as well.
      for (const Variant& e : *v.if_array()) out.elements.push_back(neutral(e));
      break;
    case VarType::ByRef: break;
  }
  return out;
}

// The way back from neutral, used for literals in the table. The only object a literal can name is
// `nothing`, so Object gives a null reference; kinds without a case, Empty among them, give an
// empty Variant.
Variant native(const parity::Value& v) {
  switch (v.kind) {
    case parity::Value::Null: return Variant::null();
    case parity::Value::Missing: return Variant::missing();
    case parity::Value::Int16: return Variant(static_cast<int16_t>(v.integer));
    case parity::Value::Int32: return Variant(static_cast<int32_t>(v.integer));
    case parity::Value::Bool16: return Variant(Bool16(static_cast<int16_t>(v.integer)));
    case parity::Value::Float32: {
      float f;
      const uint32_t bits = static_cast<uint32_t>(v.bits);
      std::memcpy(&f, &bits, 4);
      return Variant(f);
    }
    case parity::Value::Float64: {
      double d;
      std::memcpy(&d, &v.bits, 8);
      return Variant(d);
    }
    case parity::Value::Date: {
      Date d;
      std::memcpy(&d.serial, &v.bits, 8);
      return Variant(d);
    }
    case parity::Value::Text: return Variant(Text(v.text));
    case parity::Value::Object: return Variant(ObjectRef());
    default: return Variant();
  }
}

// Separates a member that ran and failed from a call that never got that far. kException is tested
// first because the useful code is then error_status, not status. An ok result keeps the default
// Outcome.
parity::Outcome outcome_of(const binding::CallResult& r) {
  parity::Outcome o;
  if (r.status == status::kException) {
    o.kind = parity::Outcome::MemberFailed;
    o.status = static_cast<uint32_t>(r.error_status);
  } else if (!r.ok()) {
    o.kind = parity::Outcome::DispatchFailed;
    o.status = static_cast<uint32_t>(r.status);
  }
  return o;
}

// Runs the script's operations on Variants held in numbered slots. The script resizes the store
// before it uses a new number; at() throws on one outside it.
class DispatcherBackend final : public parity::Backend {
 public:
  void resize(int variables) override { variables_.resize(static_cast<size_t>(variables)); }
  void clear() override { variables_.clear(); }
  void assign(int variable, const parity::Value& literal) override { at(variable) = native(literal); }
  void copy(int to, int from) override { at(to) = at(from); }
  parity::Value read(int variable) override { return neutral(at(variable)); }
  parity::Outcome create(int variable, const std::string& class_name) override {
    try {
      // `g = new MapperPoint` asks for "TQMapperUtils380.MapperPoint". If creation throws, the
      // assignment does not happen and the slot keeps its old value.
      at(variable) = Variant(binding::create(u"TQMapperUtils380." + text_from_utf8(class_name)));
      return {};
    } catch (const Failure& failure) {
      return parity::Outcome::failed(parity::Outcome::DispatchFailed, static_cast<uint32_t>(failure.status()));
    }
  }
  parity::Outcome call(int result, int target, const std::u16string& member, parity::CallKind kind,
                       const std::vector<parity::Argument>& arguments) override {
    VariantArray args;
    for (const parity::Argument& a : arguments)
      args.push_back(a.by_reference ? Variant::by_ref(at(a.variable)) : at(a.variable));
    // A statement that wants a result, such as `n = g.Count`, does not say whether the member is a
    // method or a property, so both flags are sent.
    const uint16_t flags = kind == parity::CallKind::Put      ? binding::kPropertyPut
                           : kind == parity::CallKind::Method ? binding::kMethod
                                                              : binding::kMethod | binding::kPropertyGet;
    const binding::CallResult r = binding::call(object_in(target), member, flags, args);
    // result is -1 when the statement has no target; a failed call leaves the slot as it was.
    if (r.ok() && result >= 0) at(result) = stored_value(r.value);
    return outcome_of(r);
  }
  parity::Outcome new_enum(int variable, int target) override {
    VariantArray none;
    const binding::CallResult r =
        binding::call(object_in(target), binding::kDispidNewEnum, binding::kMethod | binding::kPropertyGet, none);
    if (r.ok()) at(variable) = r.value;
    return outcome_of(r);
  }
  parity::Outcome next(int variable, int enumerator, bool& fetched) override {
    auto cursor = ref_cast<Enumerator>(object_in(enumerator));
    fetched = false;
    // A slot that holds no object, or an object of another class, is reported as a type mismatch.
    if (!cursor) return parity::Outcome::failed(parity::Outcome::DispatchFailed, static_cast<uint32_t>(status::kTypeMismatch));
    Variant element;
    fetched = cursor->next(element);
    // The element is fetched into a local first, so at the end of the enumeration the variable
    // keeps its last value.
    if (fetched) at(variable) = element;
    return {};
  }

 private:
  Variant& at(int variable) { return variables_.at(static_cast<size_t>(variable)); }
  // A slot without an object gives a null reference, which is passed on and not rejected here.
  ObjectRef object_in(int variable) {
    const ObjectRef* object = at(variable).if_object();
    return object ? *object : ObjectRef();
  }
  std::deque<Variant> variables_;  // a deque: by-reference arguments point into it
};

}  // namespace

// Returns 2 for wrong usage or an unreadable table, 1 for a malformed table, left-over objects or
// a failed flush, and 0 otherwise. Members that fail are part of the printed results and do not
// change the exit code.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tqmapper-parity TABLE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tqmapper-parity: cannot read %s\n", argv[1]);
    return 2;
  }
  std::stringstream table;
  table << in.rdbuf();
  std::string out;
  bool ok = false;
  {
    // The inner scope destroys the backend, and with it every slot, before live objects are
    // counted; otherwise objects still held by variables would count as leaks.
    DispatcherBackend backend;
    ok = parity::run(table.str(), backend, out);
  }
  // Written before ok is tested, so the message about a malformed line is printed too.
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (!ok) return 1;
  if (Object::live_objects() != 0) {
    std::printf("LEAK %lld objects left\n", static_cast<long long>(Object::live_objects()));
    return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
