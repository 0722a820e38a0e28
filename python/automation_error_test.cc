// guarded<entry>, the module's one boundary: whatever C++ failure leaves an
// entry, Python gets the exception it stands for and the value that says so.
#include "python/automation_error.h"

#include <gtest/gtest.h>

#include <new>

// The module's init function, declared here so that the fixture can register it as a built-in
// module.
extern "C" PyObject* PyInit_tqmapper();

namespace tqmapper::python {
namespace {

// Entries for the guard to wrap: between them they throw a Failure, exhausted memory and a type
// that is no std::exception, and return each kind of result that detail::raised tells apart.
PyObject* refused(PyObject*, PyObject*) { throw Failure(status::kClassNotAvailable, u"not here"); }
PyObject* out_of_memory(PyObject*, PyObject*) { throw std::bad_alloc(); }
PyObject* unexpected(PyObject*, PyObject*) { throw 42; }
PyObject* echo(PyObject*, PyObject* arg) { return Py_NewRef(arg); }
Py_ssize_t length_fails(PyObject*) { raise(ErrorNumber::ElementNotFound); }
int assignment_fails(PyObject*, PyObject*, PyObject*) { throw std::bad_alloc(); }

// What Python was left with: the exception's type and, for an AutomationError,
// its hresult, number and excepinfo's scode (0 without excepinfo).
struct Raised {
  PyObject* type = nullptr;
  long hresult = 0, number = 0, scode = 0;
};

// Gives -1 when the attribute is missing, and leaves that Python error for take_raised to clear.
long long_attribute(PyObject* error, const char* name) {
  PyRef value(PyObject_GetAttrString(error, name));
  return value ? PyLong_AsLong(value.get()) : -1;
}

// Takes the pending exception away, so that the next check starts with none. The type is kept as a
// bare pointer for comparison only, since the references go when this returns.
Raised take_raised() {
  Raised raised;
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  PyRef owned_type(type), error(value), owned_traceback(traceback);
  raised.type = type;
  if (type != state().automation_error) return raised;
  raised.hresult = long_attribute(error.get(), "hresult");
  raised.number = long_attribute(error.get(), "number");
  PyRef excepinfo(PyObject_GetAttrString(error.get(), "excepinfo"));
  // excepinfo is None unless a member failed, and scode then stays 0.
  if (excepinfo && PyTuple_Check(excepinfo.get())) raised.scode = PyLong_AsLong(PyTuple_GET_ITEM(excepinfo.get(), 5));
  PyErr_Clear();
  return raised;
}

class Guarded : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!Py_IsInitialized()) {
      // The table of built-in modules has to be extended before the interpreter starts. A process
      // where Python already runs skips both steps.
      PyImport_AppendInittab("tqmapper", PyInit_tqmapper);
      Py_InitializeEx(0);
    }
    // The tests compare with state().automation_error, so the module is imported before the first
    // of them.
    PyRef module(PyImport_ImportModule("tqmapper"));
    ASSERT_TRUE(module) << "tqmapper did not import";
  }
};

TEST_F(Guarded, EachFailureBecomesItsException) {
  const long exception = status::kException, class_not_available = status::kClassNotAvailable;
  const long out_of_memory_status = status::kOutOfMemory;
  // The first two cases throw the same Failure and both expect number 429: one gets it from
  // hresult, the other from scode, with hresult holding the exception status.
  struct Case {
    const char* what;
    PyCFunction entry;
    bool automation_error;
    long hresult, number, scode;
  } cases[] = {
      {"a refusal carries its own status", guarded<refused>, true, class_not_available, 429, 0},
      {"a member's failure comes inside Exception occurred.", guarded<refused, Shown::AsMemberFailure>, true,
       exception, 429, class_not_available},
      {"exhausted memory is Out of memory", guarded<out_of_memory>, true, out_of_memory_status, 7, 0},
      {"anything else is the interpreter's SystemError", guarded<unexpected>, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.entry(nullptr, Py_None), nullptr) << c.what;
    ASSERT_TRUE(PyErr_Occurred()) << c.what;
    const Raised raised = take_raised();
    EXPECT_EQ(raised.type, c.automation_error ? state().automation_error : PyExc_SystemError) << c.what;
    EXPECT_EQ(raised.hresult, c.hresult) << c.what;
    EXPECT_EQ(raised.number, c.number) << c.what;
    EXPECT_EQ(raised.scode, c.scode) << c.what;
  }
}

TEST_F(Guarded, NumberSlotsSayMinusOneAndSuccessPassesThrough) {
  EXPECT_EQ(guarded<length_fails>(Py_None), -1);
  // 32811 is 0x802B, the low half of a status 0x800A802B as client_number takes it.
  EXPECT_EQ(take_raised().number, 32811);
  EXPECT_EQ(guarded<assignment_fails>(Py_None, Py_None, Py_None), -1);
  EXPECT_EQ(take_raised().number, 7);

  // The guard adds no reference of its own: the one that echo made passes straight to this PyRef.
  PyRef result(guarded<echo>(nullptr, Py_True));
  EXPECT_EQ(result.get(), Py_True);
  EXPECT_FALSE(PyErr_Occurred());
}

}  // namespace
}  // namespace tqmapper::python
