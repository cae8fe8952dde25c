/* A host written in plain C: loads the server with dlopen, creates
 * QNDocManager by its GUID (and calls every member by dispatch id) and, after
 * registering, by its ProgID and GUID through the registry (and calls every
 * member by name), and checks the failures and refusals it gets back, the
 * registry entries, and that the module may be unloaded once everything is
 * released. It also hands the component its own error service and
 * case-catalog factory (host_services.c) and checks what they receive.
 * Usage: binary_host_test MODULE REGISTRY-FILE */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "component/server/QN380DocumentManager.h"
#include "platform/dispatch/qn_activation.h"
#include "tests/component/host_services.h"

/* CHECK adds to this and carries on, so one run reports every check that fails; main turns the
   total into the exit code. */
static int failures = 0;
/* The condition is evaluated once, so calls with effects, such as a release, may stand inside it.
   Since a failure does not stop the test, code that needs a pointer or a log entry has to test for
   it again after the check. The do/while wrapper makes the macro a single statement. */
#define CHECK(cond)                                                   \
  do {                                                                \
    if (!(cond)) {                                                    \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                     \
    }                                                                 \
  } while (0)

/* main fills these pointers with dlsym before anything else runs. The helpers below call through
   them, so none may be used before that or after the module is closed. */
static qn_DllGetClassObject get_class_object;
static qn_DllCanUnloadNow can_unload_now;
static qn_DllRegisterServer register_server;
static qn_DllUnregisterServer unregister_server;
static qn_QNSetRegistryFile set_registry_file;
static qn_QNSetWindowPlatform set_window_platform;
static qn_QNSetErrorService set_error_service;
static qn_QNSetCaseCatalogFactory set_case_catalog_factory;
/* Text is allocated inside the module, so it goes back through text_free, or through value_clear
   when a value holds it, and not through the C library's free. */
static qn_text (*text_alloc)(const uint16_t*, uint32_t);
static void (*value_clear)(qn_value*);
static void (*exception_clear)(qn_exception*);
static void (*text_free)(qn_text);
static uint32_t (*text_length)(const uint16_t*);
static qn_result (*xml_document_create)(qn_dispatch**);

static const qn_guid clsid = QN_CLSID_QNDOCMANAGER;
static const qn_guid iid_manager = QN_IID__QNDOCMANAGER;
static const qn_guid iid_events = QN_IID___QNDOCMANAGER;
static const qn_guid iid_dispatch = QN_IID_DISPATCH;
static const qn_guid iid_factory = QN_IID_CLASS_FACTORY;
static const qn_guid iid_container = QN_IID_CONNECTION_POINT_CONTAINER;

/* ASCII only, which is all this host needs. */
static qn_text text(const char* s) {
  /* Input beyond 512 units is cut off silently, so a longer test message needs a larger buffer.
     The workgroup message below fits easily. */
  uint16_t units[512];
  uint32_t n = 0;
  while (s[n] && n < 512) {
    /* The cast stops a byte above 0x7F from being sign-extended where char is signed: 0xE9 becomes
       0x00E9 instead of 0xFFE9. */
    units[n] = (unsigned char)s[n];
    ++n;
  }
  /* The length is passed explicitly; units has no terminator. */
  return text_alloc(units, n);
}

static int text_is(const uint16_t* t, const char* s) {
  /* Comparing lengths first keeps the loop inside both strings and rules out a mere prefix:
     "Plant" against "Plants" fails at 5 against 6. */
  uint32_t n = text_length(t);
  if (n != strlen(s)) return 0;
  for (uint32_t i = 0; i < n; ++i)
    if (t[i] != (unsigned char)s[i]) return 0;
  return 1;
}

/* The value owns the text made here, so the caller has to clear it with value_clear. */
static qn_value text_value(const char* s) {
  qn_value v;
  memset(&v, 0, sizeof v);
  v.kind = QN_KIND_TEXT;
  v.u.text = text(s);
  return v;
}

static qn_value bool_value(int16_t b) {
  qn_value v;
  memset(&v, 0, sizeof v);
  v.kind = QN_KIND_BOOL;
  v.u.boolean = b;
  return v;
}

/* Takes no reference of its own: the value borrows the caller's. Clearing it gives that reference
   away, which every_member wants for doc but must avoid for fresh and for the manager itself. */
static qn_value object_value(qn_dispatch* d) {
  qn_value v;
  memset(&v, 0, sizeof v);
  v.kind = QN_KIND_OBJECT;
  v.u.object = d;
  return v;
}

/* All that one invoke hands back. The result and the exception can own text or objects, which is
   why done has to follow each call. */
typedef struct call {
  qn_result code;
  qn_value result;
  qn_exception exception;
  uint32_t bad_arg;
} call;

/* Invokes id with count arguments; the caller clears the call. */
static call invoke(qn_dispatch* d, int32_t id, uint16_t kind, qn_value* values, uint32_t count) {
  call c;
  /* Zeroed first, so whatever the member leaves unwritten reads as empty in the checks and can
     still go through done. */
  memset(&c, 0, sizeof c);
  qn_args args = {values, count};
  /* 1033 is the locale number, the same one that registration writes as LCID. */
  c.code = d->vtbl->invoke(d, id, 1033, kind, &args, &c.result, &c.exception, &c.bad_arg);
  return c;
}

/* Call this after the checks on a call and before its variable takes the next one: the strings
   checked belong to the call, and overwriting it would leak them. */
static void done(call* c) {
  value_clear(&c->result);
  exception_clear(&c->exception);
}

static int32_t id_of(qn_dispatch* d, const char* name) {
  qn_text t = text(name);
  int32_t id = 0;
  qn_result r = d->vtbl->id_of_name(d, t, text_length(t), 1033, &id);
  text_free(t);
  /* A failed lookup gives 0 and not whatever the call left in id. */
  return QN_FAILED(r) ? 0 : id;
}

