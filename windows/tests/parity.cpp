// The differential test's Windows client: runs the table of late-bound cases
// through IDispatch on the registered DLL (and the platform's own dictionary
// where the library hands it out), printing what tqmapper-parity prints for
// the Linux dispatcher.
//   parity.exe TABLE
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>

#include "parity/script.h"

namespace {

// Drives the registered COM classes through IDispatch and turns what comes back into
// parity::Value, a form free of VARIANT. parity::run walks the table and calls the backend;
// literals enter the numbered VARIANT slots through native, results leave them through neutral,
// and creation, calls and enumeration read and overwrite the same slots. resize has to make a slot
// before another operation names it, since at() throws on an index out of range. Enumeration
// cursors are kept beside the slots, keyed by variable number, so new_enum must succeed on a
// variable before next can advance it.
parity::Value neutral(const VARIANT& value);

parity::Value neutral_array(SAFEARRAY* array) {
  parity::Value out;
  out.kind = parity::Value::Array;
  // These starting bounds describe an empty range, so if the bounds cannot be read the loop does
  // not run. Both bounds are inclusive: 0 and 2 give three elements. The lower bound itself is not
  // recorded.
  LONG low = 0, high = -1;
  SafeArrayGetLBound(array, 1, &low);
  SafeArrayGetUBound(array, 1, &high);
  for (LONG i = low; i <= high; ++i) {
    VARIANT element;
    VariantInit(&element);
    // SafeArrayGetElement hands over a copy, which is why each round clears the element after
    // converting it.
    SafeArrayGetElement(array, &i, &element);
    out.elements.push_back(neutral(element));
    VariantClear(&element);
  }
  return out;
}

parity::Value neutral(const VARIANT& value) {
  parity::Value out;
  // A reference is followed to the VARIANT behind it, so it reads the same as the variable itself.
  // Only this exact combination is followed; a reference to a typed value falls through to the
  // default case.
  if (V_VT(&value) == (VT_BYREF | VT_VARIANT)) return neutral(*V_VARIANTREF(&value));
  if (V_VT(&value) == (VT_ARRAY | VT_VARIANT)) return neutral_array(V_ARRAY(&value));
  switch (V_VT(&value)) {
    case VT_EMPTY: out.kind = parity::Value::Empty; break;
    case VT_NULL: out.kind = parity::Value::Null; break;
    case VT_I2: out = parity::Value::number(parity::Value::Int16, V_I2(&value)); break;
    case VT_I4: out = parity::Value::number(parity::Value::Int32, V_I4(&value)); break;
    case VT_BOOL: out = parity::Value::number(parity::Value::Bool16, V_BOOL(&value)); break;
    case VT_R4: {
      // Floating values are compared as bit patterns, not as printed decimals, so negative zero
      // and NaN payloads stay distinct. 1.0f becomes 0x3F800000.
      uint32_t bits;
      std::memcpy(&bits, &V_R4(&value), 4);
      out.kind = parity::Value::Float32;
      out.bits = bits;
      break;
    }
    case VT_R8: out.kind = parity::Value::Float64; std::memcpy(&out.bits, &V_R8(&value), 8); break;
    case VT_DATE: out.kind = parity::Value::Date; std::memcpy(&out.bits, &V_DATE(&value), 8); break;
    case VT_BSTR:
      out.kind = parity::Value::Text;
      // A null BSTR means an empty string, so the text just stays empty. Taking the length from
      // SysStringLen keeps embedded null characters.
      if (V_BSTR(&value)) out.text.assign(reinterpret_cast<const char16_t*>(V_BSTR(&value)), SysStringLen(V_BSTR(&value)));
      break;
    case VT_ERROR:
      // Automation passes an omitted optional argument as this one error code. Any other error
      // becomes Other with the number 10, the value of VT_ERROR, and its code is dropped.
      if (V_ERROR(&value) == DISP_E_PARAMNOTFOUND) {
        out.kind = parity::Value::Missing;
        break;
      }
      out = parity::Value::number(parity::Value::Other, VT_ERROR);
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      out.kind = parity::Value::Object;
      IUnknown* object = V_UNKNOWN(&value);
      if (object) {
        // Identity is the IUnknown pointer.
        IUnknown* identity = nullptr;
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        out.object = identity;
        // The reference is given back at once, so the stored pointer serves for comparison only
        // and must not be called through.
        if (identity) identity->Release();
      }
      break;
    }
    default: out = parity::Value::number(parity::Value::Other, V_VT(&value));
  }
  return out;
}

