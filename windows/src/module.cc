// TQMapperUtils.dll: the module's entry points, class objects and registration.
#include <olectl.h>

#include <string>
#include <vector>

#include "core/container_pool.h"
#include "platform_dictionary.h"
#include "registration.h"
#include "servers.h"
#include "small_blocks.h"

namespace tqmapper::server {

void unload_type_information();

#include "library_servers.inc"

namespace {

// The class object of one creatable class.
class ClassFactory final : public StaticClassObject {
 public:
  explicit ClassFactory(size_t class_index) noexcept : class_index_(class_index) {}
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
std::wstring guid_text(const binding::Guid& guid) { return server::guid_text(native_guid(guid)); }

}  // namespace
}  // namespace tqmapper::server

using namespace tqmapper;
using namespace tqmapper::server;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    module_handle = instance;
    DisableThreadLibraryCalls(instance);
  }
  // Unloaded by FreeLibrary (not at process exit): the pools' chunks and
  // the kept small blocks go back to the process, unless a leaked container
  // or result still lives in its chunk.
  if (reason == DLL_PROCESS_DETACH && !reserved) {
    release_pooled_storage();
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
    install_platform_number_text();
    return factories()[i].QueryInterface(iid, out);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() {
  // Every interface object holds a core object, so the core's count of live
  // objects covers them; a core object outliving every interface object would
  // be a leak and keeps the module too.
  if (server_locks() != 0 || Object::live_objects() != 0) return S_FALSE;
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
    if (other_view_has(clsid)) {
      other_registered = true;
    } else {
      delete_tree(wide(programmatic_id(entry)));
    }
  }
  return unregister_type_library(native_guid(lib.library_id), lib.major, lib.minor, lib.locale, other_registered);
}

STDAPI DllRegisterServer() {
  const auto& lib = binding::library();
  const std::wstring path = module_path(module_handle), library = guid_text(lib.library_id);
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
  return finish_registration(failed, path);
}