/* Hands the caller one reference to release. The result can be NULL after a failed check, so
   callers test it. */
static qn_dispatch* create_by_guid(void) {
  void* f = NULL;
  CHECK(get_class_object(&clsid, &iid_factory, &f) == QN_OK);
  if (!f) return NULL;
  qn_class_factory* factory = (qn_class_factory*)f;
  void* object = NULL;
  CHECK(factory->vtbl->create_instance(factory, NULL, &iid_manager, &object) == QN_OK);
  /* The factory is only needed to make the object, which goes on without it. */
  factory->vtbl->release(QN_UNKNOWN(factory));
  return (qn_dispatch*)object;
}

/* Builds a document with the module's own XML implementation and fills it through loadXML, looked
   up by name. The caller owns the one reference returned. */
static qn_dispatch* new_document(const char* xml) {
  qn_dispatch* doc = NULL;
  CHECK(xml_document_create(&doc) == QN_OK);
  qn_value arg = text_value(xml);
  call c = invoke(doc, id_of(doc, "loadXML"), QN_INVOKE_METHOD, &arg, 1);
  /* The code says that the call ran, the boolean that the text was loaded, so both are needed. */
  CHECK(c.code == QN_OK && c.result.kind == QN_KIND_BOOL && c.result.u.boolean == QN_BOOL_TRUE);
  done(&c);
  value_clear(&arg);
  return doc;
}

/* One document and one set, sent as text, as a document and as a refresh. The selection put later
   in every_member names the same reference and status, D1 and 1. */
static const char* workgroup =
    "<?xml version=\"1.0\"?><Workgroup><Document Name=\"Overview\" ServerReference=\"D1\" Status=\"1\" Privileges=\"15\"/>"
    "<DocumentSet Name=\"Pumps\" ServerReference=\"S1\"/></Workgroup>";

/* Every member of _QNDocManager, by name and id, with the right kinds. */
/* The id to call a member by: its dispatch id, or (by_name) the id its name
 * resolves to, which must be the same. */
static int32_t pick(qn_dispatch* m, int by_name, int32_t id, const char* name) {
  /* With by_name unset the name is ignored. Otherwise the resolved id is used even when it
     differs, so the calls that follow show where the name really leads. */
  if (!by_name) return id;
  int32_t resolved = id_of(m, name);
  CHECK(resolved == id);
  return resolved;
}

/* The order of the steps matters: settings and a load come first, then reads, display and refresh,
   then the refusals, and UnloadForm last, because several members fail once the window is gone.
   The manager itself stays the caller's to release. */
