/*
 * Converts Python objects to Variants and back, and str to UTF-16 text and back. to_variant and
 * from_variant each start an empty table of sequences already converted and hand it down the
 * recursion, so a shared list stays shared and is converted once. Towards Variant a failure
 * travels as a status, with kPythonError meaning that an exception is set; towards Python it is
 * nullptr with an exception set. The code calls the Python C API throughout, so the thread must
 * hold the interpreter lock.
 */
#include "values.h"

#include <climits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "proxy.h"
#include "python_reader.h"

namespace tqmapper::python {

// Splits code points above 0xFFFF into surrogate pairs, and leaves out untouched when value is not
// a str. U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give 0xD83D and its lower ten bits
// 0x200 give 0xDE00.
bool text_of(PyObject* value, Text& out) {
  if (!PyUnicode_Check(value)) {
    PyErr_Format(PyExc_TypeError, "expected str, got %.200s", Py_TYPE(value)->tp_name);
    return false;
  }
  if (PyUnicode_READY(value) < 0) return false;
  const int kind = PyUnicode_KIND(value);
  const void* data = PyUnicode_DATA(value);
  const Py_ssize_t length = PyUnicode_GET_LENGTH(value);
  out.clear();
  out.reserve(static_cast<size_t>(length));
  for (Py_ssize_t i = 0; i < length; ++i) {
    const Py_UCS4 c = PyUnicode_READ(kind, data, i);
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));  // lone surrogates too
    } else {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  return true;
}

// Joins surrogate pairs, undoing text_of: 0xD83D 0xDE00 becomes 0x1F600 again. The length test
// before the look-ahead keeps a high surrogate at the very end from reading past the text.
PyObject* str_of(TextView text) {
  std::vector<Py_UCS4> code_points;
  code_points.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      code_points.push_back(0x10000 + ((Py_UCS4(c) - 0xD800) << 10) + (Py_UCS4(text[i + 1]) - 0xDC00));
      ++i;
    } else {
      code_points.push_back(c);  // a lone surrogate stays one code point
    }
  }
  return PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, code_points.data(),
                                   static_cast<Py_ssize_t>(code_points.size()));
}

namespace {

// Gives Int32 where the value fits and Float64 otherwise: 2147483647 stays an integer, 2147483648
// becomes 2147483648.0. Beyond 2^53 the double may be rounded.
int32_t integer_to_variant(PyObject* integer, Variant& out) {
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(integer, &overflow);
  // -1 is also a real value and what an overflowing int returns, so only a set exception marks a
  // failure.
  if (v == -1 && PyErr_Occurred()) return kPythonError;
  if (overflow == 0 && v >= INT32_MIN && v <= INT32_MAX) {
    out = Variant(static_cast<int32_t>(v));
    return status::kOk;
  }
  const double d = PyLong_AsDouble(integer);
  if (d == -1.0 && PyErr_Occurred()) {
    // An int too large even for a double, 10**400 say, is reported by status alone; the exception
    // must go, since only kPythonError says that one is set.
    PyErr_Clear();
    return status::kOverflow;
  }
  out = Variant(d);
  return status::kOk;
}

// Keeps the interpreter's count of nested calls while a sequence converts, so
// that a list holding itself, or nested past the recursion limit, raises
// RecursionError instead of overflowing the stack.
class NestedConversion {
 public:
  NestedConversion() noexcept : entered_(Py_EnterRecursiveCall(" while converting a sequence") == 0) {}
  ~NestedConversion() {
    if (entered_) Py_LeaveRecursiveCall();
  }
  NestedConversion(const NestedConversion&) = delete;
  NestedConversion& operator=(const NestedConversion&) = delete;
  bool entered() const noexcept { return entered_; }

