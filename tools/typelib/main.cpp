// docmanager-typelib [MODULE]: loads the in-process server (the one built
// alongside by default) and writes out its type library as a readable
// interface description, followed by the module's exports: what a
// late-bound host needs to call the component.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "component/server/QN380DocumentManager.h"
#include "component/server/qn_test_user.h"
#include "platform/dispatch/Binary.h"

namespace {

using qn::binary::GuidText;
using qn::binary::ToUtf8;

// Loads a server module, asks it for its type descriptions through exported functions, and prints
// them as text. The small helpers each format one piece, Interface joins them into a line per
// member, and Library walks a library's interfaces and then its classes. The program prints the
// module's main library, the XML document's interface, the test user's library and last a
// checklist of exports. The type library is held until all of that is printed, and only then is
// the module asked whether it can be unloaded. The exit status is 2 for wrong usage and 1 for a
// module that cannot be used or lacks a listed export.
std::string Id(int32_t id) {
  char buffer[48];
  // Both forms show the same 32 bits, so -4 prints as "0xFFFFFFFC = -4". The longest result is 24
  // characters, well within the buffer.
  std::snprintf(buffer, sizeof buffer, "0x%08X = %d", static_cast<unsigned>(id), id);
  return buffer;
}

std::string TypeName(uint16_t type, const qn_name& name) {
  switch (type) {
    case QN_TYPE_NONE: return "None";
    case QN_TYPE_TEXT: return "Text";
    case QN_TYPE_BOOL: return "Boolean";
    case QN_TYPE_I4: return "Long";
    case QN_TYPE_VALUE: return "Variant";
    case QN_TYPE_OBJECT: return "Object";
    // Only this type code uses the name passed in; the others ignore it.
    case QN_TYPE_INTERFACE: return ToUtf8(name);
    case QN_TYPE_ENUMERATOR: return "Enumerator";
    default: return "?";
  }
}

const char* Kind(uint16_t invoke) {
  // The value is compared whole, not bit by bit, so a combination of kinds would print as "?".
  switch (invoke) {
    case QN_INVOKE_METHOD: return "method";
    case QN_INVOKE_GET: return "get";
    case QN_INVOKE_PUT: return "put";
    case QN_INVOKE_PUTREF: return "putref";
    default: return "?";
  }
}

std::string Param(const qn_param_desc& p) {
  std::string attributes;
  // The separator goes in only once something is there, so an optional Long input parameter called
  // x reads "[in, by value, optional] x: Long".
  auto add = [&](const std::string& a) { attributes += (attributes.empty() ? "" : ", ") + a; };
  if (p.flags & QN_PARAM_IN) add("in");
  if (p.flags & QN_PARAM_OUT) add("out");
  // Passing by reference or by value is stated for every parameter, even one with no other flag.
  add(p.flags & QN_PARAM_BYREF ? "by reference" : "by value");
  if (p.flags & QN_PARAM_OPTIONAL) add("optional");
  if (p.flags & QN_PARAM_HAS_DEFAULT) add("default " + ToUtf8(p.default_text));
  return "[" + attributes + "] " + ToUtf8(p.name) + ": " + TypeName(p.type, p.type_name);
}

void Interface(const qn_interface_desc& iface, bool events) {
  std::string flags;
  if (iface.flags & QN_INTERFACE_HIDDEN) flags += "hidden";
  if (iface.flags & QN_INTERFACE_SOURCE) flags += flags.empty() ? "events" : ", events";
  std::printf("\ndispinterface %s %s%s\n", ToUtf8(iface.name).c_str(), GuidText(iface.guid).c_str(),
              flags.empty() ? "" : (" [" + flags + "]").c_str());
  for (uint32_t i = 0; i < iface.member_count; ++i) {
    const qn_member_desc& m = iface.members[i];
    std::string params;
    for (uint16_t k = 0; k < m.param_count; ++k) params += (k ? ", " : "") + Param(m.params[k]);
    // For an event interface the word "event" replaces the invoke kind. The caller decides this
    // through the events argument, apart from the flag shown in the heading.
    std::string line = "  id " + Id(m.id) + "  " + (events ? "event" : Kind(m.invoke));
    if (m.flags & QN_MEMBER_HIDDEN) line += " hidden";
    line += "  " + ToUtf8(m.name) + "(" + params + ")";
    if (m.result_type != QN_TYPE_NONE) line += " -> " + TypeName(m.result_type, m.result_type_name);
    std::printf("%s\n", line.c_str());
  }
}

// The server this program was installed with (found from where it runs), or
// else the one of the build tree it was built in.
std::string DefaultModule() {
  // With an error code the filesystem calls report failure here instead of throwing, so an
  // unreadable link simply leads to the build tree's module.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path installed = self.parent_path() / QN_INSTALLED_MODULE;
    // Normalizing works on the text alone: "/usr/bin/../lib/x" becomes "/usr/lib/x".
    if (std::filesystem::is_regular_file(installed, error)) return installed.lexically_normal().string();
  }
  return QN_DEFAULT_MODULE;
}