static void every_member(qn_dispatch* m, int by_name) {
  /* AllowCreate stands here twice, the second time in lower case, because names have to resolve
     whatever their case. */
  static const struct {
    const char* name;
    int32_t id;
  } names[] = {
      {"CurrentFilter", QN_DISPID_CURRENTFILTER},     {"DocNameFilter", QN_DISPID_DOCNAMEFILTER},
      {"DocStatusFilter", QN_DISPID_DOCSTATUSFILTER}, {"CurrentSelectionXML", QN_DISPID_CURRENTSELECTIONXML},
      {"AllowAllDocumentStatii", QN_DISPID_ALLOWALLDOCUMENTSTATII},
      {"DrawingTemplates", QN_DISPID_DRAWINGTEMPLATES}, {"Display", QN_DISPID_DISPLAY},
      {"Name", QN_DISPID_NAME},                         {"WorkSpace", QN_DISPID_WORKSPACE},
      {"LoadWorkgroup", QN_DISPID_LOADWORKGROUP},       {"Refresh", QN_DISPID_REFRESH},
      {"UnloadForm", QN_DISPID_UNLOADFORM},             {"AllowCreate", QN_DISPID_ALLOWCREATE},
      {"allowcreate", QN_DISPID_ALLOWCREATE},
  };
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    /* Reported by hand because CHECK would print only the expression and not which name failed. */
    if (id_of(m, names[i].name) != names[i].id) {
      fprintf(stderr, "id of %s\n", names[i].name);
      ++failures;
    }
  }
  {
    qn_text t = text("NoSuchMember");
    int32_t id = 0;
    /* Called directly, since id_of turns every failure into 0 and would hide the exact code. */
    CHECK(m->vtbl->id_of_name(m, t, text_length(t), 1033, &id) == QN_E_UNKNOWN_NAME);
    text_free(t);
  }

  /* Settings: Name by reference, AllowAllDocumentStatii, WorkSpace, templates. */
  qn_text name = text("Plant");
  /* By reference, the value points at the host's own variable. The component may read or replace
     what is there, but the text stays the host's: it is checked after the call and freed at the
     end of this function. */
  qn_value name_ref = {.kind = QN_KIND_TEXT | QN_KIND_BYREF, .u.ptext = &name};
  call c = invoke(m, pick(m, by_name, QN_DISPID_NAME, "Name"), QN_INVOKE_PUT, &name_ref, 1);
  CHECK(c.code == QN_OK);
  CHECK(text_is(name, "Plant"));
  done(&c);
  qn_value v = bool_value(QN_BOOL_TRUE);
  c = invoke(m, pick(m, by_name, QN_DISPID_ALLOWALLDOCUMENTSTATII, "AllowAllDocumentStatii"), QN_INVOKE_PUT, &v, 1);
  CHECK(c.code == QN_OK);
  done(&c);
  qn_dispatch* workspace = new_document("<Workspace/>");
  /* The call gets a second variable because it may put another object into it. The original
     pointer stays in workspace for the final release, and comparing the two shows whether there is
     a replacement to release as well. The templates and fresh documents below follow the same
     pattern. */
  qn_dispatch* workspace_slot = workspace;
  qn_value ws_ref = {.kind = QN_KIND_OBJECT | QN_KIND_BYREF, .u.pobject = &workspace_slot};
  c = invoke(m, pick(m, by_name, QN_DISPID_WORKSPACE, "WorkSpace"), QN_INVOKE_PUTREF, &ws_ref, 1);
  CHECK(c.code == QN_OK);
  done(&c);
  qn_dispatch* templates = new_document("<Templates><Template Name=\"PFD\"/></Templates>");
  qn_dispatch* templates_slot = templates;
  qn_value tp_ref = {.kind = QN_KIND_OBJECT | QN_KIND_BYREF, .u.pobject = &templates_slot};
  c = invoke(m, pick(m, by_name, QN_DISPID_DRAWINGTEMPLATES, "DrawingTemplates"), QN_INVOKE_METHOD, &tp_ref, 1);
  CHECK(c.code == QN_OK);
  done(&c);
  /* What was written back by reference is an object the host now holds. */
  if (templates_slot != templates && templates_slot) templates_slot->vtbl->release(QN_UNKNOWN(templates_slot));
  if (workspace_slot != workspace && workspace_slot) workspace_slot->vtbl->release(QN_UNKNOWN(workspace_slot));

  /* LoadWorkgroup: text, then a document, each through a Variant by reference. */
  qn_value message = text_value(workgroup);
  /* This points at the variable message and not at its present content, so giving message a
     document below changes what the second call sends without touching message_ref. */
  qn_value message_ref = {.kind = QN_KIND_VALUE | QN_KIND_BYREF, .u.pvalue = &message};
  c = invoke(m, pick(m, by_name, QN_DISPID_LOADWORKGROUP, "LoadWorkgroup"), QN_INVOKE_METHOD, &message_ref, 1);
  CHECK(c.code == QN_OK);
  done(&c);
  value_clear(&message);
  qn_dispatch* doc = new_document(workgroup);
  /* The value takes over the reference from new_document, so doc is missing from the releases at
     the end. */
  message = object_value(doc);
  c = invoke(m, pick(m, by_name, QN_DISPID_LOADWORKGROUP, "LoadWorkgroup"), QN_INVOKE_METHOD, &message_ref, 1);
  CHECK(c.code == QN_OK);
  done(&c);
  value_clear(&message); /* releases doc */

  /* Gets. */
  c = invoke(m, pick(m, by_name, QN_DISPID_CURRENTFILTER, "CurrentFilter"), QN_INVOKE_GET, NULL, 0);
  /* With no filter set the answer is still of the text kind, with length 0, and not an empty
     value. */
  CHECK(c.code == QN_OK && c.result.kind == QN_KIND_TEXT && text_length(c.result.u.text) == 0);
  done(&c);
  c = invoke(m, pick(m, by_name, QN_DISPID_DOCNAMEFILTER, "DocNameFilter"), QN_INVOKE_GET, NULL, 0);
  CHECK(c.code == QN_OK && c.result.kind == QN_KIND_TEXT);
  done(&c);
  c = invoke(m, pick(m, by_name, QN_DISPID_DOCSTATUSFILTER, "DocStatusFilter"), QN_INVOKE_GET, NULL, 0);
  CHECK(c.code == QN_OK && c.result.kind == QN_KIND_TEXT);
  done(&c);
  c = invoke(m, pick(m, by_name, QN_DISPID_ALLOWCREATE, "AllowCreate"), QN_INVOKE_GET, NULL, 0);
  CHECK(c.code == QN_OK && c.result.kind == QN_KIND_BOOL && c.result.u.boolean == QN_BOOL_TRUE);
  done(&c);
  /* AllowCreate has just read as true, so writing false and reading it back proves that the put
     took effect. */
  int16_t allow = QN_BOOL_FALSE;
  qn_value allow_ref = {.kind = QN_KIND_BOOL | QN_KIND_BYREF, .u.pboolean = &allow};
  c = invoke(m, pick(m, by_name, QN_DISPID_ALLOWCREATE, "AllowCreate"), QN_INVOKE_PUT, &allow_ref, 1);
  CHECK(c.code == QN_OK);
  done(&c);
  /* Both flags together are what a late-bound caller sends when it cannot tell a property read
     from a method call; the component has to treat it as a read. */
  c = invoke(m, pick(m, by_name, QN_DISPID_ALLOWCREATE, "AllowCreate"), QN_INVOKE_METHOD | QN_INVOKE_GET, NULL, 0);
  CHECK(c.code == QN_OK && c.result.kind == QN_KIND_BOOL && c.result.u.boolean == QN_BOOL_FALSE);
  done(&c);

  /* The selection: put by text, get back a Variant. */
  v = text_value("<Document ServerReference=\"D1\" Status=\"1\"/>");
  /* Only the code is checked here. What such a put reports before the first Display is examined in
     host_error_service_checks. */
  c = invoke(m, pick(m, by_name, QN_DISPID_CURRENTSELECTIONXML, "CurrentSelectionXML"), QN_INVOKE_PUT, &v, 1);
  CHECK(c.code == QN_OK);
  done(&c);
  value_clear(&v);
  c = invoke(m, pick(m, by_name, QN_DISPID_CURRENTSELECTIONXML, "CurrentSelectionXML"), QN_INVOKE_GET, NULL, 0);
  CHECK(c.code == QN_OK);
  done(&c);

  /* Display: nobody is there, so the window closes at once. With the
   * optional argument left off, and given by reference. */
  c = invoke(m, pick(m, by_name, QN_DISPID_DISPLAY, "Display"), QN_INVOKE_METHOD, NULL, 0);
  CHECK(c.code == QN_OK);
  done(&c);
  int16_t new_doc = QN_BOOL_FALSE;
  qn_value new_doc_ref = {.kind = QN_KIND_BOOL | QN_KIND_BYREF, .u.pboolean = &new_doc};
  c = invoke(m, pick(m, by_name, QN_DISPID_DISPLAY, "Display"), QN_INVOKE_METHOD, &new_doc_ref, 1);
  CHECK(c.code == QN_OK);
  done(&c);

  /* Refresh with a new message, by reference. */
  qn_dispatch* fresh = new_document(workgroup);
  qn_dispatch* fresh_slot = fresh;
  qn_value fresh_ref = {.kind = QN_KIND_OBJECT | QN_KIND_BYREF, .u.pobject = &fresh_slot};
  c = invoke(m, pick(m, by_name, QN_DISPID_REFRESH, "Refresh"), QN_INVOKE_METHOD, &fresh_ref, 1);
  CHECK(c.code == QN_OK);
  done(&c);

  /* Wrong argument kinds are refused cleanly, before anything runs. */
  qn_value obj = object_value(fresh);
  c = invoke(m, pick(m, by_name, QN_DISPID_NAME, "Name"), QN_INVOKE_PUT, &obj, 1);
  /* bad_arg is the position of the argument refused, counted from 0. */
  CHECK(c.code == QN_E_TYPE_MISMATCH && c.exception.number == 13 && c.bad_arg == 0);
  CHECK(text_is(c.exception.description, "Type mismatch") && text_length(c.exception.source) > 0);
  done(&c);
  /* This text does not read as a boolean. The same value then serves as the wrong argument for
     Refresh, so it is cleared only after both calls. */
  v = text_value("maybe");
  c = invoke(m, pick(m, by_name, QN_DISPID_ALLOWCREATE, "AllowCreate"), QN_INVOKE_PUT, &v, 1);
  CHECK(c.code == QN_E_TYPE_MISMATCH && c.exception.number == 13);
  done(&c);
  c = invoke(m, pick(m, by_name, QN_DISPID_REFRESH, "Refresh"), QN_INVOKE_METHOD, &v, 1); /* text is not a document */
  CHECK(c.code == QN_E_TYPE_MISMATCH);
  done(&c);
  value_clear(&v);
  /* Borrowed as well: clearing it would drop the caller's reference to the manager. */
  qn_value self = object_value(m); /* an object, but not an XML document */
  c = invoke(m, pick(m, by_name, QN_DISPID_DRAWINGTEMPLATES, "DrawingTemplates"), QN_INVOKE_METHOD, &self, 1);
  CHECK(c.code == QN_E_TYPE_MISMATCH);
  done(&c);
  /* Unlike Display, whose argument may be left off, LoadWorkgroup insists on its message. */
  c = invoke(m, pick(m, by_name, QN_DISPID_LOADWORKGROUP, "LoadWorkgroup"), QN_INVOKE_METHOD, NULL, 0);
  CHECK(c.code == QN_E_PARAM_NOT_OPTIONAL && c.exception.number == 449);
  done(&c);
  /* Both values are of a kind Display accepts, so only their number can be the reason for the
     refusal. The first one is used again below to try writing to CurrentFilter, which can only be
     read. */
  qn_value two[2] = {bool_value(QN_BOOL_TRUE), bool_value(QN_BOOL_TRUE)};
  c = invoke(m, pick(m, by_name, QN_DISPID_DISPLAY, "Display"), QN_INVOKE_METHOD, two, 2);
  CHECK(c.code == QN_E_BAD_PARAM_COUNT && c.exception.number == 450);
  done(&c);
  c = invoke(m, pick(m, by_name, QN_DISPID_CURRENTFILTER, "CurrentFilter"), QN_INVOKE_PUT, two, 1);
  CHECK(c.code == QN_E_MEMBER_NOT_FOUND && c.exception.number == 438);
  done(&c);
  c = invoke(m, pick(m, by_name, QN_DISPID_NAME, "Name"), QN_INVOKE_GET, NULL, 0); /* put only */
  CHECK(c.code == QN_E_MEMBER_NOT_FOUND);
  done(&c);
  /* This id belongs to no member and has no name to look up, so pick is left out. */
  c = invoke(m, 12345, QN_INVOKE_METHOD, NULL, 0);
  CHECK(c.code == QN_E_MEMBER_NOT_FOUND);
  done(&c);
  /* The kind promises a reference but the pointer is null; the component has to refuse it and not
     follow it. */
  qn_value null_ref = {.kind = QN_KIND_TEXT | QN_KIND_BYREF, .u.ptext = NULL};
  c = invoke(m, pick(m, by_name, QN_DISPID_NAME, "Name"), QN_INVOKE_PUT, &null_ref, 1);
  CHECK(c.code == QN_E_TYPE_MISMATCH);
  done(&c);
  /* LoadWorkgroup accepts more than one kind of value, so an unknown kind has to be turned away by
     the kind itself. The value owns nothing and needs no clearing. */
  qn_value odd = {.kind = 77};
  c = invoke(m, pick(m, by_name, QN_DISPID_LOADWORKGROUP, "LoadWorkgroup"), QN_INVOKE_METHOD, &odd, 1);
  CHECK(c.code == QN_E_TYPE_MISMATCH);
  done(&c);
  /* A lone surrogate in a name is carried, not a failure. */
  uint16_t odd_units[] = {'A', 0xD800, 'B'};
  /* 0xD800 opens a surrogate pair, but 'B' cannot complete it. The units go to text_alloc directly
     because the text helper handles ASCII only. */
  qn_value odd_name = {.kind = QN_KIND_TEXT, .u.text = text_alloc(odd_units, 3)};
  c = invoke(m, pick(m, by_name, QN_DISPID_NAME, "Name"), QN_INVOKE_PUT, &odd_name, 1);
  CHECK(c.code == QN_OK);
  done(&c);
  value_clear(&odd_name);

  /* UnloadForm; then the members that only forward to the window fail to
   * the host with their error. */
  c = invoke(m, pick(m, by_name, QN_DISPID_UNLOADFORM, "UnloadForm"), QN_INVOKE_METHOD, NULL, 0);
  CHECK(c.code == QN_OK);
  done(&c);
  const int32_t forwarding[] = {QN_DISPID_DOCNAMEFILTER, QN_DISPID_DOCSTATUSFILTER, QN_DISPID_ALLOWCREATE,
                                QN_DISPID_CURRENTSELECTIONXML};
  /* The bound is the length of forwarding, so it has to grow with the array. */
  for (size_t i = 0; i < 4; ++i) {
    c = invoke(m, forwarding[i], QN_INVOKE_GET, NULL, 0);
    CHECK(c.code == QN_E_EXCEPTION && c.exception.number == 91);
    CHECK(text_is(c.exception.description,
                  "The window is gone: UnloadForm unloaded it, and only the next Display makes a new one"));
    CHECK(c.exception.result == QN_E_EXCEPTION && text_length(c.exception.source) > 0);
    done(&c);
  }

  if (fresh_slot != fresh && fresh_slot) fresh_slot->vtbl->release(QN_UNKNOWN(fresh_slot));
  /* One release for each new_document whose reference was not handed over to a value. */
  fresh->vtbl->release(QN_UNKNOWN(fresh));
  templates->vtbl->release(QN_UNKNOWN(templates));
  workspace->vtbl->release(QN_UNKNOWN(workspace));
  text_free(name);
}

