#pragma once
// Helpers for writing member tables: one row per member as the class lists them;
// the dispatch identifiers of the library's classes follow from the order.

#include <initializer_list>

#include "binding/member_table.h"

namespace tqmapper::binding {

inline Param in(const char* name, Type type) { return {name, type, false, false}; }
inline Param ref(const char* name, Type type) { return {name, type, true, false}; }
inline Param optional_in(const char* name, Type type) { return {name, type, false, true}; }
inline Param optional_ref(const char* name, Type type) { return {name, type, true, true}; }

// One row of a class's member list: a method, a read-write property (two
// slots) or a read-only property (one slot).
struct Row {
  std::vector<Member> slots;
};

inline Row method(const char* name, std::vector<Param> params, Type result, Entry entry,
                  const char* result_class = nullptr) {
  return {{Member{name, kMethod, 0, std::move(params), result, result_class, entry}}};
}
inline Row property(const char* name, Type type, const char* write_param, Entry read, Entry write) {
  return {{Member{name, kPropertyGet, 0, {}, type, nullptr, read},
           Member{name, kPropertyPut, 0, {in(write_param, type)}, Type::Void, nullptr, write}}};
}
inline Row read_only(const char* name, Type type, Entry read) {
  return {{Member{name, kPropertyGet, 0, {}, type, nullptr, read}}};
}

// A class of the library: identifiers by its scheme. Properties are numbered
// from the last one back to the first (0x68030000 + n); the other methods on
// from the number of properties, in order (0x60030000 + n); NewEnum is -4.
ClassTable library_class(const char* name, std::initializer_list<Row> rows);

// A platform object: identifiers as the platform publishes them, given per row.
ClassTable platform_class(const char* name, std::initializer_list<std::pair<int32_t, Row>> rows);

template <class C>
C& as(Object& self) {
  return static_cast<C&>(self);
}

// Container members that several classes share.
template <class C>
Row count_row() {
  return method("Count", {}, Type::Int32, [](Object& o, const Args&) { return Variant(as<C>(o).Count()); });
}
template <class C>
Row delete_row() {
  return method("Delete", {in("varIndex", Type::Variant)}, Type::Variant,
                [](Object& o, const Args& a) { return as<C>(o).Delete(a.variant(0)); });
}
// Delete and Item of the containers reached by an Int16 position only.
template <class C>
Row delete_by_position_row() {
  return method("Delete", {ref("nIndex", Type::Int16)}, Type::Variant,
                [](Object& o, const Args& a) { return as<C>(o).Delete(a.int16(0)); });
}
template <class C>
Row item_by_position_row(const char* element_class) {
  return method("Item", {ref("nIndex", Type::Int16)}, Type::Class,
                [](Object& o, const Args& a) { return Variant(as<C>(o).Item(a.int16(0))); }, element_class);
}
template <class C>
Row new_enum_row() {
  return method("NewEnum", {}, Type::Enumerator, [](Object& o, const Args&) { return Variant(as<C>(o).NewEnum()); });
}

// The declared type of a property from its C++ type.
template <class T>
constexpr Type type_of() {
  if constexpr (std::is_same_v<T, Text>) return Type::Text;
  if constexpr (std::is_same_v<T, Bool16>) return Type::Bool16;
  if constexpr (std::is_same_v<T, int16_t>) return Type::Int16;
  if constexpr (std::is_same_v<T, int32_t>) return Type::Int32;
  if constexpr (std::is_same_v<T, float>) return Type::Float32;
  if constexpr (std::is_same_v<T, double>) return Type::Float64;
}

// A read-write scalar property over C's NAME() / NAME(value) pair.
#define TQ_PROPERTY(C, NAME, WRITE_PARAM)                                                              \
  ::tqmapper::binding::property(                                                                      \
      #NAME, ::tqmapper::binding::type_of<decltype(std::declval<const C&>().NAME())>(), WRITE_PARAM,  \
      [](::tqmapper::Object& o, const ::tqmapper::binding::Args&) {                                   \
        return ::tqmapper::Variant(::tqmapper::binding::as<C>(o).NAME());                             \
      },                                                                                              \
      [](::tqmapper::Object& o, const ::tqmapper::binding::Args& a) {                                 \
        ::tqmapper::binding::as<C>(o).NAME(a.get<decltype(std::declval<const C&>().NAME())>(0));      \
        return ::tqmapper::Variant();                                                                 \
      })

}  // namespace tqmapper::binding
