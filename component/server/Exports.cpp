// The module's exports: the class factory of QNDocManager, unloading,
// registration, and the extras of QN380DocumentManager.h.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <mutex>
#include <string>
#include <vector>

#include "component/server/QN380DocumentManager.h"
#include "component/server/qn_test_user.h"
#include "component/server/ServerObjects.h"
#include "component/server/TestUser.h"
#include "component/server/TypeLibrary.h"
#include "platform/ErrorService.h"
#include "platform/controls/Platform.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/HostServices.h"
#include "platform/dispatch/Registry.h"

namespace qn::server {
namespace {

using binary::SameGuid;

// Guards the two settings below. Readers copy a setting out under the lock and let go before they
// act on it.
std::mutex settings_mutex;
std::string registry_file;  // empty: the default file
int32_t window_choice = QN_WINDOWS_DEFAULT;

constexpr std::string_view kProgId = QN_PROGID_QNDOCMANAGER;

// Where a new manager's window runs once no test user plays it.
std::shared_ptr<controls::Platform> WindowPlatform() {
  // The choice is copied so that the lock is no longer held while a platform is looked up or
  // built.
  int32_t choice;
  {
    std::lock_guard lock(settings_mutex);
    choice = window_choice;
  }
  // With QN_WINDOWS_NONE each call builds a platform of its own. The default choice gives null, so
  // NewDocManager is handed no platform.
  switch (choice) {
    case QN_WINDOWS_INSTALLED: return InstalledBeneathTestUsers();
    case QN_WINDOWS_NONE: return std::make_shared<controls::BasicPlatform>();
    default: return nullptr;
  }
}

// The creatable classes of the module.
qn_dispatch* NewObjectOf(bool test_user) { return test_user ? NewTestUser() : NewDocManager(WindowPlatform()); }

// One factory type serves both creatable classes; test_user_, fixed at construction, decides which
// one Create makes.
class ClassFactory : public binary::ObjectBase {
 public:
  explicit ClassFactory(bool test_user) : test_user_(test_user), face_{&kTable, this} {}
  // The host's interface pointer is the address of face_, which starts with the function table and
  // also carries the way back to this object.
  qn_class_factory* Get() { return reinterpret_cast<qn_class_factory*>(&face_); }

 protected:
  Face* FaceFor(const qn_guid& iid) override {
    if (SameGuid(iid, binary::kIidUnknown) || SameGuid(iid, binary::kIidClassFactory)) return &face_;
    return nullptr;
  }

 private:
  static qn_result Create(qn_class_factory* self, qn_unknown* outer, const qn_guid* iid, void** out) {
    // Cleared before any check, so a host never finds an old pointer in out after a failure.
    if (out) *out = nullptr;
    return binary::Enter(self, [&](binary::ObjectBase* o) {
      if (!iid || !out) return QN_E_POINTER;
      if (outer) return QN_E_NO_AGGREGATION;
      qn_dispatch* object = NewObjectOf(static_cast<ClassFactory*>(o)->test_user_);
      qn_result r = object->vtbl->query(binary::AsUnknown(object), iid, out);
      // The new object starts with one reference, and a successful query adds the host's. Dropping
      // the first leaves the host as sole owner, or destroys the object if the query failed.
      object->vtbl->release(binary::AsUnknown(object));
      return r;
    });
  }
  static qn_result Lock(qn_class_factory* self, int32_t lock) {
    return binary::Enter(self, [&](binary::ObjectBase*) {
      // Any nonzero value takes a lock and zero gives one back. DllCanUnloadNow refuses while
      // locks are held.
      binary::LockServer(lock != 0);
      return QN_OK;
    });
  }
  // The order is fixed by the binary interface: the three basic calls first, then Create and Lock.
  static constexpr qn_class_factory_vtbl kTable = {
      binary::ThunkQuery, binary::ThunkAddRef, binary::ThunkRelease, Create, Lock};
  bool test_user_;
  Face face_;
};

std::string RegistryFile() {
  std::lock_guard lock(settings_mutex);
  return registry_file.empty() ? registry::DefaultPath() : registry_file;
}

// This module's own file, as a canonical path.
std::string ModulePath() {
  // Looks up the address of a function in this module, which finds the module's file and not that
  // of the host program.
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) || !info.dli_fname)
    throw Error(QN_E_FAIL, "cannot tell where the module is", "QN380DocumentManager");
  char canonical[PATH_MAX];
  // Links and relative parts are resolved because Unregister compares this path with the recorded
  // one as plain text.
  if (!::realpath(info.dli_fname, canonical))
    throw Error(QN_E_FAIL, std::string("cannot resolve the module path ") + info.dli_fname, "QN380DocumentManager");
  return canonical;
}

