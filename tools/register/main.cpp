// docmanager-register [--unregister] [--registry FILE] MODULE: registers (or
// unregisters) an in-process server by calling its DllRegisterServer (or
// DllUnregisterServer), in the default registry or in FILE. --help and
// --version say what it is.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "component/server/QN380DocumentManager.h"

namespace {
constexpr const char* kUsage = "usage: docmanager-register [--unregister] [--registry FILE] MODULE | --help | --version\n";
}

int main(int argc, char** argv) {
  // The flag counts only as the sole argument. Next to other words, --help reaches the loop below
  // as an unknown option and ends in the usage text on stderr with exit status 2.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("docmanager-register (docmanager) %s\n", QN_TOOL_VERSION);
    return 0;
  }
  bool unregister = false;
  const char* registry = nullptr;
  const char* module = nullptr;
  // Options and MODULE may come in any order. Three things land in the last branch: an unknown
  // option, --registry as the final word with no FILE after it, and a second MODULE. For "a.so
  // b.so" the second word finds module already set and so falls through to it.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--unregister") == 0) {
      unregister = true;
    } else if (std::strcmp(argv[i], "--registry") == 0 && i + 1 < argc) {
      registry = argv[++i];
    } else if (argv[i][0] != '-' && !module) {
      module = argv[i];
    } else {
      // Clearing module makes one test after the loop cover both a bad command line and a missing
      // MODULE.
      module = nullptr;
      break;
    }
  }
  if (!module) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // RTLD_NOW resolves the module's undefined functions here, so a missing one is reported by
  // dlerror instead of ending the process in the middle of a registration. A name without a slash
  // is looked up on the loader's search path, not in the current folder. The handle stays open
  // until exit because the entry points called below lie inside the module.
  void* handle = ::dlopen(module, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "docmanager-register: cannot load %s: %s\n", module, ::dlerror());
    return 1;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto call = reinterpret_cast<qn_DllRegisterServer>(::dlsym(handle, entry));
  if (!call) {
    std::fprintf(stderr, "docmanager-register: %s exports no %s\n", module, entry);
    return 1;
  }
  // The registry has to be switched before call() runs. If the module has no such export or
  // refuses FILE, the run stops here, before the default registry could be changed by mistake.
  if (registry) {
    auto set = reinterpret_cast<qn_QNSetRegistryFile>(::dlsym(handle, "QNSetRegistryFile"));
    if (!set || QN_FAILED(set(registry))) {
      std::fprintf(stderr, "docmanager-register: %s cannot be pointed at another registry\n", module);
      return 1;
    }
  }
  qn_result r = call();
  if (QN_FAILED(r)) {
    std::fprintf(stderr, "docmanager-register: %s failed (0x%08X)\n", entry, static_cast<unsigned>(r));
    return 1;
  }
  // QN_S_FALSE passes the QN_FAILED test above, so it needs a test of its own; the exit status is
  // still 0.
  if (r == QN_S_FALSE)
    std::printf("%s: %s left the registry as it was (another module is registered)\n", module, entry);
  else
    std::printf("%s: %s done\n", module, unregister ? "unregistered" : "registered");
  return 0;
}
