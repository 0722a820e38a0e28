#pragma once
// tqmapper.AutomationError: a failing status as win32com's com_error shows it.
// Its args are (hresult, strerror, excepinfo, argerror), excepinfo being
// (0, source, description, None, 0, scode) when a member failed; it adds
// .number (the Automation error number: the member's, or the one Automation
// clients report for the dispatcher's status, else the status itself),
// .description and .argument
// (the 0-based position of an argument that failed to convert, else None).
//
// guarded<entry> is the one place where a C++ failure becomes it: every
// function the module hands to Python goes through it, so the code below the
// entries throws and does not catch to translate.

#include <type_traits>

#include "module_state.h"
#include "binding/dispatch.h"

namespace tqmapper::python {

PyObject* make_automation_error_type(PyObject* module);

// Each sets the exception and returns nullptr. The failure of a call from Python
// has the Python exception that made it fail, if any, as its cause; a
// KeyboardInterrupt or SystemExit that did is raised as itself instead.
PyObject* raise_call_failure(const binding::CallResult& result, CallFromPython& call);
PyObject* raise_status(int32_t status, int32_t argument);

// The member failure that a Python exception stands for, when a Python reader's
// member raised it: an AutomationError keeps its status and description. The
// exception is kept by the innermost call from Python as its cause.
Failure failure_of_python_error();

// How a Failure reaches Python: a refused request (the library would not make
// the object) carries its own status; a member's failure comes inside
// "Exception occurred.", as a late-bound call reports it.
enum class Shown : uint8_t { AsStatus, AsMemberFailure };

// Sets the Python exception for the C++ exception being handled: AutomationError
// for a Failure and for exhausted memory (as "Out of memory"), MemoryError when
// not even that can be described, SystemError for anything else. A Failure
// ending `call` has its cause as raise_call_failure gives it.
void raise_current_exception(Shown shown, CallFromPython* call = nullptr) noexcept;

namespace detail {

// What a slot returns to say that it raised.
template <class R>
R raised() noexcept {
  if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else {
    static_assert(std::is_integral_v<R> && std::is_signed_v<R>, "a slot returns an object or a signed status");
    return -1;
  }
}

template <auto Entry, Shown shown, class Signature = decltype(Entry)>
struct Guard;

template <auto Entry, Shown shown, class R, class... A>
struct Guard<Entry, shown, R (*)(A...)> {
  static R call(A... args) noexcept {
    try {
      return Entry(args...);
    } catch (...) {
      raise_current_exception(shown);
      return raised<R>();
    }
  }
  static constexpr auto entry = &call;
};

// An entry declared noexcept has nothing to translate.
template <auto Entry, Shown shown, class R, class... A>
struct Guard<Entry, shown, R (*)(A...) noexcept> {
  static constexpr auto entry = Entry;
};

}  // namespace detail

// `Entry` as Python calls it: a C++ exception leaving it becomes the Python
// exception, and Python gets nullptr (or -1 from a slot returning a number).
template <auto Entry, Shown shown = Shown::AsStatus>
inline constexpr auto guarded = detail::Guard<Entry, shown>::entry;

// A slot's function, guarded, in the form PyType_Slot holds it.
template <auto Entry, Shown shown = Shown::AsStatus>
void* slot() noexcept {
  return reinterpret_cast<void*>(guarded<Entry, shown>);
}

}  // namespace tqmapper::python
