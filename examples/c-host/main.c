/* A host in plain C over the binary interface alone: it loads the in-process
 * server, creates QNDocManager through its class factory, sets its name,
 * loads a workgroup message given as text, calls Display (on the platform
 * with no user, whose modal window closes at once), reads CurrentFilter,
 * shows what a refused call hands back, and unloads the server once
 * everything is released.
 *
 * Usage: c-host WORKGROUP.xml [MODULE] */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <docmanager/component/server/QN380DocumentManager.h>

/* Filled by dlsym in main, which must happen before any helper below runs. Texts, values and
   exceptions go back through the module's own functions, not through free. */
static qn_text (*text_alloc)(const uint16_t*, uint32_t);
static void (*text_free)(qn_text);
static uint32_t (*text_length)(const uint16_t*);
static void (*value_clear)(qn_value*);
static void (*exception_clear)(qn_exception*);

/* UTF-8 in, UTF-16 out; enough for the BMP, which is all this host writes. */
static qn_text to_text(const char* s, size_t n) {
  /* No sequence yields more units than it has bytes, so n units are enough; the extra one keeps
     the size above zero for an empty text. */
  uint16_t* units = malloc((n + 1) * sizeof *units);
  uint32_t count = 0;
  for (size_t i = 0; i < n;) {
    unsigned char c = (unsigned char)s[i];
    uint32_t cp = c;
    size_t len = 1;
    /* The lead byte gives the length, and the checks against n keep a sequence cut off at the end
       from being read past it. For example, E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC, and C3
       A9 gives 0xC0 | 0x29 = 0xE9. */
    if (c >= 0xE0 && i + 2 < n) {
      cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      len = 3;
    } else if (c >= 0xC0 && i + 1 < n) {
      cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
      len = 2;
    }
    units[count++] = (uint16_t)cp;
    i += len;
  }
  /* The scratch buffer ends here; the returned text belongs to the caller, who releases it with
     text_free or, inside a value, with value_clear. */
  qn_text t = text_alloc(units, count);
  free(units);
  return t;
}

static void print_text(const char* label, const uint16_t* t) {
  printf("%s", label);
  /* Each unit outside ASCII prints as one question mark, so the output does not depend on the
     locale. */
  for (uint32_t i = 0, n = text_length(t); i < n; ++i) putchar(t[i] < 128 ? (char)t[i] : '?');
  putchar('\n');
}

/* Every member of the manager is reached through here: id picks the member, kind says whether it
   is read, written or run. Failures other than QN_E_EXCEPTION are returned without a message. */
static qn_result call(qn_dispatch* d, int32_t id, uint16_t kind, qn_value* args, uint32_t count,
                      qn_value* result) {
  qn_exception exception; /* an output only: the component never reads it */
  uint32_t bad_arg = 0;
  qn_args list = {args, count};
  qn_result r = d->vtbl->invoke(d, id, 1033, kind, &list, result, &exception, &bad_arg);
  /* Only this result means exception was filled in; after any other it may be uninitialised and
     must be neither read nor cleared. */
  if (r == QN_E_EXCEPTION) {
    printf("failed: %d ", exception.number);
    print_text("", exception.description);
    exception_clear(&exception);
  }
  return r;
}

/* Returns a buffer the caller frees, with its length in size and no terminating zero. NULL means
   the file could not be opened or held no bytes. */
static char* read_file(const char* path, size_t* size) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  char* data = NULL;
  size_t used = 0, cap = 0, got;
  char chunk[4096];
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) {
    if (used + got > cap) {
      /* Doubling keeps reallocations few: full chunks of 4096 give a capacity of 8192 at the first
         and 24576 at the third. */
      cap = (used + got) * 2;
      data = realloc(data, cap);
    }
    memcpy(data + used, chunk, got);
    used += got;
  }
  fclose(f);
  *size = used;
  return data;
}

/* Exits with 2 for wrong usage or unreadable input, 1 when the module or any later step fails, and
   0 otherwise. */