// A library: its interfaces, then its classes (a creatable one with its
// ProgID).
void Library(const qn_library_desc& lib, const char* progid) {
  std::printf("library %s %s version %u.%u locale %u\n", ToUtf8(lib.name).c_str(), GuidText(lib.guid).c_str(),
              lib.major, lib.minor, lib.lcid);
  std::printf("  help \"%s\"\n", ToUtf8(lib.help).c_str());
  for (uint32_t i = 0; i < lib.interface_count; ++i)
    Interface(*lib.interfaces[i], lib.interfaces[i]->flags & QN_INTERFACE_SOURCE);
  for (uint32_t i = 0; i < lib.class_count; ++i) {
    const qn_class_desc& c = *lib.classes[i];
    std::printf("\nclass %s %s [%s]\n", ToUtf8(c.name).c_str(), GuidText(c.guid).c_str(),
                c.flags & QN_CLASS_CREATABLE ? "creatable" : "public, not creatable");
    std::printf("  default interface %s\n", ToUtf8(c.default_interface->name).c_str());
    if (c.source_interface) std::printf("  event interface %s\n", ToUtf8(c.source_interface->name).c_str());
    // The ProgID comes from the caller, not from the descriptor, so every creatable class in a
    // library is printed with the same one.
    if (c.flags & QN_CLASS_CREATABLE) std::printf("  ProgID %s\n", progid);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string module = argc > 1 ? argv[1] : DefaultModule();
  constexpr const char* kUsage = "usage: docmanager-typelib [MODULE] | --help | --version\n";
  if (argc == 2 && (module == "--help" || module == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && module == "--version") {
    std::printf("docmanager-typelib (docmanager) %s\n", QN_TOOL_VERSION);
    return 0;
  }
  // Anything starting with a dash is taken as an unknown option, so a module file with such a name
  // has to be given with a path, as in "./-name".
  if (argc > 2 || module.starts_with("-")) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // RTLD_NOW resolves the module's functions at once, so a missing dependency fails here with a
  // message and not in the middle of the listing. A name without a slash is looked up along the
  // loader's search path, not in the current folder.
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "docmanager-typelib: cannot load %s: %s\n", module.c_str(), ::dlerror());
    return 1;
  }
  auto get = reinterpret_cast<qn_QNGetTypeLibrary>(::dlsym(handle, "QNGetTypeLibrary"));
  qn_type_library* tlb = nullptr;
  const qn_library_desc* lib = nullptr;
  // The order of the tests matters: get must exist before it is called, and tlb is used only after
  // get has succeeded.
  if (!get || QN_FAILED(get(&tlb)) || QN_FAILED(tlb->vtbl->get_library(tlb, &lib))) {
    std::fprintf(stderr, "docmanager-typelib: %s serves no type library\n", module.c_str());
    return 1;
  }
  Library(*lib, QN_PROGID_QNDOCMANAGER);
  // The payloads and the documents a host passes are the platform's XML
  // documents; their interface comes from the object itself.
  auto create_document = reinterpret_cast<qn_result (*)(qn_dispatch**)>(::dlsym(handle, "qn_xml_document_create"));
  qn_dispatch* document = nullptr;
  // This section is optional. Without the export, or if creation fails, it is left out, and the
  // checklist further down reports the missing name.
  if (create_document && create_document(&document) == QN_OK && document) {
    qn_type_info* info = nullptr;
    const qn_interface_desc* iface = nullptr;
    if (document->vtbl->get_type_info(document, 0, 1033, &info) == QN_OK &&
        info->vtbl->get_interface(info, &iface) == QN_OK) {
      std::printf("\n// The platform's XML DOM document (payloads, templates, workgroup messages),\n"
                  "// made by the export qn_xml_document_create.");
      Interface(*iface, false);
    }
    // The type info is released even when asking it for the interface failed, which is why info
    // starts as null and is tested here.
    if (info) info->vtbl->release(qn::binary::AsUnknown(info));
    document->vtbl->release(qn::binary::AsUnknown(document));
  }
  // The test user's library, from a test user.
  auto get_class = reinterpret_cast<qn_DllGetClassObject>(::dlsym(handle, "DllGetClassObject"));
  static const qn_guid user_clsid = QN_CLSID_QNTESTUSER;
  void* factory = nullptr;
  // The path runs from class factory to test user, type info and library, each step needing the
  // one before. A failure skips the printing but still reaches the releases for what was obtained.
  if (get_class && get_class(&user_clsid, &qn::binary::kIidClassFactory, &factory) == QN_OK) {
    auto* f = static_cast<qn_class_factory*>(factory);
    void* object = nullptr;
    if (f->vtbl->create_instance(f, nullptr, &qn::binary::kIidDispatch, &object) == QN_OK) {
      auto* user = static_cast<qn_dispatch*>(object);
      qn_type_info* info = nullptr;
      qn_type_library* user_tlb = nullptr;
      const qn_library_desc* user_lib = nullptr;
      if (user->vtbl->get_type_info(user, 0, 1033, &info) == QN_OK &&
          info->vtbl->get_library(info, &user_tlb) == QN_OK &&
          user_tlb->vtbl->get_library(user_tlb, &user_lib) == QN_OK) {
        std::printf("\n// The test user a host plays the user with in its own tests.\n");
        Library(*user_lib, QN_PROGID_QNTESTUSER);
      }
      // References are given back in the reverse of the order they were obtained, the factory
      // last. Either pointer may still be null if its step failed or was never reached.
      if (user_tlb) user_tlb->vtbl->release(qn::binary::AsUnknown(user_tlb));
      if (info) info->vtbl->release(qn::binary::AsUnknown(info));
      user->vtbl->release(qn::binary::AsUnknown(user));
    }
    f->vtbl->release(qn::binary::AsUnknown(f));
  }
  std::printf("\nexports\n");
  int missing = 0;
  // The list is fixed, so a new export must be added here to be checked. An absent one is marked
  // and the loop goes on, so a single run shows every gap.
  for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer",
                           "QNGetTypeLibrary", "QNSetRegistryFile", "QNSetWindowPlatform", "QNSetErrorService",
                           "QNSetCaseCatalogFactory", "QNSetTrace", "qn_text_alloc",
                           "qn_text_free", "qn_text_length", "qn_value_clear", "qn_exception_clear",
                           "qn_xml_document_create"}) {
    bool found = ::dlsym(handle, name) != nullptr;
    missing += !found;
    std::printf("  %s%s\n", name, found ? "" : "  MISSING");
  }
  // This reference has to go before the module is asked about unloading, since a live object is a
  // reason for it to say no.
  tlb->vtbl->release(qn::binary::AsUnknown(tlb));
  auto can_unload = reinterpret_cast<qn_DllCanUnloadNow>(::dlsym(handle, "DllCanUnloadNow"));
  // The module is closed only if it agrees; otherwise it stays loaded until the process ends.
  if (can_unload && can_unload() == QN_OK) ::dlclose(handle);
  return missing ? 1 : 0;
}
