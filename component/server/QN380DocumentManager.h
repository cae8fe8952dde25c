/* The in-process server QN380DocumentManager as a host sees it (C or C++):
 * the GUIDs and dispatch ids of the type library QN380DocManager 1.0 and the
 * module's exports. The object model itself is in qn_binary.h.
 *
 * Standard exports: DllGetClassObject (the class factory of QNDocManager,
 * the one creatable class), DllCanUnloadNow (QN_OK only while no object of
 * the module is alive and no lock is held), DllRegisterServer and
 * DllUnregisterServer (the registry of Registry.h).
 *
 * Extra exports:
 *   QNGetTypeLibrary    the type library, for tools and late-bound hosts that
 *                       want it without creating an object.
 *   QNSetRegistryFile   the registry file that registration writes (UTF-8
 *                       path; null brings back the default file).
 *   QNSetWindowPlatform where the windows of objects created afterwards run:
 *     QN_WINDOWS_DEFAULT    the component's own window platform;
 *     QN_WINDOWS_INSTALLED  the platform installed process-wide in the
 *                           module's platform layer (controls::
 *                           SetCurrentPlatform, e.g. HeadlessPlatform::
 *                           Install) by a C++ host or test that links the
 *                           module and acts as the user through the headless
 *                           controls; the default one when none is installed;
 *     QN_WINDOWS_NONE       the basic platform with no user: a modal window
 *                           closes at once, boxes take their first button.
 *   It returns the previous choice, or -1 for an unknown one (which changes
 *   nothing). The module reads no environment variable to decide this.
 *   QNSetErrorService   the host product's error service, a dispatch object
 *                       whose members are found by name: Log(source,
 *                       description, help file: text; help context, number:
 *                       32-bit integer; procedure: text; style, value: 32-bit
 *                       integer; flag: 16-bit Boolean) and Trace(text). Every
 *                       error report and trace line of the component goes
 *                       there. When Log or Trace fails, the host's error (its
 *                       exception record, else its result code as the number)
 *                       is not swallowed like the error being reported: it
 *                       goes on to the caller of the procedure that reported,
 *                       so the member the host called fails with
 *                       QN_E_EXCEPTION and that error. (Registration reports
 *                       with failures ignored.)
 *   QNSetCaseCatalogFactory  the class factory of the host product's case
 *                       catalog. Each time the New Document dialog fills its
 *                       case box, one catalog is created (create_instance for
 *                       QN_IID_DISPATCH), called by name —
 *                       AttachWorkspace(workspace object: what the host put in
 *                       WorkSpace), Count -> integer, CaseName(position from
 *                       1) -> text, CaseId(position) -> integer (the three
 *                       with QN_INVOKE_METHOD | QN_INVOKE_GET) — and released.
 *                       A failure of the factory or the catalog is reported
 *                       (429 when it cannot be created) and the box stays as
 *                       far as it got.
 *   QNSetTrace          whether the component's default error service (the
 *                       one writing to standard error) writes trace lines:
 *                       1 yes, 0 no, -1 as the environment variable
 *                       QN_DOCMANAGER_TRACE says (set and not "0": yes), which
 *                       is the default. Its lines are cut at 2048 bytes.
 *                       A host's own error service takes every trace line,
 *                       and every text it is given (a trace line, each text
 *                       of a report) is cut the same way at 2000 bytes
 *                       (UTF-8), the cut part named by its size: " ... (N
 *                       bytes more)". The selection's trace line is the
 *                       beginning of the selection message so cut.
 *   Both take a reference of their own (null lets go and puts back what the
 *   first setting replaced: the component's default error service, which
 *   writes to standard error, or no catalog, which leaves the case box empty)
 *   and return QN_OK, or a failure that changes nothing: an object without a
 *   dispatch interface, or an error service that does not know Log or Trace.
 *   They are process-wide and must be called on the host's user-interface
 *   thread; the host's objects are called only on that thread. While either
 *   is held, DllCanUnloadNow answers QN_S_FALSE: let go of both before
 *   unloading the module or leaving the process.
 *
 * The module exports its C++ platform layer too (default visibility), so a
 * program linked with it and the module it loads share one platform: one
 * current platform, one error service. */
#ifndef QN380_DOCUMENT_MANAGER_H
#define QN380_DOCUMENT_MANAGER_H

#include "platform/dispatch/qn_binary.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QN_PROGID_QNDOCMANAGER "QN380DocManager.QNDocManager"

#define QN_LIBID_QN380DOCMANAGER \
  {0x9A6E7935u, 0x2C05, 0x4A25, {0xBF, 0xE2, 0xB4, 0x27, 0xAC, 0xFE, 0x7C, 0xFE}}
#define QN_CLSID_QNDOCMANAGER \
  {0xBF673A2Fu, 0x3B6A, 0x4497, {0x92, 0x03, 0xE2, 0x4D, 0x95, 0x31, 0x57, 0x28}}
#define QN_IID__QNDOCMANAGER \
  {0xD294F8D4u, 0xB9A3, 0x4775, {0xB6, 0x05, 0x1D, 0x21, 0x75, 0xEA, 0xC1, 0x27}}
#define QN_IID___QNDOCMANAGER \
  {0xCECD09C7u, 0xF9FF, 0x499E, {0x8A, 0xC2, 0x33, 0xAB, 0x81, 0x19, 0x7B, 0xDD}}
