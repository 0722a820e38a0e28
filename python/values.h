#pragma once
// Python values <-> Variant, as the Automation runtime's Python clients know
// them: str <-> Text (UTF-16; lone surrogates kept, as surrogatepass does),
// int -> Int32 (Float64 beyond its range), float -> Float64, bool -> Bool16,
// None -> Empty, Null <-> Null, a proxy -> its object, Nothing -> a none
// reference, Missing -> the missing marker, a tuple or list -> an array.

#include "module_state.h"
#include "core/variant.h"

namespace tqmapper::python {

// Returned by to_variant when a Python exception is set (and must travel on).
constexpr int32_t kPythonError = 1;

// status::kOk, or the dispatcher's status for a value with no Variant form
// (status::kTypeMismatch, status::kOverflow), or kPythonError. Throws the
// library's failure (no memory for a Python reader's object, say).
int32_t to_variant(PyObject* value, Variant& out);

// A new reference, or nullptr with a Python exception set. A none object
// reference and Empty give None, an array a tuple.
PyObject* from_variant(const Variant& value);

// False with a Python exception set when `value` is not a str.
bool text_of(PyObject* value, Text& out);
PyObject* str_of(TextView text);

}  // namespace tqmapper::python
