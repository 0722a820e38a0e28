#include "servers.h"

#include <algorithm>
#include <cstring>
#include <optional>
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

bool is_scalar(VARTYPE type) {
  switch (type) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR: case VT_BOOL:
    case VT_UI1: case VT_I1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

// What invoke_typed needs of one parameter, read once from its type description.
struct ParamRule {
  bool optional = false;
  bool optional_text = false;  // an optional BSTR
  bool by_ref_scalar = false;  // a typed by-reference parameter of a scalar type
  VARTYPE pointee = VT_EMPTY;  // its type
};

// One member's dispatch identifier, kinds of call and parameters, its result left out.
struct Signature {
  MEMBERID id;
  WORD kind;
  std::vector<ParamRule> params;
};

// The type library embedded in this module, the type information of each
// class's default interface and its members' signatures, loaded on first use.
// Guarded by a lock: objects of several apartments may ask at once.
struct TypeInfoCache {
  SRWLOCK lock = SRWLOCK_INIT;
  ITypeLib* library = nullptr;
  std::vector<ITypeInfo*> interfaces, dispatches;
  std::vector<std::vector<Signature>> signatures;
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
    signatures.assign(classes.size(), {});
    for (size_t i = 0; i < classes.size(); ++i) {
      ITypeInfo* info = nullptr;
      if (FAILED(library->GetTypeInfoOfGuid(native_guid(classes[i].interface_id), &info))) continue;
      dispatches[i] = info;
      HREFTYPE vtable = 0;
      ITypeInfo* interface_info = nullptr;
      // A dual interface's vtable side is its implemented type -1.
      if (SUCCEEDED(info->GetRefTypeOfImplType(-1, &vtable)) && SUCCEEDED(info->GetRefTypeInfo(vtable, &interface_info))) {
        interfaces[i] = interface_info;
        signatures[i] = signatures_of(interface_info);
      }
    }
  }
  static std::vector<Signature> signatures_of(ITypeInfo* info) {
    std::vector<Signature> all;
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes))) return all;
    for (int i = 0; i < attributes->cFuncs; ++i) {
      FUNCDESC* function = nullptr;
      if (FAILED(info->GetFuncDesc(i, &function))) continue;
      Signature s{function->memid, static_cast<WORD>(function->invkind), {}};
      for (int p = 0; p < function->cParams; ++p) {
        const ELEMDESC& element = function->lprgelemdescParam[p];
        const USHORT param_flags = element.paramdesc.wParamFlags;
        if (param_flags & PARAMFLAG_FRETVAL) break;
        ParamRule rule;
        rule.optional = param_flags & PARAMFLAG_FOPT;
        rule.optional_text = rule.optional && element.tdesc.vt == VT_BSTR;
        if (element.tdesc.vt == VT_PTR && is_scalar(element.tdesc.lptdesc->vt)) {
          rule.by_ref_scalar = true;
          rule.pointee = element.tdesc.lptdesc->vt;
        }
        s.params.push_back(rule);
      }
      info->ReleaseFuncDesc(function);
      all.push_back(std::move(s));
    }
    info->ReleaseTypeAttr(attributes);
    return all;
  }
  void unload() {
    AcquireSRWLockExclusive(&lock);
    for (ITypeInfo* info : interfaces)
      if (info) info->Release();
    for (ITypeInfo* info : dispatches)
      if (info) info->Release();
    interfaces.clear();
    dispatches.clear();
    signatures.clear();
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

const Text& programmatic_id_of(size_t class_index) {
  static const std::vector<Text> ids = [] {
    std::vector<Text> all;
    for (const binding::ClassEntry& entry : binding::classes()) all.push_back(programmatic_id(entry));
    return all;
  }();
  return ids[class_index];
}

Text programmatic_id(const binding::ClassEntry& entry) {
  return text_from_utf8(binding::library().name) + u"." + text_from_utf8(entry.name);
}

HRESULT invoke_typed(size_t class_index, void* self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* exception, UINT* argument_error) {
  ITypeInfo* info = interface_type_info(class_index);
  if (!info) return TYPE_E_CANTLOADLIBRARY;
  const Signature* function = nullptr;
  if (params && params->cNamedArgs <= 1 && class_index < type_infos.signatures.size())
    for (const Signature& s : type_infos.signatures[class_index])
      if (s.id == id && (s.kind & flags)) function = &s;
  if (!function) return info->Invoke(self, id, flags, params, result, exception, argument_error);

  // rgvarg holds the arguments last first; named ones (a property write's value) lead.
  const UINT named = params->cNamedArgs, given = params->cArgs - named;
  const UINT declared = static_cast<UINT>(function->params.size());
  // Omitted trailing optional parameters are passed as omitted, so they get the rules below.
  UINT total = given;
  while (named == 0 && total < declared && function->params[total].optional) ++total;
  auto argument_at = [&](UINT p) -> const VARIANTARG* {
    return p < given ? &params->rgvarg[named + given - 1 - p] : nullptr;
  };
  // Most calls need nothing of this: the platform's own rules serve them as they are.
  bool adjust = false;
  for (UINT p = 0; p < total && p < declared && !adjust; ++p) {
    const ParamRule& rule = function->params[p];
    const VARIANTARG* argument = argument_at(p);
    const bool omitted = !argument || (V_VT(argument) == VT_ERROR && V_ERROR(argument) == DISP_E_PARAMNOTFOUND);
    adjust = (omitted && rule.optional_text) || (argument && rule.by_ref_scalar && V_VT(argument) == (VT_BYREF | VT_VARIANT));
  }
  if (!adjust) return info->Invoke(self, id, flags, params, result, exception, argument_error);

  std::vector<VARIANTARG> arguments(total + named);
  for (UINT i = 0; i < named; ++i) arguments[i] = params->rgvarg[i];
  for (UINT p = 0; p < total; ++p) {
    VARIANTARG& slot = arguments[named + total - 1 - p];
    if (const VARIANTARG* argument = argument_at(p)) {
      slot = *argument;
    } else {
      V_VT(&slot) = VT_ERROR;
      V_ERROR(&slot) = DISP_E_PARAMNOTFOUND;
    }
  }
  std::vector<VariantValue> converted(total);
  HRESULT status = S_OK;
  for (UINT p = 0; p < total && p < declared; ++p) {
    const UINT at = named + total - 1 - p;
    VARIANTARG& argument = arguments[at];
    const ParamRule& rule = function->params[p];
    const bool omitted = V_VT(&argument) == VT_ERROR && V_ERROR(&argument) == DISP_E_PARAMNOTFOUND;
    if (omitted && rule.optional_text) {
      // An omitted optional text reads as "".
      V_VT(&converted[p]) = VT_BSTR;
      V_BSTR(&converted[p]) = SysAllocString(L"");
      argument = converted[p];
    } else if (rule.by_ref_scalar && V_VT(&argument) == (VT_BYREF | VT_VARIANT)) {
      // A script's variable for a typed by-reference parameter: converted as a
      // literal into a temporary, so the caller's variable is never written.
      VariantValue value;
      status = VariantCopyInd(&value, V_VARIANTREF(&argument));
      if (SUCCEEDED(status)) status = VariantChangeType(&converted[p], &value, 0, rule.pointee);
      if (FAILED(status)) {
        if (argument_error) *argument_error = at;
        return status == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
      }
      V_VT(&argument) = VT_BYREF | rule.pointee;
      V_BYREF(&argument) = &V_I4(&converted[p]);  // every scalar starts at the union
    }
  }
  DISPPARAMS adjusted = *params;
  adjusted.rgvarg = arguments.data();
  adjusted.cArgs = static_cast<UINT>(arguments.size());
  return info->Invoke(self, id, flags, &adjusted, result, exception, argument_error);
}

namespace {

// The platform type of a declared parameter type; VT_EMPTY for those passed as they are.
VARTYPE platform_type(binding::Type type) {
  switch (type) {
    case binding::Type::Text: return VT_BSTR;
    case binding::Type::Bool16: return VT_BOOL;
    case binding::Type::Int16: return VT_I2;
    case binding::Type::Int32: return VT_I4;
    case binding::Type::Float32: return VT_R4;
    case binding::Type::Float64: return VT_R8;
    default: return VT_EMPTY;
  }
}

// The platform value of a member's result, as ITypeInfo::Invoke hands back the
// retval of the declared type.
void store_declared(const Variant& value, binding::Type type, VARIANT* out) {
  switch (type) {
    case binding::Type::Text: V_BSTR(out) = bstr_of(to_text(value)); V_VT(out) = VT_BSTR; return;
    case binding::Type::Bool16: store_result(value, &V_BOOL(out)); V_VT(out) = VT_BOOL; return;
    case binding::Type::Int16: store_result(value, &V_I2(out)); V_VT(out) = VT_I2; return;
    case binding::Type::Int32: store_result(value, &V_I4(out)); V_VT(out) = VT_I4; return;
    case binding::Type::Float32: store_result(value, &V_R4(out)); V_VT(out) = VT_R4; return;
    case binding::Type::Float64: store_result(value, &V_R8(out)); V_VT(out) = VT_R8; return;
    case binding::Type::Enumerator: {
      V_UNKNOWN(out) = com_of(to_object(value));
      V_VT(out) = VT_UNKNOWN;
      return;
    }
    case binding::Type::Object:
    case binding::Type::Class:
    case binding::Type::Dictionary: {
      const ObjectRef object = to_object(value);
      IDispatch* dispatch = dispatch_of(object);
      if (object && !dispatch) raise(ErrorNumber::TypeMismatch);
      V_DISPATCH(out) = dispatch;
      V_VT(out) = VT_DISPATCH;
      return;
    }
    case binding::Type::Variant: store(value, out); return;
    case binding::Type::Void: return;
  }
}

}  // namespace

HRESULT invoke_member(size_t class_index, Object& core, void* self, DISPID id, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argument_error) {
  // The platform's dispatcher refuses a call without its parameter block.
  if (!params) return E_INVALIDARG;
  auto platform = [&] { return invoke_typed(class_index, self, id, flags, params, result, exception, argument_error); };
  const binding::ClassEntry& entry = binding::classes()[class_index];
  const bool put = flags == DISPATCH_PROPERTYPUT;
  const binding::Member* member =
      (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == flags && flags != 0
          ? entry.members().find(id, static_cast<binding::CallKind>(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)))
      : put ? entry.members().find(id, binding::kPropertyPut)
            : nullptr;
  if (!member || !member->entry) return platform();
  const UINT declared = static_cast<UINT>(member->params.size());
  const UINT named = params->cNamedArgs, count = params->cArgs;
  if (put ? named != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT || count != 1 : named != 0) return platform();
  if (count > declared) return platform();
  for (UINT p = count; p < declared; ++p)
    if (!member->params[p].optional) return platform();

  // Conversions, and the marker of an omitted Variant; SlotArgs holds as many.
  // Only those used are cleared: the platform's VariantClear is a call each.
  VARIANT converted[8];
  size_t used = 0;
  struct ClearUsed {
    VARIANT* all;
    size_t& used;
    ~ClearUsed() {
      for (size_t i = 0; i < used; ++i) VariantClear(&all[i]);
    }
  } clear_used{converted, used};
  std::optional<SlotArgs> slot_args;
  try {
  SlotArgs& call = slot_args.emplace(*member);
  for (UINT p = 0; p < declared; ++p) {
    const binding::Param& param = member->params[p];
    VARIANT* argument = p < count ? &params->rgvarg[count - 1 - p] : nullptr;
    const bool omitted = !argument || (V_VT(argument) == VT_ERROR && V_ERROR(argument) == DISP_E_PARAMNOTFOUND);
    if (param.type == binding::Type::Variant) {
      if (!argument) {
        VARIANT& marker = converted[used++];
        V_VT(&marker) = VT_ERROR;
        V_ERROR(&marker) = DISP_E_PARAMNOTFOUND;
        argument = &marker;
      }
      // By reference: the caller's variable itself (or the argument, for a value).
      if (param.by_ref)
        call.add(V_VT(argument) == (VT_BYREF | VT_VARIANT) ? V_VARIANTREF(argument) : argument);
      else
        call.add_value(core_of(*argument));
      continue;
    }
    const VARTYPE type = platform_type(param.type);
    if (type == VT_EMPTY) return platform();
    if (omitted) {
      if (!(param.optional && param.type == binding::Type::Text)) return platform();
      call.add_value(Variant(Text()));
      continue;
    }
    // A script's variable for a typed by-reference parameter is read as a literal.
    const VARIANT* source = V_VT(argument) == (VT_BYREF | VT_VARIANT) && param.by_ref ? V_VARIANTREF(argument) : argument;
    if (V_VT(source) & VT_BYREF) return platform();
    if (V_VT(source) != type) {
      VARIANT& changed = converted[used++];
      VariantInit(&changed);
      if (FAILED(VariantChangeType(&changed, const_cast<VARIANT*>(source), 0, type))) return platform();
      source = &changed;
    }
    switch (type) {
      case VT_BSTR: call.add(V_BSTR(source)); break;
      case VT_BOOL: call.add(V_BOOL(source)); break;
      case VT_I2: call.add(V_I2(source)); break;
      case VT_I4: call.add(V_I4(source)); break;
      case VT_R4: call.add_value(Variant::float32_bits(&V_R4(source))); break;
      case VT_R8: call.add(V_R8(source)); break;
    }
  }
  } catch (...) {
    return platform();  // nothing has run yet
  }
  SlotArgs& call = *slot_args;
  const Text& source = programmatic_id_of(class_index);
  if (result) VariantInit(result);
  const HRESULT status = guarded(native_guid(entry.interface_id), source, [&] {
    const binding::Args member_args = call.args();
    const Variant value = member->entry(core, member_args);
    call.write_back();
    if (result) store_declared(value, member->result, result);
  });
  if (SUCCEEDED(status)) return status;
  // A member's failure reaches a late-bound caller as the platform's dispatcher
  // reports it: an exception filled from the error information the member set,
  // which that takes off the thread (without EXCEPINFO it stays there).
  if (exception) {
    *exception = EXCEPINFO{};
    exception->scode = status;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
      info->GetSource(&exception->bstrSource);
      info->GetDescription(&exception->bstrDescription);
      info->GetHelpFile(&exception->bstrHelpFile);
      info->GetHelpContext(&exception->dwHelpContext);
      info->Release();
    }
  }
  return DISP_E_EXCEPTION;
}

void SlotArgs::add(VARIANT* v) {
  if (!v) {
    push(Variant::missing());
    return;
  }
  Cell& cell = *new (cells() + used_cells_) Cell;
  ++used_cells_;
  cell.value = core_of(*v);
  cell.original = cell.value;
  cell.caller = v;
  push(Variant::by_ref(cell.value));
}

void SlotArgs::write_back() {
  for (size_t i = 0; i < used_cells_; ++i) {
    Cell& cell = cells()[i];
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
      if (count == 1) {  // For Each asks one at a time: no array for it
        Variant element;
        if (!cursor().next(element)) return;
        VariantInit(&out[0]);
        store(element, &out[0]);
        done = 1;
        return;
      }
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
