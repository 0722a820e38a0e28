/*
 * Loads a reader class from a Python file and hands it to C++ as a factory. A load starts the
 * interpreter if none runs, executes the file as a module, picks the class, and reads its name and
 * extensions; the constructor runs later, at each call of make. Up to that point failures become
 * ReaderLoadError with Python's message in it, while a failing constructor becomes a Failure. The
 * helpers rely on the order: the tqmapper module must be imported before is_reader_class reads the
 * module state.
 */
#include "embed.h"

#include <filesystem>
#include <memory>

#include "automation_error.h"
#include "module_state.h"
#include "python_reader.h"
#include "values.h"

extern "C" PyObject* PyInit_tqmapper();

namespace tqmapper::python {
namespace {

void start_interpreter() {
  // The initializer of a local static runs once. If it throws, the static counts as not
  // initialized, and the next load tries again.
  static const bool started = [] {
    if (!Py_IsInitialized()) {
      // Must come before the interpreter starts, as the table of built-in modules is read then.
      if (PyImport_AppendInittab("tqmapper", PyInit_tqmapper) < 0) throw ReaderLoadError("tqmapper not built in");
      PyConfig config;
      PyConfig_InitPythonConfig(&config);
      config.install_signal_handlers = 0;  // the program keeps its own
      config.parse_argv = 0;
      const PyStatus status = Py_InitializeFromConfig(&config);
      PyConfig_Clear(&config);
      if (PyStatus_Exception(status)) throw ReaderLoadError(status.err_msg ? status.err_msg : "Python did not start");
    }
    return true;
  }();
  (void)started;
}

// The pending Python exception as "Type: message", cleared.
std::string python_error() {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  PyRef t(type), v(value), tb(traceback);
  PyRef text(v ? PyUnicode_FromFormat("%s: %S", Py_TYPE(v.get())->tp_name, v.get()) : nullptr);
  const char* utf8 = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
  std::string message = utf8 ? utf8 : "Python error";
  PyErr_Clear();
  return message;
}

// Adds Python's message only when an exception is pending, so it also serves results such as a
// None spec that come without one.
[[noreturn]] void fail(const std::string& what) {
  throw ReaderLoadError(what + (PyErr_Occurred() ? ": " + python_error() : std::string()));
}

// A missing attribute gives an empty PyRef and leaves the Python error pending: the caller clears
// it or passes it on through fail.
PyRef attribute(PyObject* o, const char* name) { return PyRef(PyObject_GetAttrString(o, name)); }

// The module that running `path` makes.
PyRef run_file(const std::filesystem::path& path) {
  if (!std::filesystem::is_regular_file(path)) throw ReaderLoadError("no such file: " + path.string());
  // The prefix keeps a reader file from taking the name of an ordinary module: csv.py becomes
  // tqmapper_reader_csv and leaves the standard csv module alone.
  const std::string name = "tqmapper_reader_" + path.stem().string();
  PyRef tqmapper(PyImport_ImportModule("tqmapper"));
  PyRef util(PyImport_ImportModule("importlib.util"));
  PyObject* sys_path = PySys_GetObject("path");  // borrowed
  PyRef folder(PyUnicode_DecodeFSDefault(path.parent_path().string().c_str()));
  // With its folder first on sys.path, the file can import helpers that lie beside it.
  if (!tqmapper || !util || !sys_path || !folder || PyList_Insert(sys_path, 0, folder.get()) < 0)
    fail("cannot prepare Python");
  PyRef spec(PyObject_CallMethod(util.get(), "spec_from_file_location", "ss", name.c_str(), path.string().c_str()));
  if (!spec || spec.get() == Py_None) fail("cannot load " + path.string());
  PyRef module(PyObject_CallMethod(util.get(), "module_from_spec", "O", spec.get()));
  PyObject* modules = PyImport_GetModuleDict();  // borrowed
  PyRef loader = module ? attribute(spec.get(), "loader") : PyRef();
  // The module is entered in sys.modules before its code runs, as an import does, so that code
  // which looks up its own module by name finds it.
  if (!module || !loader || PyDict_SetItemString(modules, name.c_str(), module.get()) < 0) fail("cannot load " + path.string());
  PyRef ran(PyObject_CallMethod(loader.get(), "exec_module", "O", module.get()));
  if (!ran) {
    // The message is read first because that also clears the exception, before the half-run module
    // is taken out of sys.modules.
    const std::string message = python_error();
    PyDict_DelItemString(modules, name.c_str());
    PyErr_Clear();
    throw ReaderLoadError(path.string() + ": " + message);
  }
  return module;
}

// False for tqmapper.Reader itself. The type check comes first because PyObject_IsSubclass raises
// for an object that is no class.
bool is_reader_class(PyObject* o) {
  if (!PyType_Check(o) || o == state().reader_base) return false;
  const int is = PyObject_IsSubclass(o, state().reader_base);
  if (is < 0) PyErr_Clear();
  return is > 0;
}

PyRef reader_class(PyObject* module, const std::string& class_name, const std::string& file) {
  if (!class_name.empty()) {
    // A class asked for by name may be one that the file merely imports; where it was defined is
    // not checked.
    PyRef named = attribute(module, class_name.c_str());
    if (!named) fail(file + " has no class " + class_name);
    if (!is_reader_class(named.get())) throw ReaderLoadError(class_name + " in " + file + " is no tqmapper.Reader");
    return named;
  }
  // The subclasses the file defines itself, not those it imports.
  PyRef module_name = attribute(module, "__name__");
  PyObject* globals = PyModule_GetDict(module);  // borrowed
  PyRef found;
  int count = 0;
  Py_ssize_t at = 0;
  PyObject *key, *value;
  // PyDict_Next lends its key and value, so found takes a reference of its own below.
  while (PyDict_Next(globals, &at, &key, &value)) {
    if (!is_reader_class(value)) continue;
    PyRef defined_in = attribute(value, "__module__");
    // The comparison gives -1 on an error; testing for 1 passes over that class as it does one
    // from another module.
    if (!defined_in || !module_name || PyObject_RichCompareBool(defined_in.get(), module_name.get(), Py_EQ) != 1) {
      PyErr_Clear();
      continue;
    }
    found = PyRef::borrow(value);
    ++count;
  }
  if (count != 1)
    throw ReaderLoadError(file + (count ? " defines several tqmapper.Reader classes: name one"
                                        : " defines no subclass of tqmapper.Reader"));
  return found;
}

// Falls back to otherwise when the attribute is missing, is no string or cannot be encoded. The
// UTF-8 buffer belongs to the string object, which value keeps alive until the result is copied.
std::string text_attribute(PyObject* o, const char* name, const std::string& otherwise) {
  PyRef value = attribute(o, name);
  const char* utf8 = value && PyUnicode_Check(value.get()) ? PyUnicode_AsUTF8(value.get()) : nullptr;
  PyErr_Clear();
  return utf8 ? utf8 : otherwise;
}

std::vector<std::string> extensions_of(PyObject* cls) {
  std::vector<std::string> extensions;
  PyRef value = attribute(cls, "extensions");
  // A plain string is turned down because it is a sequence too: ".csv" would give the four
  // extensions ".", "c", "s" and "v".
  PyRef items(value && !PyUnicode_Check(value.get()) ? PySequence_Fast(value.get(), "") : nullptr);
  PyErr_Clear();
  if (!items) return extensions;
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.get()); ++i) {
    const char* utf8 = PyUnicode_Check(PySequence_Fast_GET_ITEM(items.get(), i))
                           ? PyUnicode_AsUTF8(PySequence_Fast_GET_ITEM(items.get(), i))
                           : nullptr;
    if (!utf8) continue;
    std::string extension = utf8;
    // Lowers ASCII letters only, whatever the locale: ".STR" becomes ".str".
    for (char& c : extension) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    extensions.push_back(extension);
  }
  PyErr_Clear();
  return extensions;
}

}  // namespace

PythonReaderClass load_python_reader(const std::string& path, const std::string& class_name) {
  start_interpreter();
  PyRef module = run_file(path);
  PyRef cls = reader_class(module.get(), class_name, path);
  PythonReaderClass loaded;
  // The class's __name__ is looked up first, as the fallback for a missing name attribute.
  loaded.name = text_attribute(cls.get(), "name", text_attribute(cls.get(), "__name__", "Python"));
  loaded.extensions = extensions_of(cls.get());
  // Shared by the factory's copies; the interpreter outlives them.
  auto shared = std::make_shared<PyRef>(std::move(cls));
  loaded.make = [shared]() -> Ref<ITQMapperReader> {
    PyRef instance(PyObject_CallNoArgs(shared->get()));
    if (!instance) throw failure_of_python_error();
    return ref_cast<ITQMapperReader>(reader_ref_of(instance.get()));
  };
  return loaded;
}

}  // namespace tqmapper::python
