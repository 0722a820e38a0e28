#pragma once
// What both DLLs do alike as self-registering in-process servers: their class
// objects, the keys regsvr32 writes and removes, and their type libraries.
// Both bitnesses may be registered side by side; a key the two share goes
// only with the last one. Each DLL links its own copy, so the counts here are
// the module's own.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <string>

namespace tqmapper::server {

// A static class object: it pins nothing, and LockServer holds the module
// through server_locks(). A class says how it makes its objects.
class StaticClassObject : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;
};

// The module's LockServer count: the module may not unload while it is above 0.
LONG server_locks() noexcept;

// "{...}" in upper case, as the registry holds identifiers.
std::wstring guid_text(REFGUID guid);

// The module's full path; empty where it does not fit in MAX_PATH.
std::wstring module_path(HMODULE module);

// Sets a text value of a key under HKEY_CLASSES_ROOT, made where missing
// (`name` nullptr: the key's default value). Returns the registry's status.
LONG set_value(const std::wstring& key, const wchar_t* name, const std::wstring& value);

// Removes a key under HKEY_CLASSES_ROOT with all below it; quietly where it is missing.
void delete_tree(const std::wstring& key);

// Whether the other bitness's registry view holds the key (the class key of
// the same class registered by the other bitness's DLL).
bool other_view_has(const std::wstring& key);

// Registers the type library carried by the module at `path` (resource 1).
// Returns its status.
HRESULT register_type_library(const std::wstring& path);

// The end of DllRegisterServer once its keys are written (`keys_status`, the
// registry's statuses or'ed): the type library registered, and on a failure
// of either the module's own DllUnregisterServer takes back what was written.
HRESULT finish_registration(LONG keys_status, const std::wstring& path);

// Removes this bitness's registration of a type library. While the other
// bitness still has it registered (`other_registered`, or its own entry under
// the version key), only this bitness's entry goes: UnRegisterTypeLib would
// take the shared interface keys. S_OK where nothing is left to remove.
HRESULT unregister_type_library(REFGUID library, WORD major, WORD minor, LCID locale, bool other_registered);

}  // namespace tqmapper::server