std::string LibraryKey() {
  const auto& lib = Library();
  return "TypeLib\\" + binary::GuidText(lib.guid);
}
std::string LibraryVersionKey() {
  const auto& lib = Library();
  // The version is a key below the library's own: major 2 and minor 5 would give the library key
  // followed by "\2.5".
  return LibraryKey() + "\\" + std::to_string(lib.major) + "." + std::to_string(lib.minor);
}
// The creatable classes as registration records them.
struct Creatable {
  // The descriptions are held by reference, so an entry must not outlive the class and library
  // tables it points into.
  const qn_class_desc& desc;
  std::string_view progid;
  const qn_library_desc& library;
};
std::vector<Creatable> CreatableClasses() {
  const qn_class_desc& user = *TestUserLibrary().classes[0];
  return {{DocManagerClass(), kProgId, Library()}, {user, QN_PROGID_QNTESTUSER, TestUserLibrary()}};
}
std::string ClassKey(const qn_class_desc& c) { return "CLSID\\" + binary::GuidText(c.guid); }
std::string ProgIdKey(std::string_view progid) { return "ProgID\\" + std::string(progid); }
std::string InterfaceKey(const qn_interface_desc& iface) { return "Interface\\" + binary::GuidText(iface.guid); }

// The file, module path and stamp are worked out before the update begins, so a failure in finding
// them changes nothing in the registry. Entries recorded by another module are replaced without
// asking; only Unregister checks whose they are.
void Register() {
  const std::string file = RegistryFile();
  const std::string module = ModulePath();
  const std::string stamp = registry::ModuleStamp(module);
  const auto& lib = Library();
  const std::string libid = binary::GuidText(lib.guid);
  const std::string version = std::to_string(lib.major) + "." + std::to_string(lib.minor);
  registry::Registry::Update(file, [&](registry::Registry& reg) {
    for (const Creatable& c : CreatableClasses()) {
      const std::string cls = ClassKey(c.desc);
      const std::string name = binary::ToUtf8(c.desc.name);
      // The key is removed before it is written, so no value from an earlier registration stays
      // among the new ones.
      reg.RemoveKey(cls);
      reg.Set(cls, "", name);
      reg.Set(cls, "ProgID", std::string(c.progid));
      reg.Set(cls, "InprocServer", module);
      reg.Set(cls, "ModuleStamp", stamp);
      reg.Set(cls, "ThreadingModel", "Apartment");
      reg.Set(cls, "TypeLib", binary::GuidText(c.library.guid));
      reg.Set(cls, "Version", version);
      reg.RemoveKey(ProgIdKey(c.progid));
      reg.Set(ProgIdKey(c.progid), "", name);
      reg.Set(ProgIdKey(c.progid), "CLSID", binary::GuidText(c.desc.guid));
    }

    // Removal is at the library's key, above the version, while the new values go below the
    // version key.
    reg.RemoveKey(LibraryKey());
    const std::string lk = LibraryVersionKey();
    reg.Set(lk, "", binary::ToUtf8(lib.help));
    reg.Set(lk, "Name", binary::ToUtf8(lib.name));
    reg.Set(lk, "LCID", std::to_string(lib.lcid));
    reg.Set(lk, "Path", module);
    reg.Set(lk, "ModuleStamp", stamp);

    // Covers the interfaces of the manager's library only; each entry leads back to that library
    // by its id and version.
    for (uint32_t i = 0; i < lib.interface_count; ++i) {
      const auto& iface = *lib.interfaces[i];
      const std::string key = InterfaceKey(iface);
      reg.RemoveKey(key);
      reg.Set(key, "", binary::ToUtf8(iface.name));
      reg.Set(key, "TypeLib", libid);
      reg.Set(key, "Version", version);
    }
  });
}

// Removes exactly what Register wrote, and only while it names this module.
bool Unregister() {
  const std::string file = RegistryFile();
  const std::string module = ModulePath();
  bool ours = true;
  registry::Registry::Update(file, [&](registry::Registry& reg) {
    auto server = reg.Get(ClassKey(DocManagerClass()), "InprocServer");
    // A missing entry does not count as another module's, so unregistering twice still succeeds.
    // If another module is named, nothing at all is removed.
    if (server && *server != module) {
      ours = false;
      return;
    }
    auto path = reg.Get(LibraryVersionKey(), "Path");
    // A missing path counts as ours too, so interface keys left without their library entry are
    // still cleared.
    bool library_ours = !path || *path == module;
    for (const Creatable& c : CreatableClasses()) {
      auto recorded = reg.Get(ClassKey(c.desc), "InprocServer");
      // Each class is checked by itself: if the test user's entry names another module, it stays
      // while the manager's goes.
      if (recorded && *recorded != module) continue;
      reg.RemoveKey(ClassKey(c.desc));
      auto progid_clsid = reg.Get(ProgIdKey(c.progid), "CLSID");
      // The ProgID is removed only while it still leads to this class, since it may have been
      // given to another.
      if (progid_clsid && *progid_clsid == binary::GuidText(c.desc.guid)) reg.RemoveKey(ProgIdKey(c.progid));
    }
    if (library_ours) {
      reg.RemoveKey(LibraryKey());
      const auto& lib = Library();
      for (uint32_t i = 0; i < lib.interface_count; ++i) reg.RemoveKey(InterfaceKey(*lib.interfaces[i]));
    }
  });
  // False only when the manager's class names another module; a test user or library entry left in
  // place does not change the answer.
  return ours;
}

