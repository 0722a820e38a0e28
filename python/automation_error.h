#pragma once
// tqmapper.AutomationError: a failing status as win32com's com_error shows it.
// Its args are (hresult, strerror, excepinfo, argerror), excepinfo being
// (0, source, description, None, 0, scode) when a member failed; it adds
// .number (the Automation error number: the member's, or the one Automation
// clients report for the dispatcher's status, else the status itself),
// .description and .argument
// (the 0-based position of an argument that failed to convert, else None).

#include "module_state.h"
#include "binding/dispatch.h"

namespace tqmapper::python {

PyObject* make_automation_error_type(PyObject* module);

// Each sets the exception and returns nullptr.
PyObject* raise_call_failure(const binding::CallResult& result);
PyObject* raise_failure(const Failure& failure);         // a refusal: its status itself
PyObject* raise_member_failure(const Failure& failure);  // a member's failure: "Exception occurred."
PyObject* raise_status(int32_t status, int32_t argument);

// The member failure that a Python exception stands for, when a Python reader's
// member raised it: an AutomationError keeps its status and description.
Failure failure_of_python_error();

}  // namespace tqmapper::python