/* The host's error service receives every report and trace line, with the
 * nine values of a report in their kinds; when it fails, its error reaches
 * the host as the failure of the member it called. */
static void host_error_service_checks(void) {
  /* The component will hold a pointer to this stack object, so it has to let go before the
     function returns. */
  host_error_service service;
  host_error_service_init(&service);
  host_workspace not_a_service;
  host_workspace_init(&not_a_service);
  /* An object that knows neither Log nor Trace is refused and not held. */
  CHECK(QN_FAILED(set_error_service((qn_dispatch*)&not_a_service)));
  /* Only the host's own reference is left, so the refusal also gave back any reference taken while
     examining the object. */
  CHECK(not_a_service.refs == 1);
  CHECK(set_error_service((qn_dispatch*)&service) == QN_OK);
  /* One reference is the host's and one the component's. */
  CHECK(service.refs == 2);
  CHECK(can_unload_now() == QN_S_FALSE); /* it holds the host's object */

  qn_dispatch* m = create_by_guid();
  if (!m) return;
  call c;
  /* A direct report, with text beyond ASCII both ways. */
  qn_value message = text_value(workgroup);
  qn_value message_ref = {.kind = QN_KIND_VALUE | QN_KIND_BYREF, .u.pvalue = &message};
  qn_value name = text_value("Plant");
  c = invoke(m, QN_DISPID_NAME, QN_INVOKE_PUT, &name, 1);
  done(&c);
  value_clear(&name);
  c = invoke(m, QN_DISPID_LOADWORKGROUP, QN_INVOKE_METHOD, &message_ref, 1);
  CHECK(c.code == QN_OK);
  done(&c);
  value_clear(&message);
  /* Written as UTF-16 units: 0x00DC is one character in one unit, while 0xD83D and 0xDE00 form a
     pair that stands for U+1F600. They have to come back unchanged in the report below. */
  static const uint16_t selection_units[] = {'<', 'D', 'o', 'c', 'u', 'm', 'e', 'n', 't', ' ', 'S', 'e', 'r',
                                             'v', 'e', 'r', 'R', 'e', 'f', 'e', 'r', 'e', 'n', 'c', 'e', '=',
                                             '"', 0x00DC, 0xD83D, 0xDE00, '"', ' ', 'S', 't', 'a', 't', 'u', 's',
                                             '=', '"', '1', '"', '/', '>'};
  qn_value selection = {.kind = QN_KIND_TEXT,
                        .u.text = text_alloc(selection_units, sizeof selection_units / sizeof selection_units[0])};
  /* Not yet displayed, the window has no workgroup: the level cannot be set
   * (one report), and the document is not found (the direct one). */
  int logs_before = service.logs;
  c = invoke(m, QN_DISPID_CURRENTSELECTIONXML, QN_INVOKE_PUT, &selection, 1);
  CHECK(c.code == QN_OK);
  done(&c);
  CHECK(service.logs == logs_before + 2);
  /* The entries are read only if the count is right, so a missing report fails one check and does
     not lead to reading an unfilled entry. */
  if (service.logs == logs_before + 2) {
    const host_log* l = &service.log[logs_before + 1];
    /* The key in the message is a '#', the reference, another '#' and the status, the form that D1
       with status 1 gives as #D1#1. */
    static const uint16_t expected[] = {'I', 't', 'e', 'm', ' ', '#', 0x00DC, 0xD83D, 0xDE00, '#', '1',
                                        ' ', 'n', 'o', 't', ' ', 'f', 'o', 'u', 'n', 'd'};
    CHECK(l->kinds_ok);
    CHECK(host_text_is(&l->source, "frmDocManager"));
    /* The length counts units but memcmp counts bytes: 21 units here, 42 bytes compared. */
    CHECK(l->description.length == sizeof expected / sizeof expected[0] &&
          memcmp(l->description.units, expected, sizeof expected) == 0);
    /* The number is 0 because no error lies behind this direct report; the trapped one further
       down has to carry a number. */
    CHECK(l->help_file.length == 0 && l->help_context == 0 && l->number == 0);
    CHECK(host_text_is(&l->procedure, "SetSelectedDoc"));
    CHECK(l->style == 48 && l->value == 0 && l->flag == QN_BOOL_FALSE);
  }
  /* The selection's trace line. */
  c = invoke(m, QN_DISPID_CURRENTSELECTIONXML, QN_INVOKE_GET, NULL, 0);
  CHECK(c.code == QN_OK);
  done(&c);
  /* Exactly one trace so far also shows that none of the earlier calls wrote one. */
  CHECK(service.traces == 1 && host_text_has(&service.trace[0], "<Selection"));

  /* Displayed without a workgroup: the call order is reported, then the
   * window's trapped report of its empty Look-in box, both through the
   * service. */
  qn_dispatch* shown = create_by_guid();
  if (!shown) return;
  int logs_before_display = service.logs;
  c = invoke(shown, QN_DISPID_DISPLAY, QN_INVOKE_METHOD, NULL, 0);
  CHECK(c.code == QN_OK);
  done(&c);
  /* A count of 0 shows that nothing kept hold of the manager after its window closed. */
  CHECK(shown->vtbl->release(QN_UNKNOWN(shown)) == 0);
  CHECK(service.logs == logs_before_display + 2);
  if (service.logs == logs_before_display + 2) {
    const host_log* order = &service.log[logs_before_display];
    CHECK(host_text_is(&order->procedure, "QNDocManager::Display") && order->number == 5);
    CHECK(host_text_has(&order->description, "before any LoadWorkgroup"));
    const host_log* l = &service.log[logs_before_display + 1];
    CHECK(l->kinds_ok);
    CHECK(host_text_is(&l->source, "projDocManager.basDocManager"));
    CHECK(host_text_is(&l->procedure, "LoadHierarchyCombo"));
    CHECK(l->description.length > 0 && l->number != 0);
    CHECK(l->help_file.length == 0 && l->help_context == 0);
    CHECK(l->style == 48 && l->value == 0 && l->flag == QN_BOOL_FALSE);
  }

  /* A failing service: its error reaches the host through the member. */
  service.fail = 1;
  c = invoke(m, QN_DISPID_CURRENTSELECTIONXML, QN_INVOKE_PUT, &selection, 1);
  CHECK(c.code == QN_E_EXCEPTION && c.exception.number == HOST_ERROR_NUMBER);
  CHECK(text_is(c.exception.description, "The error service is down") && text_is(c.exception.source, "HostErrors"));
  done(&c);
  c = invoke(m, QN_DISPID_CURRENTSELECTIONXML, QN_INVOKE_GET, NULL, 0);
  CHECK(c.code == QN_E_EXCEPTION && c.exception.number == HOST_ERROR_NUMBER);
  done(&c);
  value_clear(&selection);
  qn_dispatch* fresh = create_by_guid();
  if (fresh) {
    c = invoke(fresh, QN_DISPID_DISPLAY, QN_INVOKE_METHOD, NULL, 0); /* the report inside the window fails */
    CHECK(c.code == QN_E_EXCEPTION && c.exception.number == HOST_ERROR_NUMBER);
    done(&c);
    CHECK(fresh->vtbl->release(QN_UNKNOWN(fresh)) == 0);
  }
  service.fail = 0;
  CHECK(m->vtbl->release(QN_UNKNOWN(m)) == 0);

  /* Letting go puts the default back and releases the host's object. */
  CHECK(set_error_service(NULL) == QN_OK);
  /* Letting go a second time has to change nothing: the count checked next would fall below 1 if
     the service were released twice. */
  CHECK(set_error_service(NULL) == QN_OK);
  CHECK(service.refs == 1);
  CHECK(can_unload_now() == QN_OK);

  /* A catalog factory is held until let go; one that is not a class
   * factory is refused. */
  host_catalog_factory factory;
  host_catalog_factory_init(&factory, NULL, 0);
  CHECK(set_case_catalog_factory((qn_class_factory*)&factory) == QN_OK);
  CHECK(factory.refs == 2 && can_unload_now() == QN_S_FALSE);
  CHECK(set_case_catalog_factory((qn_class_factory*)&factory) == QN_OK); /* again: the first one goes */
  /* Setting the same factory again takes one reference and gives one back, so the count stays at 2
     and does not reach 3. */
  CHECK(factory.refs == 2);
  /* The cast only satisfies the C compiler. The component has to find out by asking the object
     that it is no class factory. */
  CHECK(QN_FAILED(set_case_catalog_factory((qn_class_factory*)&not_a_service)));
  CHECK(set_case_catalog_factory(NULL) == QN_OK);
  /* Nothing above asked for a case catalog, so holding the factory must not have created one. */
  CHECK(factory.refs == 1 && factory.created == 0);
  CHECK(can_unload_now() == QN_OK);
}

