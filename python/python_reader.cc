/*
 * Lets a Python object stand in for a library reader: each typed override passes its member name
 * and text arguments to one forwarding method, which looks the name up on the Python object, calls
 * what it finds and turns the result into a Variant that the override converts to its declared
 * type. A map shared by the constructor, the destructor and the lookup function ties each Python
 * object to its current library-side reader, so repeated lookups give the same one. The reader
 * base type has to be created before objects can be tested against it.
 */
#include "python_reader.h"

#include <cstdlib>
#include <string>
#include <unordered_map>

#include "automation_error.h"
#include "binding/class_tables.h"
#include "values.h"

namespace tqmapper::python {
namespace {

// Neither side of an entry is counted here: the reader holds the reference that keeps its key
// alive, and its destructor removes the entry.
std::unordered_map<PyObject*, PythonReader*>& readers() {
  static std::unordered_map<PyObject*, PythonReader*> by_implementation;
  return by_implementation;
}

const binding::Member& reader_member(const char* name) {
  for (const binding::Member& m : binding::itqmapper_reader_table().members)
    if (std::string_view(m.name) == name) return m;
  std::abort();  // every override names a member of the table
}

// What a Python member returned, as a Variant; throws when it has no Variant form.
Variant value_of_result(PyObject* result) {
  Variant value;
  const int32_t status = to_variant(result, value);
  if (status == kPythonError) throw failure_of_python_error();
  if (status == status::kOverflow) raise(ErrorNumber::Overflow);
  if (status != status::kOk) raise(ErrorNumber::TypeMismatch);
  return value;
}

}  // namespace

PythonReader::PythonReader(PyObject* implementation) : implementation_(Py_NewRef(implementation)) {
  // Assigning matters when an older reader for the same object still awaits destruction: its entry
  // is replaced, where a plain insert would keep the old pointer.
  readers().insert_or_assign(implementation, this);
}

PythonReader::~PythonReader() {
  // If reader B has replaced reader A for the same object, the entry points to B when A is
  // destroyed and must stay. The erase comes before the reference is dropped, since that may free
  // the object whose address is the key.
  if (auto found = readers().find(implementation_); found != readers().end() && found->second == this)
    readers().erase(found);
  Py_DECREF(implementation_);
}

Variant PythonReader::forward(const char* name, std::initializer_list<const Text*> arguments) {
  const binding::Member& member = reader_member(name);
  PyRef method(PyObject_GetAttrString(implementation_, member.name));
  if (!method) {
    // Only AttributeError means the member is absent; other exceptions from the lookup reach the
    // caller. The error is cleared so that later Python calls don't run with an exception set.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw failure_of_python_error();
    PyErr_Clear();
    return Variant();  // not defined: the default of the result type
  }
  // With RunName = "Base" in the Python class, the str itself is converted and no call is made;
  // arguments, if there are some, are ignored.
  if (!PyCallable_Check(method.get())) return value_of_result(method.get());  // a plain attribute serves as the value
  PyRef args(PyTuple_New(static_cast<Py_ssize_t>(arguments.size())));
  if (!args) throw failure_of_python_error();
  Py_ssize_t i = 0;
  for (const Text* text : arguments) {
    PyObject* str = str_of(*text);
    if (!str) throw failure_of_python_error();
    // The tuple takes over the new reference, so str needs no release here. If a later argument
    // fails, releasing the tuple frees those already stored.
    PyTuple_SET_ITEM(args.get(), i++, str);
  }
  PyRef result(PyObject_Call(method.get(), args.get(), nullptr));
  if (!result) throw failure_of_python_error();
  return value_of_result(result.get());
}

Bool16 PythonReader::OpenResultsFile(const Text& strFileName, const Text& strRegistryPath) {
  return to_bool16(forward("OpenResultsFile", {&strFileName, &strRegistryPath}));
}
Bool16 PythonReader::CloseResultsFile() { return to_bool16(forward("CloseResultsFile", {})); }
Text PythonReader::RunName() { return to_text(forward("RunName", {})); }
Text PythonReader::RunDate() { return to_text(forward("RunDate", {})); }
Text PythonReader::RunDescription() { return to_text(forward("RunDescription", {})); }
double PythonReader::ScaleFactor() { return to_float64(forward("ScaleFactor", {})); }
ObjectRef PythonReader::FlowsheetIDs() { return to_object(forward("FlowsheetIDs", {})); }
ObjectRef PythonReader::SheetConnections() { return to_object(forward("SheetConnections", {})); }
ObjectRef PythonReader::StreamIDs() { return to_object(forward("StreamIDs", {})); }
ObjectRef PythonReader::BlockIDs() { return to_object(forward("BlockIDs", {})); }
ObjectRef PythonReader::ComponentIDs() { return to_object(forward("ComponentIDs", {})); }
ObjectRef PythonReader::ComponentResults(const Text& strComponentID) {
  return to_object(forward("ComponentResults", {&strComponentID}));
}
ObjectRef PythonReader::StreamResults(const Text& strStreamID) {
  return to_object(forward("StreamResults", {&strStreamID}));
}
ObjectRef PythonReader::BlockResults(const Text& strBlockID, const Text& strSubBlockID, const Text& strBlockType) {
  return to_object(forward("BlockResults", {&strBlockID, &strSubBlockID, &strBlockType}));
}
int16_t PythonReader::OpenGraphicsFile(const Text& strFileName) {
  return to_int16(forward("OpenGraphicsFile", {&strFileName}));
}
Bool16 PythonReader::CloseGraphicsFile() { return to_bool16(forward("CloseGraphicsFile", {})); }
ObjectRef PythonReader::Connectivity(const Text& strBlockID, const Text& strBlockType, const Text& strFlowsheetName) {
  return to_object(forward("Connectivity", {&strBlockID, &strBlockType, &strFlowsheetName}));
}
Ref<MapperBlockGraphic> PythonReader::BlockGraphic(const Text& strBlockID, const Text& strBlockType,
                                                   const Text& strFlowsheetName) {
  return ref_cast<MapperBlockGraphic>(to_object(forward("BlockGraphic", {&strBlockID, &strBlockType, &strFlowsheetName})));
}
Ref<MapperStreamGraphic> PythonReader::StreamGraphic(const Text& strStreamID, const Text& strFlowsheetName) {
  return ref_cast<MapperStreamGraphic>(to_object(forward("StreamGraphic", {&strStreamID, &strFlowsheetName})));
}

bool is_python_reader(PyObject* value) {
  // A failed test returns -1; it counts as no, and its exception is cleared so none is left
  // pending.
  const int is = PyObject_IsInstance(value, state().reader_base);
  if (is < 0) PyErr_Clear();
  return is > 0;
}

// The argument is borrowed; a newly made reader takes its own reference to it.
ObjectRef reader_ref_of(PyObject* reader) {
  // One whose count is 0 waits to be destroyed (core/nested_destruction.h):
  // a new one takes its place.
  if (auto found = readers().find(reader); found != readers().end() && found->second->reference_count() > 0)
    return ObjectRef(found->second);
  // The constructor registers the new reader, so the next call finds it.
  return make<PythonReader>(reader);
}

bool make_reader_base(PyObject* module) {
  std::string doc =
      "The base of a reader written in Python: it carries ITQMapperReader.\n\n"
      "Define the members you support under these names; each is called with str\n"
      "arguments and its result is converted to the declared type. A member you\n"
      "leave out answers with the default of its result type (False, 0, \"\", None).\n"
      "Pass the reader to any library member or consumer, or drive it through the\n"
      "interface with tqmapper.wrap(reader).\n\nMembers:\n";
  for (const binding::Member& m : binding::itqmapper_reader_table().members) {
    doc += std::string("  ") + m.name + "(";
    // The separator goes before each parameter but the first: a and b give "a, b".
    for (size_t i = 0; i < m.params.size(); ++i) doc += (i ? ", " : "") + std::string(m.params[i].name);
    doc += ")\n";
  }
  PyRef bases(PyTuple_Pack(1, reinterpret_cast<PyObject*>(&PyBaseObject_Type)));
  PyRef namespace_(Py_BuildValue("{ssss}", "__doc__", doc.c_str(), "__module__", "tqmapper"));
  if (!bases || !namespace_) return false;
  // Calling type with a name, bases and a namespace does what a class statement does, giving an
  // ordinary class that Python code can derive from.
  PyObject* type = PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type), "sOO", "Reader", bases.get(),
                                         namespace_.get());
  if (!type) return false;
  // The state keeps the reference returned by the call, while the module adds its own, so the type
  // outlives removal of the module attribute.
  state().reader_base = type;
  return PyModule_AddObjectRef(module, "Reader", type) == 0;
}

}  // namespace tqmapper::python
