#include "servers.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "binding/dispatch.h"

namespace tqmapper::server {

namespace {

HMODULE this_module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&this_module), &module);
  return module;
}

// The type library embedded in this module and the type information of each
// class's default interface, loaded on first use.
// Guarded by a lock: objects of several apartments may ask at once.
struct TypeInfoCache {
  SRWLOCK lock = SRWLOCK_INIT;
  ITypeLib* library = nullptr;
  std::vector<ITypeInfo*> interfaces, dispatches;
  bool loaded = false;

  void load() {
    AcquireSRWLockExclusive(&lock);
    if (!loaded) fill();
    ReleaseSRWLockExclusive(&lock);
  }
  void fill() {
    loaded = true;
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(this_module(), path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || FAILED(LoadTypeLibEx(path, REGKIND_NONE, &library))) return;
    const auto& classes = binding::classes();
    interfaces.assign(classes.size(), nullptr);
    dispatches.assign(classes.size(), nullptr);
    for (size_t i = 0; i < classes.size(); ++i) {
      ITypeInfo* info = nullptr;
      if (FAILED(library->GetTypeInfoOfGuid(native_guid(classes[i].interface_id), &info))) continue;
      dispatches[i] = info;
      HREFTYPE vtable = 0;
      ITypeInfo* interface_info = nullptr;
      // A dual interface's vtable side is its implemented type -1.
      if (SUCCEEDED(info->GetRefTypeOfImplType(-1, &vtable)) && SUCCEEDED(info->GetRefTypeInfo(vtable, &interface_info)))
        interfaces[i] = interface_info;
    }
  }
  void unload() {
    AcquireSRWLockExclusive(&lock);
    for (ITypeInfo* info : interfaces)
      if (info) info->Release();
    for (ITypeInfo* info : dispatches)
      if (info) info->Release();
    interfaces.clear();
    dispatches.clear();
    if (library) library->Release();
    library = nullptr;
    loaded = false;
    ReleaseSRWLockExclusive(&lock);
  }
} type_infos;

// The library's name, as error information names the source of a failure of
// the platform objects it hands out; nullptr without memory, as SysAllocString.
BSTR library_name() noexcept {
  const std::string_view name = binding::library().name;  // an identifier: ASCII
  BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(name.size()));
  if (text) std::copy(name.begin(), name.end(), text);
  return text;
}

bool is_scalar(VARTYPE type) {
  switch (type) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR: case VT_BOOL:
    case VT_UI1: case VT_I1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

}  // namespace

void unload_type_information() { type_infos.unload(); }

// Once loaded the vectors stay until DllCanUnloadNow, when no object is left to ask.
ITypeInfo* interface_type_info(size_t class_index) {
  type_infos.load();
  return class_index < type_infos.interfaces.size() ? type_infos.interfaces[class_index] : nullptr;
}
ITypeInfo* dispatch_type_info(size_t class_index) {
  type_infos.load();
  return class_index < type_infos.dispatches.size() ? type_infos.dispatches[class_index] : nullptr;
}

const IID& native_guid(const binding::Guid& guid) {
  static_assert(sizeof(GUID) == 16);
  // binding::Guid has the same fields in the same order as the platform's GUID.
  return *reinterpret_cast<const GUID*>(&guid);
}

Text programmatic_id(const binding::ClassEntry& entry) {
  return text_from_utf8(binding::library().name) + u"." + text_from_utf8(entry.name);
}

