// Prints a type library as the platform loads it, in the form tqmapper-wingen
// prints the expectation from the member tables; run-tests.sh compares the two.
//   tlbcheck.exe <file.dll|file.tlb>                 LoadTypeLibEx
//   tlbcheck.exe -reg {LIBID} major minor lcid       LoadRegTypeLib
// A property write's parameter name is left out: the platform's GetNames
// answers a shared identifier with the read's names. The library flags leave
// out LIBFLAG_FHASDISKIMAGE, which the platform adds to a library it loaded.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Loads a type library from a file or the registry and prints it as plain text: a line for the
// library, a line per type, and the functions of interface types beneath theirs. For a dual
// interface, print_library switches to the vtable view and gives that to implemented and
// print_functions, which spell out bases, parameters and types. Strings and descriptions lent by
// COM are turned into text first and given back afterwards, so the order of release matters
// throughout.
std::string narrow(const wchar_t* w) {
  // A null BSTR stands for an empty string, so a library without help text prints help="".
  if (!w) return "";
  char buffer[2048];
  WideCharToMultiByte(CP_UTF8, 0, w, -1, buffer, sizeof buffer, nullptr, nullptr);
  return buffer;
}

std::string guid_text(const GUID& g) {
  wchar_t buffer[64];
  StringFromGUID2(g, buffer, 64);
  return narrow(buffer);
}

std::string type_text(ITypeInfo* info, const TYPEDESC& t) {
  switch (t.vt) {
    // Each pointer level adds one star, so a pointer to BSTR gives "BSTR*". VT_DISPATCH already
    // carries a star of its own, and a pointer to it gives "IDispatch**".
    case VT_PTR: return type_text(info, *t.lptdesc) + "*";
    case VT_I2: return "short";
    case VT_I4: return "long";
    case VT_R4: return "float";
    case VT_R8: return "double";
    case VT_BSTR: return "BSTR";
    case VT_BOOL: return "VARIANT_BOOL";
    case VT_VARIANT: return "VARIANT";
    case VT_DISPATCH: return "IDispatch*";
    case VT_UNKNOWN: return "IUnknown*";
    case VT_HRESULT: return "HRESULT";
    case VT_VOID: return "void";
    case VT_USERDEFINED: {
      ITypeInfo* referenced = nullptr;
      // A reference handle has meaning only within the type info that issued it, so info must be
      // the one the description came from. That is why the recursion passes it along unchanged.
      if (FAILED(info->GetRefTypeInfo(t.hreftype, &referenced))) return "unresolved";
      BSTR name = nullptr, library_name = nullptr;
      ITypeLib* library = nullptr;
      UINT index = 0;
      referenced->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
      if (SUCCEEDED(referenced->GetContainingTypeLib(&library, &index))) {
        library->GetDocumentation(-1, &library_name, nullptr, nullptr, nullptr);
        library->Release();
      }
      // The library name keeps equal type names from different libraries apart.
      std::string text = narrow(library_name) + "." + narrow(name);
      SysFreeString(name);
      SysFreeString(library_name);
      referenced->Release();
      return text;
    }
    // Types without a name here still show up by number: VT_UI1 prints as "vt17".
    default: return "vt" + std::to_string(t.vt);
  }
}

std::string param_flags(USHORT f) {
  std::string s;
  if (f & PARAMFLAG_FIN) s += "in,";
  if (f & PARAMFLAG_FOUT) s += "out,";
  if (f & PARAMFLAG_FRETVAL) s += "retval,";
  if (f & PARAMFLAG_FOPT) s += "opt,";
  if (f & PARAMFLAG_FHASDEFAULT) s += "default,";
  // Every flag adds a trailing comma and the last one is dropped, so FIN with FOPT gives "in,opt".
  // No flags give an empty string.
  if (!s.empty()) s.pop_back();
  return s;
}

