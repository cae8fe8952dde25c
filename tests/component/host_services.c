/*
 * Plays the host's side of a binary interface through hand-filled function tables, so a test can
 * see which calls a component makes and whether its references come back. host_services_init has
 * to run first, because texts are made and measured through the function table it copies. Each
 * object's init function then sets up a struct owned by the test, with its count at 1. A caller
 * turns a name into an id and invokes that id, and the struct records the arguments or supplies
 * the answer. Catalogs differ: factory_create allocates them, they write to their factory's
 * counters, and they free themselves at zero.
 */
#include "tests/component/host_services.h"

#include <stdlib.h>
#include <string.h>

static host_api api;

void host_services_init(const host_api* a) { api = *a; }

static const qn_guid iid_unknown = QN_IID_UNKNOWN;
static const qn_guid iid_dispatch = QN_IID_DISPATCH;
static const qn_guid iid_factory = QN_IID_CLASS_FACTORY;

static int same_guid(const qn_guid* a, const qn_guid* b) { return memcmp(a, b, sizeof *a) == 0; }

/* Widens each byte to one unit without decoding, so only ASCII comes out as written, and keeps at
   most 256 units. The text comes from the module's allocator and belongs to the caller. */
static qn_text ascii(const char* s) {
  uint16_t units[256];
  uint32_t n = 0;
  while (s[n] && n < 256) {
    units[n] = (unsigned char)s[n];
    ++n;
  }
  return api.text_alloc(units, n);
}

int host_text_is(const host_text* t, const char* s) {
  /* Comparing lengths first keeps the loop inside s and stops a mere prefix from matching. */
  if (t->length != strlen(s)) return 0;
  for (uint32_t i = 0; i < t->length; ++i)
    if (t->units[i] != (unsigned char)s[i]) return 0;
  return 1;
}

int host_text_has(const host_text* t, const char* s) {
  uint32_t n = (uint32_t)strlen(s);
  /* The bound keeps each window inside the kept units. An s longer than the text never enters the
     loop and gives 0. */
  for (uint32_t at = 0; at + n <= t->length; ++at) {
    uint32_t i = 0;
    while (i < n && t->units[at + i] == (unsigned char)s[i]) ++i;
    if (i == n) return 1;
  }
  return 0;
}

/* Names compare without regard to ASCII case. */
static int name_is(const uint16_t* name, uint32_t length, const char* s) {
  if (length != strlen(s)) return 0;
  for (uint32_t i = 0; i < length; ++i) {
    uint16_t c = name[i];
    /* Only A to Z are folded: 'L' (76) becomes 'l' (108), so LOG and log both find Log. */
    if (c >= 'A' && c <= 'Z') c = (uint16_t)(c + 32);
    uint16_t d = (unsigned char)s[i];
    if (d >= 'A' && d <= 'Z') d = (uint16_t)(d + 32);
    if (c != d) return 0;
  }
  return 1;
}

/* Keeps at most HOST_TEXT_MAX units but notes the full length, so a test can check what was sent
   even when the tail is dropped: 5000 units give length 1024 and received 5000. A value that is
   not a text leaves both counts at 0. */
static void keep_text(host_text* out, const qn_value* v) {
  out->length = 0;
  out->received = 0;
  if (v->kind != QN_KIND_TEXT) return;
  uint32_t n = api.text_length(v->u.text);
  out->received = n;
  if (n > HOST_TEXT_MAX) n = HOST_TEXT_MAX;
  memcpy(out->units, v->u.text, n * sizeof(uint16_t));
  out->length = n;
}

/* The record is the caller's output and may hold anything, so it is overwritten without freeing
   old texts. The two new texts pass to the caller. Without a record nothing is allocated, and the
   return code alone tells of the failure. */
static void raise(qn_exception* e, int32_t number, const char* description, const char* source) {
  if (!e) return;
  memset(e, 0, sizeof *e);
  e->number = number;
  e->description = ascii(description);
  e->source = ascii(source);
  e->result = QN_E_EXCEPTION;
}

static qn_result no_type_info_count(qn_dispatch* self, uint32_t* n) {
  (void)self;
  *n = 0;
  return QN_OK;
}
static qn_result no_type_info(qn_dispatch* self, uint32_t i, uint32_t lcid, qn_type_info** out) {
  (void)self, (void)i, (void)lcid;
  *out = NULL;
  return QN_E_NOT_IMPLEMENTED;
}

