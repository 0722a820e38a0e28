#pragma once
// What the module keeps between calls. One interpreter, and the GIL is held in
// every entry, so plain globals serve; what belongs to one call from Python
// (CallFromPython) is that call's own.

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
};

ModuleState& state() noexcept;

// A call from Python into the library, for its extent. The Python exception
// that made a Python reader's member fail during it is kept here, to be the
// cause of the AutomationError that the call raises. Each call keeps its own:
// the GIL passes to other threads while a reader's Python code runs, and a
// nested call (a __del__ run while this one unwinds) may start and end before
// this one raises. Without a call from Python (a C++ caller) none is kept.
class CallFromPython {
 public:
  CallFromPython() noexcept : outer_(innermost_) { innermost_ = this; }
  ~CallFromPython() {
    innermost_ = outer_;
    Py_XDECREF(cause_);
  }
  CallFromPython(const CallFromPython&) = delete;
  CallFromPython& operator=(const CallFromPython&) = delete;

  // The innermost call from Python under way on this thread, or nullptr.
  static CallFromPython* innermost() noexcept { return innermost_; }
  // Keeps `cause` (borrowed) in place of any kept before.
  void keep_cause(PyObject* cause) noexcept { Py_XSETREF(cause_, Py_NewRef(cause)); }
  // The kept cause (owned), or nullptr; none is kept after.
  PyObject* take_cause() noexcept { return std::exchange(cause_, nullptr); }

 private:
  static inline thread_local CallFromPython* innermost_ = nullptr;
  CallFromPython* outer_;
  PyObject* cause_ = nullptr;
};

}  // namespace tqmapper::python
