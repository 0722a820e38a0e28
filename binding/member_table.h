#pragma once
// Member tables: for each class, every member in slot order with its kind,
// dispatch identifier, parameters, result type and its entry into the core.
// They are the single source of names, identifiers and types: the late-bound
// dispatcher, the IDL, the Windows server and the Python module read them.

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/object.h"
#include "core/variant.h"

namespace tqmapper::binding {

// The kind of a call, numbered as the platform's dispatch flags.
enum CallKind : uint16_t {
  kMethod = 1,
  kPropertyGet = 2,
  kPropertyPut = 4,
  kPropertyPutRef = 8,  // a write by reference: only the platform's dictionary declares one
};

// Flags of a member, numbered as the platform's function flags. The library's
// own members have none; the platform's declarations carry them.
enum MemberFlag : uint16_t {
  kRestricted = 0x1,
  kHidden = 0x40,
};

constexpr int32_t kDispidNewEnum = -4;
constexpr int32_t kDispidValue = 0;
constexpr int32_t kPropertyDispidBase = 0x68030000;
constexpr int32_t kMethodDispidBase = 0x60030000;

// Declared types of parameters and results.
enum class Type : uint8_t {
  Void,
  Bool16,
  Int16,
  Int32,
  Float32,
  Float64,
  Text,
  Variant,
  Object,      // an object reference to any class (IDispatch)
  Class,       // a reference to a class of the library (its default interface)
  Dictionary,  // the scripting runtime's dictionary interface
  Enumerator,  // the platform's standard enumerator interface
};

struct Param {
  const char* name;
  Type type;
  bool by_ref;
  bool optional;
  // The platform's IDL spelling of the type where its declaration differs
  // from `type`'s: a Variant passed as [in] VARIANT*, an enumeration.
  const char* declared = nullptr;
};

// The arguments of a call, of the declared parameter types: the caller's own
// where they had that type already, else converted (a Variant parameter passed
// by reference is the caller's by-reference wrapper; an omitted optional
// Variant is the missing marker).
class Args {
 public:
  explicit Args(VariantArray& values) : values_(values.data()), size_(values.size()) {}
  Args(const Variant* values, size_t size) : values_(values), size_(size) {}
  // Arguments that lie in different places, each read where it is.
  Args(const Variant* const* each, size_t size) : each_(each), size_(size) {}
  size_t size() const noexcept { return size_; }
  const Variant& variant(size_t i) const { return each_ ? *each_[i] : values_[i]; }
  const Text& text(size_t i) const { return *variant(i).if_text(); }
  Bool16 bool16(size_t i) const { return *variant(i).if_a<Bool16>(); }
  int16_t int16(size_t i) const { return *variant(i).if_a<int16_t>(); }
  int32_t int32(size_t i) const { return *variant(i).if_a<int32_t>(); }
  float float32(size_t i) const { return *variant(i).if_a<float>(); }
  double float64(size_t i) const { return *variant(i).if_a<double>(); }
  template <class T>
  T get(size_t i) const {
    if constexpr (std::is_same_v<T, Text>) {
      return text(i);
    } else {
      return *variant(i).if_a<T>();
    }
  }

 private:
  const Variant* values_ = nullptr;
  const Variant* const* each_ = nullptr;
  size_t size_;
};

// A member's entry into the core. `self` is of the table's class.
using Entry = Variant (*)(Object& self, const Args& args);

struct Member {
  const char* name;
  CallKind kind;  // one slot: a property's read and write are two members
  int32_t dispid;
  std::vector<Param> params;  // for a property write, the new value is the last
  Type result;
  const char* result_class;  // for Type::Class
  Entry entry;
  // Where a platform's declaration of the member differs, for the IDL: the
  // out-parameter's name (else the member's), the result type's spelling
  // (else `result`'s), the member's flags.
  const char* result_name = nullptr;
  const char* result_declared = nullptr;
  uint16_t flags = 0;
};

struct ClassTable {
  const char* name;
  std::vector<Member> members;  // in slot order

  // The members answering to `dispid` (a property's read and write share one).
  const Member* find(int32_t dispid, CallKind kind) const noexcept;
  // The dispatch identifier of a member name, ignoring letter case; 0 with found=false when unknown.
  bool dispid_of(std::u16string_view name, int32_t& dispid) const noexcept;
};

// The table of an object's class: one of the library's sixteen, or of the
// platform objects the library hands out (collection, dictionary, enumerator).
// nullptr for an object of another kind (a client's own).
const ClassTable* table_of(const Object& object) noexcept;
const ClassTable* table_named(std::string_view class_name) noexcept;

// The library's sixteen tables in type-library order, then the platform objects'.
const std::vector<const ClassTable*>& library_tables();
const std::vector<const ClassTable*>& platform_tables();

}  // namespace tqmapper::binding
