/* The binary object model of the component's boundary, usable from C and C++.
 *
 * Objects are reached through interface pointers: a pointer to a structure
 * whose first member points at a table of functions; the first three entries
 * of every table are query / add_ref / release. Those three take the base
 * interface (qn_unknown) in every table, so that a holder of any interface,
 * or of the base alone, calls them with their one true type:
 * p->vtbl->release(QN_UNKNOWN(p)). The other entries take their own
 * interface. Each function in a table is defined with exactly the type of its
 * entry (an implementation turns self into its own object inside), and each
 * call goes through the table of the pointer's own interface: a call through
 * a function pointer of another type is undefined behaviour, however alike
 * the arguments pass. Interfaces are asked for by GUID. Every object belongs
 * to the thread that created it: a call from any other thread (add_ref and
 * release included) is refused with QN_E_WRONG_THREAD, or answers 0 for
 * add_ref / release, and never runs.
 *
 * Text is UTF-16 with a length: a qn_text points at the first code unit; the
 * 32-bit count of units is stored just before it and a 0 unit after it. Texts
 * are made and freed only with qn_text_alloc / qn_text_free. Booleans are
 * 16-bit, true = -1 (QN_BOOL_TRUE), false = 0 (QN_BOOL_FALSE); they are not
 * result codes (QN_OK, QN_S_FALSE).
 *
 * Ownership: the caller owns in-arguments; results, out-values and the texts
 * of an exception record belong to the caller afterwards and are freed with
 * qn_value_clear / qn_exception_clear. Interface pointers handed out are
 * add_ref'ed for the receiver.
 *
 * Dispatch: invoke(id, kind, args) with positional arguments, args.values[0]
 * being the first. A property put passes the new value as the last
 * argument. A missing optional argument is a value of kind QN_KIND_ERROR
 * holding QN_E_PARAM_NOT_FOUND (or simply left off the end). A by-reference
 * argument is QN_KIND_BYREF | kind with a pointer to the caller's storage; the
 * callee may change it (freeing what it replaces). On a failure of the member
 * itself invoke returns QN_E_EXCEPTION and fills the exception record
 * (number, source, description); an argument of the wrong kind or number is
 * refused before anything runs with its own result code, the exception record
 * filled as well and *bad_arg set to the argument's position (from 0). */
#ifndef QN_BINARY_H
#define QN_BINARY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t qn_result;

#define QN_RESULT(x) ((qn_result)(uint32_t)(x))
#define QN_OK 0
/* A success that answers "no" (still in use, nothing changed); a result
 * code, never a Boolean: as one it would read as true. */
#define QN_S_FALSE 1
#define QN_FAILED(r) ((r) < 0)
#define QN_E_NOT_IMPLEMENTED QN_RESULT(0x80004001u)
#define QN_E_NO_INTERFACE QN_RESULT(0x80004002u)
#define QN_E_POINTER QN_RESULT(0x80004003u)
#define QN_E_FAIL QN_RESULT(0x80004005u)
#define QN_E_UNEXPECTED QN_RESULT(0x8000FFFFu)
#define QN_E_OUT_OF_MEMORY QN_RESULT(0x8007000Eu)
#define QN_E_INVALID_ARGUMENT QN_RESULT(0x80070057u)
#define QN_E_MEMBER_NOT_FOUND QN_RESULT(0x80020003u)
#define QN_E_PARAM_NOT_FOUND QN_RESULT(0x80020004u)
#define QN_E_TYPE_MISMATCH QN_RESULT(0x80020005u)
#define QN_E_UNKNOWN_NAME QN_RESULT(0x80020006u)
#define QN_E_EXCEPTION QN_RESULT(0x80020009u)
#define QN_E_BAD_INDEX QN_RESULT(0x8002000Bu)
#define QN_E_BAD_PARAM_COUNT QN_RESULT(0x8002000Eu)
#define QN_E_PARAM_NOT_OPTIONAL QN_RESULT(0x8002000Fu)
#define QN_E_NO_AGGREGATION QN_RESULT(0x80040110u)
#define QN_E_CLASS_NOT_AVAILABLE QN_RESULT(0x80040111u)
#define QN_E_NOT_REGISTERED QN_RESULT(0x80040154u)
#define QN_E_REGISTRY_READ QN_RESULT(0x80040150u)
#define QN_E_REGISTRY_WRITE QN_RESULT(0x80040151u)
#define QN_E_NO_CONNECTION QN_RESULT(0x80040200u)
#define QN_E_CANNOT_CONNECT QN_RESULT(0x80040202u)
#define QN_E_WRONG_THREAD QN_RESULT(0x8001010Eu)
#define QN_E_ELEMENT_NOT_FOUND QN_RESULT(0x8002802Bu)

