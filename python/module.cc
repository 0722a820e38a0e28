// The Python module tqmapper: the library's late-bound object model as
// win32com.client.Dispatch users know it, driven by the member tables alone.

#include "automation_error.h"
#include "binding/library.h"
#include "module_state.h"
#include "outline.h"
#include "proxy.h"
#include "python_reader.h"
#include "values.h"

#ifdef TQMAPPER_PYTHON_DWSIM
#include "dwsim/dwsim_reader.h"
#endif
#ifdef TQMAPPER_PYTHON_RUNS
#include "walked_run.h"
#endif

namespace tqmapper::python {

// Built on the first call and shared by every later one. Its Python members are raw pointers, so
// its destruction at process exit releases no Python objects, which matters if the interpreter is
// already gone.
ModuleState& state() noexcept {
  static ModuleState s;
  return s;
}

// Accepts a proxy of a library reader or a reader written in Python. The returned Ref is none when
// the value is neither, or when the proxied object is not an ITQMapperReader; a Python exception
// is then set, so a caller can just return nullptr.
Ref<ITQMapperReader> reader_of(PyObject* value) {
  ObjectRef object;
  if (Object* proxied = object_of_proxy(value)) {
    object = ObjectRef(proxied);
  } else if (is_python_reader(value)) {
    object = reader_ref_of(value);
  }
  auto* reader = dynamic_cast<ITQMapperReader*>(object.get());
  if (!reader && !PyErr_Occurred())
    PyErr_Format(PyExc_TypeError, "expected a reader, got %.200s", Py_TYPE(value)->tp_name);
  return Ref<ITQMapperReader>(reader);
}

namespace {

// tqmapper.Missing, tqmapper.Nothing and tqmapper.Null: named markers, false as truth values.
struct SentinelObject {
  PyObject_HEAD
  const char* name;
};

PyObject* sentinel_repr(PyObject* o) noexcept {
  return PyUnicode_FromString(reinterpret_cast<SentinelObject*>(o)->name);
}
int sentinel_bool(PyObject*) noexcept { return 0; }

// Stores the pointer without copying, so name has to outlive the marker; the callers pass
// literals. PyObject_New leaves the field uninitialised, hence the assignment before repr can read
// it.
PyObject* new_sentinel(PyTypeObject* type, const char* name) {
  auto* sentinel = PyObject_New(SentinelObject, type);
  if (sentinel) sentinel->name = name;
  return reinterpret_cast<PyObject*>(sentinel);
}

PyObject* create(PyObject*, PyObject* arg) {
  Text name;
  if (!text_of(arg, name)) return nullptr;
  return proxy_of(binding::create(name));
}

PyObject* live_objects(PyObject*, PyObject*) noexcept { return PyLong_FromLongLong(Object::live_objects()); }

PyObject* wrap(PyObject*, PyObject* arg) {
  if (!is_python_reader(arg))
    return PyErr_Format(PyExc_TypeError, "wrap() takes a tqmapper.Reader, not %.200s", Py_TYPE(arg)->tp_name);
  return interface_proxy_of(reader_ref_of(arg));
}

PyObject* classes(PyObject*, PyObject*) {
  PyRef rows(PyList_New(0));
  if (!rows) return nullptr;
  for (const binding::ClassEntry& entry : binding::classes()) {
    // The N format hands the new bool's reference to the tuple, where O would leak it. The
    // identifier strings are temporaries that last until the end of this statement, and
    // Py_BuildValue copies them.
    PyRef row(Py_BuildValue("(sssN)", entry.name, entry.class_id.to_string().c_str(),
                            entry.interface_id.to_string().c_str(), PyBool_FromLong(entry.creatable)));
    if (!row || PyList_Append(rows.get(), row.get()) < 0) return nullptr;
  }
  return rows.release();
}

PyObject* members(PyObject*, PyObject* arg) {
  const binding::ClassTable* table = table_for(arg);
  if (!table) return PyErr_Format(PyExc_TypeError, "no member table for %R", arg);
  return member_rows(*table);
}

PyObject* outline(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"reader", "results_file", "graphics_file", nullptr};
  PyObject* py_reader;
  PyObject* py_results = nullptr;
  PyObject* py_graphics = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|UU:outline", const_cast<char**>(keywords), &py_reader,
                                   &py_results, &py_graphics))
    return nullptr;
  Text results_file, graphics_file;
  if ((py_results && !text_of(py_results, results_file)) || (py_graphics && !text_of(py_graphics, graphics_file)))
    return nullptr;
  Ref<ITQMapperReader> reader = reader_of(py_reader);
  if (!reader) return nullptr;
  // Declared outside the try so that it outlives the handler. An exception that
  // failure_of_python_error() meets on this thread during the walk is kept here, unless a nested
  // call is innermost.
  CallFromPython from_python;
  std::string text;
  try {
    // Qualified because the plain name would find this function, which hides the one in the
    // enclosing namespace.
    text = python::outline(*reader, results_file, graphics_file);
  } catch (...) {
    // Handled here and not left to guarded, which passes no call and would run after from_python
    // is destroyed, when the cause is already lost.
    raise_current_exception(Shown::AsMemberFailure, &from_python);  // while the call keeps its cause
    return nullptr;
  }
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