void print_functions(ITypeInfo* info) {
  TYPEATTR* attributes = nullptr;
  if (FAILED(info->GetTypeAttr(&attributes))) return;
  for (int f = 0; f < attributes->cFuncs; ++f) {
    FUNCDESC* fd = nullptr;
    if (FAILED(info->GetFuncDesc(f, &fd))) continue;
    BSTR names[32] = {};
    UINT count = 0;
    info->GetNames(fd->memid, names, 32, &count);
    const char* kind = fd->invkind == INVOKE_PROPERTYGET   ? "propget"
                       : fd->invkind == INVOKE_PROPERTYPUT ? "propput"
                       : fd->invkind == INVOKE_FUNC        ? "func"
                                                           : "propputref";
    // oVft is a byte offset. Dividing by the pointer size gives the same slot in both bitnesses:
    // 56 / 8 and 28 / 4 are both 7.
    std::printf("  slot %d id=0x%08lx %s flags=0x%x %s(", fd->oVft / static_cast<int>(sizeof(void*)),
                static_cast<unsigned long>(fd->memid), kind, fd->wFuncFlags, count ? narrow(names[0]).c_str() : "?");
    for (int p = 0; p < fd->cParams; ++p) {
      const ELEMDESC& e = fd->lprgelemdescParam[p];
      // names[0] is the member itself, so parameter p has its name at p + 1. With a count of 2,
      // only parameter 0 is named.
      const bool named = fd->invkind != INVOKE_PROPERTYPUT && static_cast<UINT>(p + 1) < count;
      std::printf("%s[%s] %s%s%s", p ? ", " : "", param_flags(e.paramdesc.wParamFlags).c_str(),
                  type_text(info, e.tdesc).c_str(), named ? " " : "", named ? narrow(names[p + 1]).c_str() : "");
    }
    std::printf(")%s\n", fd->elemdescFunc.tdesc.vt == VT_HRESULT ? "" : " returns-not-hresult");
    // GetNames passes ownership of the strings it filled in, and count says how many those are.
    for (UINT k = 0; k < count; ++k) SysFreeString(names[k]);
    info->ReleaseFuncDesc(fd);
  }
  info->ReleaseTypeAttr(attributes);
}

std::string implemented(ITypeInfo* info, int index) {
  HREFTYPE handle = 0;
  ITypeInfo* base = nullptr;
  // The handle must be obtained before it can be resolved; a failure of either step prints as "?".
  if (FAILED(info->GetRefTypeOfImplType(index, &handle)) || FAILED(info->GetRefTypeInfo(handle, &base))) return "?";
  BSTR name = nullptr;
  base->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
  std::string text = narrow(name);
  SysFreeString(name);
  base->Release();
  INT flags = 0;
  if (SUCCEEDED(info->GetImplTypeFlags(index, &flags)) && (flags & IMPLTYPEFLAG_FDEFAULT)) text += "(default)";
  return text;
}

const char* kind_name(TYPEKIND k) {
  // The order follows the TYPEKIND values, from TKIND_ENUM at 0 to TKIND_UNION at 7, because the
  // kind is used directly as the index.
  static const char* names[] = {"enum", "record", "module", "interface", "dispatch", "coclass", "alias", "union"};
  return k < TKIND_MAX ? names[k] : "?";
}