/* The Boolean of a QN_KIND_BOOL value (u.boolean, *u.pboolean). Read any
 * value but 0 as true. */
#define QN_BOOL_TRUE ((int16_t)-1)
#define QN_BOOL_FALSE ((int16_t)0)
/* The names these replace, QN_FALSE a result code beside QN_TRUE a Boolean,
 * so that {QN_KIND_BOOL, QN_FALSE} read back as true, no longer compile:
 * the error names what to use. */
#define QN_TRUE QN_TRUE_is_now_QN_BOOL_TRUE
#define QN_FALSE QN_FALSE_is_now_QN_S_FALSE_for_a_result_or_QN_BOOL_FALSE_for_a_Boolean

typedef struct qn_guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
} qn_guid;

typedef uint16_t* qn_text;

/* ---- Tagged values */

enum {
  QN_KIND_EMPTY = 0,
  QN_KIND_NULL = 1,
  QN_KIND_I2 = 2,
  QN_KIND_I4 = 3,
  QN_KIND_R8 = 5,
  QN_KIND_TEXT = 8,
  QN_KIND_OBJECT = 9, /* a qn_dispatch, or none when the pointer is null */
  QN_KIND_ERROR = 10, /* a result code; QN_E_PARAM_NOT_FOUND marks a missing argument */
  QN_KIND_BOOL = 11,
  QN_KIND_VALUE = 12, /* only with QN_KIND_BYREF: a pointer to a qn_value */
  QN_KIND_UNKNOWN = 13, /* u.unknown: an object known only by its base interface */
  QN_KIND_BYREF = 0x4000
};

struct qn_unknown;
struct qn_dispatch;

typedef struct qn_value {
  uint16_t kind;
  uint16_t reserved1;
  uint16_t reserved2;
  uint16_t reserved3;
  union {
    /* The whole of the value: first, so that an initialiser ({0}, {}) clears
       every member, not only the narrowest. */
    uint64_t bits;
    int16_t i2;
    int32_t i4;
    double r8;
    int16_t boolean;
    qn_result error;
    qn_text text;
    struct qn_dispatch* object;
    struct qn_unknown* unknown;
    int16_t* pi2;
    int32_t* pi4;
    double* pr8;
    int16_t* pboolean;
    qn_text* ptext;
    struct qn_dispatch** pobject;
    struct qn_value* pvalue;
  } u;
} qn_value;

/* What the names above promise, checked wherever the header is compiled
 * (C11 and C++). */
#if defined(__cplusplus)
#define QN_STATIC_ASSERT(e, why) static_assert(e, why)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QN_STATIC_ASSERT(e, why) _Static_assert(e, why)
#endif
#ifdef QN_STATIC_ASSERT
QN_STATIC_ASSERT(QN_BOOL_TRUE == -1 && QN_BOOL_FALSE == 0, "a Boolean is true -1, false 0");
QN_STATIC_ASSERT(QN_S_FALSE > 0 && QN_S_FALSE != QN_BOOL_FALSE, "QN_S_FALSE is a success, not the false Boolean");
#undef QN_STATIC_ASSERT
#endif

typedef struct qn_args {
  qn_value* values;
  uint32_t count;
} qn_args;

typedef struct qn_exception {
  int32_t number;
  qn_text source;
  qn_text description;
  qn_text help_file;
  uint32_t help_context;
  qn_result result;
} qn_exception;

/* ---- Type descriptions (read-only, valid while the module is loaded) */

typedef struct qn_name {
  const uint16_t* units;
  uint32_t length;
} qn_name;

enum {
  QN_TYPE_NONE = 0,
  QN_TYPE_TEXT = 1,
  QN_TYPE_BOOL = 2,    /* 16-bit, true = -1 */
  QN_TYPE_I4 = 3,      /* 32-bit integer */
  QN_TYPE_VALUE = 4,   /* a tagged value */
  QN_TYPE_OBJECT = 5,  /* any object */
  QN_TYPE_INTERFACE = 6, /* an object of the interface named by type_name */
  QN_TYPE_ENUMERATOR = 7 /* a qn_enum_values object */
};

enum { QN_INVOKE_METHOD = 1, QN_INVOKE_GET = 2, QN_INVOKE_PUT = 4, QN_INVOKE_PUTREF = 8 };

enum {
  QN_PARAM_IN = 1,
  QN_PARAM_OUT = 2,
  QN_PARAM_OPTIONAL = 16,
  QN_PARAM_HAS_DEFAULT = 32,
  QN_PARAM_BYREF = 256
};

