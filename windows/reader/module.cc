// TQMapperDwsim.dll: the module's entry points, its class object and registration.
#include <olectl.h>

#include <string>

#include "owners.h"
#include "reader.h"
#include "reader_server.h"

HMODULE reader_module = nullptr;

namespace {

using namespace tqmapper::reader;

const wchar_t kClassName[] = L"DwsimReader";
const wchar_t kDescription[] = L"TQ Mapper DWSIM reader";
const wchar_t kProgId[] = L"TQMapperDwsim.DwsimReader";          // version-independent
const wchar_t kVersionedProgId[] = L"TQMapperDwsim.DwsimReader.1";
constexpr WORD kMajor = 1, kMinor = 0;
constexpr LCID kLocale = 0x409;

LONG server_locks = 0;

class ClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    tqmapper::server::ComRef<IDispatch> reader(make_reader());
    if (!reader.get()) return E_OUTOFMEMORY;
    return reader->QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      InterlockedIncrement(&server_locks);
    else
      InterlockedDecrement(&server_locks);
    return S_OK;
  }
};
ClassFactory factory;

std::wstring guid_text(REFGUID guid) {
  wchar_t text[40];
  return StringFromGUID2(guid, text, 40) ? std::wstring(text) : std::wstring();
}

std::wstring module_path() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(reader_module, path, MAX_PATH);
  return length && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

#ifdef _WIN64
constexpr SYSKIND kOurSystem = SYS_WIN64;
constexpr REGSAM kOtherView = KEY_WOW64_32KEY;
const wchar_t kOurSystemKey[] = L"win64", kOtherSystemKey[] = L"win32";
#else
constexpr SYSKIND kOurSystem = SYS_WIN32;
constexpr REGSAM kOtherView = KEY_WOW64_64KEY;
const wchar_t kOurSystemKey[] = L"win32", kOtherSystemKey[] = L"win64";
#endif

LONG set_value(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY handle = nullptr;
  LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
  return status;
}

bool key_exists(const std::wstring& key, REGSAM view) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ | view, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

void delete_tree(const std::wstring& key) {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
}

std::wstring version_text() { return std::to_wstring(kMajor) + L"." + std::to_wstring(kMinor); }

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    reader_module = instance;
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
  if (server_locks != 0 || live_readers() != 0) return S_FALSE;
  unload_type_information();
  return S_OK;
}

// The class key lives in each bitness's own view; the programmatic
// identifiers and the type library's keys are shared with the other
// bitness's registration and go only with the last one.
STDAPI DllUnregisterServer() {
  const std::wstring clsid = L"CLSID\\" + guid_text(CLSID_DwsimReader);
  delete_tree(clsid);
  const bool other_registered = key_exists(clsid, kOtherView);
  if (!other_registered) {
    delete_tree(kProgId);
    delete_tree(kVersionedProgId);
  }
  const std::wstring version = L"TypeLib\\" + guid_text(LIBID_TQMapperDwsim) + L"\\" + version_text();
  wchar_t locale[16];
  wsprintfW(locale, L"%x", kLocale);
  if (other_registered || key_exists(version + L"\\" + locale + L"\\" + kOtherSystemKey, 0)) {
    delete_tree(version + L"\\" + locale + L"\\" + kOurSystemKey);
    return S_OK;
  }
  const HRESULT status = UnRegisterTypeLib(LIBID_TQMapperDwsim, kMajor, kMinor, kLocale, kOurSystem);
  return status == TYPE_E_REGISTRYACCESS || status == TYPE_E_LIBNOTREGISTERED ? S_OK : status;
}

STDAPI DllRegisterServer() {
  const std::wstring path = module_path();
  if (path.empty()) return SELFREG_E_CLASS;
  const std::wstring clsid = guid_text(CLSID_DwsimReader), key = L"CLSID\\" + clsid;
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
  failed |= set_value(std::wstring(kProgId) + L"\\CurVer", nullptr, kVersionedProgId);
  if (failed != ERROR_SUCCESS) {
    DllUnregisterServer();
    return SELFREG_E_CLASS;
  }
  ITypeLib* type_library = nullptr;
  HRESULT status = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &type_library);
  if (SUCCEEDED(status)) {
    status = RegisterTypeLib(type_library, const_cast<LPOLESTR>(path.c_str()), const_cast<LPOLESTR>(L""));
    type_library->Release();
  }
  if (FAILED(status)) {
    DllUnregisterServer();
    return SELFREG_E_TYPELIB;
  }
  return S_OK;
}