void native(const parity::Value& v, VARIANT* out) {
  // The target must already be an initialized VARIANT, as its old content is freed here. It is
  // then VT_EMPTY, so the Empty case has nothing left to do.
  VariantClear(out);
  switch (v.kind) {
    case parity::Value::Empty: break;
    case parity::Value::Null: V_VT(out) = VT_NULL; break;
    case parity::Value::Missing: V_VT(out) = VT_ERROR; V_ERROR(out) = DISP_E_PARAMNOTFOUND; break;
    case parity::Value::Int16: V_VT(out) = VT_I2; V_I2(out) = static_cast<SHORT>(v.integer); break;
    case parity::Value::Int32: V_VT(out) = VT_I4; V_I4(out) = static_cast<LONG>(v.integer); break;
    case parity::Value::Bool16: V_VT(out) = VT_BOOL; V_BOOL(out) = static_cast<VARIANT_BOOL>(v.integer); break;
    case parity::Value::Float32: {
      const uint32_t bits = static_cast<uint32_t>(v.bits);
      V_VT(out) = VT_R4;
      std::memcpy(&V_R4(out), &bits, 4);
      break;
    }
    case parity::Value::Float64: V_VT(out) = VT_R8; std::memcpy(&V_R8(out), &v.bits, 8); break;
    case parity::Value::Date: V_VT(out) = VT_DATE; std::memcpy(&V_DATE(out), &v.bits, 8); break;
    case parity::Value::Text:
      V_VT(out) = VT_BSTR;
      // The explicit length keeps embedded nulls, and the BSTR is a copy owned by the VARIANT.
      V_BSTR(out) = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(v.text.data()), static_cast<UINT>(v.text.size()));
      break;
    // A literal object can only be the null one; live objects enter a slot through create, call,
    // new_enum or next.
    case parity::Value::Object: V_VT(out) = VT_DISPATCH; V_DISPATCH(out) = nullptr; break;
    default: break;
  }
}

// A VARIANT that clears itself.
struct VariantHolder : VARIANT {
  VariantHolder() { VariantInit(this); }
  // A bitwise copy would make two holders free the same string or object.
  VariantHolder(const VariantHolder&) = delete;
  VariantHolder& operator=(const VariantHolder&) = delete;
  ~VariantHolder() { VariantClear(this); }
};
// An array of holders is passed to Invoke as an array of VARIANT, so both must have the same
// stride. A data member added to the holder would break that.
static_assert(sizeof(VariantHolder) == sizeof(VARIANT));