#ifdef TQMAPPER_PYTHON_DWSIM
// The DWSIM reader with the file open for results and graphics; a file it
// cannot read raises AutomationError with the reader's message.
PyObject* open_dwsim(PyObject*, PyObject* arg) {
  Text path;
  if (!text_of(arg, path)) return nullptr;
  auto reader = make<dwsim::DwsimReader>();
  // The graphics file is opened only once the results file was, so LastError() is read right after
  // the call that failed. The two calls report success differently, as kTrue16 and as 1.
  if (reader->OpenResultsFile(path, Text()) != kTrue16 || reader->OpenGraphicsFile(path) != 1)
    throw Failure(static_cast<int32_t>(0x80004005u), reader->LastError());  // E_FAIL
  return interface_proxy_of(reader);
}
#endif

#ifdef TQMAPPER_FAULT_INJECTION
// Test hook: the next n creations of library objects succeed, then all fail; a negative n resets.
PyObject* fail_creations_after(PyObject*, PyObject* arg) noexcept {
  const long countdown = PyLong_AsLong(arg);
  // -1 is both a legal countdown and PyLong_AsLong's error mark, so only a pending exception tells
  // them apart; a plain -1 goes on and resets.
  if (countdown == -1 && PyErr_Occurred()) return nullptr;
  fault::fail_creations_after(static_cast<int>(countdown));
  Py_RETURN_NONE;
}
#endif

// The functions go in through guarded or slot, so that no C++ exception crosses into the
// interpreter; a noexcept entry is stored as it is. outline takes keyword arguments and so has a
// third parameter, which is why its pointer needs a cast. The null row ends the table.
PyMethodDef module_methods[] = {
#ifdef TQMAPPER_FAULT_INJECTION
    {"_fail_creations_after", guarded<fail_creations_after>, METH_O, "Test hook of the fault-injection build."},
#endif
    {"create", guarded<create>, METH_O,
     "create(name) -> a new object of a creatable class, named by class name,\n"
     "by programmatic identifier (TQMapperUtils380.<name>) or by class identifier.\n"
     "The reader class and unknown names raise AutomationError (class not available)."},
    {"live_objects", guarded<live_objects>, METH_NOARGS, "The number of library objects alive now."},
    {"wrap", guarded<wrap>, METH_O,
     "wrap(reader) -> the reader's library object as a proxy: calls go through\n"
     "ITQMapperReader's member table, with its conversions, to the Python reader."},
    {"classes", guarded<classes>, METH_NOARGS,
     "classes() -> the class registry: (name, class identifier, default interface\n"
     "identifier, creatable) for each of the sixteen classes."},
    {"members", guarded<members>, METH_O,
     "members(obj_or_class_name) -> the member table's rows:\n"
     "(name, kind, dispid, ((param, type, by_ref, optional), ...), result)."},
#ifdef TQMAPPER_PYTHON_DWSIM
    {"open_dwsim", guarded<open_dwsim>, METH_O,
     "open_dwsim(path) -> the DWSIM reader over a saved flowsheet (.dwxmz, .dwxml),\n"
     "open for results and graphics, called late-bound as any reader:\n"
     "for s in reader.StreamIDs(): reader.StreamResults(s.ID). A file it cannot\n"
     "read raises AutomationError whose description names the file, the place and the fault."},
#endif
    {"outline", reinterpret_cast<PyCFunction>(slot<outline, Shown::AsMemberFailure>()), METH_VARARGS | METH_KEYWORDS,
     "outline(reader, results_file='', graphics_file='') -> str: a consumer written in\n"
     "C++ walks the run through ITQMapperReader and describes what it found."},
    {nullptr, nullptr, 0, nullptr},
};