int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: c-host WORKGROUP.xml [MODULE]\n");
    return 2;
  }
  const char* path = argc > 2 ? argv[2] : DOCMANAGER_MODULE;
  /* RTLD_NOW resolves the module's undefined functions at once, so a missing one is reported here
     and not in the middle of a call. */
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    fprintf(stderr, "c-host: %s\n", dlerror());
    return 1;
  }
  qn_DllGetClassObject get_class_object = (qn_DllGetClassObject)dlsym(module, "DllGetClassObject");
  qn_DllCanUnloadNow can_unload_now = (qn_DllCanUnloadNow)dlsym(module, "DllCanUnloadNow");
  qn_QNSetWindowPlatform set_window_platform = (qn_QNSetWindowPlatform)dlsym(module, "QNSetWindowPlatform");
  *(void**)&text_alloc = dlsym(module, "qn_text_alloc");
  *(void**)&text_free = dlsym(module, "qn_text_free");
  *(void**)&text_length = dlsym(module, "qn_text_length");
  *(void**)&value_clear = dlsym(module, "qn_value_clear");
  *(void**)&exception_clear = dlsym(module, "qn_exception_clear");
  if (!get_class_object || !can_unload_now || !set_window_platform || !text_alloc || !text_free ||
      !text_length || !value_clear || !exception_clear) {
    fprintf(stderr, "c-host: %s lacks an export\n", path);
    return 1;
  }
  size_t size = 0;
  char* xml = read_file(argv[1], &size);
  if (!xml) {
    fprintf(stderr, "c-host: cannot read %s\n", argv[1]);
    return 2;
  }

  /* Chosen before the first object is created, so that the manager never starts on another
     platform. */
  set_window_platform(QN_WINDOWS_NONE);
  const qn_guid clsid = QN_CLSID_QNDOCMANAGER;
  const qn_guid iid_factory = QN_IID_CLASS_FACTORY;
  const qn_guid iid_manager = QN_IID__QNDOCMANAGER;
  void* out = NULL;
  if (get_class_object(&clsid, &iid_factory, &out) != QN_OK) return 1;
  qn_class_factory* factory = out;
  out = NULL;
  qn_result created = factory->vtbl->create_instance(factory, NULL, &iid_manager, &out);
  /* Released before the result is checked, so the factory's reference is dropped on both paths. */
  factory->vtbl->release(QN_UNKNOWN(factory));
  if (created != QN_OK) return 1;
  qn_dispatch* manager = out;
  int failures = 0;

  /* Name is passed by reference. */
  qn_text name = to_text("Plant", 5);
  /* The value only points at name, so name must outlive the call and is still the host's to free
     afterwards. */
  qn_value name_ref = {.kind = QN_KIND_TEXT | QN_KIND_BYREF, .u.ptext = &name};
  qn_value none = {.kind = QN_KIND_EMPTY};
  failures += call(manager, QN_DISPID_NAME, QN_INVOKE_PUT, &name_ref, 1, &none) != QN_OK;
  text_free(name);

  /* The message as text, by reference too. */
  qn_value message = {.kind = QN_KIND_TEXT};
  message.u.text = to_text(xml, size);
  free(xml);
  /* Two levels: message_ref points at message, which owns the text. Only message is cleared;
     clearing the reference as well is not needed. */
  qn_value message_ref = {.kind = QN_KIND_VALUE | QN_KIND_BYREF, .u.pvalue = &message};
  failures += call(manager, QN_DISPID_LOADWORKGROUP, QN_INVOKE_METHOD, &message_ref, 1, &none) != QN_OK;
  value_clear(&message);

  failures += call(manager, QN_DISPID_DISPLAY, QN_INVOKE_METHOD, NULL, 0, &none) != QN_OK;
  printf("Display returned\n");

  qn_value filter = {.kind = QN_KIND_EMPTY};
  /* The getter must both succeed and hand back a text; anything else counts as a failure. Starting
     from QN_KIND_EMPTY keeps the value_clear below valid when nothing was written. */
  if (call(manager, QN_DISPID_CURRENTFILTER, QN_INVOKE_GET, NULL, 0, &filter) == QN_OK &&
      filter.kind == QN_KIND_TEXT) {
    print_text("CurrentFilter: ", filter.u.text);
  } else {
    ++failures;
  }
  value_clear(&filter);

  /* "yes" is not a Boolean: refused before anything runs. */
  qn_value yes = {.kind = QN_KIND_TEXT};
  yes.u.text = to_text("yes", 3);
  qn_result refused = call(manager, QN_DISPID_ALLOWALLDOCUMENTSTATII, QN_INVOKE_PUT, &yes, 1, &none);
  printf("AllowAllDocumentStatii = \"yes\": 0x%08X\n", (unsigned)refused);
  /* The test is turned round here: the step fails when the component accepts the value. */
  failures += !QN_FAILED(refused);
  value_clear(&yes);

  /* The manager is the last object the host holds, so it has to go before the module is asked
     whether it can unload. */
  QN_UNKNOWN(manager)->vtbl->release(QN_UNKNOWN(manager));
  if (can_unload_now() != QN_OK) {
    fprintf(stderr, "c-host: objects of the server are still alive\n");
    ++failures;
  }
  /* Comes last, because the function pointers taken from the module are dead once it is unloaded. */
  dlclose(module);
  return failures == 0 ? 0 : 1;
}
