/*
 * Carries failures both ways between the library and Python. Outward, raise() turns a status into
 * an AutomationError, and the raising functions after it lead there, apart from exhausted memory
 * and unknown C++ exceptions. Inward, failure_of_python_error() turns a pending Python exception
 * into a Failure and leaves the exception with the innermost CallFromPython. When that call then
 * raises, raise() takes the exception back out, to chain it as the cause or to raise it again as
 * itself.
 */
#include "automation_error.h"

#include <cstdio>
#include <new>

#include "binding/library.h"
#include "values.h"

namespace tqmapper::python {
namespace {

constexpr int32_t kUnspecified = static_cast<int32_t>(0x80004005u);  // E_FAIL

// Gives the strerror wording for a status, separate from the description that client_message()
// supplies. Null means the status is not listed, and raise() then formats its hex code instead.
const char* system_message(int32_t status) {
  switch (static_cast<uint32_t>(status)) {
    case 0x80020003u: return "Member not found.";
    case 0x80020004u: return "Parameter not found.";
    case 0x80020005u: return "Type mismatch.";
    case 0x80020006u: return "Unknown name.";
    case 0x80020008u: return "Bad variable type.";
    case 0x80020009u: return "Exception occurred.";
    case 0x8002000Au: return "Out of present range.";
    case 0x8002000Eu: return "Invalid number of parameters.";
    case 0x8002000Fu: return "Parameter not optional.";
    case 0x80040111u: return "ClassFactory cannot supply requested class";
    case 0x8007000Eu: return "Not enough memory resources are available to complete this operation.";
    case 0x80070057u: return "The parameter is incorrect.";
    case 0x80004005u: return "Unspecified error";
  }
  return nullptr;
}

// The error number and message that Automation clients report for a status.
int32_t client_number(int32_t status) {
  const auto s = static_cast<uint32_t>(status);
  // Statuses 0x800Axxxx carry the error number in their low 16 bits: 0x800A01C9 gives 0x01C9,
  // which is 457.
  if ((s & 0xFFFF0000u) == 0x800A0000u) return static_cast<int32_t>(s & 0xFFFF);
  switch (s) {
    case 0x80020003u:
    case 0x80020006u: return 438;
    case 0x80020005u: return 13;
    case 0x8002000Au: return 6;
    case 0x8002000Fu: return 449;
    case 0x8002000Eu: return 450;
    case 0x80040111u: return 429;
    case 0x8007000Eu: return 7;
    case 0x80070057u: return 5;
  }
  return status;  // as clients report any other status: the status itself
}

// Supplies a description only when a failure that is no member's came without one. The numbers
// 449, 450 and 429 are answered here, before standard_message() is asked.
Text client_message(int32_t number) {
  switch (number) {
    case 449: return u"Argument not optional";
    case 450: return u"Wrong number of arguments or invalid property assignment";
    case 429: return u"ActiveX component can't create object";
  }
  // A status that client_number() passed through unchanged is no error number: 0x80004005 arrives
  // as -2147467259 and gets an empty text. The test also keeps the cast below within 16 bits.
  if (number < 0 || number > 0xFFFF) return Text();
  return standard_message(static_cast<ErrorNumber>(number));
}

// Sets AutomationError; `error_status` and `description` describe a member's
// failure when status is the exception status. `call`, if given, is the call
// from Python that failed.
PyObject* raise(int32_t status, int32_t error_status, const Text& description, int32_t argument,
                CallFromPython* call = nullptr) {
  ModuleState& s = state();
  PyRef cause(call ? call->take_cause() : nullptr);
  if (cause && !PyObject_TypeCheck(cause.get(), reinterpret_cast<PyTypeObject*>(PyExc_Exception))) {
    // KeyboardInterrupt, SystemExit: not a failure of the member, but the program's.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(cause.get())), cause.get());
    return nullptr;
  }
  const bool exception = status == status::kException;
  const int32_t number = client_number(exception ? error_status : status);
  const Text text = exception || !description.empty() ? description : client_message(number);

  char unknown[40];
  const char* strerror = system_message(status);
  if (!strerror) {
    std::snprintf(unknown, sizeof unknown, "Unknown error 0x%08X", static_cast<uint32_t>(status));
    strerror = unknown;
  }
  PyRef py_description(str_of(text));
  if (!py_description) return nullptr;
  // The scode goes last, at index 5, where failure_of_python_error() looks for it if this
  // exception comes back through a Python reader.
  PyRef excepinfo = exception ? PyRef(Py_BuildValue("(isOOii)", 0, binding::library().module, py_description.get(),
                                                    Py_None, 0, error_status))
                              : PyRef::borrow(Py_None);
  PyRef argerror = argument >= 0 ? PyRef(PyLong_FromLong(argument)) : PyRef::borrow(Py_None);
  if (!excepinfo || !argerror) return nullptr;
  PyRef error(PyObject_CallFunction(s.automation_error, "isOO", status, strerror, excepinfo.get(), argerror.get()));
  if (!error) return nullptr;
  PyRef py_status(PyLong_FromLong(status)), py_number(PyLong_FromLong(number)), py_strerror(PyUnicode_FromString(strerror));
  const std::pair<const char*, PyObject*> attributes[] = {
      {"hresult", py_status.get()},     {"strerror", py_strerror.get()},      {"excepinfo", excepinfo.get()},
      {"argerror", argerror.get()},     {"number", py_number.get()},          {"description", py_description.get()},
      {"argument", argerror.get()},
  };
  for (const auto& [name, value] : attributes)
    if (!value || PyObject_SetAttrString(error.get(), name, value) < 0) return nullptr;
  // PyException_SetCause takes over the reference, hence release(). PyErr_SetObject below takes
  // its own, so error can drop its reference on return.
  if (cause) PyException_SetCause(error.get(), cause.release());
  PyErr_SetObject(s.automation_error, error.get());
  return nullptr;
}

}  // namespace

PyObject* raise_call_failure(const binding::CallResult& result, CallFromPython& call) {
  return raise(result.status, result.error_status, result.description, result.argument, &call);
}

PyObject* raise_status(int32_t status, int32_t argument) { return raise(status, 0, Text(), argument); }

// Works only inside a catch block, since the bare throw needs an exception being handled. The
// inner handlers build texts and may run out of memory themselves; the outer try catches that, so
// nothing leaves this noexcept function.
void raise_current_exception(Shown shown, CallFromPython* call) noexcept {
  try {
    try {
      throw;
    } catch (const Failure& failure) {
      // For a Failure with status 0x800A01C9, AsMemberFailure gives kException as hresult and that
      // status as scode, while AsStatus gives the status itself as hresult and None as excepinfo.
      // The number is 457 both ways.
      if (shown == Shown::AsMemberFailure)
        raise(status::kException, failure.status(), failure.message(), -1, call);
      else
        raise(failure.status(), 0, failure.message(), -1, call);
    } catch (const std::bad_alloc&) {
      raise_status(status::kOutOfMemory, -1);
    }
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();  // describing the failure needed memory too
  } catch (...) {
    PyErr_SetString(PyExc_SystemError, "tqmapper: an unexpected C++ exception");
  }
}

// Needs a pending Python exception, because raised is used without a null check. Fetching clears
// the error indicator, and normalizing makes raised a real instance, to which the traceback must
// be attached by hand to survive in the kept cause.
Failure failure_of_python_error() {
  ModuleState& s = state();
  PyObject *type, *raised, *traceback;
  PyErr_Fetch(&type, &raised, &traceback);
  PyErr_NormalizeException(&type, &raised, &traceback);
  if (traceback) PyException_SetTraceback(raised, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  PyRef owned(raised);
  // Kept before anything below runs Python code (a __str__ may).
  if (CallFromPython* call = CallFromPython::innermost()) call->keep_cause(raised);
  if (PyErr_GivenExceptionMatches(raised, s.automation_error)) {
    // A failure of the library that the reader let through keeps its status.
    PyRef excepinfo(PyObject_GetAttrString(raised, "excepinfo"));
    PyRef hresult(PyObject_GetAttrString(raised, "hresult"));
    PyRef description(PyObject_GetAttrString(raised, "description"));
    PyErr_Clear();
    long status = hresult ? PyLong_AsLong(hresult.get()) : kUnspecified;
    // When a member failed, hresult says only that an exception occurred, so the scode at index 5
    // replaces it: the member's 0x800A01C9 comes back rather than the general status.
    if (excepinfo && PyTuple_Check(excepinfo.get()) && PyTuple_GET_SIZE(excepinfo.get()) == 6)
      status = PyLong_AsLong(PyTuple_GET_ITEM(excepinfo.get(), 5));
    Text text;
    if (!description || !text_of(description.get(), text)) text.clear();
    PyErr_Clear();
    return Failure(static_cast<int32_t>(status), text);
  }
  // Any other exception: "TypeName: message".
  Text text;
  // Runs the exception's own __str__, which may itself raise; the fixed text then stands in. A
  // ValueError with the message "bad row" gives "ValueError: bad row".
  PyRef message(PyUnicode_FromFormat("%s: %S", Py_TYPE(raised)->tp_name, raised));
  if (!message || !text_of(message.get(), text)) text = u"Python exception";
  PyErr_Clear();
  return Failure(kUnspecified, text);
}

PyObject* make_automation_error_type(PyObject* module) {
  PyObject* type = PyErr_NewExceptionWithDoc(
      "tqmapper.AutomationError",
      "A failing status of the library or its dispatcher, shaped like win32com's com_error.\n\n"
      "args: (hresult, strerror, excepinfo, argerror); excepinfo is\n"
      "(0, source, description, None, 0, scode) when a member failed, else None.\n"
      "Attributes: hresult, number (the Automation error number, e.g. 457),\n"
      "description, argument (0-based position of an argument that failed to\n"
      "convert, else None), and strerror, excepinfo, argerror as in com_error.",
      PyExc_Exception, nullptr);
  if (!type || PyModule_AddObjectRef(module, "AutomationError", type) < 0) return nullptr;
  return type;
}

}  // namespace tqmapper::python
