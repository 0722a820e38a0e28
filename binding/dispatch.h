#pragma once
// Late-bound calls, as the platform's dispatcher makes them: a member named by
// its dispatch identifier (or by name, letter case ignored), a kind of call and
// arguments in their natural order. Arguments are converted to the declared
// parameter types by the runtime's rules; a by-reference Variant parameter is
// bound to the caller's variable, and an omitted optional parameter arrives as
// the missing marker ("" for an optional Text).

#include <cstdint>

#include "binding/member_table.h"
#include "core/failure.h"

namespace tqmapper::binding {

struct CallResult {
  int32_t status = status::kOk;  // the platform's status; kException when the member failed
  Variant value;                 // the member's result, on success
  int32_t argument = -1;         // 0-based position of an argument that failed to convert
  int32_t error_status = 0;      // with kException: the member's failure status (0x800A0000 + number)
  Text description;              // with kException: the failure's message

  bool ok() const noexcept { return status == status::kOk; }
  // The Automation error number of a member's failure (e.g. 457), else 0.
  int32_t error_number() const noexcept;
};

// kUnknownName when the class has no member of that name.
int32_t dispid_of(const Object& target, TextView name, int32_t& dispid) noexcept;

// `kind` may combine kMethod and kPropertyGet, as scripting clients do.
CallResult call(const ObjectRef& target, int32_t dispid, uint16_t kind, VariantArray& args);
CallResult call(const ObjectRef& target, TextView name, uint16_t kind, VariantArray& args);

}  // namespace tqmapper::binding