enum { QN_MEMBER_HIDDEN = 0x40 };
enum { QN_INTERFACE_HIDDEN = 0x10, QN_INTERFACE_DISPATCH = 0x1000, QN_INTERFACE_SOURCE = 0x2000 };
enum { QN_CLASS_CREATABLE = 0x2 };

#define QN_DISPID_NEW_ENUM (-4)

typedef struct qn_param_desc {
  qn_name name;
  uint16_t type;
  uint16_t flags;
  qn_name type_name;    /* QN_TYPE_INTERFACE only */
  qn_name default_text; /* QN_PARAM_HAS_DEFAULT only, e.g. "False" */
} qn_param_desc;

typedef struct qn_member_desc {
  int32_t id;
  qn_name name;
  uint16_t invoke; /* one QN_INVOKE_* */
  uint16_t flags;
  uint16_t result_type;
  uint16_t param_count;
  qn_name result_type_name; /* QN_TYPE_INTERFACE only */
  const qn_param_desc* params;
} qn_member_desc;

typedef struct qn_interface_desc {
  qn_guid guid;
  qn_name name;
  uint16_t flags;
  uint32_t member_count;
  const qn_member_desc* members;
} qn_interface_desc;

typedef struct qn_class_desc {
  qn_guid guid;
  qn_name name;
  uint16_t flags;
  const qn_interface_desc* default_interface;
  const qn_interface_desc* source_interface; /* null when it raises no events */
} qn_class_desc;

typedef struct qn_library_desc {
  qn_guid guid;
  qn_name name;
  qn_name help;
  uint16_t major;
  uint16_t minor;
  uint32_t lcid;
  uint32_t interface_count;
  const qn_interface_desc* const* interfaces;
  uint32_t class_count;
  const qn_class_desc* const* classes;
} qn_library_desc;

/* ---- Interfaces */

struct qn_type_info;
struct qn_type_library;
struct qn_connection_point;
struct qn_connection_point_container;
struct qn_enum_values;
struct qn_class_factory;

typedef struct qn_unknown_vtbl {
  qn_result (*query)(struct qn_unknown* self, const qn_guid* iid, void** out);
  uint32_t (*add_ref)(struct qn_unknown* self);
  uint32_t (*release)(struct qn_unknown* self);
} qn_unknown_vtbl;
typedef struct qn_unknown {
  const qn_unknown_vtbl* vtbl;
} qn_unknown;

/* Any interface pointer as the base that the first three entries of its table
 * take. */
#define QN_UNKNOWN(p) ((struct qn_unknown*)(void*)(p))

typedef struct qn_dispatch_vtbl {
  qn_result (*query)(struct qn_unknown* self, const qn_guid* iid, void** out);
  uint32_t (*add_ref)(struct qn_unknown* self);
  uint32_t (*release)(struct qn_unknown* self);
  qn_result (*type_info_count)(struct qn_dispatch* self, uint32_t* count);
  qn_result (*get_type_info)(struct qn_dispatch* self, uint32_t index, uint32_t lcid,
                             struct qn_type_info** out);
  /* Names compare without regard to ASCII letter case. */
  qn_result (*id_of_name)(struct qn_dispatch* self, const uint16_t* name, uint32_t length,
                          uint32_t lcid, int32_t* id);
  qn_result (*invoke)(struct qn_dispatch* self, int32_t id, uint32_t lcid, uint16_t kind,
                      qn_args* args, qn_value* result, qn_exception* exception,
                      uint32_t* bad_arg);
} qn_dispatch_vtbl;
typedef struct qn_dispatch {
  const qn_dispatch_vtbl* vtbl;
} qn_dispatch;

typedef struct qn_type_info_vtbl {
  qn_result (*query)(struct qn_unknown* self, const qn_guid* iid, void** out);
  uint32_t (*add_ref)(struct qn_unknown* self);
  uint32_t (*release)(struct qn_unknown* self);
  qn_result (*get_interface)(struct qn_type_info* self, const qn_interface_desc** out);
  qn_result (*get_library)(struct qn_type_info* self, struct qn_type_library** out);
} qn_type_info_vtbl;
typedef struct qn_type_info {
  const qn_type_info_vtbl* vtbl;
} qn_type_info;

typedef struct qn_type_library_vtbl {
  qn_result (*query)(struct qn_unknown* self, const qn_guid* iid, void** out);
  uint32_t (*add_ref)(struct qn_unknown* self);
  uint32_t (*release)(struct qn_unknown* self);
  qn_result (*get_library)(struct qn_type_library* self, const qn_library_desc** out);
  /* guid: an interface of the library, or one of its classes (which gives
   * the type information of the class's default interface). */
  qn_result (*get_type_info_of_guid)(struct qn_type_library* self, const qn_guid* guid,
                                     struct qn_type_info** out);
} qn_type_library_vtbl;
typedef struct qn_type_library {
  const qn_type_library_vtbl* vtbl;
} qn_type_library;

