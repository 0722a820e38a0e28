#pragma once
// What the module keeps between calls. One interpreter, one thread (the GIL is
// held in every entry), so plain globals serve.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <unordered_map>
#include <utility>

#include "binding/member_table.h"
#include "core/object.h"

namespace tqmapper::python {

// An owned Python reference.
class PyRef {
 public:
  PyRef() noexcept = default;
  explicit PyRef(PyObject* owned) noexcept : p_(owned) {}
  static PyRef borrow(PyObject* p) noexcept {
    Py_XINCREF(p);
    return PyRef(p);
  }
  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  PyRef(PyRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  PyRef& operator=(PyRef&& o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~PyRef() { Py_XDECREF(p_); }

  PyObject* get() const noexcept { return p_; }
  PyObject* release() noexcept { return std::exchange(p_, nullptr); }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  PyObject* p_ = nullptr;
};

struct ModuleState {
  PyObject* automation_error = nullptr;  // the exception class
  PyObject* missing = nullptr;           // tqmapper.Missing
  PyObject* nothing = nullptr;           // tqmapper.Nothing
  PyObject* null = nullptr;              // tqmapper.Null
  PyObject* reader_base = nullptr;       // tqmapper.Reader
  PyTypeObject* proxy_base = nullptr;    // tqmapper.Object, the base of every proxy type
  PyTypeObject* bound_member_type = nullptr;
  PyTypeObject* iterator_type = nullptr;
  std::unordered_map<const binding::ClassTable*, PyTypeObject*> class_types;
  // Library object -> its one live proxy (borrowed: a proxy removes itself when it goes).
  std::unordered_map<const Object*, PyObject*> proxies;
  // The Python exception that made a Python reader's member fail, kept to be
  // the cause of the AutomationError that reaches Python; kept only while a
  // call from Python is under way (a C++ caller would leave it held).
  PyObject* pending_cause = nullptr;
  int calls_from_python = 0;
};

ModuleState& state() noexcept;

// Marks a call from Python into the library for its extent.
class CallFromPython {
 public:
  CallFromPython() noexcept { ++state().calls_from_python; }
  ~CallFromPython() { --state().calls_from_python; }
  CallFromPython(const CallFromPython&) = delete;
  CallFromPython& operator=(const CallFromPython&) = delete;
};

}  // namespace tqmapper::python
