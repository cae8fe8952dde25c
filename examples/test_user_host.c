/* A host in plain C testing its own event sink with the test user: it loads
 * the module, creates the test user and then a QNDocManager (whose window
 * therefore runs headless), and plays the user inside the test user's Shown
 * event: it reads the rows, chooses a level, selects a document, checks that
 * Open is enabled and presses it, renames a document, creates a document
 * through the New Document dialog (reading and filling its fields) and
 * cancels. Its own sink must have heard
 * OpenDocument, ModifyDocument, CreateDocument and Cancel, in that order.
 * Only the module's public headers and dlopen are used.
 *
 * Usage: test_user_host MODULE      (exit status 0 when every check held) */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <docmanager/component/server/QN380DocumentManager.h>
#include <docmanager/component/server/qn_test_user.h>
#include <docmanager/platform/dispatch/qn_xml_document.h>

static int failures = 0;
#define CHECK(cond)                                                             \
  do {                                                                          \
    if (!(cond)) {                                                              \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                               \
    }                                                                           \
  } while (0)

static qn_text (*text_alloc)(const uint16_t*, uint32_t);
static uint32_t (*text_length)(const uint16_t*);
static void (*value_clear)(qn_value*);
static void (*exception_clear)(qn_exception*);
static qn_result (*xml_document_create)(qn_dispatch**);

static const char* kWorkgroup =
    "<Workgroup>"
    "<DocumentSet Name=\"Pumps\" ServerReference=\"S1\">"
    "<Document Name=\"Pump A\" ServerReference=\"D10\" Status=\"1\" Privileges=\"387\" Parent=\"S1\"/>"
    "</DocumentSet>"
    "<Document Name=\"Overview\" ServerReference=\"D1\" Status=\"1\" Privileges=\"387\"/>"
    "</Workgroup>";

/* ---- Values (ASCII text is all this host needs) */

static qn_value text_value(const char* s) {
  uint16_t units[1024];
  uint32_t n = 0;
  for (; s[n] && n < 1024; ++n) units[n] = (unsigned char)s[n];
  qn_value v;
  memset(&v, 0, sizeof v);
  v.kind = QN_KIND_TEXT;
  v.u.text = text_alloc(units, n);
  return v;
}

static qn_value int_value(int32_t i) {
  qn_value v;
  memset(&v, 0, sizeof v);
  v.kind = QN_KIND_I4;
  v.u.i4 = i;
  return v;
}

/* The text as ASCII in out (other units as '?'). */
static const char* ascii(const uint16_t* t, char* out, size_t size) {
  uint32_t n = text_length(t);
  size_t i = 0;
  for (; i < n && i + 1 < size; ++i) out[i] = t[i] < 128 ? (char)t[i] : '?';
  out[i] = 0;
  return out;
}

/* Calls member id with count arguments (cleared afterwards) and keeps the
 * result in *result when given; returns the result code. A failure's
 * description is printed. */
static qn_result call(qn_dispatch* d, int32_t id, uint16_t kind, qn_value* args, uint32_t count, qn_value* result) {
  qn_args a = {args, count};
  qn_value r;
  qn_exception e; /* an output: need not be cleared first */
  uint32_t bad = 0;
  memset(&r, 0, sizeof r);
  qn_result code = d->vtbl->invoke(d, id, 1033, kind, &a, &r, &e, &bad);
  if (code == QN_E_EXCEPTION || code == QN_E_TYPE_MISMATCH || code == QN_E_BAD_PARAM_COUNT ||
      code == QN_E_PARAM_NOT_OPTIONAL || code == QN_E_MEMBER_NOT_FOUND) {
    char text[256];
    fprintf(stderr, "member %d refused: %s\n", id, ascii(e.description, text, sizeof text));
    exception_clear(&e);
  }
  for (uint32_t i = 0; i < count; ++i) value_clear(&args[i]);
  if (result) *result = r;
  else value_clear(&r);
  return code;
}

static qn_result act1(qn_dispatch* user, int32_t id, const char* arg) {
  qn_value v = text_value(arg);
  return call(user, id, QN_INVOKE_METHOD, &v, 1, NULL);
}

static qn_result act2(qn_dispatch* user, int32_t id, const char* a, const char* b) {
  qn_value v[2] = {text_value(a), text_value(b)};
  return call(user, id, QN_INVOKE_METHOD, v, 2, NULL);
}

