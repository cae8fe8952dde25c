/* The host product's outside services written in plain C, as a host that
 * speaks only the binary interface would write them: an error service (Log,
 * Trace) that records what it receives, a case catalog class factory with
 * its catalogs (AttachWorkspace, Count, CaseName, CaseId), and an opaque
 * workspace object. Each can be told to fail. Objects are statically
 * allocated by the test except the catalogs, which the factory makes and
 * frees; the counts let the test see that every reference comes back. */
#ifndef QN_TEST_HOST_SERVICES_H
#define QN_TEST_HOST_SERVICES_H

#include "platform/dispatch/qn_binary.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The module's text helpers (looked up with dlsym, or linked). */
typedef struct host_api {
  qn_text (*text_alloc)(const uint16_t*, uint32_t);
  void (*text_free)(qn_text);
  uint32_t (*text_length)(const uint16_t*);
} host_api;
void host_services_init(const host_api* api);

enum { HOST_TEXT_MAX = 1024, HOST_MAX_LOGS = 16, HOST_MAX_TRACES = 16 };

typedef struct host_text {
  uint16_t units[HOST_TEXT_MAX];
  uint32_t length;   /* units kept, at most HOST_TEXT_MAX */
  uint32_t received; /* units received */
} host_text;

/* Whether a received text is exactly the ASCII s. */
int host_text_is(const host_text* t, const char* s);
/* Whether it contains the ASCII s. */
int host_text_has(const host_text* t, const char* s);

typedef struct host_log {
  int kinds_ok; /* nine arguments, each of its kind */
  host_text source, description, help_file, procedure;
  int32_t help_context, number, style, value;
  int16_t flag;
} host_log;

struct host_error_service;
typedef struct host_error_service {
  const qn_dispatch_vtbl* vtbl;
  int refs; /* 1 is the test's own */
  int fail; /* Log and Trace fail with an exception record */
  int logs;
  host_log log[HOST_MAX_LOGS];
  int traces;
  host_text trace[HOST_MAX_TRACES];
  void (*on_call)(struct host_error_service*); /* run inside each Log and Trace */
} host_error_service;
void host_error_service_init(host_error_service* s);
#define HOST_ERROR_NUMBER 7001 /* what a failing service raises */

typedef struct host_case {
  const uint16_t* name;
  uint32_t length;
  int32_t id;
} host_case;

typedef struct host_catalog_factory {
  const qn_class_factory_vtbl* vtbl;
  int refs; /* 1 is the test's own */
  const host_case* cases;
  int32_t count;        /* what Count answers (may claim more than cases has) */
  int32_t case_count;   /* entries in cases */
  int fail_create;      /* create_instance fails */
  int fail_name_at;     /* CaseName fails at this position (0: never) */
  int created;          /* catalogs made */
  int live;             /* catalogs not yet released */
  int calls;            /* calls made to all catalogs */
  int out_of_order;     /* calls made before AttachWorkspace */
  qn_dispatch* workspace_seen; /* the object last attached (not held) */
} host_catalog_factory;
void host_catalog_factory_init(host_catalog_factory* f, const host_case* cases, int32_t count);
#define HOST_CATALOG_ERROR 7002

typedef struct host_workspace {
  const qn_dispatch_vtbl* vtbl;
  int refs;
} host_workspace;
void host_workspace_init(host_workspace* w);

#ifdef __cplusplus
}
#endif

#endif