// The size -1 says that the module keeps its state in globals, here behind state(), and does not
// support sub-interpreters.
PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "tqmapper",
    "TQMapperUtils from Python: every library object is a proxy over late-bound calls\n"
    "through its class's member table, as win32com.client.Dispatch objects are.\n\n"
    "  s = tqmapper.create('MapperStream'); s.ID = 'S1'\n"
    "  r = s.Add('TEMP', '25', 'C'); s.Results is s.Results; s.Count == 1\n\n"
    "Values: str <-> Text, int -> Int32 (Float64 beyond it), float -> Float64,\n"
    "bool -> Bool16, None -> Empty, Null <-> Null, Nothing -> a none object reference,\n"
    "Missing -> an omitted argument, tuple -> array. Failures raise AutomationError.",
    -1,
    module_methods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

PyObject* make_module() {
  ModuleState& s = state();
  // A proxy_base already set marks an earlier load. Going on would overwrite the exception class
  // and the markers in state() while existing objects may still use them.
  if (s.proxy_base) {
    PyErr_SetString(PyExc_ImportError, "tqmapper can be loaded once per process");
    return nullptr;
  }
  PyRef module(PyModule_Create(&module_definition));
  if (!module) return nullptr;
  static PyType_Slot sentinel_slots[] = {
      {Py_tp_repr, slot<sentinel_repr>()},
      {Py_nb_bool, slot<sentinel_bool>()},
      {0, nullptr},
  };
  // Python code cannot instantiate this type, so the three markers made below through
  // new_sentinel() stay the only ones.
  PyType_Spec sentinel_spec{"tqmapper.Marker", sizeof(SentinelObject), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, sentinel_slots};
  auto* sentinel_type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&sentinel_spec));
  if (!sentinel_type) return nullptr;
  s.missing = new_sentinel(sentinel_type, "tqmapper.Missing");
  s.nothing = new_sentinel(sentinel_type, "tqmapper.Nothing");
  s.null = new_sentinel(sentinel_type, "tqmapper.Null");
  s.automation_error = make_automation_error_type(module.get());
  // PyModule_AddObjectRef adds a reference and leaves the one in state() alone, so the pointers
  // kept there stay valid even if a script deletes the module's attribute. The chain stops at the
  // first step that fails.
  if (!s.missing || !s.nothing || !s.null || !s.automation_error ||
      PyModule_AddObjectRef(module.get(), "Missing", s.missing) < 0 ||
      PyModule_AddObjectRef(module.get(), "Nothing", s.nothing) < 0 ||
      PyModule_AddObjectRef(module.get(), "Null", s.null) < 0 ||
      PyModule_AddStringConstant(module.get(), "__version__", TQMAPPER_VERSION) < 0 || !make_reader_base(module.get()) ||
      !make_proxy_types(module.get()))
    return nullptr;
#ifdef TQMAPPER_PYTHON_RUNS
  if (!add_walked_runs(module.get())) return nullptr;
#endif
  return module.release();
}

}  // namespace
}  // namespace tqmapper::python

// Built into a program as "tqmapper" (embed.cc); in the installed package it is
// tqmapper._core, which tqmapper/__init__.py re-exports. Either way its names
// and its types' are "tqmapper....".
PyMODINIT_FUNC PyInit_tqmapper() { return tqmapper::python::guarded<tqmapper::python::make_module>(); }
// The import system looks for PyInit_ plus the last part of the dotted module name, so importing
// tqmapper._core needs this second entry. It runs the same make_module(), so the once-per-process
// check applies here too.
PyMODINIT_FUNC PyInit__core() { return PyInit_tqmapper(); }