static int32_t read_int(qn_dispatch* d, int32_t id) {
  qn_value r;
  if (call(d, id, QN_INVOKE_GET, NULL, 0, &r) != QN_OK || r.kind != QN_KIND_I4) return -1;
  return r.u.i4;
}

static const char* read_text(qn_dispatch* d, int32_t id, qn_value* arg, char* out, size_t size) {
  qn_value r;
  out[0] = 0;
  if (call(d, id, QN_INVOKE_GET, arg, arg ? 1 : 0, &r) == QN_OK && r.kind == QN_KIND_TEXT) ascii(r.u.text, out, size);
  value_clear(&r);
  return out;
}

static int enabled(qn_dispatch* user, const char* command) {
  qn_value v = text_value(command);
  qn_value r;
  int on = call(user, QN_DISPID_TU_ENABLED, QN_INVOKE_GET, &v, 1, &r) == QN_OK && r.kind == QN_KIND_BOOL &&
           r.u.boolean == QN_BOOL_TRUE;
  return on;
}

/* ---- A sink: one C structure serves both event interfaces */

typedef struct sink {
  const qn_dispatch_vtbl* vtbl;
  int refs;
  qn_guid events;
  void (*on_event)(struct sink* self, int32_t id, qn_value* argument);
  qn_dispatch* user;  /* the test user, for the user's sink */
  int32_t heard[16];  /* the manager's events, in order */
  int count;
} sink;

static int same_guid(const qn_guid* a, const qn_guid* b) { return memcmp(a, b, sizeof *a) == 0; }

static qn_result sink_query(qn_unknown* self, const qn_guid* iid, void** out) {
  static const qn_guid unknown = QN_IID_UNKNOWN, dispatch = QN_IID_DISPATCH;
  sink* s = (sink*)(void*)self;
  if (same_guid(iid, &unknown) || same_guid(iid, &dispatch) || same_guid(iid, &s->events)) {
    ++s->refs;
    *out = s;
    return QN_OK;
  }
  *out = NULL;
  return QN_E_NO_INTERFACE;
}
static uint32_t sink_add_ref(qn_unknown* self) { return (uint32_t)++((sink*)(void*)self)->refs; }
static uint32_t sink_release(qn_unknown* self) { return (uint32_t)--((sink*)(void*)self)->refs; }
static qn_result sink_count(qn_dispatch* self, uint32_t* n) {
  (void)self;
  *n = 0;
  return QN_OK;
}
static qn_result sink_type_info(qn_dispatch* self, uint32_t i, uint32_t lcid, qn_type_info** out) {
  (void)self, (void)i, (void)lcid;
  *out = NULL;
  return QN_E_NOT_IMPLEMENTED;
}
static qn_result sink_id_of_name(qn_dispatch* self, const uint16_t* n, uint32_t l, uint32_t lcid, int32_t* id) {
  (void)self, (void)n, (void)l, (void)lcid, (void)id;
  return QN_E_UNKNOWN_NAME;
}
static qn_result sink_invoke(qn_dispatch* self, int32_t id, uint32_t lcid, uint16_t kind, qn_args* args,
                             qn_value* result, qn_exception* e, uint32_t* bad) {
  (void)lcid, (void)kind, (void)result, (void)e, (void)bad;
  sink* s = (sink*)(void*)self;
  /* A by-reference argument: the value itself is behind the pointer. */
  qn_value* argument = args && args->count ? args->values[0].u.pvalue : NULL;
  s->on_event(s, id, argument);
  return QN_OK;
}
static const qn_dispatch_vtbl sink_table = {sink_query,     sink_add_ref,    sink_release, sink_count,
                                            sink_type_info, sink_id_of_name, sink_invoke};

static void heard(sink* s, int32_t id, qn_value* argument) {
  (void)argument;
  if (s->count < 16) s->heard[s->count++] = id;
}

