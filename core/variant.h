#pragma once
// Variant: the Automation tagged value, and the runtime's conversions between
// its types (en-US locale, alphabetic truth values).

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "core/object.h"
#include "core/text.h"

namespace tqmapper {

// A 16-bit truth value (true = -1, false = 0). It keeps whatever 16 bits were
// written to it: 1 stays 1.
struct Bool16 {
  int16_t bits = 0;
  constexpr Bool16() noexcept = default;
  constexpr explicit Bool16(int16_t b) noexcept : bits(b) {}
  static constexpr Bool16 of(bool b) noexcept { return Bool16(static_cast<int16_t>(b ? -1 : 0)); }
  constexpr explicit operator bool() const noexcept { return bits != 0; }
  friend constexpr bool operator==(Bool16, Bool16) noexcept = default;
};
inline constexpr Bool16 kTrue16{-1};
inline constexpr Bool16 kFalse16{0};

// An Automation date: days since 30 December 1899, the fraction being the time of day.
struct Date {
  double serial = 0;
  friend constexpr bool operator==(Date, Date) noexcept = default;
};

// Type tags, numbered as the platform numbers them, so the boundary maps them 1:1.
enum class VarType : uint16_t {
  Empty = 0,
  Null = 1,
  Int16 = 2,
  Int32 = 3,
  Float32 = 4,
  Float64 = 5,
  Date = 7,
  Text = 8,
  Object = 9,
  Missing = 10,  // the platform's VT_ERROR carrying "parameter not found"
  Bool16 = 11,
  Array = 0x200C,  // a one-dimensional array of Variants
  ByRef = 0x400C,  // a reference to the caller's Variant
};

class Variant;
using VariantArray = std::vector<Variant>;
class HeldReferences;

class Variant {
 public:
  Variant() noexcept : value_() {}  // Empty
  Variant(const Variant& other) : value_(other.value_) {}
  Variant(Variant&& other) noexcept : value_(std::move(other.value_)) {}
  Variant& operator=(const Variant& other) {
    value_ = other.value_;
    return *this;
  }
  Variant& operator=(Variant&& other) noexcept {
    value_ = std::move(other.value_);
    return *this;
  }
  // A number or a tag has nothing to let go of: no visit of the alternatives.
  ~Variant() {
    static_assert([]<size_t... I>(std::index_sequence<I...>) {
      return ((std::is_trivially_destructible_v<std::variant_alternative_t<I, Value>> ==
               (I - kFirstOwning >= kOwningCount)) && ...);
    }(std::make_index_sequence<std::variant_size_v<Value>>()));
    if (value_.index() - kFirstOwning < kOwningCount) value_.~Value();
  }
  Variant(Bool16 v) noexcept : value_(v) {}
  Variant(int16_t v) noexcept : value_(v) {}
  Variant(int32_t v) noexcept : value_(v) {}
  Variant(float v) noexcept : value_(v) {}
  Variant(double v) noexcept : value_(v) {}
  Variant(Date v) noexcept : value_(v) {}
  Variant(Text v) noexcept : value_(std::move(v)) {}
  Variant(TextView v) : value_(Text(v)) {}
  Variant(const char16_t* v) : value_(Text(v)) {}
  Variant(ObjectRef v) noexcept : value_(std::move(v)) {}
  template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
  Variant(const Ref<T>& v) noexcept : value_(ObjectRef(v)) {}
  Variant(bool) = delete;  // say Bool16::of(b): the platform has no C++ bool

  // Holds `v` from now on. Cheaper than assigning a Variant when this one holds
  // an object already (an enumerator's loop variable); the old value is released
  // after `v` is in place.
  void assign(ObjectRef v) noexcept {
    if (ObjectRef* held = std::get_if<ObjectRef>(&value_)) [[likely]] {
      held->swap(v);  // the old object goes with v
      return;
    }
    value_ = std::move(v);
  }

  // A Float32 of the four bytes at `bits`, copied as they are: a float passed
  // by value may travel on the x87 stack on 32-bit x86, which quiets a
  // signalling NaN.
  static Variant float32_bits(const void* bits) noexcept;
  static Variant null() noexcept;
  static Variant missing() noexcept;
  static Variant array(VariantArray elements);
  // A by-reference wrapper: reads and writes go to `target`, which must outlive it.
  static Variant by_ref(Variant& target) noexcept;

