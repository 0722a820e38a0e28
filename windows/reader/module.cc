// TQMapperDwsim.dll: the module's entry points, its class object and registration.
#include <olectl.h>

#include <string>

#include "owners.h"
#include "reader.h"
#include "reader_server.h"
#include "registration.h"

// Set when the process attaches. The registration takes the module's path from it, and
// reader_server.cc uses it to find the type library inside the module.
HMODULE reader_module = nullptr;

namespace {

using namespace tqmapper::reader;
using namespace tqmapper::server;

const wchar_t kClassName[] = L"DwsimReader";
const wchar_t kDescription[] = L"TQ Mapper DWSIM reader";
const wchar_t kProgId[] = L"TQMapperDwsim.DwsimReader";          // version-independent
const wchar_t kVersionedProgId[] = L"TQMapperDwsim.DwsimReader.1";
// These give both the text of the Version key, "1.0", and the version under which the type library
// is unregistered, so the two stay in step.
constexpr WORD kMajor = 1, kMinor = 0;
constexpr LCID kLocale = 0x409;

class ClassFactory final : public StaticClassObject {
 public:
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // make_reader returns the object with one reference, which reader holds. QueryInterface adds
    // the caller's own; if it refuses iid, letting reader go destroys the object.
    ComRef<IDispatch> reader(make_reader());
    if (!reader.get()) return E_OUTOFMEMORY;
    return reader->QueryInterface(iid, out);
  }
};
ClassFactory factory;

std::wstring version_text() { return std::to_wstring(kMajor) + L"." + std::to_wstring(kMinor); }

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    reader_module = instance;
    // DllMain does nothing when threads attach or detach, so those notifications are turned off.
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_DwsimReader) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, out);
}

STDAPI DllCanUnloadNow() {
  // A lock or a live reader keeps the module loaded. The cached type information is released only
  // when neither is left, and a later request would load it again.
  if (server_locks() != 0 || live_readers() != 0) return S_FALSE;
  unload_type_information();
  return S_OK;
}

// The class key lives in each bitness's own view; the programmatic
// identifiers and the type library's keys are shared with the other
// bitness's registration and go only with the last one.
STDAPI DllUnregisterServer() {
  const std::wstring clsid = L"CLSID\\" + guid_text(CLSID_DwsimReader);
  delete_tree(clsid);
  const bool other_registered = other_view_has(clsid);
  if (!other_registered) {
    delete_tree(kProgId);
    delete_tree(kVersionedProgId);
  }
  return unregister_type_library(LIBID_TQMapperDwsim, kMajor, kMinor, kLocale, other_registered);
}

STDAPI DllRegisterServer() {
  const std::wstring path = module_path(reader_module);
  // Without a path there is nothing to register, so no key is written.
  if (path.empty()) return SELFREG_E_CLASS;
  const std::wstring clsid = guid_text(CLSID_DwsimReader), key = L"CLSID\\" + clsid;
  // Each write is tried even after one has failed. Joining the codes with OR shows only whether
  // any failed, not which: 5 and 2 would give 7.
  LONG failed = ERROR_SUCCESS;
  failed |= set_value(key, nullptr, kClassName);
  failed |= set_value(key + L"\\InprocServer32", nullptr, path);
  failed |= set_value(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
  failed |= set_value(key + L"\\ProgID", nullptr, kVersionedProgId);
  failed |= set_value(key + L"\\VersionIndependentProgID", nullptr, kProgId);
  failed |= set_value(key + L"\\TypeLib", nullptr, guid_text(LIBID_TQMapperDwsim));
  failed |= set_value(key + L"\\Version", nullptr, version_text());
  for (const wchar_t* progid : {kProgId, kVersionedProgId}) {
    failed |= set_value(progid, nullptr, kDescription);
    failed |= set_value(std::wstring(progid) + L"\\CLSID", nullptr, clsid);
  }
  // CurVer leads from the version-independent identifier to the versioned one, the reverse of the
  // link through the class key.
  failed |= set_value(std::wstring(kProgId) + L"\\CurVer", nullptr, kVersionedProgId);
  return finish_registration(failed, path);
}
