// TQMapperUtils.dll: the module's entry points, class objects and registration.
#include <olectl.h>

#include <string>
#include <vector>

#include "core/container_pool.h"
#include "platform_dictionary.h"
#include "small_blocks.h"
#include "servers.h"

namespace tqmapper::server {

void unload_type_information();

namespace {

LONG server_locks = 0;

}  // namespace


#include "library_servers.inc"

namespace {

// The class object of one creatable class; static, so it pins nothing.
class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(size_t class_index) noexcept : class_index_(class_index) {}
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
    const binding::ClassEntry& entry = binding::classes()[class_index_];
    return guarded(native_guid(entry.interface_id), programmatic_id(entry), [&] {
      ComRef<IUnknown> object(make_library_server(class_index_, entry.factory()));
      check(object->QueryInterface(iid, out));
    });
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      InterlockedIncrement(&server_locks);
    else
      InterlockedDecrement(&server_locks);
    return S_OK;
  }

 private:
  size_t class_index_;
};

std::vector<ClassFactory>& factories() {
  static std::vector<ClassFactory> all = [] {
    std::vector<ClassFactory> made;
    for (size_t i = 0; i < binding::classes().size(); ++i) made.emplace_back(i);
    return made;
  }();
  return all;
}

HMODULE module_handle = nullptr;

std::wstring wide(TextView text) { return std::wstring(text.begin(), text.end()); }
std::wstring wide(const char* text) { return wide(text_from_utf8(text)); }
std::wstring guid_text(const binding::Guid& guid) { return L"{" + wide(guid.to_string().c_str()) + L"}"; }

std::wstring module_path() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module_handle, path, MAX_PATH);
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

void delete_tree(const std::wstring& key) { RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str()); RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str()); }

const IID& library_id() { return native_guid(binding::library().library_id); }

}  // namespace

}  // namespace tqmapper::server

using namespace tqmapper;
using namespace tqmapper::server;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    module_handle = instance;
    DisableThreadLibraryCalls(instance);
  }
  // Unloaded by FreeLibrary (not at process exit): the containers' chunks and
  // the kept small blocks go back to the process, unless a leaked container
  // still lives in its chunk.
  if (reason == DLL_PROCESS_DETACH && !reserved) {
    release_container_storage();
    release_small_blocks();
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const auto& classes = binding::classes();
  for (size_t i = 0; i < classes.size(); ++i) {
    if (!classes[i].creatable || native_guid(classes[i].class_id) != clsid) continue;
    install_platform_dictionary();
    return factories()[i].QueryInterface(iid, out);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() {
  // Every interface object holds a core object, so the core's count of live
  // objects covers them; a core object outliving every interface object would
  // be a leak and keeps the module too.
  if (server_locks != 0 || Object::live_objects() != 0) return S_FALSE;
  unload_type_information();
  return S_OK;
}

// The keys of one class shared with the other bitness's registration (its
// programmatic identifier, the type library, the interfaces) go only when that
// one is not registered; the class key itself lives in each bitness's own view.
STDAPI DllUnregisterServer() {
  const auto& lib = binding::library();
  bool other_registered = false;
  for (const binding::ClassEntry& entry : binding::classes()) {
    if (!entry.creatable) continue;
    const std::wstring clsid = L"CLSID\\" + guid_text(entry.class_id);
    delete_tree(clsid);
    if (key_exists(clsid, kOtherView)) {
      other_registered = true;
    } else {
      delete_tree(wide(programmatic_id(entry)));
    }
  }
  const std::wstring version = L"TypeLib\\" + guid_text(lib.library_id) + L"\\" + std::to_wstring(lib.major) + L"." +
                               std::to_wstring(lib.minor);
  wchar_t locale[16];
  wsprintfW(locale, L"%x", lib.locale);
  if (other_registered || key_exists(version + L"\\" + locale + L"\\" + kOtherSystemKey, 0)) {
    // UnRegisterTypeLib would take the shared interface keys the other bitness uses.
    delete_tree(version + L"\\" + locale + L"\\" + kOurSystemKey);
    return S_OK;
  }
  const HRESULT status = UnRegisterTypeLib(library_id(), lib.major, lib.minor, lib.locale, kOurSystem);
  return status == TYPE_E_REGISTRYACCESS || status == TYPE_E_LIBNOTREGISTERED ? S_OK : status;
}

STDAPI DllRegisterServer() {
  const auto& lib = binding::library();
  const std::wstring path = module_path(), library = guid_text(lib.library_id);
  if (path.empty()) return SELFREG_E_CLASS;
  const std::wstring version = std::to_wstring(lib.major) + L"." + std::to_wstring(lib.minor);
  LONG failed = ERROR_SUCCESS;
  for (const binding::ClassEntry& entry : binding::classes()) {
    if (!entry.creatable) continue;
    const std::wstring clsid = guid_text(entry.class_id), key = L"CLSID\\" + clsid, progid = wide(programmatic_id(entry));
    failed |= set_value(key, nullptr, wide(entry.name));
    failed |= set_value(key + L"\\InprocServer32", nullptr, path);
    failed |= set_value(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
    failed |= set_value(key + L"\\ProgID", nullptr, progid);
    failed |= set_value(key + L"\\TypeLib", nullptr, library);
    failed |= set_value(key + L"\\Version", nullptr, version);
    failed |= set_value(progid, nullptr, wide(entry.name));
    failed |= set_value(progid + L"\\CLSID", nullptr, clsid);
  }
  if (failed != ERROR_SUCCESS) {
    DllUnregisterServer();
    return SELFREG_E_CLASS;
  }
  ITypeLib* type_library = nullptr;
  HRESULT status = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &type_library);
  if (SUCCEEDED(status)) {
    // An empty help directory: without one the platform records the module's folder.
    status = RegisterTypeLib(type_library, const_cast<LPOLESTR>(path.c_str()), const_cast<LPOLESTR>(L""));
    type_library->Release();
  }
  if (FAILED(status)) {
    DllUnregisterServer();
    return SELFREG_E_TYPELIB;
  }
  return S_OK;
}