// A failure to write the log is ignored, so the first error is still the one returned. Only
// negative numbers are result codes: an Error numbered 91 is logged as 91 but returned as the
// fallback.
qn_result Reported(std::string_view procedure, const Error& e, qn_result fallback) {
  IgnoreFailures([&] { LogDirect("QN380DocumentManager", e.Description(), procedure, e.Number()); });
  return e.Number() < 0 ? e.Number() : fallback;
}

}  // namespace
}  // namespace qn::server

using namespace qn;

extern "C" {

qn_result DllGetClassObject(const qn_guid* clsid, const qn_guid* iid, void** out) {
  if (out) *out = nullptr;
  if (!clsid || !iid || !out) return QN_E_POINTER;
  // Two class ids are known here, and the flag chosen now stays with the factory for every object
  // it creates.
  const bool test_user = binary::SameGuid(*clsid, server::TestUserLibrary().classes[0]->guid);
  if (!test_user && !binary::SameGuid(*clsid, server::DocManagerClass().guid)) return QN_E_CLASS_NOT_AVAILABLE;
  try {
    auto* factory = new server::ClassFactory(test_user);
    qn_result r = factory->Query(iid, out);
    // Drops the reference the factory was born with. After a failed query this destroys it;
    // otherwise the host's reference keeps it alive.
    factory->Release();
    return r;
  } catch (...) {
    return binary::CurrentFailure("DllGetClassObject");
  }
}

// All three counts must be zero: our live objects, the locks taken through a factory, and our
// references to host objects.
qn_result DllCanUnloadNow(void) {
  // A host object we hold could never be released once the module is gone.
  return binary::LiveObjects() == 0 && binary::ServerLocks() == 0 && binary::HostReferences() == 0 ? QN_OK
                                                                                                   : QN_S_FALSE;
}

qn_result DllRegisterServer(void) {
  try {
    server::Register();
    return QN_OK;
  } catch (const Error& e) {
    return server::Reported("DllRegisterServer", e, QN_E_REGISTRY_WRITE);
  } catch (const std::exception& e) {
    // A standard exception is first turned into an Error, so both kinds are logged and answered in
    // the same way. None of them may cross the C interface.
    return server::Reported("DllRegisterServer", CurrentError(e), QN_E_REGISTRY_WRITE);
  }
}

qn_result DllUnregisterServer(void) {
  try {
    // QN_S_FALSE tells the host that the registration belongs to another module and was left
    // alone.
    return server::Unregister() ? QN_OK : QN_S_FALSE;
  } catch (const Error& e) {
    return server::Reported("DllUnregisterServer", e, QN_E_REGISTRY_WRITE);
  } catch (const std::exception& e) {
    return server::Reported("DllUnregisterServer", CurrentError(e), QN_E_REGISTRY_WRITE);
  }
}

qn_result QNGetTypeLibrary(qn_type_library** out) {
  if (!out) return QN_E_POINTER;
  try {
    *out = binary::NewTypeLibrary(server::Library());
    return QN_OK;
  } catch (...) {
    *out = nullptr;
    return binary::CurrentFailure("QNGetTypeLibrary");
  }
}

// The path is copied, so the host may free its own string afterwards. Null goes back to the
// default file. The setting is read at each registration or removal, so it must be made before
// them.
qn_result QNSetRegistryFile(const char* path) {
  try {
    std::lock_guard lock(server::settings_mutex);
    server::registry_file = path ? path : "";
    return QN_OK;
  } catch (...) {
    return binary::CurrentFailure("QNSetRegistryFile");
  }
}

void QNSetTrace(int32_t on) { SetDefaultTracing(on); }

// An unknown choice gives -1 and changes nothing. Otherwise the previous choice is returned, so a
// host can put it back later. The choice is read when a manager is created, so it must be set
// before that.
int32_t QNSetWindowPlatform(int32_t choice) {
  if (choice != QN_WINDOWS_DEFAULT && choice != QN_WINDOWS_INSTALLED && choice != QN_WINDOWS_NONE) return -1;
  std::lock_guard lock(server::settings_mutex);
  int32_t previous = server::window_choice;
  server::window_choice = choice;
  return previous;
}

}  // extern "C"
