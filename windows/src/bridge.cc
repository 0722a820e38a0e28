/*
 * Values cross between the platform and the core here, and both directions recurse through arrays.
 * Incoming VARIANTs go through core_of, which strips references and then picks a core form by type
 * tag; outgoing values go through store, which fills an empty VARIANT that then owns what it
 * holds. Objects keep their identity through the peer pointer: com_of reuses a peer before it
 * makes an interface object, and core_of asks a pointer for its core object before it wraps it.
 * Errors travel by the thread's error information, which report sets and raise_status takes off
 * again.
 */
#include "bridge.h"

#include <atomic>

#include "binding/library.h"
#include "core/enumerator.h"
#include "servers.h"

namespace tqmapper::server {

// {C305FCC8-0937-4314-8BD0-C506D1304F39}
const IID IID_ICoreObject = {0xC305FCC8, 0x0937, 0x4314, {0x8B, 0xD0, 0xC5, 0x06, 0xD1, 0x30, 0x4F, 0x39}};

namespace {

// A client's own object (or a platform object) held by the core: it goes back
// out as the very pointer that came in.
class ForeignObject final : public Object {
 public:
  // Naming the object as its own peer is what makes com_of return this very pointer. The peer is
  // used without further checks, so the reference taken here has to last as long as the wrapper.
  explicit ForeignObject(IUnknown* object) noexcept : object_(object) {
    object_->AddRef();
    set_peer(object_);
  }
  ~ForeignObject() override { object_->Release(); }
  const char* class_name() const noexcept override { return "Object"; }

 private:
  IUnknown* object_;
};

Variant core_of_array(SAFEARRAY* array) {
  // A null array pointer reads as an array of no elements, not as a failure.
  if (!array) return Variant::array({});
  VARTYPE element = VT_EMPTY;
  // Only one-dimensional arrays whose elements are VARIANTs pass, since the loop below reads the
  // data as a flat run of VARIANTs.
  if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &element)) || element != VT_VARIANT)
    raise(ErrorNumber::TypeMismatch);
  LONG low = 0, high = -1;
  check(SafeArrayGetLBound(array, 1, &low));
  check(SafeArrayGetUBound(array, 1, &high));
  VariantArray elements;
  VARIANT* data = nullptr;
  check(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)));
  try {
    // The index counts from the start of the data, so the lower bound is dropped: bounds 1 to 3
    // read data[0] to data[2]. An empty array has its upper bound one below the lower, and the
    // loop does not run.
    for (LONG i = 0; i <= high - low; ++i) elements.push_back(core_of(data[i]));
  } catch (...) {
    // The access holds a lock on the caller's array, which could not be destroyed or resized if a
    // failing element left it locked.
    SafeArrayUnaccessData(array);
    throw;
  }
  SafeArrayUnaccessData(array);
  return Variant::array(std::move(elements));
}

// The library class of a core object, or -1: found by its class's name once,
// then by the name's address (each class names itself with one literal) in a
// cache that apartments share, each entry one word: the address and the index.
int library_class_of(const Object& object) {
  static std::atomic<uint64_t> cache[32];
  const uint64_t address = reinterpret_cast<uintptr_t>(object.class_name());
  std::atomic<uint64_t>& slot = cache[(address >> 3) % 32];
  const uint64_t entry = slot.load(std::memory_order_relaxed);
  // The top 16 bits hold the index plus one, so that a zero word means an empty slot: class 4 is
  // stored as 5 and read back as 5 - 1. Two names that share a slot overwrite each other, and the
  // address comparison then leads to a new search instead of a wrong class.
  if (entry >> 48 && (entry & 0xFFFFFFFFFFFFull) == address) return static_cast<int>(entry >> 48) - 1;
  const binding::ClassTable* table = binding::table_of(object);
  const auto& classes = binding::classes();
  for (size_t i = 0; table && i < classes.size(); ++i) {
    if (&classes[i].members() != table) continue;
    // An address that needs more than 48 bits would run into the index, so it is left out of the
    // cache and searched for each time. One word carries the whole entry, which is why relaxed
    // ordering is enough.
    if (address >> 48 == 0) slot.store(address | (uint64_t{i + 1} << 48), std::memory_order_relaxed);
    return static_cast<int>(i);
  }
  return -1;
}

