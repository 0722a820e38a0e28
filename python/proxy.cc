/*
 * Wraps reference-counted library objects as Python objects whose attributes, calls, subscripts,
 * length and iteration turn into late-bound calls looked up in a member table. interface_proxy_of
 * files each proxy it builds in the module state, so a library object has at most one living
 * proxy, and the proxy removes its entry when it dies. invoke converts the arguments, calls by
 * dispid and converts the result back. A member that is not a plain readable property becomes a
 * bound member that calls later. make_proxy_types must run first, since the rest reads the types
 * it stores in the state.
 */
#include "proxy.h"

#include <cstring>
#include <deque>
#include <string>

#include "automation_error.h"
#include "binding/class_tables.h"
#include "binding/dispatch.h"
#include "binding/library.h"
#include "core/enumerator.h"
#include "owned_readers.h"
#include "python_reader.h"
#include "values.h"

namespace tqmapper::python {
namespace {

using binding::CallKind;
using binding::ClassTable;
using binding::Member;
using binding::Type;

// A read asks for a method or a property get at once, so callers need not know which of the two a
// dispid is.
constexpr uint16_t kRead = binding::kMethod | binding::kPropertyGet;

// The layout shared by the base type and the class types derived from it. The state's map of
// proxies points back here without a reference, so the proxy must stay filed exactly as long as it
// lives.
struct ProxyObject {
  PyObject_HEAD
  Object* object;  // one counted reference
  // Null when the library has no table for the object's class; such a proxy has the base type and
  // no member can be found on it.
  const ClassTable* table;
};

// Holds the proxy rather than the library object, so a stored bound member keeps its proxy, and
// through it the object, alive. Nothing here changes after new_bound_member has filled it.
struct BoundMemberObject {
  PyObject_HEAD
  PyObject* owner;  // the proxy
  int32_t dispid;
  const Member* member;    // the callable slot, nullptr for a write-only property
  bool without_arguments;  // every parameter optional: usable as a value
};

// The position of a loop is kept in the library's enumerator, not here, so two iterators made over
// the same enumerator advance one common cursor.
struct IteratorObject {
  PyObject_HEAD
  Object* enumerator;  // one counted reference
};

// Also accepts the derived class types. Gives null without setting an exception, so callers can
// use it as a plain test.
ProxyObject* as_proxy(PyObject* o) noexcept {
  return PyObject_TypeCheck(o, state().proxy_base) ? reinterpret_cast<ProxyObject*>(o) : nullptr;
}

// Two leading underscores are enough, with no test for trailing ones: "__x" counts as well. These
// names go to Python's generic attribute handling and never reach the member table.
bool is_dunder(PyObject* name) {
  const char* text = PyUnicode_AsUTF8(name);
  return !text || (text[0] == '_' && text[1] == '_');
}

// A parameter carries no class name, so one of type Class is shown as "Object"; a result of that
// type shows its class when the table names one.
const char* type_name(Type type, const char* result_class = nullptr) {
  switch (type) {
    case Type::Void: return "None";
    case Type::Bool16: return "Bool16";
    case Type::Int16: return "Int16";
    case Type::Int32: return "Int32";
    case Type::Float32: return "Float32";
    case Type::Float64: return "Float64";
    case Type::Text: return "Text";
    case Type::Variant: return "Variant";
    case Type::Object: return "Object";
    case Type::Class: return result_class ? result_class : "Object";
    case Type::Dictionary: return "Dictionary";
    case Type::Enumerator: return "Enumerator";
  }
  return "?";
}

// Decides in proxy_getattro whether a name is read at once. A get that takes parameters does not
// count, even if all of them are optional; it becomes a bound member.
const Member* property_read(const ClassTable& table, int32_t dispid) {
  for (const Member& m : table.members)
    if (m.dispid == dispid && m.kind == binding::kPropertyGet && m.params.empty()) return &m;
  return nullptr;
}

// True for a member of whatever kind, so a dispid that can only be written passes too; whether the
// access itself is possible is left to the call.
bool has_dispid(const ClassTable* table, int32_t dispid) {
  if (!table) return false;
  for (const Member& m : table->members)
    if (m.dispid == dispid) return true;
  return false;
}

// Adds the null test for proxies without a table, so a true result also proves that the table can
// be dereferenced.
bool dispid_named(const ClassTable* table, TextView name, int32_t& dispid) {
  return table && table->dispid_of(name, dispid);
}

// "Add(strAttName: Text, strAttVal: Text byref, [varAttUnit: Variant byref]) -> MapperResult"
std::string signature(const Member& m) {
  std::string text = std::string(m.name) + '(';
  for (size_t i = 0; i < m.params.size(); ++i) {
    const binding::Param& p = m.params[i];
    if (i) text += ", ";
    if (p.optional) text += '[';
    text += std::string(p.name) + ": " + type_name(p.type) + (p.by_ref ? " byref" : "");
    if (p.optional) text += ']';
  }
  return text + ") -> " + type_name(m.result, m.result_class);
}

// One line per member (a property's read and write together), in slot order.
std::string describe_members(const ClassTable& table) {
  std::string text;
  for (size_t i = 0; i < table.members.size(); ++i) {
    const Member& m = table.members[i];
    bool seen = false;
    // Only the first slot with a dispid prints an entry. The inner loop below then looks through
    // the whole table, since the other half of a property may stand before or after other members.
    for (size_t j = 0; j < i; ++j) seen = seen || table.members[j].dispid == m.dispid;
    if (seen) continue;
    const Member *read = nullptr, *put = nullptr;
    for (const Member& other : table.members) {
      if (other.dispid != m.dispid) continue;
      if (other.kind == binding::kPropertyGet) read = &other;
      if (other.kind == binding::kPropertyPut) put = &other;
    }
    std::string kind;
    if (m.kind == binding::kMethod) {
      kind = "method";
    } else {
      kind = read && put ? "property, read-write" : read ? "property, read-only" : "property, write-only";
    }
    // A property is shown by its read, wherever its write stands in slot order.
    const Member& shown = read ? *read : m;
    std::string line = "  ";
    if (shown.kind == binding::kMethod || !shown.params.empty()) {
      line += signature(shown);  // a method, or a property with parameters
    } else if (read) {
      line += std::string(m.name) + ": " + type_name(read->result, read->result_class);
    } else {
      // A write takes the new value as its last parameter, so that parameter's type is the type of
      // the property.
      line += std::string(m.name) + ": " + type_name(put->params.back().type);
    }
    char dispid[48];
    // The cast to unsigned shows a negative dispid as eight hex digits: -4 prints as 0xFFFFFFFC.
    std::snprintf(dispid, sizeof dispid, "dispid 0x%08X", static_cast<uint32_t>(m.dispid));
    line += "\n      " + kind + ", " + dispid;
    if (m.dispid == binding::kDispidValue) line += ", the default member: obj(...) and obj[...]";
    if (m.dispid == binding::kDispidNewEnum) line += ", the enumerator: for x in obj";
    text += line + "\n";
  }
  return text;
}

// Returns a temporary string; make_proxy_types stores it, because the type's slots are given a
// bare pointer to the text.
std::string class_doc(const ClassTable& table) {
  return std::string(table.name) +
         ": a library object reached by late-bound calls through its member table.\n"
         "Properties without parameters read as values (obj.Name) and write by\n"
         "assignment; methods are called (obj.Add(...)), and those callable without\n"
         "arguments also serve as their value (obj.Count == 2).\n\nMembers:\n" +
         describe_members(table);
}

// Converts one argument; false with the Python exception set.
bool argument(PyObject* value, size_t position, Variant& out) {
  // Two kinds of failure come back. With kPythonError the exception is already set and must not be
  // replaced; other statuses are raised here together with the argument's zero-based position.
  const int32_t status = to_variant(value, out);
  if (status == status::kOk) return true;
  if (status != kPythonError) raise_status(status, static_cast<int32_t>(position));
  return false;
}

// The late-bound call: positional arguments, keyword arguments by parameter name
// (letter case ignored), and for a property write the new value last.
PyObject* invoke(ProxyObject* self, int32_t dispid, uint16_t kind, PyObject* args, PyObject* kwargs,
                 PyObject* new_value = nullptr) {
  // Attribute reads and writes pass no tuple, which counts as zero positional arguments.
  const Py_ssize_t count = args ? PyTuple_GET_SIZE(args) : 0;
  VariantArray values(static_cast<size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i)
    if (!argument(PyTuple_GET_ITEM(args, i), static_cast<size_t>(i), values[static_cast<size_t>(i)])) return nullptr;
  if (kwargs && PyDict_GET_SIZE(kwargs) > 0) {
    // Parameter names are known only from the table, so keywords need the member's slot for this
    // kind of call. Purely positional calls skip this lookup and leave an unknown member to
    // binding::call.
    const Member* member = self->table ? self->table->find(dispid, static_cast<CallKind>(kind)) : nullptr;
    if (!member) return raise_status(status::kMemberNotFound, -1);
    Py_ssize_t at = 0;
    PyObject *key, *value;
    while (PyDict_Next(kwargs, &at, &key, &value)) {
      Text name;
      if (!text_of(key, name)) return nullptr;
      size_t index = 0;
      while (index < member->params.size() && !equal_ignoring_case(text_from_utf8(member->params[index].name), name))
        ++index;
      if (index == member->params.size())
        return PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", member->name, key);
      // Positions below count were filled by positional arguments, so a keyword that names one of
      // them is a duplicate.
      if (index < static_cast<size_t>(count))
        return PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%U'", member->name, key);
      // Parameters skipped over are marked as missing. With parameters (a, b, c), the call f(1,
      // c=3) starts with one value, finds index 2, grows to three, and then fills the last, giving
      // 1, missing, 3. A later b=2 finds index 1 already present and overwrites the mark.
      if (values.size() <= index) values.resize(index + 1, Variant::missing());
      if (!argument(value, index, values[index])) return nullptr;
    }
  }
  // Appended after the subscripts: obj["a"] = 5 arrives as args ("a",) and new value 5, and the
  // call gets "a", 5. The slot is added first because argument writes into it in place.
  if (new_value) {
    values.emplace_back();
    if (!argument(new_value, values.size() - 1, values.back())) return nullptr;
  }
  // Must be made before the call and still exist afterwards, as raise_call_failure takes it to
  // turn a failed result into the Python exception.
  CallFromPython from_python;
  const binding::CallResult result = binding::call(ObjectRef(self->object), dispid, kind, values);
  if (!result.ok()) return raise_call_failure(result, from_python);
  return from_variant(result.value);
}

// Expects a dispid already found in the owner's table, as the table is used without a null test.
// proxy_getattro makes that lookup first.
PyObject* new_bound_member(PyObject* owner, int32_t dispid) {
  const ClassTable* table = reinterpret_cast<ProxyObject*>(owner)->table;
  auto* bound = PyObject_GC_New(BoundMemberObject, state().bound_member_type);
  if (!bound) return nullptr;
  bound->owner = Py_NewRef(owner);
  bound->dispid = dispid;
  bound->member = table->find(dispid, static_cast<CallKind>(kRead));
  // A write-only property has no read slot and so never serves as a value. Otherwise one required
  // parameter is enough to clear the flag: (a, [b]) gives false, ([a], [b]) and () give true.
  bound->without_arguments = bound->member != nullptr;
  if (bound->member)
    for (const binding::Param& p : bound->member->params) bound->without_arguments &= p.optional;
  // Tracking comes after all fields are set, because from here on the collector may call
  // bound_traverse, which reads owner.
  PyObject_GC_Track(bound);
  return reinterpret_cast<PyObject*>(bound);
}

// Takes its own reference, so the caller may drop the proxy it got the enumerator from. The
// reference is added after the allocation has succeeded, so a failure leaves the count unchanged.
PyObject* new_iterator(Object* enumerator) {
  auto* iterator = PyObject_GC_New(IteratorObject, state().iterator_type);
  if (!iterator) return nullptr;
  enumerator->add_ref();
  iterator->enumerator = enumerator;
  PyObject_GC_Track(iterator);
  return reinterpret_cast<PyObject*>(iterator);
}

// tqmapper.Object, the base of every class type: its slots make the late-bound calls.

void proxy_dealloc(PyObject* o) noexcept {
  PyObject_GC_UnTrack(o);
  auto* self = reinterpret_cast<ProxyObject*>(o);
  // The entry goes before the memory is freed and before the object is released. Code run by the
  // release could otherwise look up this object and be handed a dead proxy.
  state().proxies.erase(self->object);
  Object* object = std::exchange(self->object, nullptr);
  // An instance of a heap type owns a reference to its type. The type is read out before the
  // memory goes and is let go after its last use.
  PyTypeObject* type = Py_TYPE(o);
  type->tp_free(o);
  // Last, as releasing a Python reader's object runs Python code.
  if (object) object->release();
  Py_DECREF(type);
}

// Python's garbage collector learns of the Python readers that the library
// object holds for this proxy alone (owned_readers.h). There is no tp_clear:
// every such cycle runs through a reader, an instance of a Python class,
// whose own clearing breaks it.
int proxy_traverse(PyObject* o, visitproc visit, void* arg) noexcept {
  // Instances of heap types hold a reference to their type and have to report it to the collector.
  Py_VISIT(Py_TYPE(o));
  const Object* object = reinterpret_cast<ProxyObject*>(o)->object;
  return object ? visit_owned_readers(*object, visit, arg) : 0;
}

// Three outcomes for a member name: a property get without parameters is called now and gives its
// value; a method, a property with parameters or a write-only property gives a bound member; an
// unknown name raises AttributeError. Python attributes are reached only by names with two leading
// underscores.
PyObject* proxy_getattro(PyObject* o, PyObject* name) {
  auto* self = reinterpret_cast<ProxyObject*>(o);
  if (is_dunder(name)) return PyObject_GenericGetAttr(o, name);
  Text text;
  int32_t dispid = 0;
  if (!text_of(name, text)) return nullptr;
  if (!dispid_named(self->table, text, dispid))
    return PyErr_Format(PyExc_AttributeError, "'%s' object has no member '%U'", self->object->class_name(), name);
  if (property_read(*self->table, dispid)) return invoke(self, dispid, kRead, nullptr, nullptr);
  return new_bound_member(o, dispid);
}

// Python passes a null value for "del obj.Name". The lookup accepts names of methods and read-only
// properties too; for those it is the put call in invoke that decides the outcome. What the call
// returns is dropped, and only its success counts.
int proxy_setattro(PyObject* o, PyObject* name, PyObject* value) {
  auto* self = reinterpret_cast<ProxyObject*>(o);
  if (is_dunder(name)) return PyObject_GenericSetAttr(o, name, value);
  if (!value) {
    PyErr_Format(PyExc_AttributeError, "members of '%s' cannot be deleted", self->object->class_name());
    return -1;
  }
  Text text;
  int32_t dispid = 0;
  if (!text_of(name, text)) return -1;
  if (!dispid_named(self->table, text, dispid)) {
    PyErr_Format(PyExc_AttributeError, "'%s' object has no member '%U'", self->object->class_name(), name);
    return -1;
  }
  PyRef result(invoke(self, dispid, binding::kPropertyPut, nullptr, nullptr, value));
  return result ? 0 : -1;
}

PyObject* proxy_call(PyObject* o, PyObject* args, PyObject* kwargs) {
  return invoke(reinterpret_cast<ProxyObject*>(o), binding::kDispidValue, kRead, args, kwargs);
}

// Python packs obj[1, 2] into one tuple key, so a tuple is spread over the parameters and another
// key becomes a single argument. obj[(1, 2)] is therefore the same as obj[1, 2].
PyRef subscript_args(PyObject* key) { return PyTuple_Check(key) ? PyRef::borrow(key) : PyRef(PyTuple_Pack(1, key)); }

PyObject* proxy_subscript(PyObject* o, PyObject* key) {
  auto* self = reinterpret_cast<ProxyObject*>(o);
  PyRef args = subscript_args(key);
  if (!args) return nullptr;
  // The default member takes precedence; a member named Item is tried only for classes whose table
  // has no default member.
  if (has_dispid(self->table, binding::kDispidValue))
    return invoke(self, binding::kDispidValue, kRead, args.get(), nullptr);
  int32_t item = 0;
  if (dispid_named(self->table, u"Item", item)) return invoke(self, item, kRead, args.get(), nullptr);
  return PyErr_Format(PyExc_TypeError, "'%s' object is not subscriptable", self->object->class_name());
}

int proxy_ass_subscript(PyObject* o, PyObject* key, PyObject* value) {
  auto* self = reinterpret_cast<ProxyObject*>(o);
  // Unlike reading, assignment does not fall back to Item: without a default member it is refused.
  // A null value means "del obj[key]", which is refused for all classes.
  if (!value || !has_dispid(self->table, binding::kDispidValue)) {
    PyErr_Format(PyExc_TypeError, "'%s' object does not support item %s", self->object->class_name(),
                 value ? "assignment" : "deletion");
    return -1;
  }
  PyRef args = subscript_args(key);
  if (!args) return -1;
  PyRef result(invoke(self, binding::kDispidValue, binding::kPropertyPut, args.get(), nullptr, value));
  return result ? 0 : -1;
}

// len(obj) is a call of the member named Count. A result too large for Py_ssize_t raises
// OverflowError, and one that is no integer raises as well; both return -1, as does a failed call.
Py_ssize_t proxy_length(PyObject* o) {
  auto* self = reinterpret_cast<ProxyObject*>(o);
  int32_t count = 0;
  if (!dispid_named(self->table, u"Count", count)) {
    PyErr_Format(PyExc_TypeError, "object of type '%s' has no len()", self->object->class_name());
    return -1;
  }
  PyRef n(invoke(self, count, kRead, nullptr, nullptr));
  return n ? PyNumber_AsSsize_t(n.get(), PyExc_OverflowError) : -1;
}

PyObject* proxy_iter(PyObject* o) {
  auto* self = reinterpret_cast<ProxyObject*>(o);
  // An enumerator is iterated directly, continuing from wherever its cursor stands. Other objects
  // are asked for an enumerator through their own member.
  if (self->table == &binding::enumerator_table()) return new_iterator(self->object);
  if (!has_dispid(self->table, binding::kDispidNewEnum))
    return PyErr_Format(PyExc_TypeError, "'%s' object is not iterable", self->object->class_name());
  PyRef enumerator(invoke(self, binding::kDispidNewEnum, kRead, nullptr, nullptr));
  if (!enumerator) return nullptr;
  // The pointer is borrowed from the enumerator's proxy. It stays valid because that proxy is held
  // until new_iterator has added its own reference.
  Object* cursor = object_of_proxy(enumerator.get());
  if (!cursor || !dynamic_cast<Enumerator*>(cursor)) return raise_status(status::kTypeMismatch, -1);
  return new_iterator(cursor);
}

// Needed because Python falls back on the length slot for truth: an empty collection would be
// false, and an object without Count would raise.
int proxy_bool(PyObject*) noexcept { return 1; }  // an object is true, whatever its Count

PyObject* proxy_repr(PyObject* o) {
  return PyUnicode_FromFormat("<%s object at %p>", Py_TYPE(o)->tp_name, o);
}

PyObject* proxy_dir(PyObject* o, PyObject*) {
  auto* self = reinterpret_cast<ProxyObject*>(o);
  PyRef names(PyList_New(0));
  if (!names || !self->table) return names.release();
  for (size_t i = 0; i < self->table->members.size(); ++i) {
    const char* name = self->table->members[i].name;
    // Compares with the slot just before, so a property whose read and write are neighbours is
    // listed once.
    if (i > 0 && std::strcmp(self->table->members[i - 1].name, name) == 0) continue;
    PyRef text(PyUnicode_FromString(name));
    if (!text || PyList_Append(names.get(), text.get()) < 0) return nullptr;
  }
  return names.release();
}

// tqmapper.MapperStream() creates the class, as tqmapper.create("MapperStream") does.
PyObject* class_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  if (PyTuple_GET_SIZE(args) != 0 || (kwargs && PyDict_GET_SIZE(kwargs) != 0))
    return PyErr_Format(PyExc_TypeError, "%s() takes no arguments", type->tp_name);
  // The type object does not lead to its table, so the map from table to type is searched the
  // other way round. An exact comparison is enough, as the class types cannot be subclassed.
  for (const auto& [table, class_type] : state().class_types) {
    if (class_type != type) continue;
      return proxy_of(binding::create(text_from_utf8(table->name)));
  }
  return PyErr_Format(PyExc_TypeError, "cannot create '%s' instances", type->tp_name);
}

// A copy would be a new, empty object of the class: refuse copying and pickling.
PyObject* proxy_reduce(PyObject* o, PyObject*) {
  return PyErr_Format(PyExc_TypeError, "cannot copy or pickle '%s' objects", Py_TYPE(o)->tp_name);
}

// Names with two leading underscores skip the member table, so Python's dir(), copy and pickle
// find these entries. __reduce_ex__ is declared with one argument because Python passes the
// protocol number, which proxy_reduce ignores.
PyMethodDef proxy_methods[] = {
    {"__dir__", guarded<proxy_dir>, METH_NOARGS, "The names of the members in the class's member table."},
    {"__reduce__", guarded<proxy_reduce>, METH_NOARGS, "Library objects are not copied or pickled."},
    {"__reduce_ex__", guarded<proxy_reduce>, METH_O, "Library objects are not copied or pickled."},
    {nullptr, nullptr, 0, nullptr},
};

// A bound member: obj.Method, called later or used as its value.

BoundMemberObject* as_bound(PyObject* o) { return reinterpret_cast<BoundMemberObject*>(o); }

void bound_dealloc(PyObject* o) noexcept {
  PyObject_GC_UnTrack(o);
  // May drop the last reference to the proxy and with it run the whole of proxy_dealloc.
  Py_DECREF(as_bound(o)->owner);
  PyTypeObject* type = Py_TYPE(o);
  PyObject_GC_Del(o);
  Py_DECREF(type);
}

int bound_traverse(PyObject* o, visitproc visit, void* arg) noexcept {
  Py_VISIT(Py_TYPE(o));
  Py_VISIT(as_bound(o)->owner);
  return 0;
}

// The kind is a plain read, so the same path serves methods and properties with parameters. A
// bound member is never a way to write a property.
PyObject* bound_call(PyObject* o, PyObject* args, PyObject* kwargs) {
  BoundMemberObject* self = as_bound(o);
  return invoke(reinterpret_cast<ProxyObject*>(self->owner), self->dispid, kRead, args, kwargs);
}

// Nothing is cached. With n = obj.Count kept in a variable and Count being a method, each use of n
// calls the library again and may see a different number.
PyObject* value_of(PyObject* o) { return bound_call(o, nullptr, nullptr); }

// `o` itself, or its value when it is a bound member.
PyRef operand(PyObject* o) { return is_bound_member(o) ? PyRef(value_of(o)) : PyRef::borrow(o); }

// Python calls a numeric slot when the bound member is on either side, so both operands are
// resolved and keep their order: 10 - obj.Count with a count of 3 computes 10 - 3. Op then starts
// a normal dispatch on the plain values. For a subscript, the key may be a bound member too.
template <PyObject* (*Op)(PyObject*, PyObject*)>
PyObject* bound_binary(PyObject* a, PyObject* b) {
  PyRef x = operand(a), y = operand(b);
  return x && y ? Op(x.get(), y.get()) : nullptr;
}

// Applies to a member that needs arguments as well; it is then called without them, and the
// outcome is that of the call.
template <PyObject* (*Op)(PyObject*)>
PyObject* bound_unary(PyObject* a) {
  PyRef x = operand(a);
  return x ? Op(x.get()) : nullptr;
}

// For x ** y Python passes None as the third operand; it goes through operand unchanged, and
// PyNumber_Power takes it as "no modulus".
PyObject* bound_power(PyObject* a, PyObject* b, PyObject* c) {
  PyRef x = operand(a), y = operand(b), z = operand(c);
  return x && y && z ? PyNumber_Power(x.get(), y.get(), z.get()) : nullptr;
}

// Whether `o` is a bound member that serves as its value.
bool valued(PyObject* o) { return is_bound_member(o) && as_bound(o)->without_arguments; }

// A member that needs arguments compares and hashes as itself, like a function.
PyObject* bound_richcompare(PyObject* a, PyObject* b, int op) {
  // With NotImplemented from both sides, Python falls back on identity for == and !=, and raises
  // TypeError for an ordering.
  if (!valued(a) && !valued(b)) Py_RETURN_NOTIMPLEMENTED;
  PyRef x = valued(a) ? PyRef(value_of(a)) : PyRef::borrow(a);
  PyRef y = valued(b) ? PyRef(value_of(b)) : PyRef::borrow(b);
  return x && y ? PyObject_RichCompare(x.get(), y.get(), op) : nullptr;
}

Py_hash_t bound_hash(PyObject* o) {
  if (!valued(o)) return PyBaseObject_Type.tp_hash(o);
  PyRef x(value_of(o));
  return x ? PyObject_Hash(x.get()) : -1;
}

// A member that needs arguments is true, as a function is. Otherwise the value decides, so a Count
// of 0 is false.
int bound_bool(PyObject* o) {
  if (!as_bound(o)->without_arguments) return 1;
  PyRef x(value_of(o));
  return x ? PyObject_IsTrue(x.get()) : -1;
}

// The length is that of the value, so a member returning a collection ends in proxy_length, while
// one returning a number raises TypeError.
Py_ssize_t bound_length(PyObject* o) {
  PyRef x(value_of(o));
  return x ? PyObject_Length(x.get()) : -1;
}

// If the value has no containment test of its own, as with a proxy, Python iterates over it and
// compares the elements one by one.
int bound_contains(PyObject* o, PyObject* item) {
  PyRef x(value_of(o));
  return x ? PySequence_Contains(x.get(), item) : -1;
}

PyObject* bound_repr(PyObject* o) {
  BoundMemberObject* self = as_bound(o);
  // Shows the value, so typing obj.Count at a prompt calls the member. The forms below, which make
  // no library call, are for members that cannot stand for a value.
  if (self->without_arguments) return bound_unary<PyObject_Repr>(o);
  const ClassTable* table = reinterpret_cast<ProxyObject*>(self->owner)->table;
  // Without a read slot the name has to come from the slot that writes.
  if (!self->member) {
    const Member* put = table->find(self->dispid, binding::kPropertyPut);
    return PyUnicode_FromFormat("<write-only property %s.%s>", table->name, put ? put->name : "?");
  }
  return PyUnicode_FromFormat("<member %s.%s>", table->name, signature(*self->member).c_str());
}

// The type's own attributes win. Only when they fail with AttributeError, and the member can be
// called without arguments, is the name looked up on its value. A leading underscore stops this,
// so Python's probing for special names calls nothing; hasattr with an ordinary name does call the
// member.
PyObject* bound_getattro(PyObject* o, PyObject* name) {
  PyObject* found = PyObject_GenericGetAttr(o, name);
  const char* text = found ? nullptr : PyUnicode_AsUTF8(name);
  if (!text || text[0] == '_' || !as_bound(o)->without_arguments || !PyErr_ExceptionMatches(PyExc_AttributeError))
    return found;
  // The first lookup's exception has to go before the member is called, as Python code may not run
  // with an exception pending.
  PyErr_Clear();
  PyRef x(value_of(o));  // streams.Item(1).ID reads through, so does reader.StreamIDs.Count
  return x ? PyObject_GetAttr(x.get(), name) : nullptr;
}

// Without this, Python's default __format__ rejects a non-empty format. With it,
// f"{obj.Count:03d}" gives 007 for a count of 7.
PyObject* bound_format(PyObject* o, PyObject* spec) {
  PyRef x(value_of(o));
  return x ? PyObject_Format(x.get(), spec) : nullptr;
}

PyObject* bound_doc(PyObject* o, void*) {
  BoundMemberObject* self = as_bound(o);
  if (!self->member) Py_RETURN_NONE;
  const std::string text = signature(*self->member) +
                           (self->member->kind == binding::kMethod ? "\n\nA method" : "\n\nA property") +
                           " of " + reinterpret_cast<ProxyObject*>(self->owner)->table->name +
                           (self->without_arguments ? "; used as a value, it is called without arguments." : ".");
  return PyUnicode_FromString(text.c_str());
}

PyObject* bound_name(PyObject* o, void*) {
  BoundMemberObject* self = as_bound(o);
  return PyUnicode_FromString(self->member ? self->member->name : "");
}

PyMethodDef bound_methods[] = {
    {"__format__", guarded<bound_format>, METH_O, "Formats the member's value."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef bound_getset[] = {
    {"__doc__", guarded<bound_doc>, nullptr, nullptr, nullptr},
    {"__name__", guarded<bound_name>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The Python iterator over a library enumerator.

void iterator_dealloc(PyObject* o) noexcept {
  PyObject_GC_UnTrack(o);
  Object* enumerator = std::exchange(reinterpret_cast<IteratorObject*>(o)->enumerator, nullptr);
  PyTypeObject* type = Py_TYPE(o);
  PyObject_GC_Del(o);
  // Released after the iterator's own memory is gone, since dropping an enumerator can free
  // readers it holds and so run Python code.
  if (enumerator) enumerator->release();
  Py_DECREF(type);
}

// As a proxy's: the readers its cursor holds for it alone.
int iterator_traverse(PyObject* o, visitproc visit, void* arg) noexcept {
  Py_VISIT(Py_TYPE(o));
  const Object* enumerator = reinterpret_cast<IteratorObject*>(o)->enumerator;
  return enumerator ? visit_owned_readers(*enumerator, visit, arg) : 0;
}

PyObject* iterator_next(PyObject* o) {
  auto* self = reinterpret_cast<IteratorObject*>(o);
  // One element is requested per step, so the cursor never runs ahead of the Python loop, and
  // leaving the loop early skips no elements for a later iterator on the same enumerator.
  VariantArray args{Variant(int32_t{1})};
  CallFromPython from_python;
  const binding::CallResult result = binding::call(ObjectRef(self->enumerator), u"Next", binding::kMethod, args);
  if (!result.ok()) return raise_call_failure(result, from_python);
  const VariantArray* fetched = result.value.if_array();
  // Null without an exception set is how an iternext slot reports its end, so a result that is not
  // an array also ends the loop quietly.
  if (!fetched || fetched->empty()) return nullptr;  // the end: StopIteration
  return from_variant(fetched->front());
}

// A basic size of 0 means the base's size. Without a base the type derives from Python's object.
PyTypeObject* new_type(const char* name, int basic_size, unsigned flags, PyType_Slot* slots, PyObject* base = nullptr) {
  PyType_Spec spec{name, basic_size, 0, flags, slots};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpecWithBases(&spec, base));
}

}  // namespace

// The pointer is borrowed: it is good only while the proxy lives, unless the caller adds a
// reference. Bound members are not proxies and give null.
Object* object_of_proxy(PyObject* value) noexcept {
  ProxyObject* proxy = as_proxy(value);
  return proxy ? proxy->object : nullptr;
}

// An exact type test suffices, because the bound member type does not allow subclasses.
bool is_bound_member(PyObject* value) noexcept { return Py_IS_TYPE(value, state().bound_member_type); }

PyObject* interface_proxy_of(const ObjectRef& object) {
  ModuleState& s = state();
  if (!object) Py_RETURN_NONE;
  // The same library object gives the same Python object while its proxy lives, so "is" works
  // between two reads. The map holds no reference, hence the new one for the caller.
  if (auto found = s.proxies.find(object.get()); found != s.proxies.end()) return Py_NewRef(found->second);
  const ClassTable* table = binding::table_of(*object);
  // An object whose class has no table, or no type made for its table, still gets a proxy, of the
  // base type.
  PyTypeObject* type = s.proxy_base;
  if (table) {
    if (auto t = s.class_types.find(table); t != s.class_types.end()) type = t->second;
  }
  // tp_alloc returns zeroed memory that the collector already knows, which is why proxy_traverse
  // and proxy_dealloc accept a null object.
  PyRef o(type->tp_alloc(type, 0));
  if (!o) return nullptr;
  auto* proxy = reinterpret_cast<ProxyObject*>(o.get());
  object->add_ref();
  proxy->object = object.get();
  proxy->table = table;
  s.proxies.emplace(object.get(), o.get());  // if filing throws, dropping o erases nothing and releases object
  return o.release();
}

// A reader written in Python comes back as the Python object itself instead of a proxy around its
// library object, so it keeps its identity on a round trip. A null reference fails the cast and
// becomes None in interface_proxy_of.
PyObject* proxy_of(const ObjectRef& object) {
  if (const auto* reader = dynamic_cast<const PythonReader*>(object.get())) return Py_NewRef(reader->implementation());
  return interface_proxy_of(object);
}

// Accepts a proxy, a class name, a Python reader or one of the class types. Null usually comes
// without an exception, for an unknown name, an unrelated value or a proxy without a table; a
// string that has no UTF-8 form leaves one set.
const binding::ClassTable* table_for(PyObject* value) {
  if (ProxyObject* proxy = as_proxy(value)) return proxy->table;
  if (PyUnicode_Check(value)) {
    const char* name = PyUnicode_AsUTF8(value);
    return name ? binding::table_named(name) : nullptr;
  }
  if (is_python_reader(value)) return &binding::itqmapper_reader_table();
  if (PyType_Check(value))
    for (const auto& [table, type] : state().class_types)
      if (reinterpret_cast<PyObject*>(type) == value) return table;
  return nullptr;
}

PyObject* member_rows(const binding::ClassTable& table) {
  PyRef rows(PyList_New(0));
  if (!rows) return nullptr;
  // One row per slot, so a property that can be read and written gives two rows with the same
  // dispid, unlike the merged entries of describe_members.
  for (const Member& m : table.members) {
    PyRef params(PyTuple_New(static_cast<Py_ssize_t>(m.params.size())));
    if (!params) return nullptr;
    for (size_t i = 0; i < m.params.size(); ++i) {
      const binding::Param& p = m.params[i];
      // The N codes hand over the new references to the two booleans, and PyTuple_SET_ITEM takes
      // over param, so nothing is released here. The row below uses O, which adds a reference,
      // because params still owns its own.
      PyObject* param = Py_BuildValue("(ssNN)", p.name, type_name(p.type), PyBool_FromLong(p.by_ref),
                                      PyBool_FromLong(p.optional));
      if (!param) return nullptr;
      PyTuple_SET_ITEM(params.get(), static_cast<Py_ssize_t>(i), param);
    }
    // A write by reference is a "put" too: Python assigns one way.
    const char* kind = m.kind == binding::kMethod ? "method" : m.kind == binding::kPropertyGet ? "get" : "put";
    PyRef row(Py_BuildValue("(ssiOs)", m.name, kind, m.dispid, params.get(), type_name(m.result, m.result_class)));
    if (!row || PyList_Append(rows.get(), row.get()) < 0) return nullptr;
  }
  return rows.release();
}

// The base type comes first because the class types derive from it. On false the module is only
// partly filled, and the caller has to abandon it.
bool make_proxy_types(PyObject* module) {
  ModuleState& s = state();
  static PyType_Slot proxy_slots[] = {
      {Py_tp_doc, const_cast<char*>("The base of every proxy type: a library object reached by late-bound calls.")},
      {Py_tp_dealloc, slot<proxy_dealloc>()},
      {Py_tp_traverse, slot<proxy_traverse>()},
      {Py_tp_getattro, slot<proxy_getattro>()},
      {Py_tp_setattro, slot<proxy_setattro>()},
      {Py_tp_call, slot<proxy_call>()},
      {Py_mp_subscript, slot<proxy_subscript>()},
      {Py_mp_ass_subscript, slot<proxy_ass_subscript>()},
      {Py_mp_length, slot<proxy_length>()},
      {Py_tp_iter, slot<proxy_iter>()},
      {Py_nb_bool, slot<proxy_bool>()},
      {Py_tp_repr, slot<proxy_repr>()},
      {Py_tp_methods, proxy_methods},
      {0, nullptr},
  };
  s.proxy_base = new_type("tqmapper.Object", sizeof(ProxyObject),
                          Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_HAVE_GC,
                          proxy_slots);
  if (!s.proxy_base || PyModule_AddObjectRef(module, "Object", reinterpret_cast<PyObject*>(s.proxy_base)) < 0)
    return false;

  // Names and docs live as long as the types.
  static std::deque<std::string> texts;
  std::vector<const ClassTable*> tables = binding::library_tables();
  for (const ClassTable* t : binding::platform_tables()) tables.push_back(t);
  for (const ClassTable* table : tables) {
    // A deque does not move its elements when it grows, so the reference to the name survives the
    // second emplace_back and the pointers given to earlier types stay valid.
    const std::string& name = texts.emplace_back(std::string("tqmapper.") + table->name);
    const std::string& doc = texts.emplace_back(class_doc(*table));
    PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char*>(doc.c_str())},
        {Py_tp_new, slot<class_new>()},
        {0, nullptr},
    };
    // Size, garbage collection support and the slots not listed are inherited from the base. The
    // flags leave out subclassing, which class_new relies on.
    PyTypeObject* type = new_type(name.c_str(), 0, Py_TPFLAGS_DEFAULT, slots, reinterpret_cast<PyObject*>(s.proxy_base));
    if (!type || PyModule_AddObjectRef(module, table->name, reinterpret_cast<PyObject*>(type)) < 0) return false;
    // The module took its own reference above; the one from new_type stays with this map, so the
    // type outlives a deletion of the module attribute.
    s.class_types.emplace(table, type);
  }

  // These slots let a member stand in for its value in expressions. There are no in-place
  // operators, so n += 1 uses addition and binds n to a plain result. Item assignment has no slot
  // either: it raises TypeError on a bound member, while reading an item works on the value.
  static PyType_Slot bound_slots[] = {
      {Py_tp_dealloc, slot<bound_dealloc>()},
      {Py_tp_traverse, slot<bound_traverse>()},
      {Py_tp_call, slot<bound_call>()},
      {Py_tp_repr, slot<bound_repr>()},
      {Py_tp_str, slot<bound_unary<PyObject_Str>>()},
      {Py_tp_getattro, slot<bound_getattro>()},
      {Py_tp_richcompare, slot<bound_richcompare>()},
      {Py_tp_hash, slot<bound_hash>()},
      {Py_tp_iter, slot<bound_unary<PyObject_GetIter>>()},
      {Py_tp_methods, bound_methods},
      {Py_tp_getset, bound_getset},
      {Py_mp_length, slot<bound_length>()},
      {Py_mp_subscript, slot<bound_binary<PyObject_GetItem>>()},
      {Py_sq_contains, slot<bound_contains>()},
      {Py_nb_bool, slot<bound_bool>()},
      {Py_nb_add, slot<bound_binary<PyNumber_Add>>()},
      {Py_nb_subtract, slot<bound_binary<PyNumber_Subtract>>()},
      {Py_nb_multiply, slot<bound_binary<PyNumber_Multiply>>()},
      {Py_nb_true_divide, slot<bound_binary<PyNumber_TrueDivide>>()},
      {Py_nb_floor_divide, slot<bound_binary<PyNumber_FloorDivide>>()},
      {Py_nb_remainder, slot<bound_binary<PyNumber_Remainder>>()},
      {Py_nb_divmod, slot<bound_binary<PyNumber_Divmod>>()},
      {Py_nb_power, slot<bound_power>()},
      {Py_nb_lshift, slot<bound_binary<PyNumber_Lshift>>()},
      {Py_nb_rshift, slot<bound_binary<PyNumber_Rshift>>()},
      {Py_nb_and, slot<bound_binary<PyNumber_And>>()},
      {Py_nb_or, slot<bound_binary<PyNumber_Or>>()},
      {Py_nb_xor, slot<bound_binary<PyNumber_Xor>>()},
      {Py_nb_negative, slot<bound_unary<PyNumber_Negative>>()},
      {Py_nb_positive, slot<bound_unary<PyNumber_Positive>>()},
      {Py_nb_absolute, slot<bound_unary<PyNumber_Absolute>>()},
      {Py_nb_invert, slot<bound_unary<PyNumber_Invert>>()},
      {Py_nb_int, slot<bound_unary<PyNumber_Long>>()},
      {Py_nb_float, slot<bound_unary<PyNumber_Float>>()},
      {Py_nb_index, slot<bound_unary<PyNumber_Index>>()},
      {0, nullptr},
  };
  // Python code cannot create instances of this type or of the iterator type; they come from
  // new_bound_member and new_iterator, which fill the fields that the slots use unchecked.
  s.bound_member_type = new_type("tqmapper.BoundMember", sizeof(BoundMemberObject),
                                 Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_HAVE_GC, bound_slots);
  static PyType_Slot iterator_slots[] = {
      {Py_tp_dealloc, slot<iterator_dealloc>()},
      {Py_tp_traverse, slot<iterator_traverse>()},
      {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
      {Py_tp_iternext, slot<iterator_next>()},
      {0, nullptr},
  };
  s.iterator_type = new_type("tqmapper.EnumeratorIterator", sizeof(IteratorObject),
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_HAVE_GC, iterator_slots);
  return s.bound_member_type && s.iterator_type;
}

}  // namespace tqmapper::python
