#include "binding/idl.h"

#include <cstdio>
#include <sstream>

#include "binding/library.h"

namespace tqmapper::binding {
namespace {

// The scripting runtime's published dictionary interface, in its vtable order.
constexpr const char* kScriptingDictionary = R"(// The scripting runtime's dictionary interface, as "scrrun.dll" publishes it.
typedef enum CompareMethod { BinaryCompare = 0, TextCompare = 1, DatabaseCompare = 2 } CompareMethod;

[
    object, uuid(42C642C1-97E1-11CF-978F-00A02463E06F),
    hidden, dual, nonextensible, oleautomation, pointer_default(unique)
]
interface IDictionary : IDispatch
{
    [id(0), propputref] HRESULT Item([in] VARIANT* Key, [in] VARIANT* pRetItem);
    [id(0), propput] HRESULT Item([in] VARIANT* Key, [in] VARIANT* pRetItem);
    [id(0), propget] HRESULT Item([in] VARIANT* Key, [out, retval] VARIANT* pRetItem);
    [id(1)] HRESULT Add([in] VARIANT* Key, [in] VARIANT* Item);
    [id(2), propget] HRESULT Count([out, retval] long* pCount);
    [id(3)] HRESULT Exists([in] VARIANT* Key, [out, retval] VARIANT_BOOL* pExists);
    [id(4)] HRESULT Items([out, retval] VARIANT* pItemsArray);
    [id(5), propput] HRESULT Key([in] VARIANT* Key, [in] VARIANT* rhs);
    [id(6)] HRESULT Keys([out, retval] VARIANT* pKeysArray);
    [id(7)] HRESULT Remove([in] VARIANT* Key);
    [id(8)] HRESULT RemoveAll();
    [id(9), propput] HRESULT CompareMode([in] CompareMethod pcomp);
    [id(9), propget] HRESULT CompareMode([out, retval] CompareMethod* pcomp);
    [id(-4), restricted] HRESULT _NewEnum([out, retval] IUnknown** ppunk);
    [id(10), propget, hidden] HRESULT HashVal([in] VARIANT* Key, [out, retval] VARIANT* HashVal);
}
)";

std::string hex_id(int32_t dispid) {
  char buffer[16];
  if (dispid < 0)
    std::snprintf(buffer, sizeof buffer, "%d", dispid);
  else
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(dispid));
  return buffer;
}

void print_member(std::ostringstream& out, const Member& m) {
  out << "        [id(" << hex_id(m.dispid) << ")";
  if (m.kind == kPropertyGet) out << ", propget";
  if (m.kind == kPropertyPut) out << ", propput";
  out << "] HRESULT " << m.name << "(";
  bool first = true;
  for (const Param& p : m.params) {
    out << (first ? "" : ", ") << "[in" << (p.by_ref ? ", out" : "") << (p.optional ? ", optional" : "") << "] "
        << idl_type(p.type, nullptr) << (p.by_ref ? "*" : "") << " " << p.name;
    first = false;
  }
  if (m.result != Type::Void)
    out << (first ? "" : ", ") << "[out, retval] " << idl_type(m.result, m.result_class) << "* " << m.name;
  out << ");\n";
}

}  // namespace

std::string idl_type(Type type, const char* class_name) {
  switch (type) {
    case Type::Bool16: return "VARIANT_BOOL";
    case Type::Int16: return "short";
    case Type::Int32: return "long";
    case Type::Float32: return "float";
    case Type::Float64: return "double";
    case Type::Text: return "BSTR";
    case Type::Variant: return "VARIANT";
    case Type::Object: return "IDispatch*";
    case Type::Class: return std::string("_") + class_name + "*";
    case Type::Dictionary: return "IDictionary*";
    case Type::Enumerator: return "IEnumVARIANT*";
    case Type::Void: break;
  }
  return "void";
}

std::string library_idl() {
  const LibraryIdentity& lib = library();
  std::ostringstream out;
  out << "// The type library of " << lib.module << ", printed by tqmapper-idl from the member tables.\n"
      << "import \"oaidl.idl\";\n\n"
      << kScriptingDictionary << "\n"
      << "[\n    uuid(" << lib.library_id.to_string() << "),\n    version(" << lib.major << "." << lib.minor
      << "),\n    lcid(0x" << std::hex << lib.locale << std::dec << "),\n    helpstring(\"" << lib.help_string
      << "\")\n]\nlibrary " << lib.name << "\n{\n"
      << "    importlib(\"stdole2.tlb\");\n    importlib(\"scrrun.dll\");\n\n";
  for (const ClassEntry& entry : classes()) out << "    interface _" << entry.name << ";\n";
  for (const ClassEntry& entry : classes()) {
    out << "\n    [\n        odl, uuid(" << entry.interface_id.to_string()
        << "),\n        version(1.0),\n        hidden, dual, nonextensible, oleautomation\n    ]\n"
        << "    interface _" << entry.name << " : IDispatch\n    {\n";
    for (const Member& m : entry.members().members) print_member(out, m);
    out << "    };\n\n    [\n        uuid(" << entry.class_id.to_string() << "),\n        version(1.0)"
        << (entry.creatable ? "" : ",\n        noncreatable") << "\n    ]\n    coclass " << entry.name
        << "\n    {\n        [default] interface _" << entry.name << ";\n    };\n";
  }
  out << "};\n";
  return out.str();
}

}  // namespace tqmapper::binding