typedef struct qn_class_factory_vtbl {
  qn_result (*query)(struct qn_unknown* self, const qn_guid* iid, void** out);
  uint32_t (*add_ref)(struct qn_unknown* self);
  uint32_t (*release)(struct qn_unknown* self);
  qn_result (*create_instance)(struct qn_class_factory* self, qn_unknown* outer,
                               const qn_guid* iid, void** out);
  /* lock != 0 keeps the module loaded until a matching unlock. */
  qn_result (*lock_server)(struct qn_class_factory* self, int32_t lock);
} qn_class_factory_vtbl;
typedef struct qn_class_factory {
  const qn_class_factory_vtbl* vtbl;
} qn_class_factory;

typedef struct qn_connection_point_container_vtbl {
  qn_result (*query)(struct qn_unknown* self, const qn_guid* iid, void** out);
  uint32_t (*add_ref)(struct qn_unknown* self);
  uint32_t (*release)(struct qn_unknown* self);
  qn_result (*find_connection_point)(struct qn_connection_point_container* self,
                                     const qn_guid* iid, struct qn_connection_point** out);
} qn_connection_point_container_vtbl;
typedef struct qn_connection_point_container {
  const qn_connection_point_container_vtbl* vtbl;
} qn_connection_point_container;

typedef struct qn_connection_point_vtbl {
  qn_result (*query)(struct qn_unknown* self, const qn_guid* iid, void** out);
  uint32_t (*add_ref)(struct qn_unknown* self);
  uint32_t (*release)(struct qn_unknown* self);
  qn_result (*get_interface)(struct qn_connection_point* self, qn_guid* out);
  /* The sink must answer query for the event interface or QN_IID_DISPATCH;
   * events reach its invoke with QN_INVOKE_METHOD. */
  qn_result (*advise)(struct qn_connection_point* self, qn_unknown* sink, uint32_t* cookie);
  qn_result (*unadvise)(struct qn_connection_point* self, uint32_t cookie);
} qn_connection_point_vtbl;
typedef struct qn_connection_point {
  const qn_connection_point_vtbl* vtbl;
} qn_connection_point;

typedef struct qn_enum_values_vtbl {
  qn_result (*query)(struct qn_unknown* self, const qn_guid* iid, void** out);
  uint32_t (*add_ref)(struct qn_unknown* self);
  uint32_t (*release)(struct qn_unknown* self);
  /* QN_OK when count values were fetched, QN_S_FALSE when fewer. */
  qn_result (*next)(struct qn_enum_values* self, uint32_t count, qn_value* out, uint32_t* fetched);
  qn_result (*skip)(struct qn_enum_values* self, uint32_t count);
  qn_result (*reset)(struct qn_enum_values* self);
  qn_result (*clone)(struct qn_enum_values* self, struct qn_enum_values** out);
} qn_enum_values_vtbl;
typedef struct qn_enum_values {
  const qn_enum_values_vtbl* vtbl;
} qn_enum_values;

/* The GUIDs of the interfaces above. */
#define QN_IID_UNKNOWN {0x00000000u, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}
#define QN_IID_DISPATCH {0x00020400u, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}
#define QN_IID_CLASS_FACTORY {0x00000001u, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}
#define QN_IID_TYPE_INFO {0x00020401u, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}
#define QN_IID_TYPE_LIBRARY {0x00020402u, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}
#define QN_IID_ENUM_VALUES {0x00020404u, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}
#define QN_IID_CONNECTION_POINT_CONTAINER \
  {0xB196B284u, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}}
#define QN_IID_CONNECTION_POINT \
  {0xB196B286u, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}}

/* ---- Helpers of the boundary (exported by the module) */

qn_text qn_text_alloc(const uint16_t* units, uint32_t length);
void qn_text_free(qn_text text);
uint32_t qn_text_length(const uint16_t* text); /* 0 for a null text */
/* Frees what the value owns (text, object reference) and makes it empty;
 * by-reference values own nothing. */
void qn_value_clear(qn_value* value);
void qn_exception_clear(qn_exception* exception);
/* A new, empty XML DOM document of the platform, for hosts that pass
 * documents (Refresh, DrawingTemplates, LoadWorkgroup). */
qn_result qn_xml_document_create(qn_dispatch** out);

#ifdef __cplusplus
}
#endif

#endif
