#pragma once
// The boundary between the core and the Automation platform: Text <-> BSTR,
// Variant <-> VARIANT, core objects <-> interface pointers (identity kept
// through Object::peer()), and failures <-> statuses with error information.
// C++ exceptions stop here: every entry from the platform runs under guarded().

#include <new>

#include "core/failure.h"
#include "core/object.h"
#include "core/variant.h"
#include "owners.h"    // ComRef, BstrValue, VariantValue; the platform's headers
#include "tqmapper.h"  // widl -h of the library's IDL

namespace tqmapper::server {

// Our own objects answer this private interface with the core object they stand for.
struct ICoreObject : public IUnknown {
  virtual Object* STDMETHODCALLTYPE core_object() = 0;
};
extern const IID IID_ICoreObject;

Text text_of(BSTR text);
// A new BSTR; throws std::bad_alloc when the platform has no memory.
BSTR bstr_of(TextView text);

// The core value of a platform value; by-reference values are followed. Types
// the core has no form for fail with a type mismatch.
Variant core_of(const VARIANT& value);
// Writes `value` into `out`, which holds nothing (VariantInit'ed) on entry.
void store(const Variant& value, VARIANT* out);

// The interface pointer that stands for a core object (AddRef'ed), or nullptr
// for none: the object's peer while it has one, else a new interface object.
IUnknown* com_of(const ObjectRef& object);
// The same as IDispatch, or nullptr where the object offers none.
IDispatch* dispatch_of(const ObjectRef& object);
// The core object that stands for an interface pointer: our own objects give
// theirs; a client's own object is wrapped so that it comes back as itself.
ObjectRef core_of(IUnknown* object);

// From now on the core spells numbers and dates as text through the platform's
// own conversion, the one arguments take at the call boundary.
void install_platform_number_text() noexcept;

// Sets the thread's error information for `failure` and gives its status.
HRESULT report(const Failure& failure, REFIID iid, TextView source) noexcept;
// A failing status as the core's failure, with the message the platform attached.
[[noreturn]] void raise_status(HRESULT status);
inline void check(HRESULT status) {
  if (FAILED(status)) raise_status(status);
}

// Runs a member for the platform: failures become the status with error information.
template <class Body>
HRESULT guarded(REFIID iid, TextView source, Body&& body) noexcept {
  try {
    body();
    return S_OK;
  } catch (const Failure& failure) {
    return report(failure, iid, source);
  } catch (const std::bad_alloc&) {
    return report(Failure(ErrorNumber::OutOfMemory), iid, source);
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace tqmapper::server
