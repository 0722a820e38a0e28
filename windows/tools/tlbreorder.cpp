// tlbreorder: a step of the Windows build, run under Wine and built for the
// bitness of the type library:
//   tlbreorder.exe in.tlb out.tlb
// widl writes every interface before every class; the library lists each
// class's default interface right before the class. This copies every type of
// in.tlb into a new library through ICreateTypeLib2 in that order: the types
// of no class first, then for each class its default interface and the class.
// References into other libraries (stdole, Scripting) stay as they are.
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "owners.h"

namespace {

using tqmapper::server::BstrValue;
using tqmapper::server::ComRef;

// A platform call that failed: which one, with its status.
struct CallFailed {
  const char* call;
  HRESULT status;
};

void check(HRESULT status, const char* call) {
  if (FAILED(status)) throw CallFailed{call, status};
}

void give_back(ITypeLib* library, TLIBATTR* attributes) { library->ReleaseTLibAttr(attributes); }
void give_back(ITypeInfo* type, TYPEATTR* attributes) { type->ReleaseTypeAttr(attributes); }
void give_back(ITypeInfo* type, FUNCDESC* function) { type->ReleaseFuncDesc(function); }
void give_back(ITypeInfo* type, VARDESC* variable) { type->ReleaseVarDesc(variable); }

// A description that a library or type lends out, given back when done.
template <class Owner, class T>
class Lent {
 public:
  Lent(Owner* owner, T* lent) noexcept : owner_(owner), lent_(lent) {}
  Lent(const Lent&) = delete;
  Lent& operator=(const Lent&) = delete;
  ~Lent() { give_back(owner_, lent_); }
  T* operator->() const noexcept { return lent_; }
  T& operator*() const noexcept { return *lent_; }

 private:
  Owner* owner_;
  T* lent_;
};

Lent<ITypeLib, TLIBATTR> attributes_of(ITypeLib* library) {
  TLIBATTR* attributes = nullptr;
  check(library->GetLibAttr(&attributes), "GetLibAttr");
  return {library, attributes};
}

Lent<ITypeInfo, TYPEATTR> attributes_of(ITypeInfo* type) {
  TYPEATTR* attributes = nullptr;
  check(type->GetTypeAttr(&attributes), "GetTypeAttr");
  return {type, attributes};
}

// The names of a member and of its parameters.
class MemberNames {
 public:
  MemberNames(ITypeInfo* type, MEMBERID member) { check(type->GetNames(member, names_, kMost, &count_), "GetNames"); }
  MemberNames(const MemberNames&) = delete;
  MemberNames& operator=(const MemberNames&) = delete;
  ~MemberNames() {
    for (UINT i = 0; i < count_; ++i) SysFreeString(names_[i]);
  }
  BSTR* data() noexcept { return names_; }
  UINT count() const noexcept { return count_; }

 private:
  static constexpr UINT kMost = 64;
  BSTR names_[kMost] = {};
  UINT count_ = 0;
};

// Deep copies of type descriptions: remapping a reference writes into the
// copy, never into memory the source type owns. The chains live as long as
// this, which must outlast the call that adds the member.
class TypeCopies {
 public:
  TYPEDESC copy(const TYPEDESC& type) {
    TYPEDESC top = type;
    if (type.vt == VT_PTR || type.vt == VT_SAFEARRAY) top.lptdesc = &inner_.emplace_back(copy(*type.lptdesc));
    if (type.vt == VT_CARRAY) throw std::runtime_error("a C array, which no Automation type library holds");
    return top;
  }

 private:
  std::deque<TYPEDESC> inner_;  // a deque: what it holds stays where it is
};

bool same_library(ITypeLib* a, ITypeLib* b) { return attributes_of(a)->guid == attributes_of(b)->guid; }

// Copies the types of a library into a new one, in the library's order.
class LibraryCopy {
 public:
  LibraryCopy(ITypeLib* source, ICreateTypeLib2* target)
      : source_(source), target_(target), created_(source->GetTypeInfoCount()) {}