/* The user: what the host's test does while the forms are shown. */
static void play(sink* s, int32_t id, qn_value* argument) {
  char form[64], text[256];
  qn_dispatch* user = s->user;
  CHECK(id == QN_DISPID_TU_EVENT_SHOWN && argument && argument->kind == QN_KIND_TEXT);
  ascii(argument->u.text, form, sizeof form);
  if (strcmp(form, "frmDocNew") == 0) {
    /* Opened in the set: the set is chosen and its diagram class fixed. */
    qn_value field = text_value("cbHierarchy");
    CHECK(strcmp(read_text(user, QN_DISPID_TU_VALUE, &field, text, sizeof text), "#S1") == 0);
    CHECK(!enabled(user, "cbDiagram"));
    /* A set that is not there is refused; the workgroup is chosen by key. */
    CHECK(act2(user, QN_DISPID_TU_CHOOSE, "cbHierarchy", "#S9") == QN_E_EXCEPTION);
    CHECK(act2(user, QN_DISPID_TU_CHOOSE, "cbHierarchy", "Plant") == QN_OK);
    field = text_value("cbHierarchy");
    CHECK(strcmp(read_text(user, QN_DISPID_TU_VALUE, &field, text, sizeof text), "Plant") == 0);
    CHECK(act2(user, QN_DISPID_TU_TYPE, "txtName", "Pump curve") == QN_OK);
    field = text_value("txtName");
    CHECK(strcmp(read_text(user, QN_DISPID_TU_VALUE, &field, text, sizeof text), "Pump curve") == 0);
    CHECK(enabled(user, "cmdOK"));
    CHECK(act1(user, QN_DISPID_TU_CLICK, "cmdOK") == QN_OK);
    return;
  }
  CHECK(strcmp(form, "frmDocManager") == 0);
  /* The workgroup level: the set, then the loose document. */
  CHECK(read_int(user, QN_DISPID_TU_ROWCOUNT) == 2);
  qn_value second = int_value(2);
  CHECK(strcmp(read_text(user, QN_DISPID_TU_ROWTEXT, &second, text, sizeof text), "Overview") == 0);
  CHECK(act1(user, QN_DISPID_TU_LOOKIN, "#S1") == QN_OK);
  CHECK(strcmp(read_text(user, QN_DISPID_TU_LEVEL, NULL, text, sizeof text), "#S1") == 0);
  CHECK(read_int(user, QN_DISPID_TU_ROWCOUNT) == 1);
  /* A row that is not there is refused, as a real user could not click it. */
  CHECK(act1(user, QN_DISPID_TU_CLICKROW, "#D99#1") == QN_E_EXCEPTION);
  CHECK(act1(user, QN_DISPID_TU_CLICKROW, "#D10#1") == QN_OK);
  CHECK(enabled(user, "cmdOpen"));
  CHECK(act1(user, QN_DISPID_TU_CLICK, "cmdOpen") == QN_OK);
  /* Renaming in place: the selected row's label, a new name, Enter. */
  CHECK(act1(user, QN_DISPID_TU_STARTRENAME, "#D10#1") == QN_OK);
  CHECK(act1(user, QN_DISPID_TU_ENDRENAME, "Pump A1") == QN_OK);
  /* The New Document dialog comes up as a nested Shown. */
  CHECK(act1(user, QN_DISPID_TU_TOOL, "NewDocument") == QN_OK);
  CHECK(act1(user, QN_DISPID_TU_CLICK, "cmdCancel") == QN_OK);
}

/* Connects s to the connection point of object for its events. */
static qn_connection_point* connect_sink(qn_dispatch* object, sink* s, uint32_t* cookie) {
  static const qn_guid container_iid = QN_IID_CONNECTION_POINT_CONTAINER;
  void* face = NULL;
  qn_connection_point* point = NULL;
  CHECK(object->vtbl->query(QN_UNKNOWN(object), &container_iid, &face) == QN_OK);
  qn_connection_point_container* container = (qn_connection_point_container*)face;
  CHECK(container->vtbl->find_connection_point(container, &s->events, &point) == QN_OK);
  container->vtbl->release(QN_UNKNOWN(container));
  CHECK(point->vtbl->advise(point, QN_UNKNOWN(s), cookie) == QN_OK);
  return point;
}

