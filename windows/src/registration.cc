/*
 * Self-registration rests on these helpers: they write and delete keys under HKEY_CLASSES_ROOT,
 * register the type library and count server locks. Registration writes the class keys first, and
 * finish_registration then adds the type library or undoes everything through the module's own
 * DllUnregisterServer. Removal looks for traces of the other bitness before it touches what the
 * two share.
 */
#include "registration.h"

#include <olectl.h>

namespace tqmapper::server {

namespace {

// Changed only by interlocked operations, as LockServer may be called from several threads.
LONG locks = 0;

#ifdef _WIN64
constexpr SYSKIND kOurSystem = SYS_WIN64;
constexpr REGSAM kOtherView = KEY_WOW64_32KEY;
const wchar_t kOurSystemKey[] = L"win64", kOtherSystemKey[] = L"win32";
#else
constexpr SYSKIND kOurSystem = SYS_WIN32;
constexpr REGSAM kOtherView = KEY_WOW64_64KEY;
const wchar_t kOurSystemKey[] = L"win32", kOtherSystemKey[] = L"win64";
#endif

// A view of 0 means the module's own default view. Any failure to open the key, not just its
// absence, reads as false.
bool key_exists(const std::wstring& key, REGSAM view) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ | view, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

}  // namespace

HRESULT STDMETHODCALLTYPE StaticClassObject::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IClassFactory) {
    *out = static_cast<IClassFactory*>(this);
    // No AddRef is needed, because the class object is static and its counts are constants.
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE StaticClassObject::LockServer(BOOL lock) {
  if (lock)
    InterlockedIncrement(&locks);
  else
    InterlockedDecrement(&locks);
  return S_OK;
}

LONG server_locks() noexcept { return locks; }

std::wstring guid_text(REFGUID guid) {
  wchar_t text[40];
  return StringFromGUID2(guid, text, 40) ? std::wstring(text) : std::wstring();
}

std::wstring module_path(HMODULE module) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  // A path that is cut off reports a length of MAX_PATH, so 259 characters is the longest accepted
  // and 260 gives the empty string.
  return length && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

LONG set_value(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY handle = nullptr;
  LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS) return status;
  // The size is in bytes and includes the terminator: "Apartment" takes (9 + 1) * 2 = 20.
  status = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
  return status;
}

void delete_tree(const std::wstring& key) {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  // RegDeleteKeyW refuses a key that still has subkeys, so the tree below has to go first.
  RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
}

bool other_view_has(const std::wstring& key) { return key_exists(key, kOtherView); }

HRESULT register_type_library(const std::wstring& path) {
  ITypeLib* type_library = nullptr;
  // REGKIND_NONE loads without registering, which leaves that to the explicit call below.
  HRESULT status = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &type_library);
  if (SUCCEEDED(status)) {
    // An empty help directory: without one the platform records the module's folder.
    status = RegisterTypeLib(type_library, const_cast<LPOLESTR>(path.c_str()), const_cast<LPOLESTR>(L""));
    type_library->Release();
  }
  return status;
}

HRESULT finish_registration(LONG keys_status, const std::wstring& path) {
  if (keys_status == ERROR_SUCCESS && SUCCEEDED(register_type_library(path))) return S_OK;
  DllUnregisterServer();
  // The statuses were or'ed together, so a nonzero value says only that some key failed and is no
  // usable code itself.
  return keys_status != ERROR_SUCCESS ? SELFREG_E_CLASS : SELFREG_E_TYPELIB;
}

HRESULT unregister_type_library(REFGUID library, WORD major, WORD minor, LCID locale, bool other_registered) {
  const std::wstring version =
      L"TypeLib\\" + guid_text(library) + L"\\" + std::to_wstring(major) + L"." + std::to_wstring(minor);
  wchar_t locale_key[16];
  // The locale's key is named in hexadecimal without prefix or padding: 0x409 becomes "409", and
  // neutral is "0".
  wsprintfW(locale_key, L"%x", locale);
  const std::wstring entries = version + L"\\" + locale_key + L"\\";
  if (other_registered || key_exists(entries + kOtherSystemKey, 0)) {
    delete_tree(entries + kOurSystemKey);
    return S_OK;
  }
  const HRESULT status = UnRegisterTypeLib(library, major, minor, locale, kOurSystem);
  // After a failed registration the library may never have been registered, so these two statuses
  // count as done.
  return status == TYPE_E_REGISTRYACCESS || status == TYPE_E_LIBNOTREGISTERED ? S_OK : status;
}

}  // namespace tqmapper::server