#define QN_IID__QNDOCTYPE \
  {0x58E41700u, 0xDBF2, 0x4B7A, {0xA0, 0xA0, 0x96, 0x92, 0x0D, 0xB0, 0x9F, 0x32}}
#define QN_CLSID_QNDOCTYPE \
  {0x0E4F5B7Fu, 0x3574, 0x47AD, {0xA3, 0x0D, 0xE8, 0x70, 0xE6, 0xE5, 0xEF, 0xCF}}
#define QN_IID__QNDOCTYPES \
  {0xE656D6A6u, 0x15E8, 0x4AF9, {0xB6, 0x21, 0x8E, 0xCF, 0x33, 0x16, 0x93, 0x47}}
#define QN_CLSID_QNDOCTYPES \
  {0x3C604919u, 0x781F, 0x4FFB, {0xB0, 0xE4, 0x78, 0x17, 0x90, 0x6E, 0x06, 0x5F}}

/* _QNDocManager */
#define QN_DISPID_CURRENTFILTER 0x68030007
#define QN_DISPID_DOCNAMEFILTER 0x68030006
#define QN_DISPID_DOCSTATUSFILTER 0x68030005
#define QN_DISPID_CURRENTSELECTIONXML 0x68030004
#define QN_DISPID_ALLOWALLDOCUMENTSTATII 0x68030003
#define QN_DISPID_DRAWINGTEMPLATES 0x60030008
#define QN_DISPID_DISPLAY 0x60030009
#define QN_DISPID_NAME 0x68030002
#define QN_DISPID_WORKSPACE 0x68030001
#define QN_DISPID_LOADWORKGROUP 0x6003000a
#define QN_DISPID_REFRESH 0x6003000b
#define QN_DISPID_UNLOADFORM 0x6003000c
#define QN_DISPID_ALLOWCREATE 0x68030000
/* __QNDocManager: the events. Each but Cancel passes one argument by
 * reference (QN_KIND_VALUE | QN_KIND_BYREF), the XML document of the set or
 * document concerned; Cancel passes none. */
#define QN_DISPID_EVENT_CREATEDOCUMENTSET 1
#define QN_DISPID_EVENT_MODIFYDOCUMENTSET 2
#define QN_DISPID_EVENT_DELETEDOCUMENTSET 3
#define QN_DISPID_EVENT_CREATEDOCUMENT 4
#define QN_DISPID_EVENT_MODIFYDOCUMENT 5
#define QN_DISPID_EVENT_DELETEDOCUMENT 6
#define QN_DISPID_EVENT_OPENDOCUMENT 7
#define QN_DISPID_EVENT_SUBMITDOCUMENT 8
#define QN_DISPID_EVENT_CHECKDOCUMENT 9
#define QN_DISPID_EVENT_ISSUEDOCUMENT 10
#define QN_DISPID_EVENT_WITHDRAWDOCUMENT 11
#define QN_DISPID_EVENT_PRINTDOCUMENT 12
#define QN_DISPID_EVENT_PUBLISHDOCUMENT 13
#define QN_DISPID_EVENT_CANCEL 14
/* _QNDocTypes */
#define QN_DISPID_DOCTYPES_ADD 0x60030002
#define QN_DISPID_DOCTYPES_ITEM 0x68030001
#define QN_DISPID_DOCTYPES_COUNT 0x68030000
#define QN_DISPID_DOCTYPES_REMOVE 0x60030003
/* _QNDocType */
#define QN_DISPID_DOCTYPE_DESCRIPTION 0x68030002
#define QN_DISPID_DOCTYPE_DOCEXTENSION 0x68030001
#define QN_DISPID_DOCTYPE_TYPEID 0x68030000

enum { QN_WINDOWS_DEFAULT = 0, QN_WINDOWS_INSTALLED = 1, QN_WINDOWS_NONE = 2 };

qn_result DllGetClassObject(const qn_guid* clsid, const qn_guid* iid, void** out);
qn_result DllCanUnloadNow(void);
qn_result DllRegisterServer(void);
qn_result DllUnregisterServer(void);
qn_result QNGetTypeLibrary(qn_type_library** out);
qn_result QNSetRegistryFile(const char* path);
int32_t QNSetWindowPlatform(int32_t choice);
qn_result QNSetErrorService(qn_dispatch* service);
qn_result QNSetCaseCatalogFactory(qn_class_factory* factory);
void QNSetTrace(int32_t on);

/* The same, as looked up with dlsym. */
typedef qn_result (*qn_DllGetClassObject)(const qn_guid*, const qn_guid*, void**);
typedef qn_result (*qn_DllCanUnloadNow)(void);
typedef qn_result (*qn_DllRegisterServer)(void);
typedef qn_result (*qn_DllUnregisterServer)(void);
typedef qn_result (*qn_QNGetTypeLibrary)(qn_type_library**);
typedef qn_result (*qn_QNSetRegistryFile)(const char*);
typedef int32_t (*qn_QNSetWindowPlatform)(int32_t);
typedef qn_result (*qn_QNSetErrorService)(qn_dispatch*);
typedef qn_result (*qn_QNSetCaseCatalogFactory)(qn_class_factory*);
typedef void (*qn_QNSetTrace)(int32_t);

#ifdef __cplusplus
}
#endif

#endif