  void copy_types() {
    const UINT count = source_->GetTypeInfoCount();
    const std::vector<UINT> order = library_order();
    if (order.size() != count) throw std::runtime_error("a type is the default interface of two classes");
    // What each type is copied from: a dual interface's vtable side, which
    // holds its members; and the flags each was declared with.
    std::vector<ComRef<ITypeInfo>> copied_from(count);
    std::vector<WORD> declared_flags(count);
    // Creating the types in this order is what reorders them.
    for (UINT index : order) {
      ComRef<ITypeInfo> type;
      check(source_->GetTypeInfo(index, type.put()), "GetTypeInfo");
      const auto attributes = attributes_of(type.get());
      BstrValue name;
      check(type->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr), "GetDocumentation");
      TYPEKIND kind = attributes->typekind;
      declared_flags[index] = attributes->wTypeFlags;
      if (kind == TKIND_DISPATCH && (attributes->wTypeFlags & TYPEFLAG_FDUAL)) {
        HREFTYPE vtable = 0;
        check(type->GetRefTypeOfImplType(-1, &vtable), "GetRefTypeOfImplType");
        check(type->GetRefTypeInfo(vtable, copied_from[index].put()), "GetRefTypeInfo");
        kind = TKIND_INTERFACE;
      } else {
        copied_from[index] = std::move(type);
      }
      check(target_->CreateTypeInfo(name.get(), kind, created_[index].put()), "CreateTypeInfo");
    }
    for (UINT index = 0; index < count; ++index) copy_type(copied_from[index].get(), created_[index].get());
    for (UINT index = 0; index < count; ++index) check(created_[index]->LayOut(), "LayOut");
    // LayOut may mark a class dispatchable; a class keeps the flags it was declared with.
    for (UINT index = 0; index < count; ++index) {
      TYPEKIND kind;
      check(source_->GetTypeInfoType(index, &kind), "GetTypeInfoType");
      if (kind == TKIND_COCLASS) check(created_[index]->SetTypeFlags(declared_flags[index]), "SetTypeFlags");
    }
  }

 private:
  // Source indices in the library's order: the types of no class, then each
  // class's default interface followed by the class.
  std::vector<UINT> library_order() {
    const UINT count = source_->GetTypeInfoCount();
    std::vector<bool> is_default_interface(count, false);
    std::vector<int> default_interface_of(count, -1);
    for (UINT index = 0; index < count; ++index) {
      TYPEKIND kind;
      check(source_->GetTypeInfoType(index, &kind), "GetTypeInfoType");
      if (kind != TKIND_COCLASS) continue;
      ComRef<ITypeInfo> coclass, default_interface;
      HREFTYPE reference = 0;
      check(source_->GetTypeInfo(index, coclass.put()), "GetTypeInfo");
      check(coclass->GetRefTypeOfImplType(0, &reference), "GetRefTypeOfImplType");
      check(coclass->GetRefTypeInfo(reference, default_interface.put()), "GetRefTypeInfo");
      ComRef<ITypeLib> library;
      UINT interface_index = 0;
      check(default_interface->GetContainingTypeLib(library.put(), &interface_index), "GetContainingTypeLib");
      default_interface_of[index] = static_cast<int>(interface_index);
      is_default_interface[interface_index] = true;
    }
    std::vector<UINT> order;
    for (UINT index = 0; index < count; ++index)
      if (default_interface_of[index] < 0 && !is_default_interface[index]) order.push_back(index);
    for (UINT index = 0; index < count; ++index) {
      if (default_interface_of[index] < 0) continue;
      order.push_back(static_cast<UINT>(default_interface_of[index]));
      order.push_back(index);
    }
    return order;
  }