class DispatchBackend final : public parity::Backend {
 public:
  ~DispatchBackend() override { clear(); }
  void resize(int variables) override {
    while (static_cast<int>(variables_.size()) > variables) {
      VariantClear(&variables_.back());
      variables_.pop_back();
    }
    while (static_cast<int>(variables_.size()) < variables) {
      variables_.emplace_back();
      VariantInit(&variables_.back());
    }
  }
  void clear() override {
    for (auto& [slot, cursor] : enumerators_) cursor->Release();
    enumerators_.clear();
    // The slots are emptied but not removed; only resize changes how many there are.
    for (VARIANT& v : variables_) VariantClear(&v);
  }
  void assign(int variable, const parity::Value& literal) override { native(literal, &at(variable)); }
  void copy(int to, int from) override {
    if (to != from) VariantCopy(&at(to), &at(from));
  }
  parity::Value read(int variable) override { return neutral(at(variable)); }
  parity::Outcome create(int variable, const std::string& class_name) override {
    const std::wstring progid = L"TQMapperUtils380." + std::wstring(class_name.begin(), class_name.end());
    CLSID clsid;
    HRESULT status = CLSIDFromProgID(progid.c_str(), &clsid);
    IDispatch* object = nullptr;
    if (SUCCEEDED(status))
      status = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&object));
    if (FAILED(status)) return parity::Outcome::failed(parity::Outcome::DispatchFailed, static_cast<uint32_t>(status));
    VARIANT& v = at(variable);
    // Reached only after the object exists, so a failed creation leaves the variable's old value
    // in place. The reference from CoCreateInstance moves into the slot without another AddRef.
    VariantClear(&v);
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = object;
    return {};
  }
  parity::Outcome call(int result, int target, const std::u16string& member, parity::CallKind kind,
                       const std::vector<parity::Argument>& arguments) override {
    IDispatch* object = dispatch_in(target);
    if (!object) return parity::Outcome::failed(parity::Outcome::MemberFailed, 0x800A005Bu);
    std::wstring name(member.begin(), member.end());
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    HRESULT status = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(status)) return parity::Outcome::failed(parity::Outcome::DispatchFailed, static_cast<uint32_t>(status));
    // rgvarg holds the arguments last first. A value is passed as a copy of
    // its own: Wine's dispatcher writes an [in, out] parameter's value back
    // into the argument, freeing what it held.
    std::vector<VariantHolder> args(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) {
      // With three arguments, the first goes to slot 2 and the last to slot 0.
      VARIANTARG& slot = args[arguments.size() - 1 - i];
      if (arguments[i].by_reference) {
        V_VT(&slot) = VT_BYREF | VT_VARIANT;
        // The argument points at the variable's own slot, so what the member writes lands there
        // directly. Clearing the holder later does not free a value it merely refers to.
        V_VARIANTREF(&slot) = &at(arguments[i].variable);
      } else {
        VariantCopy(&slot, &at(arguments[i].variable));
      }
    }
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params = {args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    if (kind == parity::CallKind::Put) {
      flags = DISPATCH_PROPERTYPUT;
      // A property write must name its new value DISPID_PROPERTYPUT, and named arguments come
      // first in rgvarg. The reversed order above already puts the last argument, the new value,
      // there.
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
    } else if (kind == parity::CallKind::Method) {
      flags = DISPATCH_METHOD;
    }
    VARIANT value;
    VariantInit(&value);
    EXCEPINFO exception = {};
    UINT argument_error = 0;
    status = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &value, &exception, &argument_error);
    parity::Outcome o;
    if (status == DISP_E_EXCEPTION) {
      // A server may postpone filling in the exception, so this has to run before any of its
      // fields is read.
      if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
      o.kind = parity::Outcome::MemberFailed;
      // A full scode wins; otherwise the short code is lifted into an HRESULT, so a wCode of 5
      // gives 0x800A0005.
      o.status = static_cast<uint32_t>(exception.scode ? exception.scode : exception.wCode + 0x800A0000u);
      SysFreeString(exception.bstrDescription);
      SysFreeString(exception.bstrSource);
      SysFreeString(exception.bstrHelpFile);
    } else if (FAILED(status)) {
      o.kind = parity::Outcome::DispatchFailed;
      o.status = static_cast<uint32_t>(status);
    } else if (result >= 0) {
      VARIANT& r = at(result);
      VariantClear(&r);
      // Ownership moves bit for bit, and the early return skips the VariantClear below, which
      // would free what the slot now holds. The slot is cleared only after Invoke, so the result
      // may go into the variable that held the target. A negative result number discards the
      // value.
      r = value;
      return o;
    }
    VariantClear(&value);
    return o;
  }
  parity::Outcome new_enum(int variable, int target) override {
    IDispatch* object = dispatch_in(target);
    if (!object) return parity::Outcome::failed(parity::Outcome::MemberFailed, 0x800A005Bu);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    HRESULT status = object->Invoke(DISPID_NEWENUM, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                    &none, &value, nullptr, nullptr);
    if (FAILED(status)) return parity::Outcome::failed(parity::Outcome::DispatchFailed, static_cast<uint32_t>(status));
    IEnumVARIANT* cursor = nullptr;
    if (V_VT(&value) == VT_UNKNOWN || V_VT(&value) == VT_DISPATCH)
      status = V_UNKNOWN(&value)->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&cursor));
    else
      status = DISP_E_TYPEMISMATCH;
    if (FAILED(status)) {
      VariantClear(&value);
      return parity::Outcome::failed(parity::Outcome::DispatchFailed, static_cast<uint32_t>(status));
    }
    VARIANT& v = at(variable);
    // The target's object has done its work by now, so the loop variable may be the target's own
    // slot.
    VariantClear(&v);
    v = value;  // the variable holds the enumerator object itself
    auto found = enumerators_.find(variable);
    // The map owns a reference separate from the variable's, so a cursor being replaced must be
    // released here.
    if (found != enumerators_.end()) found->second->Release();
    enumerators_[variable] = cursor;
    return {};
  }
  parity::Outcome next(int variable, int enumerator, bool& fetched) override {
    fetched = false;
    auto found = enumerators_.find(enumerator);
    if (found == enumerators_.end()) return parity::Outcome::failed(parity::Outcome::DispatchFailed, static_cast<uint32_t>(DISP_E_TYPEMISMATCH));
    VARIANT element;
    VariantInit(&element);
    ULONG count = 0;
    const HRESULT status = found->second->Next(1, &element, &count);
    if (FAILED(status)) return parity::Outcome::failed(parity::Outcome::DispatchFailed, static_cast<uint32_t>(status));
    // The end of the sequence is S_FALSE, a success code that the FAILED test lets through. It is
    // reported as no failure with fetched false, and the variable keeps its last value.
    fetched = status == S_OK && count == 1;
    if (fetched) {
      VARIANT& v = at(variable);
      VariantClear(&v);
      v = element;
    }
    return {};
  }

 private:
  VARIANT& at(int variable) { return variables_.at(static_cast<size_t>(variable)); }
  IDispatch* dispatch_in(int variable) {
    VARIANT& v = at(variable);
    // The pointer is borrowed from the slot without AddRef. An object held as VT_UNKNOWN counts as
    // no target.
    return V_VT(&v) == VT_DISPATCH ? V_DISPATCH(&v) : nullptr;
  }
  std::deque<VARIANT> variables_;  // a deque: by-reference arguments point into it
  std::map<int, IEnumVARIANT*> enumerators_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: parity.exe TABLE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "parity.exe: cannot read %s\n", argv[1]);
    return 2;
  }
  std::stringstream table;
  table << in.rdbuf();
  CoInitialize(nullptr);
  std::string out;
  bool ok = false;
  {
    // This scope ends before CoUninitialize, so the backend's destructor releases its objects
    // while COM is still running.
    DispatchBackend backend;
    ok = parity::run(table.str(), backend, out);
  }
  CoUninitialize();
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Output is written even when the run fails; exit code 0 needs both a successful run and a
  // successful flush.
  return ok && std::fflush(stdout) == 0 ? 0 : 1;
}
