#pragma once
// Proxies: every library object reaches Python as an instance of the type made
// for its class from the class's member table (tqmapper.MapperStream, ...), and
// every use of a proxy is a late-bound call through that table:
//   obj.Prop        a property without parameters: read at once
//   obj.Method      a bound member; obj.Method(args) calls it. A member callable
//                   without arguments (Count, NewEnum, Keys) also serves as its
//                   value wherever one is used (==, +, int(), str(), for, ...),
//                   making the call at that point, so streams.Count and
//                   streams.Count() both work; reading the attribute calls nothing.
//   obj.Prop = v    a property write
//   obj(k), obj[k]  the default member (dispatch identifier 0); obj[k] falls
//                   back to Item by name, as win32com's dynamic clients do
//   for x in obj    the enumerator of identifier -4;  len(obj)  Count
// The same library object always gives the same proxy while that proxy lives.

#include "module_state.h"

namespace tqmapper::python {

// Makes tqmapper.Object (the proxy base), one proxy type per class and the
// helper types, and adds the class types to the module.
bool make_proxy_types(PyObject* module);

// A new reference: None for a none reference; a Python reader's object gives
// the Python reader itself.
PyObject* proxy_of(const ObjectRef& object);
// Always a proxy, also over a Python reader's library object.
PyObject* interface_proxy_of(const ObjectRef& object);

// The library object of a proxy, or nullptr for anything else.
Object* object_of_proxy(PyObject* value) noexcept;
bool is_bound_member(PyObject* value) noexcept;

// The member table rows as tuples: (name, kind, dispid, params, result), each
// param (name, type, by_ref, optional); kind is "method", "get" or "put".
PyObject* member_rows(const binding::ClassTable& table);
// The table a proxy, a proxy type's name or a Python reader answers to, or nullptr.
const binding::ClassTable* table_for(PyObject* value);

}  // namespace tqmapper::python