// Numbers without a core type of their own become Doubles, so integers beyond 2^53 may be rounded:
// 9007199254740993 arrives as 9007199254740992.
Variant core_of_number(const VARIANT& value) {
  VariantValue converted;
  const HRESULT status = VariantChangeType(&converted, const_cast<VARIANT*>(&value), 0, VT_R8);
  if (status == DISP_E_OVERFLOW) raise(ErrorNumber::Overflow);
  if (FAILED(status)) raise(ErrorNumber::TypeMismatch);
  return Variant(V_R8(&converted));
}

}  // namespace

// The length comes from the BSTR itself, so embedded null characters survive; a null BSTR is the
// empty text.
Text text_of(BSTR text) { return text ? Text(reinterpret_cast<const char16_t*>(text), SysStringLen(text)) : Text(); }

BSTR bstr_of(TextView text) {
  BSTR result = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
  if (!result) throw std::bad_alloc();
  return result;
}

Variant core_of(const VARIANT& value) {
  if (V_VT(&value) == (VT_BYREF | VT_VARIANT)) return core_of(*V_VARIANTREF(&value));
  if (V_VT(&value) & VT_BYREF) {
    VariantValue copy;
    // The copy owns the value behind the reference and is cleared only after the inner core_of has
    // built its result.
    check(VariantCopyInd(&copy, const_cast<VARIANT*>(&value)));
    return core_of(copy);
  }
  // Arrays are told by a flag bit, which the switch on the whole tag would not match.
  if (V_VT(&value) & VT_ARRAY) return core_of_array(V_ARRAY(&value));
  switch (V_VT(&value)) {
    case VT_EMPTY: return Variant();
    case VT_NULL: return Variant::null();
    case VT_I2: return Variant(int16_t{V_I2(&value)});
    case VT_I4: return Variant(int32_t{V_I4(&value)});
    case VT_R4: return Variant(V_R4(&value));
    case VT_R8: return Variant(V_R8(&value));
    case VT_DATE: return Variant(Date{V_DATE(&value)});
    case VT_BSTR: return Variant(text_of(V_BSTR(&value)));
    case VT_BOOL: return Variant(Bool16(V_BOOL(&value)));
    // Small integers widen to a type that holds their full range: a byte of 255 stays 255, and an
    // unsigned 65535 needs the Int32 below.
    case VT_UI1: return Variant(int16_t{V_UI1(&value)});
    case VT_I1: return Variant(int16_t{V_I1(&value)});
    case VT_UI2: return Variant(int32_t{V_UI2(&value)});
    case VT_ERROR:
      if (V_ERROR(&value) == DISP_E_PARAMNOTFOUND) return Variant::missing();
      raise(ErrorNumber::TypeMismatch);
    case VT_DISPATCH: return Variant(core_of(static_cast<IUnknown*>(V_DISPATCH(&value))));
    case VT_UNKNOWN: return Variant(core_of(V_UNKNOWN(&value)));
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8:
    case VT_CY:
    case VT_DECIMAL: return core_of_number(value);
    default: raise(ErrorNumber::TypeMismatch);
  }
}

void store(const Variant& value, VARIANT* out) {
  const Variant& v = value.deref();
  switch (v.type()) {
    // The caller's VARIANT is already empty, so there is nothing to write.
    case VarType::Empty: return;
    case VarType::Null: V_VT(out) = VT_NULL; return;
    case VarType::Int16: V_VT(out) = VT_I2; V_I2(out) = *v.if_a<int16_t>(); return;
    case VarType::Int32: V_VT(out) = VT_I4; V_I4(out) = *v.if_a<int32_t>(); return;
    case VarType::Float32: V_VT(out) = VT_R4; V_R4(out) = *v.if_a<float>(); return;
    case VarType::Float64: V_VT(out) = VT_R8; V_R8(out) = *v.if_a<double>(); return;
    case VarType::Date: V_VT(out) = VT_DATE; V_DATE(out) = v.if_a<Date>()->serial; return;
    // The allocation comes before the tag: if it throws, the VARIANT is still empty and clearing
    // it frees nothing.
    case VarType::Text: V_BSTR(out) = bstr_of(*v.if_text()); V_VT(out) = VT_BSTR; return;
    case VarType::Bool16: V_VT(out) = VT_BOOL; V_BOOL(out) = v.if_a<Bool16>()->bits; return;
    case VarType::Missing: V_VT(out) = VT_ERROR; V_ERROR(out) = DISP_E_PARAMNOTFOUND; return;
    case VarType::Object: {
      // No object at all goes out as a null VT_DISPATCH; VT_UNKNOWN is only for an object that
      // offers no IDispatch. Either pointer arrives with a reference, which the VARIANT takes
      // over.
      const ObjectRef& object = *v.if_object();
      if (IDispatch* dispatch = dispatch_of(object); dispatch || !object) {
        V_VT(out) = VT_DISPATCH;
        V_DISPATCH(out) = dispatch;
      } else {
        V_VT(out) = VT_UNKNOWN;
        V_UNKNOWN(out) = com_of(object);
      }
      return;
    }
    case VarType::Array: {
      const VariantArray& elements = *v.if_array();
      SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements.size()));
      if (!array) throw std::bad_alloc();
      for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i) {
        VariantValue element;
        try {
          store(elements[i], &element);
        } catch (...) {
          // The array is not yet in the result, so nobody else would free it.
          SafeArrayDestroy(array);
          throw;
        }
        // The platform copies the element into the array, so the local one still clears its own.
        SafeArrayPutElement(array, &i, &element);
      }
      V_VT(out) = VT_ARRAY | VT_VARIANT;
      V_ARRAY(out) = array;
      return;
    }
    case VarType::ByRef: break;
  }
  raise(ErrorNumber::TypeMismatch);
}

