#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <string>

#include "platform/dispatch/Binary.h"
#include "platform/dispatch/Registry.h"
#include "platform/dispatch/qn_activation.h"

namespace {

// One per thread, so a thread reads only its own failure. The pointer from qn_activation_error
// holds until this thread's next create call changes the string.
thread_local std::string last_error;

qn_result Fail(qn_result code, std::string why) {
  last_error = std::move(why);
  return code;
}

using GetClassObject = qn_result (*)(const qn_guid*, const qn_guid*, void**);
using CanUnloadNow = qn_result (*)(void);

}  // namespace

extern "C" qn_result qn_activation_create(const char* registry_path, const char* class_name,
                                          const qn_guid* iid, void** out, void** module) {
  using namespace qn;
  last_error.clear();
  if (!class_name || !iid || !out || !module) return Fail(QN_E_POINTER, "a required argument is null");
  *out = nullptr;
  *module = nullptr;
  try {
    std::string path = registry_path ? registry_path : registry::DefaultPath();
    registry::Registry reg = registry::Registry::Load(path);
    std::string name = class_name;
    std::string clsid_text;
    qn_guid clsid;
    if (binary::ParseGuid(name, clsid)) {
      clsid_text = binary::GuidText(clsid);
    } else {
      auto recorded = reg.Get("ProgID\\" + name, "CLSID");
      if (!recorded || !binary::ParseGuid(*recorded, clsid))
        return Fail(QN_E_NOT_REGISTERED, "no class registered as " + name);
      // Rebuilt from the parsed value, so the registry key below does not depend on how the caller
      // or the ProgID entry spelled the GUID.
      clsid_text = binary::GuidText(clsid);
    }
    const std::string key = "CLSID\\" + clsid_text;
    auto server = reg.Get(key, "InprocServer");
    auto stamp = reg.Get(key, "ModuleStamp");
    if (!server || !stamp) return Fail(QN_E_NOT_REGISTERED, "class " + clsid_text + " is not registered");
    char canonical[PATH_MAX];
    // The empty test must come before front(). The path has to equal its own resolved form, so a
    // relative path, a symbolic link or "/opt/a/../b.so" is refused.
    if (server->empty() || server->front() != '/' || !::realpath(server->c_str(), canonical) ||
        *server != canonical)
      return Fail(QN_E_CLASS_NOT_AVAILABLE, "the recorded module " + *server + " is not a canonical path to a file");
    // Compared before dlopen, because loading a library already runs its initialisers.
    if (registry::ModuleStamp(*server) != *stamp)
      return Fail(QN_E_CLASS_NOT_AVAILABLE,
                  "the module " + *server + " is not the one registered (size or time changed); register it again");
    // RTLD_NOW makes unresolved functions fail here, not at their first call; RTLD_LOCAL keeps the
    // module's symbols from resolving references in libraries loaded later.
    void* handle = ::dlopen(server->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return Fail(QN_E_CLASS_NOT_AVAILABLE, std::string("cannot load ") + *server + ": " + ::dlerror());
    auto get = reinterpret_cast<GetClassObject>(::dlsym(handle, "DllGetClassObject"));
    if (!get) {
      ::dlclose(handle);
      return Fail(QN_E_CLASS_NOT_AVAILABLE, *server + " exports no DllGetClassObject");
    }
    void* factory_face = nullptr;
    qn_result r = get(&clsid, &binary::kIidClassFactory, &factory_face);
    if (QN_FAILED(r) || !factory_face) {
      ::dlclose(handle);
      // A success code with a null factory is reported as QN_E_FAIL, so the caller never sees
      // success without an object.
      return Fail(QN_FAILED(r) ? r : QN_E_FAIL, "the module has no class factory for " + clsid_text);
    }
    auto* factory = static_cast<qn_class_factory*>(factory_face);
    r = factory->vtbl->create_instance(factory, nullptr, iid, out);
    // Released whether or not creation succeeded, and before any dlclose, since the factory's code
    // lives in the module.
    factory->vtbl->release(binary::AsUnknown(factory));
    if (QN_FAILED(r)) {
      *out = nullptr;
      ::dlclose(handle);
      return Fail(r, "the class factory refused to create " + clsid_text);
    }
    *module = handle;
    return QN_OK;
  } catch (const qn::Error& e) {
    // Only negative numbers pass through as result codes; an error numbered 53, say, becomes
    // QN_E_REGISTRY_READ. Catching here also keeps C++ exceptions from crossing the C boundary.
    return Fail(e.Number() < 0 ? e.Number() : QN_E_REGISTRY_READ, e.Description());
  } catch (const std::exception& e) {
    return Fail(QN_E_FAIL, e.what());
  }
}

extern "C" qn_result qn_activation_unload(void* module) {
  if (!module) return QN_E_POINTER;
  auto can = reinterpret_cast<CanUnloadNow>(::dlsym(module, "DllCanUnloadNow"));
  if (can && can() != QN_OK) return QN_S_FALSE;
  ::dlclose(module);
  return QN_OK;
}

extern "C" const char* qn_activation_error(void) { return last_error.c_str(); }