/* ---- The error service */

static host_error_service* service_of(void* self) { return (host_error_service*)self; }

/* Both ids get the same pointer, because the dispatch table begins with the base entries. The cast
   in service_of needs vtbl to stay the first field of the struct. */
static qn_result service_query(qn_unknown* self, const qn_guid* iid, void** out) {
  if (same_guid(iid, &iid_unknown) || same_guid(iid, &iid_dispatch)) {
    ++service_of(self)->refs;
    *out = self;
    return QN_OK;
  }
  *out = NULL;
  return QN_E_NO_INTERFACE;
}
static uint32_t service_add_ref(qn_unknown* self) { return (uint32_t)++service_of(self)->refs; }
/* Counts only and never frees, since the struct belongs to the test. */
static uint32_t service_release(qn_unknown* self) { return (uint32_t)--service_of(self)->refs; }

static qn_result service_id(qn_dispatch* self, const uint16_t* name, uint32_t length, uint32_t lcid, int32_t* id) {
  (void)self, (void)lcid;
  if (name_is(name, length, "Log")) *id = 1;
  else if (name_is(name, length, "Trace")) *id = 2;
  else return QN_E_UNKNOWN_NAME;
  return QN_OK;
}

static qn_result service_invoke(qn_dispatch* self, int32_t id, uint32_t lcid, uint16_t kind, qn_args* args,
                                qn_value* result, qn_exception* e, uint32_t* bad_arg) {
  (void)lcid, (void)result, (void)bad_arg;
  host_error_service* s = service_of(self);
  if (kind != QN_INVOKE_METHOD) return QN_E_MEMBER_NOT_FOUND;
  /* Decided before the hook and the arguments are looked at, so a failed call leaves logs and
     traces unchanged. */
  if (s->fail) {
    raise(e, HOST_ERROR_NUMBER, "The error service is down", "HostErrors");
    return QN_E_EXCEPTION;
  }
  /* The hook runs before the call is recorded. It may make the component drop its reference to
     this service, because s stays valid at a count of 0. */
  if (s->on_call) s->on_call(s);
  const qn_value* v = args->values;
  if (id == 1) {
    if (s->logs >= HOST_MAX_LOGS) return QN_OK;
    /* The entry is counted before its arguments are checked. A malformed report therefore shows up
       as a log with kinds_ok 0 and its other fields zero, while the caller still gets QN_OK. */
    host_log* l = &s->log[s->logs++];
    memset(l, 0, sizeof *l);
    static const uint16_t kinds[9] = {QN_KIND_TEXT, QN_KIND_TEXT, QN_KIND_TEXT, QN_KIND_I4, QN_KIND_I4,
                                      QN_KIND_TEXT, QN_KIND_I4,   QN_KIND_I4,   QN_KIND_BOOL};
    /* The count is tested first so that v is not read past its end. The loop stops at the first
       wrong kind. */
    l->kinds_ok = args->count == 9;
    for (uint32_t i = 0; l->kinds_ok && i < 9; ++i) l->kinds_ok = v[i].kind == kinds[i];
    if (!l->kinds_ok) return QN_OK;
    keep_text(&l->source, &v[0]);
    keep_text(&l->description, &v[1]);
    keep_text(&l->help_file, &v[2]);
    l->help_context = v[3].u.i4;
    l->number = v[4].u.i4;
    keep_text(&l->procedure, &v[5]);
    l->style = v[6].u.i4;
    l->value = v[7].u.i4;
    l->flag = v[8].u.boolean;
    return QN_OK;
  }
  if (id == 2) {
    if (args->count != 1 || v[0].kind != QN_KIND_TEXT) return QN_E_TYPE_MISMATCH;
    if (s->traces < HOST_MAX_TRACES) keep_text(&s->trace[s->traces++], &v[0]);
    return QN_OK;
  }
  return QN_E_MEMBER_NOT_FOUND;
}

static const qn_dispatch_vtbl service_table = {service_query,      service_add_ref, service_release, no_type_info_count,
                                               no_type_info,       service_id,      service_invoke};