IUnknown* com_of(const ObjectRef& object) {
  if (!object) return nullptr;
  // The peer comes first: a second interface object for the same core object would break identity
  // comparisons by the client.
  if (auto* peer = static_cast<IUnknown*>(object->peer())) {
    peer->AddRef();
    return peer;
  }
  if (const int index = library_class_of(*object); index >= 0) return make_library_server(index, object);
  if (auto* enumerator = dynamic_cast<Enumerator*>(object.get())) return make_enum_server(Ref<Enumerator>(enumerator));
  return make_table_server(object);
}

IDispatch* dispatch_of(const ObjectRef& object) {
  if (!object) return nullptr;
  // A library class's new interface object is its dual interface: no query for it.
  if (!object->peer())
    if (const int index = library_class_of(*object); index >= 0) return make_library_server(index, object);
  // The query adds the caller's reference, while the one from com_of goes when this function
  // returns.
  ComRef<IUnknown> unknown(com_of(object));
  IDispatch* dispatch = nullptr;
  if (FAILED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) return nullptr;
  return dispatch;
}

ObjectRef core_of(IUnknown* object) {
  if (!object) return nullptr;
  ComRef<ICoreObject> ours;
  if (SUCCEEDED(object->QueryInterface(IID_ICoreObject, reinterpret_cast<void**>(ours.put()))))
    return ObjectRef(ours->core_object());
  // Whatever does not answer the private interface is a foreign object, and each call makes a new
  // wrapper for it.
  return make<ForeignObject>(object);
}

namespace {
Text platform_number_text(const Variant& number) {
  VariantValue value, text;
  store(number, &value);
  check(VariantChangeType(&text, &value, 0, VT_BSTR));
  return text_of(V_BSTR(&text));
}
}  // namespace

void install_platform_number_text() noexcept { set_number_speller(platform_number_text); }

HRESULT report(const Failure& failure, REFIID iid, TextView source) noexcept {
  ICreateErrorInfo* info = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&info))) {
    const Text source_text(source);  // both copied: SetSource/SetDescription need terminated strings
    const Text description = failure.message();
    info->SetGUID(iid);
    info->SetSource(const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(source_text.c_str())));
    info->SetDescription(const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(description.c_str())));
    IErrorInfo* error = nullptr;
    if (SUCCEEDED(info->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&error)))) {
      // The thread keeps its own reference, so both local ones are released. If any step here
      // fails, the caller still gets the status, only without a description.
      SetErrorInfo(0, error);
      error->Release();
    }
    info->Release();
  }
  return failure.status();
}

void raise_status(HRESULT status) {
  Text message;
  ComRef<IErrorInfo> error;
  // Reading the error information also clears it from the thread, so it cannot be mistaken for
  // that of a later failure.
  if (GetErrorInfo(0, error.put()) == S_OK && error.get()) {
    BstrValue description;
    if (SUCCEEDED(error->GetDescription(description.put()))) message = text_of(description.get());
  }
  const auto code = static_cast<uint32_t>(status);
  // Without a description, a status of the 0x800A family carries an error number in its low half:
  // 0x800A000D looks up the message for 13.
  if (message.empty() && (code & 0xFFFF0000u) == 0x800A0000u)
    message = standard_message(static_cast<ErrorNumber>(code & 0xFFFF));
  if (status == E_OUTOFMEMORY) throw Failure(ErrorNumber::OutOfMemory);
  throw Failure(status, message);
}

}  // namespace tqmapper::server