  // The type of the new library that stands for a source type; a type of
  // another library (stdole, Scripting) stands for itself.
  ComRef<ITypeInfo> counterpart(ITypeInfo* type) {
    ComRef<ITypeLib> library;
    UINT index = 0;
    check(type->GetContainingTypeLib(library.put(), &index), "GetContainingTypeLib");
    if (!same_library(library.get(), source_)) {
      type->AddRef();
      return ComRef<ITypeInfo>(type);
    }
    ComRef<ITypeInfo> made;
    check(created_[index]->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(made.put())), "QueryInterface");
    return made;
  }

  // Points the reference of a copied type description, past any pointers and
  // safe arrays, at its counterpart, recorded among the references of `to`.
  void remap(ITypeInfo* from, ICreateTypeInfo* to, TYPEDESC* type) {
    while (type->vt == VT_PTR || type->vt == VT_SAFEARRAY) type = type->lptdesc;
    if (type->vt != VT_USERDEFINED) return;
    ComRef<ITypeInfo> referenced;
    check(from->GetRefTypeInfo(type->hreftype, referenced.put()), "GetRefTypeInfo");
    const ComRef<ITypeInfo> target = counterpart(referenced.get());
    check(to->AddRefTypeInfo(target.get(), &type->hreftype), "AddRefTypeInfo");
  }

  void copy_type(ITypeInfo* from, ICreateTypeInfo* to) {
    const auto attributes = attributes_of(from);
    if (attributes->guid != GUID_NULL) check(to->SetGuid(attributes->guid), "SetGuid");
    check(to->SetTypeFlags(attributes->wTypeFlags), "SetTypeFlags");
    check(to->SetVersion(attributes->wMajorVerNum, attributes->wMinorVerNum), "SetVersion");
    BstrValue doc;
    DWORD help_context = 0;
    from->GetDocumentation(MEMBERID_NIL, nullptr, doc.put(), &help_context, nullptr);  // a type may have none
    if (doc.get()) check(to->SetDocString(doc.get()), "SetDocString");
    if (help_context) check(to->SetHelpContext(help_context), "SetHelpContext");
    if (attributes->typekind == TKIND_ALIAS) {
      TypeCopies copies;
      TYPEDESC aliased = copies.copy(attributes->tdescAlias);
      remap(from, to, &aliased);
      check(to->SetTypeDescAlias(&aliased), "SetTypeDescAlias");
    }
    for (UINT k = 0; k < attributes->cImplTypes; ++k) {
      HREFTYPE reference = 0, copied_reference = 0;
      ComRef<ITypeInfo> implemented;
      check(from->GetRefTypeOfImplType(k, &reference), "GetRefTypeOfImplType");
      check(from->GetRefTypeInfo(reference, implemented.put()), "GetRefTypeInfo");
      const ComRef<ITypeInfo> target = counterpart(implemented.get());
      check(to->AddRefTypeInfo(target.get(), &copied_reference), "AddRefTypeInfo");
      check(to->AddImplType(k, copied_reference), "AddImplType");
      INT flags = 0;
      if (attributes->typekind == TKIND_COCLASS && SUCCEEDED(from->GetImplTypeFlags(k, &flags)))
        check(to->SetImplTypeFlags(k, flags), "SetImplTypeFlags");
    }
    copy_functions(from, to, *attributes);
    copy_variables(from, to, *attributes);
  }

  void copy_functions(ITypeInfo* from, ICreateTypeInfo* to, const TYPEATTR& attributes) {
    for (UINT index = 0; index < attributes.cFuncs; ++index) {
      FUNCDESC* described = nullptr;
      check(from->GetFuncDesc(index, &described), "GetFuncDesc");
      const Lent<ITypeInfo, FUNCDESC> source(from, described);
      TypeCopies copies;
      FUNCDESC function = *source;
      std::vector<ELEMDESC> params(source->lprgelemdescParam, source->lprgelemdescParam + source->cParams);
      function.lprgelemdescParam = params.empty() ? nullptr : params.data();
      function.elemdescFunc.tdesc = copies.copy(source->elemdescFunc.tdesc);
      remap(from, to, &function.elemdescFunc.tdesc);
      for (ELEMDESC& param : params) {
        param.tdesc = copies.copy(param.tdesc);
        remap(from, to, &param.tdesc);
      }
      check(to->AddFuncDesc(index, &function), "AddFuncDesc");
      MemberNames names(from, source->memid);
      // A property write's value parameter is not named.
      UINT named = names.count();
      if ((source->invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) && named > UINT(source->cParams))
        named = source->cParams;
      check(to->SetFuncAndParamNames(index, names.data(), named), "SetFuncAndParamNames");
      // By identifier, which a property's read and write share: both get the first one's.
      BstrValue doc;
      DWORD help_context = 0;
      from->GetDocumentation(source->memid, nullptr, doc.put(), &help_context, nullptr);
      if (doc.get()) check(to->SetFuncDocString(index, doc.get()), "SetFuncDocString");
      if (help_context) check(to->SetFuncHelpContext(index, help_context), "SetFuncHelpContext");
    }
  }

  void copy_variables(ITypeInfo* from, ICreateTypeInfo* to, const TYPEATTR& attributes) {
    for (UINT index = 0; index < attributes.cVars; ++index) {
      VARDESC* described = nullptr;
      check(from->GetVarDesc(index, &described), "GetVarDesc");
      const Lent<ITypeInfo, VARDESC> source(from, described);
      TypeCopies copies;
      VARDESC variable = *source;
      variable.elemdescVar.tdesc = copies.copy(source->elemdescVar.tdesc);
      remap(from, to, &variable.elemdescVar.tdesc);
      check(to->AddVarDesc(index, &variable), "AddVarDesc");
      BstrValue name, doc;
      from->GetDocumentation(source->memid, name.put(), doc.put(), nullptr, nullptr);
      check(to->SetVarName(index, name.get()), "SetVarName");
      if (doc.get()) check(to->SetVarDocString(index, doc.get()), "SetVarDocString");
    }
  }

  ITypeLib* source_;
  ICreateTypeLib2* target_;
  std::vector<ComRef<ICreateTypeInfo>> created_;  // by source index
};