static qn_dispatch* create(qn_DllGetClassObject get, const qn_guid* clsid) {
  static const qn_guid factory_iid = QN_IID_CLASS_FACTORY, dispatch_iid = QN_IID_DISPATCH;
  void* f = NULL;
  void* object = NULL;
  if (get(clsid, &factory_iid, &f) != QN_OK) return NULL;
  qn_class_factory* factory = (qn_class_factory*)f;
  factory->vtbl->create_instance(factory, NULL, &dispatch_iid, &object);
  factory->vtbl->release(QN_UNKNOWN(factory));
  return (qn_dispatch*)object;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: test_user_host MODULE\n");
    return 2;
  }
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  /* POSIX's way to take a function from dlsym. */
  qn_DllGetClassObject get;
  qn_DllCanUnloadNow can_unload;
  *(void**)&get = dlsym(module, "DllGetClassObject");
  *(void**)&can_unload = dlsym(module, "DllCanUnloadNow");
  *(void**)&text_alloc = dlsym(module, "qn_text_alloc");
  *(void**)&text_length = dlsym(module, "qn_text_length");
  *(void**)&value_clear = dlsym(module, "qn_value_clear");
  *(void**)&exception_clear = dlsym(module, "qn_exception_clear");
  *(void**)&xml_document_create = dlsym(module, "qn_xml_document_create");

  static const qn_guid user_clsid = QN_CLSID_QNTESTUSER, manager_clsid = QN_CLSID_QNDOCMANAGER;
  static const qn_guid user_events = QN_IID___QNTESTUSER, manager_events = QN_IID___QNDOCMANAGER;
  /* The test user first: then whatever the manager shows, before its
   * Display too, is on the test user's headless platform. */
  qn_dispatch* user = create(get, &user_clsid);
  qn_dispatch* manager = create(get, &manager_clsid);
  CHECK(user && manager);
  if (!user || !manager) return 1;

  sink host = {&sink_table, 1, manager_events, heard, NULL, {0}, 0};
  sink player = {&sink_table, 1, user_events, play, user, {0}, 0};
  uint32_t host_cookie = 0, player_cookie = 0;
  qn_connection_point* host_point = connect_sink(manager, &host, &host_cookie);
  qn_connection_point* player_point = connect_sink(user, &player, &player_cookie);

  qn_value name = text_value("Plant");
  CHECK(call(manager, QN_DISPID_NAME, QN_INVOKE_PUT, &name, 1, NULL) == QN_OK);
  /* The drawing templates the New Document dialog offers, as a document. */
  qn_dispatch* templates = NULL;
  CHECK(xml_document_create(&templates) == QN_OK);
  qn_value xml = text_value("<Templates><Template Name=\"PFD\"/></Templates>");
  CHECK(call(templates, QN_DISPID_XML_LOADXML, QN_INVOKE_METHOD, &xml, 1, NULL) == QN_OK);
  qn_value templates_ref;
  memset(&templates_ref, 0, sizeof templates_ref);
  templates_ref.kind = QN_KIND_OBJECT | QN_KIND_BYREF;
  templates_ref.u.pobject = &templates;
  CHECK(call(manager, QN_DISPID_DRAWINGTEMPLATES, QN_INVOKE_METHOD, &templates_ref, 1, NULL) == QN_OK);
  templates->vtbl->release(QN_UNKNOWN(templates));
  qn_value message = text_value(kWorkgroup);
  CHECK(call(manager, QN_DISPID_LOADWORKGROUP, QN_INVOKE_METHOD, &message, 1, NULL) == QN_OK);
  CHECK(call(manager, QN_DISPID_DISPLAY, QN_INVOKE_METHOD, NULL, 0, NULL) == QN_OK);

  static const int32_t expected[] = {QN_DISPID_EVENT_OPENDOCUMENT, QN_DISPID_EVENT_MODIFYDOCUMENT,
                                     QN_DISPID_EVENT_CREATEDOCUMENT, QN_DISPID_EVENT_CANCEL};
  CHECK(host.count == 4);
  for (int i = 0; i < 4 && i < host.count; ++i) {
    if (host.heard[i] != expected[i]) fprintf(stderr, "event %d: heard %d\n", i, host.heard[i]);
    CHECK(host.heard[i] == expected[i]);
  }

  host_point->vtbl->unadvise(host_point, host_cookie);
  host_point->vtbl->release(QN_UNKNOWN(host_point));
  player_point->vtbl->unadvise(player_point, player_cookie);
  player_point->vtbl->release(QN_UNKNOWN(player_point));
  manager->vtbl->release(QN_UNKNOWN(manager));
  user->vtbl->release(QN_UNKNOWN(user));
  CHECK(host.refs == 1 && player.refs == 1);
  CHECK(can_unload() == QN_OK);
  dlclose(module);
  printf("%s\n", failures ? "test user host: FAILED" : "test user host: every check held");
  return failures ? 1 : 0;
}
