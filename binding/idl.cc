/*
 * Prints the member tables as IDL text, so the printed interfaces follow the same tables that
 * late-bound calls read. Both public printers write into one string stream: first the import line
 * and the dictionary interface, then a forward declaration of each class's interface, then the
 * interfaces in registry order. Each interface is written by one shared routine that prints its
 * members in table order, with a layout choosing indentation and number style. The full library
 * form also wraps the interfaces in a library block and follows each with its coclass.
 */
#include "binding/idl.h"

#include <cstdio>
#include <sstream>

#include "binding/class_tables.h"
#include "binding/library.h"

namespace tqmapper::binding {
namespace {

// The scripting runtime's dictionary interface, as "scrrun.dll" declares it:
// its members come from dictionary_table(); its name, identifier and
// attributes, and the enumeration that CompareMode is declared with, are the
// runtime's own.
constexpr const char* kDictionaryInterface = "IDictionary";
constexpr const char* kDictionaryPreamble = R"(// The scripting runtime's dictionary interface, as "scrrun.dll" publishes it.
typedef enum CompareMethod { BinaryCompare = 0, TextCompare = 1, DatabaseCompare = 2 } CompareMethod;

[
    object, uuid(42C642C1-97E1-11CF-978F-00A02463E06F),
    hidden, dual, nonextensible, oleautomation, pointer_default(unique)
]
)";

// How an interface's members are written: the library's inside its library
// block, the runtime's dictionary as the runtime's own IDL writes it.
struct Layout {
  // Goes before each member line. It is separate from the indent given to print_interface, so the
  // two must be chosen together: four spaces there pair with eight here, and none with four.
  const char* indent;
  bool hex_ids;
};
constexpr Layout kLibraryLayout{"        ", true};
constexpr Layout kRuntimeLayout{"    ", false};
constexpr Layout kTopLevelLayout{"    ", true};

// Negative identifiers stay decimal in either style: -4 prints as "-4", where hex would give
// 0xFFFFFFFC. With hex on, 0 prints as "0x00000000".
std::string id_text(int32_t dispid, bool hex) {
  char buffer[16];
  if (dispid < 0 || !hex)
    std::snprintf(buffer, sizeof buffer, "%d", dispid);
  else
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(dispid));
  return buffer;
}

// For example, a Count property read with identifier 0x68030000, an Int32 result and no parameters
// prints in the library layout as [id(0x68030000), propget] HRESULT Count([out, retval] long*
// Count);
void print_member(std::ostringstream& out, const Member& m, const Layout& layout) {
  out << layout.indent << "[id(" << id_text(m.dispid, layout.hex_ids) << ")";
  if (m.kind == kPropertyGet) out << ", propget";
  if (m.kind == kPropertyPut) out << ", propput";
  if (m.kind == kPropertyPutRef) out << ", propputref";
  if (m.flags & kRestricted) out << ", restricted";
  if (m.flags & kHidden) out << ", hidden";
  out << "] HRESULT " << m.name << "(";
  bool first = true;
  for (const Param& p : m.params) {
    out << (first ? "" : ", ") << "[in" << (p.by_ref ? ", out" : "") << (p.optional ? ", optional" : "") << "] ";
    // A declared spelling is printed as it stands, so it must carry its own asterisk. Otherwise
    // by_ref adds one. No class name is passed on here, so a parameter of Type::Class needs a
    // declared spelling.
    if (p.declared)
      out << p.declared;
    else
      out << idl_type(p.type, nullptr) << (p.by_ref ? "*" : "");
    out << " " << p.name;
    first = false;
  }
  // The result is the last parameter, and needs a leading comma only if a parameter came before
  // it. The added asterisk makes it an out-pointer, so an Object result becomes "IDispatch**".
  if (m.result != Type::Void)
    out << (first ? "" : ", ") << "[out, retval] "
        << (m.result_declared ? std::string(m.result_declared) : idl_type(m.result, m.result_class)) << "* "
        << (m.result_name ? m.result_name : m.name);
  out << ");\n";
}

void print_dictionary(std::ostringstream& out) {
  out << kDictionaryPreamble << "interface " << kDictionaryInterface << " : IDispatch\n{\n";
  for (const Member& m : dictionary_table().members) print_member(out, m, kRuntimeLayout);
  out << "}\n";
}

}  // namespace

// class_name is read only for Type::Class, where it must not be null; other types may pass
// nullptr.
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
    case Type::Dictionary: return std::string(kDictionaryInterface) + "*";
    case Type::Enumerator: return "IEnumVARIANT*";
    case Type::Void: break;
  }
  return "void";
}

namespace {

void print_interface(std::ostringstream& out, const ClassEntry& entry, const char* indent, const Layout& layout) {
  out << "\n" << indent << "[\n" << indent << "    odl, uuid(" << entry.interface_id.to_string() << "),\n"
      << indent << "    version(1.0),\n" << indent << "    hidden, dual, nonextensible, oleautomation\n"
      << indent << "]\n" << indent << "interface _" << entry.name << " : IDispatch\n" << indent << "{\n";
  for (const Member& m : entry.members().members) print_member(out, m, layout);
  out << indent << "};\n";
}

}  // namespace

std::string library_idl() {
  const LibraryIdentity& lib = library();
  std::ostringstream out;
  out << "// The type library of " << lib.module << ", printed by tqmapper-idl from the member tables.\n"
      << "import \"oaidl.idl\";\n\n";
  print_dictionary(out);
  // The stream keeps its number base, so std::dec must follow the locale.
  out << "\n[\n    uuid(" << lib.library_id.to_string() << "),\n    version(" << lib.major << "." << lib.minor
      << "),\n    lcid(0x" << std::hex << lib.locale << std::dec << "),\n    helpstring(\"" << lib.help_string
      << "\")\n]\nlibrary " << lib.name << "\n{\n"
      << "    importlib(\"stdole2.tlb\");\n    importlib(\"scrrun.dll\");\n\n";
  // Declaring the names first lets a member refer to an interface that is defined further down.
  for (const ClassEntry& entry : classes()) out << "    interface _" << entry.name << ";\n";
  for (const ClassEntry& entry : classes()) {
    print_interface(out, entry, "    ", kLibraryLayout);
    out << "\n    [\n        uuid(" << entry.class_id.to_string() << "),\n        version(1.0)"
        << (entry.creatable ? "" : ",\n        noncreatable") << "\n    ]\n    coclass " << entry.name
        << "\n    {\n        [default] interface _" << entry.name << ";\n    };\n";
  }
  out << "};\n";
  return out.str();
}

std::string interfaces_idl() {
  std::ostringstream out;
  out << "// The interfaces of " << library().module << ", printed by tqmapper-idl --interfaces from the member tables.\n"
      << "import \"oaidl.idl\";\n\n";
  print_dictionary(out);
  for (const ClassEntry& entry : classes()) out << "interface _" << entry.name << ";\n";
  for (const ClassEntry& entry : classes()) print_interface(out, entry, "", kTopLevelLayout);
  return out.str();
}

}  // namespace tqmapper::binding
