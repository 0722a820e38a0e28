#pragma once
// The library's whole type description as IDL, printed from the class registry
// and the member tables alone.

#include <string>

#include "binding/member_table.h"

namespace tqmapper::binding {

// Valid input for widl. The scripting runtime's dictionary interface is
// declared before the library block, for the parser's sake: the Windows build
// turns that declaration into a reference into "scrrun.dll".
std::string library_idl();

// The library's interfaces alone, outside a library block: what the IDL of
// another type library imports (with an importlib of this one) to use them,
// for example to derive a reader's interface from _ITQMapperReader.
std::string interfaces_idl();

// The IDL spelling of a declared type ("BSTR", "_MapperResult*", ...).
std::string idl_type(Type type, const char* class_name);

}  // namespace tqmapper::binding