// The new library: the source's identity, then its types in the library's order.
void reorder(const std::wstring& in, const std::wstring& out) {
  ComRef<ITypeLib> source;
  check(LoadTypeLibEx(in.c_str(), REGKIND_NONE, source.put()), "LoadTypeLibEx");
  ComRef<ICreateTypeLib2> target;
  {
    const auto attributes = attributes_of(source.get());
    DeleteFileW(out.c_str());
    check(CreateTypeLib2(attributes->syskind, out.c_str(), target.put()), "CreateTypeLib2");
    BstrValue name, doc, help_file;
    DWORD help_context = 0;
    check(source->GetDocumentation(-1, name.put(), doc.put(), &help_context, help_file.put()), "GetDocumentation");
    check(target->SetGuid(attributes->guid), "SetGuid");
    check(target->SetLcid(attributes->lcid), "SetLcid");
    check(target->SetVersion(attributes->wMajorVerNum, attributes->wMinorVerNum), "SetVersion");
    check(target->SetName(name.get()), "SetName");
    if (doc.get()) check(target->SetDocString(doc.get()), "SetDocString");
    if (help_file.get()) check(target->SetHelpFileName(help_file.get()), "SetHelpFileName");
    if (help_context) check(target->SetHelpContext(help_context), "SetHelpContext");
    // FHASDISKIMAGE describes how the source was loaded, not a flag the library declares.
    check(target->SetLibFlags(attributes->wLibFlags & ~LIBFLAG_FHASDISKIMAGE), "SetLibFlags");
  }
  LibraryCopy(source.get(), target.get()).copy_types();
  check(target->SaveAllChanges(), "SaveAllChanges");
}

std::wstring wide(const char* path) {
  const int length = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  std::wstring text(length > 0 ? length : 1, L'\0');
  if (length <= 0 || MultiByteToWideChar(CP_ACP, 0, path, -1, text.data(), length) != length)
    throw std::runtime_error("the file name does not convert to UTF-16");
  text.resize(length - 1);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tlbreorder in.tlb out.tlb\n");
    return 2;
  }
  CoInitialize(nullptr);
  int exit_code = 0;
  try {
    reorder(wide(argv[1]), wide(argv[2]));
    std::printf("tlbreorder: wrote %s\n", argv[2]);
  } catch (const CallFailed& failed) {
    std::fprintf(stderr, "tlbreorder: %s: %s failed with 0x%08lx\n", argv[1], failed.call,
                 static_cast<unsigned long>(failed.status));
    exit_code = 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tlbreorder: %s: %s\n", argv[1], e.what());
    exit_code = 1;
  }
  CoUninitialize();
  return exit_code;
}