 private:
  bool entered_;
};

// The arrays one conversion has made, by the tuple or list each came from (held
// here): a value that holds one sequence many times over gives one shared
// array, where converting it path by path could take 2^depth steps.
using ArraysMade = std::unordered_map<PyObject*, std::pair<PyRef, Variant>>;

int32_t convert(PyObject* value, Variant& out, ArraysMade& made);

// The table gets its entry only after the elements are converted, so a list that holds itself is
// not found there and recurses until NestedConversion refuses. On failure out is left as it was.
int32_t sequence_to_array(PyObject* sequence, Variant& out, ArraysMade& made) {
  if (auto found = made.find(sequence); found != made.end()) {
    out = found->second.second;
    return status::kOk;
  }
  // Its elements as they are now: converting one may run Python code
  // (__index__, __float__) that changes a list.
  PyRef items(PySequence_Tuple(sequence));
  if (!items) return kPythonError;
  NestedConversion nested;
  if (!nested.entered()) return kPythonError;
  VariantArray elements(static_cast<size_t>(PyTuple_GET_SIZE(items.get())));
  for (size_t i = 0; i < elements.size(); ++i) {
    const int32_t status = convert(PyTuple_GET_ITEM(items.get(), static_cast<Py_ssize_t>(i)), elements[i], made);
    if (status != status::kOk) return status;
  }
  out = Variant::array(std::move(elements));
  // The held reference keeps the address from being reused while the table lives. A list returned
  // by a bound member's call could otherwise die after its conversion, and a new list at the same
  // address would get its array.
  made.emplace(sequence, std::pair(PyRef::borrow(sequence), out));
  return status::kOk;
}

// The order of the tests decides the result. bool is a subclass of int and must come before it,
// and __index__ is tried before __float__, so an object with both becomes an integer.
int32_t convert(PyObject* value, Variant& out, ArraysMade& made) {
  ModuleState& s = state();
  if (value == Py_None) {
    out = Variant();
  } else if (PyBool_Check(value)) {
    out = Variant(Bool16::of(value == Py_True));
  } else if (PyLong_Check(value)) {
    return integer_to_variant(value, out);
  } else if (PyFloat_Check(value)) {
    out = Variant(PyFloat_AS_DOUBLE(value));
  } else if (PyUnicode_Check(value)) {
    Text text;
    if (!text_of(value, text)) return kPythonError;
    out = Variant(std::move(text));
  } else if (Object* object = object_of_proxy(value)) {
    out = Variant(ObjectRef(object));
  } else if (value == s.nothing) {
    out = Variant(ObjectRef());
  } else if (value == s.missing) {
    out = Variant::missing();
  } else if (value == s.null) {
    out = Variant::null();
  } else if (is_bound_member(value)) {
    // A member used as a value: its no-argument call.
    PyRef evaluated(PyObject_CallNoArgs(value));
    if (!evaluated) return kPythonError;
    return convert(evaluated.get(), out, made);
  } else if (is_python_reader(value)) {
    out = Variant(reader_ref_of(value));
  } else if (PyTuple_Check(value) || PyList_Check(value)) {
    return sequence_to_array(value, out, made);
  } else if (PyIndex_Check(value)) {
    PyRef integer(PyNumber_Index(value));
    if (!integer) return kPythonError;
    return integer_to_variant(integer.get(), out);
  } else if (Py_TYPE(value)->tp_as_number && Py_TYPE(value)->tp_as_number->nb_float) {
    const double d = PyFloat_AsDouble(value);
    if (d == -1.0 && PyErr_Occurred()) return kPythonError;
    out = Variant(d);
  } else {
    return status::kTypeMismatch;
  }
  return status::kOk;
}

// The tuples one conversion has made, by the array each came from.
using TuplesMade = std::unordered_map<const VariantArray*, PyRef>;

// Table keys are bare array addresses, so the source Variant must keep its arrays alive and in
// place until the conversion ends.
PyObject* convert_back(const Variant& v, TuplesMade& made) {
  const Variant& value = v.deref();
  switch (value.type()) {
    case VarType::Empty: Py_RETURN_NONE;
    case VarType::Null: return Py_NewRef(state().null);
    case VarType::Bool16: return PyBool_FromLong(static_cast<bool>(*value.if_a<Bool16>()));
    case VarType::Int16: return PyLong_FromLong(*value.if_a<int16_t>());
    case VarType::Int32: return PyLong_FromLong(*value.if_a<int32_t>());
    case VarType::Float32: return PyFloat_FromDouble(static_cast<double>(*value.if_a<float>()));  // exact
    case VarType::Float64: return PyFloat_FromDouble(*value.if_a<double>());
    // The serial number alone crosses over: passed back through to_variant it is a Float64, no
    // longer a Date.
    case VarType::Date: return PyFloat_FromDouble(value.if_a<Date>()->serial);
    case VarType::Text: return str_of(*value.if_text());
    case VarType::Object: return proxy_of(*value.if_object());
    case VarType::Missing: return Py_NewRef(state().missing);
    case VarType::Array: {
      const VariantArray& elements = *value.if_array();
      if (auto found = made.find(&elements); found != made.end()) return Py_NewRef(found->second.get());
      NestedConversion nested;
      if (!nested.entered()) return nullptr;
      PyRef tuple(PyTuple_New(static_cast<Py_ssize_t>(elements.size())));
      if (!tuple) return nullptr;
      for (size_t i = 0; i < elements.size(); ++i) {
        PyObject* element = convert_back(elements[i], made);
        if (!element) return nullptr;
        PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), element);
      }
      // The table takes a reference of its own; release() then hands the first one to the caller.
      made.emplace(&elements, PyRef::borrow(tuple.get()));
      return tuple.release();
    }
    case VarType::ByRef: break;  // deref() has followed it
  }
  PyErr_SetString(PyExc_TypeError, "a value of a type Python has no form for");
  return nullptr;
}

}  // namespace

int32_t to_variant(PyObject* value, Variant& out) {
  ArraysMade made;
  return convert(value, out, made);
}

PyObject* from_variant(const Variant& value) {
  TuplesMade made;
  return convert_back(value, made);
}

}  // namespace tqmapper::python