HRESULT invoke_typed(ITypeInfo* info, void* self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* exception, UINT* argument_error) {
  if (!params || params->cNamedArgs > 1) return info->Invoke(self, id, flags, params, result, exception, argument_error);
  TYPEATTR* attributes = nullptr;
  HRESULT status = info->GetTypeAttr(&attributes);
  if (FAILED(status)) return status;
  FUNCDESC* function = nullptr;
  for (int i = 0; i < attributes->cFuncs && !function; ++i) {
    if (FAILED(info->GetFuncDesc(i, &function))) break;
    if (function->memid != id || !(function->invkind & flags)) {
      info->ReleaseFuncDesc(function);
      function = nullptr;
    }
  }
  info->ReleaseTypeAttr(attributes);
  if (!function) return info->Invoke(self, id, flags, params, result, exception, argument_error);

  // rgvarg holds the arguments last first; named ones (a property write's value) lead.
  const UINT named = params->cNamedArgs, given = params->cArgs - named;
  int declared = function->cParams;
  if (declared > 0 && (function->lprgelemdescParam[declared - 1].paramdesc.wParamFlags & PARAMFLAG_FRETVAL)) --declared;
  UINT total = given;
  // Omitted trailing optional parameters are passed as omitted, so they get the rules below.
  while (named == 0 && static_cast<int>(total) < declared &&
         (function->lprgelemdescParam[total].paramdesc.wParamFlags & PARAMFLAG_FOPT))
    ++total;
  std::vector<VARIANTARG> arguments(total + named);
  for (UINT i = 0; i < named; ++i) arguments[i] = params->rgvarg[i];
  for (UINT p = 0; p < total; ++p) {
    VARIANTARG& slot = arguments[named + total - 1 - p];
    if (p < given) {
      slot = params->rgvarg[named + given - 1 - p];
    } else {
      V_VT(&slot) = VT_ERROR;
      V_ERROR(&slot) = DISP_E_PARAMNOTFOUND;
    }
  }
  std::vector<VariantValue> converted(total);
  for (UINT p = 0; p < total && p < static_cast<UINT>(declared) && SUCCEEDED(status); ++p) {
    const UINT at = named + total - 1 - p;
    VARIANTARG& argument = arguments[at];
    const TYPEDESC& type = function->lprgelemdescParam[p].tdesc;
    const bool optional = function->lprgelemdescParam[p].paramdesc.wParamFlags & PARAMFLAG_FOPT;
    const bool omitted = V_VT(&argument) == VT_ERROR && V_ERROR(&argument) == DISP_E_PARAMNOTFOUND;
    if (omitted && optional && type.vt == VT_BSTR) {
      // An omitted optional text reads as "".
      V_VT(&converted[p]) = VT_BSTR;
      V_BSTR(&converted[p]) = SysAllocString(L"");
      argument = converted[p];
    } else if (type.vt == VT_PTR && V_VT(&argument) == (VT_BYREF | VT_VARIANT) && is_scalar(type.lptdesc->vt)) {
      // A script's variable for a typed by-reference parameter: converted as a
      // literal into a temporary, so the caller's variable is never written.
      VariantValue value;
      status = VariantCopyInd(&value, V_VARIANTREF(&argument));
      if (SUCCEEDED(status)) status = VariantChangeType(&converted[p], &value, 0, type.lptdesc->vt);
      if (FAILED(status)) {
        if (argument_error) *argument_error = at;
        status = status == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
        break;
      }
      V_VT(&argument) = VT_BYREF | type.lptdesc->vt;
      V_BYREF(&argument) = &V_I4(&converted[p]);  // every scalar starts at the union
    }
  }
  info->ReleaseFuncDesc(function);
  if (FAILED(status)) return status;
  DISPPARAMS adjusted = *params;
  adjusted.rgvarg = arguments.data();
  adjusted.cArgs = static_cast<UINT>(arguments.size());
  return info->Invoke(self, id, flags, &adjusted, result, exception, argument_error);
}

void SlotArgs::add(VARIANT* v) {
  if (!v) {
    push(Variant::missing());
    return;
  }
  if (used_cells_ == cells_.size()) raise(ErrorNumber::OutOfMemory);
  Cell& cell = cells_[used_cells_++];
  cell.value = core_of(*v);
  cell.original = cell.value;
  cell.caller = v;
  push(Variant::by_ref(cell.value));
}

void SlotArgs::write_back() {
  for (size_t i = 0; i < used_cells_; ++i) {
    Cell& cell = cells_[i];
    if (cell.value == cell.original) continue;
    VariantValue value;
    store(cell.value, &value);
    VARIANT* target = V_VT(cell.caller) == (VT_BYREF | VT_VARIANT) ? V_VARIANTREF(cell.caller) : cell.caller;
    VariantClear(target);
    *target = value;
    V_VT(&value) = VT_EMPTY;  // moved
  }
}

void clear_out(BSTR* out) { *out = nullptr; }
void clear_out(short* out) { *out = 0; }
void clear_out(LONG* out) { *out = 0; }
void clear_out(float* out) { *out = 0; }
void clear_out(double* out) { *out = 0; }
void clear_out(VARIANT* out) { VariantInit(out); }