void host_error_service_init(host_error_service* s) {
  memset(s, 0, sizeof *s);
  s->vtbl = &service_table;
  s->refs = 1;
}

/* ---- The case catalog and its factory */

typedef struct catalog {
  const qn_dispatch_vtbl* vtbl;
  int refs;
  int attached;
  /* Not counted: the factory must outlive its catalogs, since invoke and the last release write to
     it. */
  host_catalog_factory* factory;
} catalog;

static catalog* catalog_of(void* self) { return (catalog*)self; }

static qn_result catalog_query(qn_unknown* self, const qn_guid* iid, void** out) {
  if (same_guid(iid, &iid_unknown) || same_guid(iid, &iid_dispatch)) {
    ++catalog_of(self)->refs;
    *out = self;
    return QN_OK;
  }
  *out = NULL;
  return QN_E_NO_INTERFACE;
}
static uint32_t catalog_add_ref(qn_unknown* self) { return (uint32_t)++catalog_of(self)->refs; }
static uint32_t catalog_release(qn_unknown* self) {
  catalog* c = catalog_of(self);
  /* The result is kept in left because c is gone after free, and the factory's live count is
     lowered while c can still be read. */
  int left = --c->refs;
  if (left == 0) {
    --c->factory->live;
    free(c);
  }
  return (uint32_t)left;
}

static qn_result catalog_id(qn_dispatch* self, const uint16_t* name, uint32_t length, uint32_t lcid, int32_t* id) {
  (void)self, (void)lcid;
  static const char* names[] = {"AttachWorkspace", "Count", "CaseName", "CaseId"};
  /* Ids follow the order of names: AttachWorkspace 10, Count 11, CaseName 12, CaseId 13.
     catalog_invoke tests these numbers, so a name inserted in the middle would shift the later
     ones. */
  for (int32_t i = 0; i < 4; ++i)
    if (name_is(name, length, names[i])) {
      *id = 10 + i;
      return QN_OK;
    }
  return QN_E_UNKNOWN_NAME;
}

static qn_result catalog_invoke(qn_dispatch* self, int32_t id, uint32_t lcid, uint16_t kind, qn_args* args,
                                qn_value* result, qn_exception* e, uint32_t* bad_arg) {
  (void)lcid, (void)bad_arg;
  catalog* c = catalog_of(self);
  host_catalog_factory* f = c->factory;
  ++f->calls;
  if (id == 10) {
    if (kind != QN_INVOKE_METHOD || args->count != 1 || args->values[0].kind != QN_KIND_OBJECT)
      return QN_E_TYPE_MISMATCH;
    f->workspace_seen = args->values[0].u.object;
    c->attached = 1;
    return QN_OK;
  }
  /* A call made too early is counted but still answered, so the mistake shows in the counter
     without changing what the caller gets. */
  if (!c->attached) ++f->out_of_order;
  if (!(kind & QN_INVOKE_GET) || !result) return QN_E_MEMBER_NOT_FOUND;
  memset(result, 0, sizeof *result);
  if (id == 11) {
    result->kind = QN_KIND_I4;
    /* May differ from case_count: with count 5 over two cases, a caller that goes on to position 3
       meets the range check below and gets error 9. */
    result->u.i4 = f->count;
    return QN_OK;
  }
  if ((id == 12 || id == 13) && args->count == 1 && args->values[0].kind == QN_KIND_I4) {
    int32_t i = args->values[0].u.i4;
    if (i < 1 || i > f->case_count) {
      raise(e, 9, "Subscript out of range", "HostCatalog");
      return QN_E_EXCEPTION;
    }
    /* Positions start at 1, so a fail_name_at of 0 never matches. CaseId is not affected. */
    if (id == 12 && i == f->fail_name_at) {
      raise(e, HOST_CATALOG_ERROR, "The case list is locked", "HostCatalog");
      return QN_E_EXCEPTION;
    }
    const host_case* hc = &f->cases[i - 1];
    if (id == 12) {
      result->kind = QN_KIND_TEXT;
      result->u.text = api.text_alloc(hc->name, hc->length);
    } else {
      result->kind = QN_KIND_I4;
      result->u.i4 = hc->id;
    }
    return QN_OK;
  }
  return QN_E_TYPE_MISMATCH;
}