  VarType type() const noexcept {
    static constexpr VarType kTypes[] = {VarType::Empty,   VarType::Null,    VarType::Missing, VarType::Bool16,
                                         VarType::Int16,   VarType::Int32,   VarType::Float32, VarType::Float64,
                                         VarType::Date,    VarType::Text,    VarType::Object,  VarType::Array,
                                         VarType::ByRef};
    return kTypes[value_.index()];
  }
  bool is_empty() const noexcept { return type() == VarType::Empty; }
  bool is_null() const noexcept { return type() == VarType::Null; }
  bool is_missing() const noexcept { return type() == VarType::Missing; }
  bool is_by_ref() const noexcept { return type() == VarType::ByRef; }

  // Follows by-reference wrappers to the value itself.
  const Variant& deref() const noexcept {
    return std::holds_alternative<ByRefTarget>(value_) ? follow_references() : *this;
  }
  Variant& deref() noexcept { return const_cast<Variant&>(static_cast<const Variant&>(*this).deref()); }

  // The stored value of exactly that type, or nullptr (after deref).
  const Text* if_text() const noexcept { return std::get_if<Text>(&deref().value_); }
  const ObjectRef* if_object() const noexcept { return std::get_if<ObjectRef>(&deref().value_); }
  // As if_object, without looking through a by-reference wrapper: for values
  // that hold none (what a container stores), where that look costs.
  const ObjectRef* if_object_here() const noexcept { return std::get_if<ObjectRef>(&value_); }
  const VariantArray* if_array() const noexcept;
  template <class T>
  const T* if_a() const noexcept {
    return std::get_if<T>(&deref().value_);
  }

  // Equality of representation (type and bits), after deref; arrays by identity.
  friend bool operator==(const Variant& a, const Variant& b) noexcept;

 private:
  friend class HeldReferences;  // reads how many hold an array
  const Variant& follow_references() const noexcept;
  struct NullTag {
    friend constexpr bool operator==(NullTag, NullTag) noexcept = default;
  };
  struct MissingTag {
    friend constexpr bool operator==(MissingTag, MissingTag) noexcept = default;
  };
  using ArrayRef = std::shared_ptr<const VariantArray>;
  struct ByRefTarget {
    Variant* target;
    friend constexpr bool operator==(ByRefTarget, ByRefTarget) noexcept = default;
  };
  using Value = std::variant<std::monostate, NullTag, MissingTag, Bool16, int16_t, int32_t, float, double, Date,
                             Text, ObjectRef, ArrayRef, ByRefTarget>;
  // The alternatives with a destructor of their own, one after another.
  static constexpr size_t kFirstOwning = 9, kOwningCount = 3;
  // In a union so that the destructor runs only for those.
  union {
    Value value_;
  };
};

// The runtime's conversions. Each follows by-reference wrappers first, and fails
// with the runtime's error: Null with 94, a value of no such form with 13, a
// number out of the target's range with 6, an object (none of this library's
// classes has a default member) with 438.
Text to_text(const Variant& v);
int16_t to_int16(const Variant& v);
int32_t to_int32(const Variant& v);
float to_float32(const Variant& v);
double to_float64(const Variant& v);
Bool16 to_bool16(const Variant& v);
Date to_date(const Variant& v);
ObjectRef to_object_of_other_type(const Variant& v);
// Empty and none give none.
inline ObjectRef to_object(const Variant& v) {
  if (const ObjectRef* object = v.if_object()) return *object;
  return to_object_of_other_type(v);
}

// Number formatting as the runtime spells it in en-US.
Text format_float64(double v);
Text format_float32(float v);
Text format_date(Date d);

// What to_text makes of a Float32, a Float64 or a Date. Where the platform is
// at hand (the Windows server) it spells them itself, so that a number
// becomes the same text inside a member as at the call boundary; nullptr
// restores the library's own (format_float64 and the others). Set before
// any object is made.
using NumberSpeller = Text (*)(const Variant& number);
void set_number_speller(NumberSpeller speller) noexcept;

// A Variant holding text for an optional argument: the missing marker counts as "".
inline const Variant& omitted_as_empty(const Variant& v) noexcept {
  static const Variant empty_text{Text()};
  return v.deref().is_missing() ? empty_text : v.deref();
}

// What a container keeps of `v`: by-reference wrappers followed, also those
// inside arrays, so that nothing kept refers to a caller's variables.
Variant stored_value(const Variant& v);

// Rounds half to even, as the runtime does when a float becomes an integer.
double round_half_even(double v) noexcept;

}  // namespace tqmapper