void print_library(ITypeLib* library) {
  TLIBATTR* attributes = nullptr;
  library->GetLibAttr(&attributes);
  BSTR name = nullptr, doc = nullptr, help_file = nullptr;
  // Index -1 asks for the library's own documentation instead of that of one of its types.
  library->GetDocumentation(-1, &name, &doc, nullptr, &help_file);
  std::printf("syskind=%s\n", attributes->syskind == SYS_WIN64 ? "win64" : attributes->syskind == SYS_WIN32 ? "win32" : "other");
  std::printf("library %s %s version=%u.%u lcid=0x%lx flags=0x%x help=\"%s\" helpfile=\"%s\" types=%u\n",
              narrow(name).c_str(), guid_text(attributes->guid).c_str(), attributes->wMajorVerNum,
              attributes->wMinorVerNum, static_cast<unsigned long>(attributes->lcid),
              attributes->wLibFlags & ~LIBFLAG_FHASDISKIMAGE,
              narrow(doc).c_str(), narrow(help_file).c_str(), library->GetTypeInfoCount());
  library->ReleaseTLibAttr(attributes);
  SysFreeString(name);
  SysFreeString(doc);
  SysFreeString(help_file);
  for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
    ITypeInfo* info = nullptr;
    if (FAILED(library->GetTypeInfo(i, &info))) {
      // The line keeps the type's index, so one unreadable type does not shift the numbering of
      // the rest.
      std::printf("type %u unreadable\n", i);
      continue;
    }
    TYPEATTR* ta = nullptr;
    info->GetTypeAttr(&ta);
    library->GetDocumentation(i, &name, &doc, nullptr, nullptr);
    // A dual interface's members are listed from its vtable side, with their slots.
    ITypeInfo* members = info;
    HREFTYPE vtable = 0;
    // Index -1 asks a dual dispinterface for its vtable counterpart. If there is none, members
    // stays equal to info and the type is printed from the view it came with.
    if (ta->typekind == TKIND_DISPATCH && (ta->wTypeFlags & TYPEFLAG_FDUAL) &&
        SUCCEEDED(info->GetRefTypeOfImplType(-1, &vtable)))
      info->GetRefTypeInfo(vtable, &members);
    // A dual interface's flags are split over its two views (dispinterfaces
    // cannot carry FOLEAUTOMATION): print what the two views say together.
    WORD flags = ta->wTypeFlags;
    if (members != info) {
      TYPEATTR* vtable_attributes = nullptr;
      if (SUCCEEDED(members->GetTypeAttr(&vtable_attributes))) {
        flags |= vtable_attributes->wTypeFlags;
        members->ReleaseTypeAttr(vtable_attributes);
      }
    }
    // Only the first implemented type is shown. It is looked up through members, so a dual
    // interface reports the base of its vtable side.
    std::printf("type %u %s %s %s version=%u.%u flags=0x%x help=\"%s\" implements=%s\n", i, kind_name(ta->typekind),
                narrow(name).c_str(), guid_text(ta->guid).c_str(), ta->wMajorVerNum, ta->wMinorVerNum, flags,
                narrow(doc).c_str(), ta->cImplTypes ? implemented(members, 0).c_str() : "");
    SysFreeString(name);
    SysFreeString(doc);
    if (ta->typekind == TKIND_DISPATCH || ta->typekind == TKIND_INTERFACE) print_functions(members);
    // members holds a reference of its own only when it differs from info; releasing it otherwise
    // would release info twice. The attributes go back before info, which owns their memory.
    if (members != info) members->Release();
    info->ReleaseTypeAttr(ta);
    info->Release();
  }
}

}  // namespace

int main(int argc, char** argv) {
  CoInitialize(nullptr);
  ITypeLib* library = nullptr;
  HRESULT status = E_INVALIDARG;
  wchar_t w[MAX_PATH];
  if (argc == 6 && std::strcmp(argv[1], "-reg") == 0) {
    GUID id;
    MultiByteToWideChar(CP_ACP, 0, argv[2], -1, w, MAX_PATH);
    CLSIDFromString(w, &id);
    // Base 0 lets the locale be given as 0x409 or 1033, while the version numbers are read as
    // decimal.
    status = LoadRegTypeLib(id, static_cast<WORD>(std::atoi(argv[3])), static_cast<WORD>(std::atoi(argv[4])),
                            std::strtoul(argv[5], nullptr, 0), &library);
  } else if (argc == 2) {
    MultiByteToWideChar(CP_ACP, 0, argv[1], -1, w, MAX_PATH);
    // REGKIND_NONE loads the file without registering it, so the check leaves the registry
    // unchanged.
    status = LoadTypeLibEx(w, REGKIND_NONE, &library);
  } else {
    std::fprintf(stderr, "usage: tlbcheck file | -reg {libid} major minor lcid\n");
    return 2;
  }
  if (FAILED(status)) {
    // The failure goes to standard output, where the listing would be, and the end marker is not
    // printed.
    std::printf("cannot load the type library: 0x%08lx\n", static_cast<unsigned long>(status));
    return 1;
  }
  print_library(library);
  library->Release();
  CoUninitialize();
  // Printed last, so a listing that was cut short can be told from a complete one.
  std::printf("TLBCHECK-END\n");
  return 0;
}