static const qn_dispatch_vtbl catalog_table = {catalog_query,      catalog_add_ref, catalog_release, no_type_info_count,
                                               no_type_info,       catalog_id,      catalog_invoke};

static host_catalog_factory* factory_of(void* self) { return (host_catalog_factory*)self; }

static qn_result factory_query(qn_unknown* self, const qn_guid* iid, void** out) {
  if (same_guid(iid, &iid_unknown) || same_guid(iid, &iid_factory)) {
    ++factory_of(self)->refs;
    *out = self;
    return QN_OK;
  }
  *out = NULL;
  return QN_E_NO_INTERFACE;
}
static uint32_t factory_add_ref(qn_unknown* self) { return (uint32_t)++factory_of(self)->refs; }
static uint32_t factory_release(qn_unknown* self) { return (uint32_t)--factory_of(self)->refs; }

static qn_result factory_create(qn_class_factory* self, qn_unknown* outer, const qn_guid* iid, void** out) {
  host_catalog_factory* f = factory_of(self);
  *out = NULL;
  /* Each refusal comes before the allocation and leaves created and live alone, with the output
     already null. */
  if (outer) return QN_E_NO_AGGREGATION;
  if (f->fail_create) return QN_E_CLASS_NOT_AVAILABLE;
  if (!same_guid(iid, &iid_dispatch) && !same_guid(iid, &iid_unknown)) return QN_E_NO_INTERFACE;
  catalog* c = (catalog*)calloc(1, sizeof *c);
  if (!c) return QN_E_OUT_OF_MEMORY;
  c->vtbl = &catalog_table;
  c->refs = 1;
  c->factory = f;
  ++f->created;
  ++f->live;
  *out = c;
  return QN_OK;
}
static qn_result factory_lock(qn_class_factory* self, int32_t lock) {
  (void)self, (void)lock;
  return QN_OK;
}

static const qn_class_factory_vtbl factory_table = {factory_query, factory_add_ref, factory_release, factory_create,
                                                    factory_lock};

/* The array is borrowed and must outlive the factory. The memset also clears the failure settings
   and counters, so a test sets those after this call and calls it only while nobody else holds a
   reference. */
void host_catalog_factory_init(host_catalog_factory* f, const host_case* cases, int32_t count) {
  memset(f, 0, sizeof *f);
  f->vtbl = &factory_table;
  f->refs = 1;
  f->cases = cases;
  f->count = count;
  f->case_count = count;
}

/* ---- The workspace: an object with no members of interest */

static host_workspace* workspace_of(void* self) { return (host_workspace*)self; }
static qn_result workspace_query(qn_unknown* self, const qn_guid* iid, void** out) {
  if (same_guid(iid, &iid_unknown) || same_guid(iid, &iid_dispatch)) {
    ++workspace_of(self)->refs;
    *out = self;
    return QN_OK;
  }
  *out = NULL;
  return QN_E_NO_INTERFACE;
}
static uint32_t workspace_add_ref(qn_unknown* self) { return (uint32_t)++workspace_of(self)->refs; }
static uint32_t workspace_release(qn_unknown* self) { return (uint32_t)--workspace_of(self)->refs; }
/* No name is known and no id is answered, so the object serves only by its address and its
   reference count. */
static qn_result workspace_id(qn_dispatch* self, const uint16_t* name, uint32_t length, uint32_t lcid, int32_t* id) {
  (void)self, (void)name, (void)length, (void)lcid, (void)id;
  return QN_E_UNKNOWN_NAME;
}
static qn_result workspace_invoke(qn_dispatch* self, int32_t id, uint32_t lcid, uint16_t kind, qn_args* args,
                                  qn_value* result, qn_exception* e, uint32_t* bad_arg) {
  (void)self, (void)id, (void)lcid, (void)kind, (void)args, (void)result, (void)e, (void)bad_arg;
  return QN_E_MEMBER_NOT_FOUND;
}
static const qn_dispatch_vtbl workspace_table = {workspace_query,  workspace_add_ref, workspace_release,
                                                 no_type_info_count, no_type_info,    workspace_id,
                                                 workspace_invoke};

void host_workspace_init(host_workspace* w) {
  w->vtbl = &workspace_table;
  w->refs = 1;
}