void store_result(const Variant& value, BSTR* out) { *out = bstr_of(to_text(value)); }
void store_result(const Variant& value, short* out) {
  if (const Bool16* truth = value.if_a<Bool16>())
    *out = truth->bits;
  else
    *out = to_int16(value);
}
void store_result(const Variant& value, LONG* out) { *out = to_int32(value); }
void store_result(const Variant& value, float* out) {
  // A Float32 as its bits: a float returned by value comes back through the
  // x87 stack on 32-bit x86, which would quiet a signalling NaN.
  if (const float* bits = value.if_a<float>()) {
    std::memcpy(out, bits, sizeof *out);
    return;
  }
  *out = to_float32(value);
}
void store_result(const Variant& value, double* out) { *out = to_float64(value); }
void store_result(const Variant& value, VARIANT* out) { store(value, out); }

namespace {

// IEnumVARIANT over a core enumerator.
class EnumServer final : public ServerBase<IEnumVARIANT> {
 public:
  explicit EnumServer(Ref<Enumerator> core) : ServerBase(std::move(core)) {}
  HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* out, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!out) return E_POINTER;
    ULONG done = 0;
    const HRESULT status = guarded(IID_IEnumVARIANT, u"", [&] {
      VariantArray elements;
      cursor().Next(count, elements);
      for (; done < elements.size(); ++done) {
        VariantInit(&out[done]);
        store(elements[done], &out[done]);
      }
    });
    if (FAILED(status)) {
      for (ULONG i = 0; i < done; ++i) VariantClear(&out[i]);
      return status;
    }
    if (fetched) *fetched = done;
    return done == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    bool all = false;
    const HRESULT status = guarded(IID_IEnumVARIANT, u"", [&] { all = cursor().Skip(count); });
    return FAILED(status) ? status : all ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    return guarded(IID_IEnumVARIANT, u"", [&] { cursor().Reset(); });
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return guarded(IID_IEnumVARIANT, u"", [&] {
      ComRef<IUnknown> clone(com_of(cursor().Clone()));
      check(clone->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(out)));
    });
  }

 private:
  bool answers(REFIID iid) const override { return iid == IID_IEnumVARIANT; }
  Enumerator& cursor() const noexcept { return static_cast<Enumerator&>(core()); }
};

// IDispatch answered from a core object's member table through the late-bound
// call of the binding (the keyed collection: Item 0, Add, Count, Remove, _NewEnum -4).
class TableServer final : public ServerBase<IDispatch> {
 public:
  explicit TableServer(ObjectRef core) : ServerBase(std::move(core)) {}
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
    if (out) *out = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids) return E_POINTER;
    HRESULT status = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      int32_t dispid = 0;
      // Named arguments are not offered: only the member's name is known. Names
      // are plain strings here, not BSTRs.
      if (i == 0 && binding::dispid_of(core(), Text(reinterpret_cast<const char16_t*>(names[0])), dispid) == status::kOk)
        ids[0] = dispid;
      else
        status = DISP_E_UNKNOWNNAME;
    }
    return status;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argument_error) override {
    binding::CallResult outcome;
    const UINT count = params ? params->cArgs : 0, named = params ? params->cNamedArgs : 0;
    const HRESULT converted = guarded(IID_IDispatch, u"", [&] {
      VariantArray arguments;
      for (UINT i = named; i < count; ++i) arguments.push_back(core_of(params->rgvarg[count - 1 - (i - named)]));
      for (UINT i = 0; i < named; ++i) arguments.push_back(core_of(params->rgvarg[i]));  // a write's value
      uint16_t kind = flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET);
      if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) kind = binding::kPropertyPut;
      outcome = binding::call(core_ref(), id, kind, arguments);
      if (outcome.ok() && result) {
        VariantInit(result);
        store(outcome.value, result);
      }
    });
    if (FAILED(converted)) return converted;
    if (outcome.status == status::kException) {
      if (exception) {
        *exception = EXCEPINFO{};
        exception->scode = outcome.error_status;
        exception->bstrSource = library_name();
        exception->bstrDescription = SysAllocStringLen(
            reinterpret_cast<const OLECHAR*>(outcome.description.data()), static_cast<UINT>(outcome.description.size()));
      }
      return DISP_E_EXCEPTION;
    }
    if (outcome.argument >= 0 && argument_error) *argument_error = count - 1 - static_cast<UINT>(outcome.argument);
    return outcome.status;
  }

 private:
  bool answers(REFIID iid) const override { return iid == IID_IDispatch; }
};

}  // namespace

IUnknown* make_enum_server(Ref<Enumerator> core) { return static_cast<IEnumVARIANT*>(new EnumServer(std::move(core))); }
IUnknown* make_table_server(ObjectRef core) { return static_cast<IDispatch*>(new TableServer(std::move(core))); }

}  // namespace tqmapper::server
