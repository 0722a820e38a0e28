#pragma once
// What a Python object that holds a library object owns of Python objects, for
// Python's garbage collection. The library holds Python objects only through
// Python readers' library objects; a proxy (or an iterator) reaches those
// through whatever the library objects hold. A cycle through the library (a
// reader holding a list that holds the reader) is found and collected when
// the proxy visits the readers it owns.
//
// A proxy owns a reader when every library object and array on the way to it
// is held only from within that way: their reference counts are the
// references found from the proxy's object, the proxy's own included. A
// library object also held from outside (a C++ caller, another proxy, a list
// not on the way) makes the proxy own nothing there, as the collector could
// otherwise clear a reader that is still in use: such a cycle stays until the
// other holder lets go. A second proxy that the cycle itself keeps is such a
// holder too: Python cannot be told that two proxies share one reference.

#include "module_state.h"

namespace tqmapper::python {

// Calls `visit` (a tp_traverse visitproc) with the Python object of each
// reader that the one reference to `root` held by a Python object owns.
// Returns the first non-zero result of `visit`, else 0. Runs no Python code
// and allocates no Python object; out of memory it visits nothing.
int visit_owned_readers(const Object& root, visitproc visit, void* arg) noexcept;

}  // namespace tqmapper::python
