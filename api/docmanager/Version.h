/* The version of the document manager (C or C++): the macros say which one
 * a host was built against, qn_docmanager_version() which library it runs
 * with. A host that needs a feature of a later minor version checks
 * QN_DOCMANAGER_VERSION_NUMBER when compiling and the function when it
 * starts. The major version is the library's SONAME (libdocmanager.so.1):
 * within one major version the library stays binary compatible, which
 * scripts/check-abi holds it to. */
#ifndef QN_DOCMANAGER_VERSION_H
#define QN_DOCMANAGER_VERSION_H

#define QN_DOCMANAGER_VERSION_MAJOR 1
#define QN_DOCMANAGER_VERSION_MINOR 0
#define QN_DOCMANAGER_VERSION_PATCH 0
#define QN_DOCMANAGER_VERSION "1.0.0"
/* MAJOR * 10000 + MINOR * 100 + PATCH */
#define QN_DOCMANAGER_VERSION_NUMBER 10000

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the library loaded, as "MAJOR.MINOR.PATCH". */
__attribute__((visibility("default"))) const char* qn_docmanager_version(void);
/* The same as MAJOR * 10000 + MINOR * 100 + PATCH. */
__attribute__((visibility("default"))) int qn_docmanager_version_number(void);

#ifdef __cplusplus
}
#endif

#endif