/* The result is a static buffer that the next call overwrites, so it is neither freed nor kept
   across calls. It may be edited in place, as main does with the module stamp. */
static char* read_file(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  static char buffer[65536];
  /* One byte is kept back for the terminator, so at most 65535 bytes are read and the rest of a
     longer file is dropped. */
  size_t n = fread(buffer, 1, sizeof buffer - 1, f);
  fclose(f);
  buffer[n] = 0;
  return buffer;
}

/* Replaces the whole file, in binary mode so that the bytes on disk are exactly those of the
   string. */
static void write_file(const char* path, const char* text) {
  FILE* f = fopen(path, "wb");
  if (!f) return;
  fputs(text, f);
  fclose(f);
}

/* Runs in stages: exports, creation by GUID, host services, the registry, and then unloading. Most
   stages end by asking whether the module may be unloaded, so a leaked reference shows up close to
   the stage that leaked it. */
int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: binary_host_test MODULE REGISTRY-FILE\n");
    return 2;
  }
  /* This file is deleted, rewritten and damaged on purpose, so it has to be a scratch path and not
     a registry in use. */
  const char* registry = argv[2];
  /* RTLD_NOW makes an unresolved symbol fail here and not in the middle of a check. RTLD_LOCAL
     keeps the module's symbols out of the lookup for other libraries, so the host reaches them
     through dlsym. */
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  *(void**)&get_class_object = dlsym(module, "DllGetClassObject");
  *(void**)&can_unload_now = dlsym(module, "DllCanUnloadNow");
  *(void**)&register_server = dlsym(module, "DllRegisterServer");
  *(void**)&unregister_server = dlsym(module, "DllUnregisterServer");
  *(void**)&set_registry_file = dlsym(module, "QNSetRegistryFile");
  *(void**)&set_window_platform = dlsym(module, "QNSetWindowPlatform");
  *(void**)&set_error_service = dlsym(module, "QNSetErrorService");
  *(void**)&set_case_catalog_factory = dlsym(module, "QNSetCaseCatalogFactory");
  *(void**)&text_alloc = dlsym(module, "qn_text_alloc");
  *(void**)&text_length = dlsym(module, "qn_text_length");
  *(void**)&text_free = dlsym(module, "qn_text_free");
  *(void**)&value_clear = dlsym(module, "qn_value_clear");
  *(void**)&exception_clear = dlsym(module, "qn_exception_clear");
  *(void**)&xml_document_create = dlsym(module, "qn_xml_document_create");
  /* dlsym returns an object pointer, which ISO C cannot convert to a function pointer; hence the
     stores through void** above. A missing export is left NULL and stops the test here, before
     anything is called. */
  if (!get_class_object || !can_unload_now || !register_server || !unregister_server || !set_registry_file ||
      !set_window_platform || !text_alloc || !text_free || !text_length || !value_clear || !exception_clear ||
      !xml_document_create || !set_error_service || !set_case_catalog_factory) {
    fprintf(stderr, "an export is missing\n");
    return 1;
  }
  /* The call returns the previous setting. It has to come before the first Display, which would
     otherwise use the default windows. */
  CHECK(set_window_platform(QN_WINDOWS_NONE) == QN_WINDOWS_DEFAULT);
  {
    /* The host's own objects get the module's text functions, so that text crossing in either
       direction is allocated and freed by the same side. */
    host_api api = {text_alloc, text_free, text_length};
    host_services_init(&api);
  }
  /* An unknown platform is refused, and the choice made above has to stay in force for the later
     calls to Display. */
  CHECK(set_window_platform(99) == -1);
  CHECK(can_unload_now() == QN_OK);

  /* By GUID, through the class factory. */
  {
    const qn_guid other = QN_CLSID_QNDOCTYPES; /* public, not creatable */
    void* f = NULL;
    CHECK(get_class_object(&other, &iid_factory, &f) == QN_E_CLASS_NOT_AVAILABLE && f == NULL);
    CHECK(get_class_object(&clsid, &iid_factory, &f) == QN_OK);
    qn_class_factory* factory = (qn_class_factory*)f;
    void* object = NULL;
    /* The factory poses as the outer object here; passing one at all is what gets the request
       refused. */
    CHECK(factory->vtbl->create_instance(factory, (qn_unknown*)factory, &iid_dispatch, &object) ==
          QN_E_NO_AGGREGATION);
    /* The lock belongs to the module and not to this factory: it outlasts the release on the next
       line and is undone through another factory obtained afterwards. */
    CHECK(factory->vtbl->lock_server(factory, 1) == QN_OK);
    factory->vtbl->release(QN_UNKNOWN(factory));
    CHECK(can_unload_now() == QN_S_FALSE); /* locked */
    CHECK(get_class_object(&clsid, &iid_factory, &f) == QN_OK);
    factory = (qn_class_factory*)f;
    CHECK(factory->vtbl->lock_server(factory, 0) == QN_OK);
    factory->vtbl->release(QN_UNKNOWN(factory));
    CHECK(can_unload_now() == QN_OK);
  }
  qn_dispatch* m = create_by_guid();
  CHECK(m != NULL);
  if (!m) return 1;
  every_member(m, 0);
  CHECK(can_unload_now() == QN_S_FALSE);
  {
    void* face = NULL;
    /* A successful query adds a reference. As face is the same pointer as m, the release through m
       on the next line balances it. */
    CHECK(m->vtbl->query(QN_UNKNOWN(m), &iid_dispatch, &face) == QN_OK && face == m);
    m->vtbl->release(QN_UNKNOWN(m));
    /* The events interface is one the component calls and the host implements, so the manager does
       not offer it itself; it is reached through the connection point container. */
    CHECK(m->vtbl->query(QN_UNKNOWN(m), &iid_events, &face) == QN_E_NO_INTERFACE && face == NULL);
    CHECK(m->vtbl->query(QN_UNKNOWN(m), &iid_container, &face) == QN_OK);
    qn_connection_point_container* container = (qn_connection_point_container*)face;
    qn_connection_point* point = NULL;
    CHECK(container->vtbl->find_connection_point(container, &iid_events, &point) == QN_OK);
    qn_guid got;
    CHECK(point->vtbl->get_interface(point, &got) == QN_OK && memcmp(&got, &iid_events, sizeof got) == 0);
    point->vtbl->release(QN_UNKNOWN(point));
    CHECK(container->vtbl->find_connection_point(container, &iid_manager, &point) == QN_E_NO_CONNECTION &&
          point == NULL);
    container->vtbl->release(QN_UNKNOWN(container));
  }
  /* The count reaches 0 only if the queries above and the borrowed values in every_member left the
     references balanced. */
  CHECK(m->vtbl->release(QN_UNKNOWN(m)) == 0);
  CHECK(can_unload_now() == QN_OK);
  host_error_service_checks();

  /* Registration, then creation by ProgID and by GUID through the registry. */
  unlink(registry);
  /* Has to come before register_server, so that the entries go to this file. */
  CHECK(set_registry_file(registry) == QN_OK);
  CHECK(register_server() == QN_OK);
  {
    const char* text = read_file(registry);
    CHECK(text != NULL);
    if (text) {
      char module_path[4096];
      /* The module may be named by a relative path on the command line, while the registry has to
         hold the resolved one. */
      CHECK(realpath(argv[1], module_path) != NULL);
      CHECK(strstr(text, "[CLSID\\{BF673A2F-3B6A-4497-9203-E24D95315728}]") != NULL);
      CHECK(strstr(text, "ProgID=QN380DocManager.QNDocManager") != NULL);
      CHECK(strstr(text, "ThreadingModel=Apartment") != NULL);
      CHECK(strstr(text, module_path) != NULL);
      CHECK(strstr(text, "[TypeLib\\{9A6E7935-2C05-4A25-BFE2-B427ACFE7CFE}\\1.0]") != NULL);
      /* The space before the line break belongs to the expected text. */
      CHECK(strstr(text, "=QN380 Quinode Document Management \n") != NULL);
      CHECK(strstr(text, "LCID=1033") != NULL);
      CHECK(strstr(text, "[Interface\\{CECD09C7-F9FF-499E-8AC2-33AB81197BDD}]") != NULL);
    }
  }
  /* The same call takes a ProgID or a GUID in braces. */
  const char* names[] = {QN_PROGID_QNDOCMANAGER, "{BF673A2F-3B6A-4497-9203-E24D95315728}"};
  for (int i = 0; i < 2; ++i) {
    void* object = NULL;
    void* loaded = NULL;
    qn_result r = qn_activation_create(registry, names[i], &iid_dispatch, &object, &loaded);
    if (r != QN_OK) fprintf(stderr, "create %s: %s\n", names[i], qn_activation_error());
    CHECK(r == QN_OK && object != NULL && loaded != NULL);
    if (!object) continue;
    qn_dispatch* d = (qn_dispatch*)object;
    /* Refresh before any load: the failure reaches the host. */
    qn_dispatch* none = NULL;
    qn_value none_ref = {.kind = QN_KIND_OBJECT | QN_KIND_BYREF, .u.pobject = &none};
    call c = invoke(d, QN_DISPID_REFRESH, QN_INVOKE_METHOD, &none_ref, 1);
    CHECK(c.code == QN_E_EXCEPTION && c.exception.number == 91);
    done(&c);
    if (i == 0) every_member(d, 1); /* the one made by ProgID, called by name */
    /* A refusal leaves loaded valid for the second try below. The dlopen in main keeps the module
       mapped even after that succeeds, so value_clear and the other pointers go on working. */
    CHECK(qn_activation_unload(loaded) == QN_S_FALSE); /* the object is alive */
    d->vtbl->release(QN_UNKNOWN(d));
    CHECK(qn_activation_unload(loaded) == QN_OK);
  }
  {
    void* object = NULL;
    void* loaded = NULL;
    CHECK(qn_activation_create(registry, "No.Such.Class", &iid_dispatch, &object, &loaded) == QN_E_NOT_REGISTERED);
  }

  /* A module that is not the registered one is not loaded. */
  {
    char* text = read_file(registry);
    char* section = text ? strstr(text, "[CLSID\\{BF673A2F-") : NULL; /* QNDocManager's */
    char* stamp = section ? strstr(section, "ModuleStamp=") : NULL;
    CHECK(stamp != NULL);
    if (stamp) {
      /* Changes the first character of the stamp to one that is sure to differ, without changing
         its length: 1723 becomes 9723, and 9723 becomes 8723. */
      stamp[strlen("ModuleStamp=")] = stamp[strlen("ModuleStamp=")] == '9' ? '8' : '9';
      write_file(registry, text);
      void* object = NULL;
      void* loaded = NULL;
      CHECK(qn_activation_create(registry, QN_PROGID_QNDOCMANAGER, &iid_dispatch, &object, &loaded) ==
            QN_E_CLASS_NOT_AVAILABLE);
      CHECK(object == NULL && loaded == NULL);
    }
  }

  /* Unregistering removes exactly our entries. */
  CHECK(register_server() == QN_OK);
  {
    FILE* f = fopen(registry, "ab");
    /* A section of somebody else's, which has to outlive the removal. */
    fputs("[Other\\Key]\nkept=yes\n", f);
    fclose(f);
  }
  CHECK(unregister_server() == QN_OK);
  {
    const char* text = read_file(registry);
    /* The whole file is compared, so anything left of the component's entries fails as surely as a
       lost foreign section. */
    CHECK(text && strcmp(text, "qn-registry 1\n[Other\\Key]\nkept=yes\n") == 0);
    void* object = NULL;
    void* loaded = NULL;
    CHECK(qn_activation_create(registry, QN_PROGID_QNDOCMANAGER, &iid_dispatch, &object, &loaded) ==
          QN_E_NOT_REGISTERED);
  }

  /* A malformed registry is refused and left as it is. */
  write_file(registry, "qn-registry 1\n[Broken\n");
  CHECK(register_server() == QN_E_REGISTRY_READ);
  /* Registration must not repair or overwrite a file it cannot read, as that could destroy other
     entries. */
  CHECK(strcmp(read_file(registry), "qn-registry 1\n[Broken\n") == 0);
  {
    void* object = NULL;
    void* loaded = NULL;
    CHECK(qn_activation_create(registry, QN_PROGID_QNDOCMANAGER, &iid_dispatch, &object, &loaded) ==
          QN_E_REGISTRY_READ);
    CHECK(strstr(qn_activation_error(), "line 2") != NULL);
  }
  unlink(registry);
  CHECK(set_registry_file(NULL) == QN_OK);

  /* The last use of the module's functions: after dlclose the pointers lead nowhere. */
  CHECK(can_unload_now() == QN_OK);
  dlclose(module);
  if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
  else printf("binary host: all checks passed\n");
  return failures ? 1 : 0;
}
