#pragma once
// The library's identity and its class registry: the sixteen classes with their
// class and interface identifiers, whether clients may create them, and a
// factory that makes a new object in its initial state.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "binding/member_table.h"
#include "core/object.h"
#include "core/text.h"

namespace tqmapper::binding {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0, data3 = 0;
  std::array<uint8_t, 8> data4{};

  // From "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces; false if malformed.
  static bool parse(std::u16string_view text, Guid& out) noexcept;
  static Guid from(const char* text);  // for literals known to be well formed
  std::string to_string() const;       // upper case, no braces
  bool is_zero() const noexcept;
  friend bool operator==(const Guid&, const Guid&) = default;
};

struct LibraryIdentity {
  const char* name;         // the type library's name
  uint16_t major, minor;    // its version
  uint32_t locale;
  const char* help_string;
  const char* module;       // the module's name
  const char* file_name;    // the module's file
  const char* file_description;
  Guid library_id;
};

const LibraryIdentity& library();

struct ClassEntry {
  const char* name;
  Guid class_id;
  Guid interface_id;  // the default interface, named "_" + name
  bool creatable;
  ObjectRef (*factory)();  // makes a new object in its initial state
  const ClassTable& (*members)();
};

// The sixteen classes in type-library order.
const std::vector<ClassEntry>& classes();
const ClassEntry* class_named(std::string_view name) noexcept;

// Creates a class by name (letter case ignored), by its programmatic identifier
// "TQMapperUtils380.<name>", or by its class identifier. The reader class and
// anything unknown are refused with the platform's "class not available" status.
ObjectRef create(TextView class_name_or_identifier);

}  // namespace tqmapper::binding
