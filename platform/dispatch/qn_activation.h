/* Host side: creating an object through the registry, from C or C++.
 *
 * qn_activation_create finds the class by its GUID ("{...}") or its ProgID
 * in the registry file (null: the default file, see Registry.h), loads the
 * module recorded for it and asks the module's class factory for iid. A
 * module is loaded only when it is what registration recorded: an absolute,
 * canonical path to a regular file whose size and modification time are
 * those recorded. *module receives the loaded module (a dlopen handle); give
 * it to qn_activation_unload after releasing the objects, which closes it
 * when the module says it can be unloaded. On a failure
 * qn_activation_error() tells why, in UTF-8, until the next call on the
 * thread. */
#ifndef QN_ACTIVATION_H
#define QN_ACTIVATION_H

#include "platform/dispatch/qn_binary.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Exported by libdocmanager (see platform/Export.h). */
#define QN_ACTIVATION_API __attribute__((visibility("default")))

QN_ACTIVATION_API qn_result qn_activation_create(const char* registry_path, const char* class_name,
                                                 const qn_guid* iid, void** out, void** module);
/* QN_OK when the module was closed, QN_S_FALSE when it still has live objects. */
QN_ACTIVATION_API qn_result qn_activation_unload(void* module);
QN_ACTIVATION_API const char* qn_activation_error(void);

#ifdef __cplusplus
}
#endif

#endif
