// The in-process server as a host sees it: the module is loaded with dlopen
// and spoken to only through its exports and dispatch interfaces, while the
// test plays the user through the headless controls (the module shares its
// platform layer with this program, see QN380DocumentManager.h).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <unistd.h>

#include "component/server/QN380DocumentManager.h"
#include "component/server/ServerObjects.h"
#include "component/server/qn_test_user.h"
#include "model/QNDocTypes.h"
#include "platform/ErrorService.h"
#include "platform/MessageBox.h"
#include "platform/controls/ComboBox.h"
#include "platform/controls/CommandButton.h"
#include "platform/controls/Form.h"
#include "platform/controls/ListView.h"
#include "platform/controls/Toolbar.h"
#include "platform/dispatch/Registry.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tests/component/binary_support.h"
#include "tests/component/host_services.h"
#include "tests/support/Recording.h"

namespace qn {
namespace {

using controls::ComboBox;
using controls::CommandButton;
using controls::Form;
using controls::ListView;
using controls::Toolbar;
using headless::HeadlessPlatform;
using namespace qn::testing;

// Row keys in the tests below come from this text: a document set's key is "#" and its
// ServerReference, as in "#S1", and a document's key adds "#" and its Status, as in "#D2#2". The
// three documents stand in status 1, 2 and 3 so that the menu entries tried on different statuses
// each find a row. Changing a reference or a status here means changing the keys in the tests too.
constexpr const char* kWorkgroup =
    "<?xml version=\"1.0\"?><Workgroup>"
    "<DocumentSet Name=\"Pumps\" ServerReference=\"S1\"/>"
    "<DocumentSet Name=\"Valves\" ServerReference=\"S2\"/>"
    "<Document Name=\"Overview\" ServerReference=\"D1\" Status=\"1\" Privileges=\"15\"/>"
    "<Document Name=\"Layout\" ServerReference=\"D2\" Status=\"2\" Privileges=\"387\"/>"
    "<Document Name=\"Checked\" ServerReference=\"D4\" Status=\"3\" Privileges=\"387\"/>"
    "</Workgroup>";

// The module as a host loads it.
struct Module {
  // RTLD_NOW resolves the module's symbols at load, so an unresolved one shows here as a null
  // handle instead of in the middle of a call. RTLD_LOCAL keeps its exports out of the global
  // lookup, so libraries loaded later do not bind to them.
  void* handle = ::dlopen(QN_MODULE, RTLD_NOW | RTLD_LOCAL);
  template <class F>
  F Get(const char* name) {
    // F has to be the export's exact function pointer type, because nothing checks the cast. A
    // name the module does not export comes back as null, and the callers call the result without
    // testing it.
    return reinterpret_cast<F>(::dlsym(handle, name));
  }
  // In the fixture the module is the first member, so it is destroyed last. The platform
  // installation and the error service scope, declared after it, are gone before the code is
  // unloaded.
  ~Module() {
    if (handle) ::dlclose(handle);
  }
};

// Each test gets a loaded module, a recording error service, a headless platform and one manager
// made through the module's class factory. The member initialisers install the recorder and the
// platform before SetUp makes the manager, and TearDown demands that the module can unload. A test
// that forgets to release a point, an object or a service therefore fails at the end even when its
// own checks pass.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module.handle) << ::dlerror();
    // The window platform is chosen before the manager is made, and the call returns the previous
    // choice, which TearDown puts back so that one test's setting does not leak into the next.
    previous_choice = module.Get<qn_QNSetWindowPlatform>("QNSetWindowPlatform")(QN_WINDOWS_INSTALLED);
    manager = Create();
    ASSERT_TRUE(manager);
  }
  void TearDown() override {
    // The manager goes first because DllCanUnloadNow below answers QN_OK only once the module's
    // objects have been let go. Setting the pointer to null afterwards keeps a stale one from
    // being used.
    if (manager) manager->vtbl->release(binary::AsUnknown(manager));
    manager = nullptr;
    module.Get<qn_QNSetWindowPlatform>("QNSetWindowPlatform")(previous_choice);
    EXPECT_EQ(module.Get<qn_DllCanUnloadNow>("DllCanUnloadNow")(), QN_OK);
  }

  qn_dispatch* Create() {
    static const qn_guid clsid = QN_CLSID_QNDOCMANAGER;
    static const qn_guid iid = QN_IID__QNDOCMANAGER;
    return CreateOf(clsid, iid);
  }
  qn_dispatch* CreateTestUser() {
    static const qn_guid clsid = QN_CLSID_QNTESTUSER;
    return CreateOf(clsid, binary::kIidDispatch);
  }
  // Asks the module for the class's factory, makes one object and gives the factory back. The
  // caller owns the reference it receives. The result of create_instance is not looked at: object
  // starts as null and callers test the pointer. The iid must name an interface whose table is a
  // dispatch table, as the final cast is unchecked.
  qn_dispatch* CreateOf(const qn_guid& clsid, const qn_guid& iid) {
    void* factory = nullptr;
    if (module.Get<qn_DllGetClassObject>("DllGetClassObject")(&clsid, &binary::kIidClassFactory, &factory) != QN_OK)
      return nullptr;
    auto* f = static_cast<qn_class_factory*>(factory);
    void* object = nullptr;
    f->vtbl->create_instance(f, nullptr, &iid, &object);
    f->vtbl->release(binary::AsUnknown(f));
    return static_cast<qn_dispatch*>(object);
  }

  void Load(const char* text) {
    EXPECT_EQ(Invoke(manager, QN_DISPID_NAME, QN_INVOKE_PUT, {TextValue("Plant")}).code, QN_OK);
    qn_value message = TextValue(text);
    qn_value byref{};
    // The message goes in as a reference to another value, the way a host passes a by-reference
    // argument. The outer value only points at message, so message must live until the call
    // returns, and it is cleared once, here, by its owner.
    byref.kind = QN_KIND_VALUE | QN_KIND_BYREF;
    byref.u.pvalue = &message;
    EXPECT_EQ(Invoke(manager, QN_DISPID_LOADWORKGROUP, QN_INVOKE_METHOD, {byref}).code, QN_OK);
    qn_value_clear(&message);
  }

  // Connects sink to the manager's events; returns the cookie.
  uint32_t Connect(HostSink& sink, qn_connection_point** point) {
    // The container is needed just to find the point and is released straight away, as the point
    // carries its own reference. The caller ends up owing two things: unadvise with the cookie,
    // which gives back the reference on the sink, and release of the point. The sinks are locals
    // of the tests, so both must happen before they go out of scope.
    void* face = nullptr;
    EXPECT_EQ(manager->vtbl->query(binary::AsUnknown(manager), &binary::kIidConnectionPointContainer, &face), QN_OK);
    auto* container = static_cast<qn_connection_point_container*>(face);
    static const qn_guid events = QN_IID___QNDOCMANAGER;
    EXPECT_EQ(container->vtbl->find_connection_point(container, &events, point), QN_OK);
    container->vtbl->release(binary::AsUnknown(container));
    uint32_t cookie = 0;
    EXPECT_EQ((*point)->vtbl->advise(*point, sink.AsUnknown(), &cookie), QN_OK);
    return cookie;
  }

  Module module;
  int32_t previous_choice = QN_WINDOWS_DEFAULT;
  std::shared_ptr<RecordingErrorService> recorder = std::make_shared<RecordingErrorService>();
  // Declared after recorder and before the platform, so reports made while the platform is
  // installed or taken down still reach the recorder. Members are destroyed in reverse order, so a
  // new member's place in this list matters.
  ScopedErrorService scope{recorder};
  std::shared_ptr<HeadlessPlatform> platform = HeadlessPlatform::Create();
  HeadlessPlatform::Installation installation = platform->Install();
  qn_dispatch* manager = nullptr;
};

// One Display call runs the whole script. The modal handler plays the user while the window is up,
// each action raises an event, and the sink records its id and payload for comparison after
// Display returns. The sink also calls back into the manager from two of the events, so nested
// calls are tried on the way.
TEST_F(ServerTest, EveryEventReachesTheSinkWithItsIdAndPayloadAndTheSinkMayCallBack) {
  Load(kWorkgroup);
  EXPECT_EQ(Invoke(manager, QN_DISPID_ALLOWALLDOCUMENTSTATII, QN_INVOKE_PUT, {BoolValue(true)}).code, QN_OK);
  qn_dispatch* templates = nullptr;
  ASSERT_EQ(qn_xml_document_create(&templates), QN_OK);
  Invoke(templates, 2, QN_INVOKE_METHOD, {TextValue("<Templates><Template Name=\"PFD\"/></Templates>")});
  qn_value templates_ref{};
  // The templates go in here as a by-reference object, pointing at the local pointer, while
  // HostCatalogTest::Prepare passes the same kind of document by value; between them both forms of
  // the argument are tried. The test's reference is released right after the call, so the manager
  // must not depend on it.
  templates_ref.kind = QN_KIND_OBJECT | QN_KIND_BYREF;
  templates_ref.u.pobject = &templates;
  EXPECT_EQ(Invoke(manager, QN_DISPID_DRAWINGTEMPLATES, QN_INVOKE_METHOD, {templates_ref}).code, QN_OK);
  templates->vtbl->release(binary::AsUnknown(templates));
  HostSink sink;
  qn_connection_point* point = nullptr;
  uint32_t cookie = Connect(sink, &point);

  std::string selection_inside_open;
  bool unloaded_from_cancel = false;
  // Both reactions run while the user's action is still on the stack. Event 7 reads the selection
  // in the middle of the double click, and event 14 unloads the form from inside the cancel
  // button's click, so the window has to survive until that click is finished.
  sink.react = [&](int32_t id) {
    if (id == 7) {
      // Back into the component from inside its own event.
      Outcome o = Invoke(manager, QN_DISPID_CURRENTSELECTIONXML, QN_INVOKE_GET);
      if (o.code == QN_OK && o.result.kind == QN_KIND_OBJECT) selection_inside_open = XmlOf(o.result.u.object);
    }
    if (id == 14) unloaded_from_cancel = Invoke(manager, QN_DISPID_UNLOADFORM, QN_INVOKE_METHOD).code == QN_OK;
  };

  std::vector<std::string> refused;
  // A step the headless control refuses is noted with its reason and the script goes on. The
  // refusals are checked once Display has returned, so a missing event can be traced to the step
  // that did not happen.
  auto act = [&](const char* what, controls::UserResult r) {
    if (!r) refused.push_back(std::string(what) + ": " + r.reason);
  };
  // The handler runs once for each modal form and can be nested: the NewDocument button opens
  // frmDocNew inside its own click, while the call for frmDocManager is still waiting in that
  // line.
  platform->SetModalHandler([&](Form& form) {
    if (form.Name() == "frmDocNew") {
      act("ok", form.Get<CommandButton>("cmdOK").UserClick());
      return;
    }
    if (form.Name() != "frmDocManager") return;
    auto& list = form.Get<ListView>("lstElements");
    auto& tools = form.Get<Toolbar>("Toolbar1");
    // The menu entry and the answer are queued before the right click because the menu and the
    // question open inside that click, when the script has no chance to act. With confirm, as for
    // mnuDocDelete, the entry is taken first and then Yes answers the question.
    auto menu = [&](const char* entry, const char* key, bool confirm = false) {
      platform->QueueMenuChoice(entry);
      if (confirm) platform->QueueAnswer(mb::kYes);
      act(entry, list.UserClickItem(key, controls::kRightButton));
    };
    act("open", list.UserDoubleClickItem("#D1#1"));
    act("print", form.Get<CommandButton>("cmdPrint").UserClick());
    menu("mnuDocPublish", "#D1#1");
    menu("mnuDocSubmit", "#D1#1");
    menu("mnuDocDelete", "#D1#1", true);
    // The plain click makes Layout the selected row before its menu is used. The expected payloads
    // of the two events that follow begin with a Selection holding Layout, so leaving the click
    // out would change what they carry.
    act("row", list.UserClickItem("#D2#2"));
    menu("mnuDocChecked", "#D2#2");
    menu("mnuDocWithdraw", "#D2#2");
    act("row", list.UserClickItem("#D4#3"));
    menu("mnuDocIssue", "#D4#3");
    act("row", list.UserClickItem("#D1#1"));
    act("label", list.UserClickLabel("#D1#1"));
    // The label edit opens only after the double-click time has passed without a second click, as
    // in a Windows list view. The headless clock is moved by exactly that interval, so nothing has
    // to wait, and without it the edit on the next line would have no open label.
    platform->Clock().Advance(platform->Clock().DoubleClickInterval());
    act("edit", list.UserEditLabel("Overview 2"));
    menu("mnuDocSetRename", "#S2");
    act("edit", list.UserEditLabel("Valves 2"));
    menu("mnuDocSetDelete", "#S1", true);
    act("new set", tools.UserClickButton("NewDocumentSet"));
    act("new document", tools.UserClickButton("NewDocument"));
    act("cancel", form.Get<CommandButton>("cmdCancel").UserClick());
  });

  Outcome shown = Invoke(manager, QN_DISPID_DISPLAY, QN_INVOKE_METHOD);
  EXPECT_EQ(shown.code, QN_OK);
  EXPECT_TRUE(refused.empty()) << refused.front();
  EXPECT_TRUE(unloaded_from_cancel);

  // The events in script order; the ids 1 to 14 each occur once. Only the start of a payload is
  // compared, and the empty start given for 14 matches whatever came. The fifth event asks for
  // Overview to be deleted, yet its row is still there for the later rename: the event is a
  // request to the host and does not itself take the row away.
  const std::vector<std::pair<int32_t, std::string>> expected_starts = {
      {7, "<Document Name=\"Overview\""},      {12, "<Selection><Document Name=\"Overview\""},
      {13, "<Selection><Document Name=\"Overview\""}, {8, "<Selection><Document Name=\"Overview\""},
      {6, "<Selection><Document Name=\"Overview\""}, {9, "<Selection><Document Name=\"Layout\""},
      {11, "<Selection><Document Name=\"Layout\""},  {10, "<Selection><Document Name=\"Checked\""},
      {5, "<Document Name=\"Overview 2\""},     {2, "<DocumentSet Name=\"Valves 2\""},
      {3, "<DocumentSet Name=\"Pumps\""},       {1, "<DocumentSet Name=\"DocumentSet1\""},
      {4, "<Document Name=\"Document1\""},      {14, ""},
  };
  // A report during the script counts as a failure, and the loop prints each one with its
  // procedure, which says more than a bare count would.
  for (const auto& log : recorder->logs) ADD_FAILURE() << log.procedure << ": " << log.description;
  ASSERT_EQ(sink.seen.size(), expected_starts.size());
  for (size_t i = 0; i < expected_starts.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i));
    EXPECT_EQ(sink.seen[i].first, expected_starts[i].first);
    // rfind with position 0 can match only at the very start of the string, so a result of 0 means
    // the payload begins with the expected text.
    EXPECT_EQ(sink.seen[i].second.rfind(expected_starts[i].second, 0), 0u) << sink.seen[i].second;
  }
  EXPECT_EQ(selection_inside_open.rfind("<Document Name=\"Overview\"", 0), 0u) << selection_inside_open;

  // Once the window is gone, the members that need it fail to the host.
  Outcome after = Invoke(manager, QN_DISPID_DOCNAMEFILTER, QN_INVOKE_GET);
  EXPECT_EQ(after.code, QN_E_EXCEPTION);
  EXPECT_EQ(after.exception.number, 91);

  EXPECT_EQ(point->vtbl->unadvise(point, cookie), QN_OK);
  // A cookie is spent by its first unadvise, and using it again answers QN_E_NO_CONNECTION without
  // touching another reference.
  EXPECT_EQ(point->vtbl->unadvise(point, cookie), QN_E_NO_CONNECTION);
  point->vtbl->release(binary::AsUnknown(point));
  EXPECT_EQ(sink.refs, 1);
}

// The host product's case catalog, written in C (host_services.c), reached
// through the class factory the host hands over.
class HostCatalogTest : public ServerTest {
 protected:
  // The C services make and free their texts through the module's functions, so host_services_init
  // must run before a factory is used. The table is static so that the pointer handed over stays
  // good after SetUp returns.
  void SetUp() override {
    ServerTest::SetUp();
    static const host_api api = {qn_text_alloc, qn_text_free, qn_text_length};
    host_services_init(&api);
    host_workspace_init(&workspace);
    host_catalog_factory_init(&factory, nullptr, 0);
    set_factory = module.Get<qn_QNSetCaseCatalogFactory>("QNSetCaseCatalogFactory");
  }
  // The order matters. Dropping the factory first lets its references be counted and lets the base
  // TearDown find the module ready to unload. The workspace is checked last, because the manager
  // may hold it until the base TearDown has released the manager.
  void TearDown() override {
    EXPECT_EQ(set_factory(nullptr), QN_OK);
    EXPECT_EQ(factory.refs, 1);
    EXPECT_EQ(factory.live, 0);
    ServerTest::TearDown();
    EXPECT_EQ(workspace.refs, 1);
  }

  void Prepare(host_catalog_factory& factory, bool with_workspace = true) {
    // The cast works because the C struct begins with its table pointer, which is the layout the
    // binary interface expects of an object. The parameter hides the fixture's member of the same
    // name, and the tests pass that member.
    ASSERT_EQ(set_factory(reinterpret_cast<qn_class_factory*>(&factory)), QN_OK);
    if (with_workspace) {
      EXPECT_EQ(Invoke(manager, QN_DISPID_WORKSPACE, QN_INVOKE_PUTREF,
                       {ObjectValue(reinterpret_cast<qn_dispatch*>(&workspace))})
                    .code,
                QN_OK);
    }
    Load(kWorkgroup);
    qn_dispatch* templates = nullptr;
    ASSERT_EQ(qn_xml_document_create(&templates), QN_OK);
    Invoke(templates, 2, QN_INVOKE_METHOD, {TextValue("<Templates><Template Name=\"PFD\"/></Templates>")});
    EXPECT_EQ(Invoke(manager, QN_DISPID_DRAWINGTEMPLATES, QN_INVOKE_METHOD, {ObjectValue(templates)}).code, QN_OK);
    templates->vtbl->release(binary::AsUnknown(templates));
  }

  // The user asks for a new document, sees the case box, picks the entry at
  // choose (if any) and presses OK. Returns the request's payload ("" when
  // none came).
  std::string NewDocument(int choose = -1) {
    // The sink is a local that the connection point refers to, so it is disconnected and its count
    // checked before the function returns. The payload returned is that of the first event with id
    // 4, the request for a new document.
    HostSink sink;
    qn_connection_point* point = nullptr;
    uint32_t cookie = Connect(sink, &point);
    platform->SetModalHandler([&](Form& form) {
      if (form.Name() == "frmDocNew") {
        auto& box = form.Get<ComboBox>("cbCase");
        listed.clear();
        for (int i = 0; i < box.ListCount(); ++i) listed.emplace_back(box.List(i), box.ItemData(i));
        // The selected index is read before the user chooses, so it shows what the component
        // selected by itself. With choose left at -1 the box is not touched and OK takes whatever
        // state the fill left behind.
        selected = box.ListIndex();
        if (choose >= 0) {
          EXPECT_TRUE(box.UserChooseIndex(choose));
        }
        EXPECT_TRUE(form.Get<CommandButton>("cmdOK").UserClick());
      } else if (form.Name() == "frmDocManager") {
        EXPECT_TRUE(form.Get<Toolbar>("Toolbar1").UserClickButton("NewDocument"));
      }
    });
    EXPECT_EQ(Invoke(manager, QN_DISPID_DISPLAY, QN_INVOKE_METHOD).code, QN_OK);
    point->vtbl->unadvise(point, cookie);
    point->vtbl->release(binary::AsUnknown(point));
    EXPECT_EQ(sink.refs, 1);
    for (const auto& [id, payload] : sink.seen)
      if (id == 4) return payload;
    return "";
  }

  host_workspace workspace;
  host_catalog_factory factory;  // let go of in TearDown, while it lives
  qn_QNSetCaseCatalogFactory set_factory = nullptr;
  std::vector<std::pair<std::string, int32_t>> listed;
  int selected = -2;
};

// Nine UTF-16 units for eight characters: the last two are a surrogate pair for one character,
// U+1F600. In UTF-8 the unit 0x00E9 becomes C3 A9 and the pair becomes F0 9F 98 80, which is what
// the box must list. The arrays have no terminating zero, so the lengths 9 and 6 in kCases must
// match them exactly.
const uint16_t kPumps[] = {'P', 'u', 'm', 'p', 's', ' ', 0x00E9, 0xD83D, 0xDE00};
const uint16_t kValves[] = {'V', 'a', 'l', 'v', 'e', 's'};
const host_case kCases[] = {{kPumps, 9, 101}, {kValves, 6, 202}};

TEST_F(HostCatalogTest, TheHostsCasesFillTheBoxAndTheChosenOneIsRequested) {
  host_catalog_factory_init(&factory, kCases, 2);
  Prepare(factory);
  std::string payload = NewDocument(1);
  const std::vector<std::pair<std::string, int32_t>> expected = {{"Pumps \xC3\xA9\xF0\x9F\x98\x80", 101},
                                                                 {"Valves", 202}};
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(selected, 0);  // the first case until the user chooses
  // The request carries the id of the chosen case, 202 for the entry at index 1, and not its name
  // or its place in the list.
  EXPECT_NE(payload.find("Case=\"202\""), std::string::npos) << payload;
  for (const auto& log : recorder->logs) ADD_FAILURE() << log.procedure << ": " << log.description;
  // One catalog for the fill, given the host's own workspace object first,
  // and released afterwards.
  EXPECT_EQ(factory.created, 1);
  EXPECT_EQ(factory.live, 0);
  EXPECT_EQ(factory.out_of_order, 0);
  EXPECT_EQ(factory.workspace_seen, reinterpret_cast<qn_dispatch*>(&workspace));
  EXPECT_EQ(module.Get<qn_DllCanUnloadNow>("DllCanUnloadNow")(), QN_S_FALSE);  // the factory is held
  // Letting go returns the component's reference at once. TearDown sets null a second time, which
  // also answers QN_OK when no factory is set.
  EXPECT_EQ(set_factory(nullptr), QN_OK);
  EXPECT_EQ(factory.refs, 1);
}

TEST_F(HostCatalogTest, AFailingCatalogIsReportedAndTheBoxKeepsWhatItGot) {
  struct Case {
    const char* what;
    std::function<void(host_catalog_factory&)> setup;
    size_t listed;
    int32_t number;         // of the RefreshClassCombo report, 0: none
    const char* requested;  // the case of the request
  };
  // Positions count from 1. With count 5 the catalog still has two cases, so positions 1 and 2 are
  // listed and the third raises 9. With fail_name_at 2 one name is listed before the catalog's own
  // error. Counts of 0 and -3 both list nothing and report 381, so a negative count acts as an
  // empty one. In each row the request says NIL, even where names were listed.
  const Case cases[] = {
      {"cannot be created", [](host_catalog_factory& f) { f.fail_create = 1; }, 0, 429, "Case=\"NIL\""},
      {"fails at the second name", [](host_catalog_factory& f) { f.fail_name_at = 2; }, 1, HOST_CATALOG_ERROR,
       "Case=\"NIL\""},
      {"claims more than it has", [](host_catalog_factory& f) { f.count = 5; }, 2, 9, "Case=\"NIL\""},
      {"lists no cases", [](host_catalog_factory& f) { f.count = 0; }, 0, 381, "Case=\"NIL\""},
      {"a negative count", [](host_catalog_factory& f) { f.count = -3; }, 0, 381, "Case=\"NIL\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The recorder belongs to the fixture and keeps collecting, so the reports of the previous row
    // are dropped before this one runs.
    recorder->logs.clear();
    // Starting the struct afresh puts its reference count back to the test's own 1. That is valid
    // only because the end of the previous round made the component let go of the factory; a
    // reference still held would be lost from the count.
    host_catalog_factory_init(&factory, kCases, 2);
    c.setup(factory);
    Prepare(factory);
    std::string payload = NewDocument();
    EXPECT_EQ(listed.size(), c.listed);
    EXPECT_NE(payload.find(c.requested), std::string::npos) << payload;
    // Only the reports of RefreshClassCombo are compared, and the whole list is, so a second
    // report of the same failure would be noticed while those of other procedures are left out.
    std::vector<int32_t> reported;
    for (const auto& log : recorder->logs)
      if (log.procedure == "RefreshClassCombo") reported.push_back(log.number);
    EXPECT_EQ(reported, c.number ? std::vector<int32_t>{c.number} : std::vector<int32_t>{});
    if (c.number == HOST_CATALOG_ERROR) {
      ASSERT_FALSE(recorder->logs.empty());
      // The description raised by the C catalog arrives unchanged, while the source in the report
      // is the component's own name.
      EXPECT_EQ(recorder->logs.back().description, "The case list is locked");
      EXPECT_EQ(recorder->logs.back().source, "projDocManager.basDocManager");
    }
    EXPECT_EQ(factory.live, 0);
    EXPECT_EQ(set_factory(nullptr), QN_OK);
    EXPECT_EQ(factory.refs, 1);
    // A fresh component for the next case.
    manager->vtbl->release(binary::AsUnknown(manager));
    // The new manager goes into the fixture's member, since TearDown releases whatever is there;
    // the old one has just been released and must not be used again.
    manager = Create();
    ASSERT_TRUE(manager);
  }
}

// A factory alone is not enough: without a workspace the box stays empty and the factory is not
// asked for a catalog. This is an ordinary state and not an error, so nothing is reported and the
// request goes out with NIL.
TEST_F(HostCatalogTest, WithoutAWorkspaceNoCatalogIsCreated) {
  host_catalog_factory_init(&factory, kCases, 2);
  Prepare(factory, /*with_workspace=*/false);
  std::string payload = NewDocument();
  EXPECT_TRUE(listed.empty());
  EXPECT_EQ(factory.created, 0);
  EXPECT_NE(payload.find("Case=\"NIL\""), std::string::npos) << payload;
  EXPECT_TRUE(recorder->logs.empty());
}

// The host's error service in place of the installed one, and back.
TEST_F(ServerTest, TheHostsErrorServiceTakesTheReportsOnItsOwnThreadOnly) {
  static const host_api api = {qn_text_alloc, qn_text_free, qn_text_length};
  host_services_init(&api);
  host_error_service service;
  host_error_service_init(&service);
  auto set = module.Get<qn_QNSetErrorService>("QNSetErrorService");
  ASSERT_EQ(set(reinterpret_cast<qn_dispatch*>(&service)), QN_OK);
  // The report goes to the host's service in place of the recorder, and the number 12 travels with
  // the text.
  LogDirect("Here", "a report", "Test::Member", 12);
  ASSERT_EQ(service.logs, 1);
  EXPECT_TRUE(host_text_is(&service.log[0].description, "a report"));
  EXPECT_EQ(service.log[0].number, 12);
  int32_t number = 0;
  // The host's object belongs to the thread that set it. From another thread the trace raises
  // QN_E_WRONG_THREAD to its caller; the service is not entered, and the text does not fall back
  // to the recorder either. The join comes before number is read.
  std::thread other([&] { number = ErrorNumberOf([] { GetErrorService().Trace("from elsewhere"); }); });
  other.join();
  EXPECT_EQ(number, QN_E_WRONG_THREAD);
  EXPECT_EQ(service.traces, 0);
  EXPECT_TRUE(recorder->logs.empty());
  // Letting go puts back the service it replaced, also from inside a report.
  service.on_call = [](host_error_service*) { QNSetErrorService(nullptr); };
  // The service lets go of itself while its own Log is running, so the caller has to keep it alive
  // until that call returns. Two logs show the report was still delivered, and a count of 1 shows
  // the reference came back.
  LogDirect("Here", "the last one", "Test::Member");
  EXPECT_EQ(service.logs, 2);
  EXPECT_EQ(service.refs, 1);
  LogDirect("Here", "after", "Test::Member");
  ASSERT_EQ(recorder->logs.size(), 1u);
  EXPECT_EQ(recorder->logs[0].description, "after");
  EXPECT_EQ(set(nullptr), QN_OK);
}

// The host's service gets each text bounded as the default service's line,
// the selection's trace line included, while the host still reads the
// whole selection.
TEST_F(ServerTest, TheHostsErrorServiceGetsBoundedTextsAndTheSelectionStaysWhole) {
  static const host_api api = {qn_text_alloc, qn_text_free, qn_text_length};
  host_services_init(&api);
  host_error_service service;
  host_error_service_init(&service);
  ASSERT_EQ(module.Get<qn_QNSetErrorService>("QNSetErrorService")(reinterpret_cast<qn_dispatch*>(&service)), QN_OK);
  // The name alone is far longer than the 1024 units a host_text keeps, and the checks below
  // expect the trace to be cut close to kMaxServiceText. If that limit is raised beyond this
  // length, the lower bound on the trace no longer holds and the name must grow with it.
  const std::string long_name(60000, 'x');
  const std::string workgroup = "<Workgroup><Document Name=\"" + long_name +
                                "\" ServerReference=\"D1\" Status=\"1\" Privileges=\"15\"/></Workgroup>";
  Load(workgroup.c_str());
  std::string selection;
  platform->SetModalHandler([&](Form& form) {
    form.Get<ListView>("lstElements").UserClickItem("#D1#1");
    // The selection is read while the window is open, because it belongs to the window's list.
    // This read is also what produces the single trace line checked below.
    Outcome o = Invoke(manager, QN_DISPID_CURRENTSELECTIONXML, QN_INVOKE_GET);
    if (o.code == QN_OK && o.result.kind == QN_KIND_OBJECT) selection = XmlOf(o.result.u.object);
  });
  EXPECT_EQ(Invoke(manager, QN_DISPID_DISPLAY, QN_INVOKE_METHOD).code, QN_OK);
  LogDirect("Here", "a report about " + long_name, "Test::Member");
  // The service is a local, so it must be taken out before the function ends; the later checks
  // read only what it recorded.
  QNSetErrorService(nullptr);

  EXPECT_NE(selection.find(long_name), std::string::npos);
  ASSERT_EQ(service.traces, 1);
  const host_text& trace = service.trace[0];
  EXPECT_TRUE(host_text_has(&trace, "<Selection"));
  // The received count covers the whole text, including what host_text did not keep, so it can be
  // held against the limit. A value within 100 units below kMaxServiceText shows that the text was
  // cut near the limit and not much earlier.
  EXPECT_GT(trace.received, kMaxServiceText - 100);
  EXPECT_LE(trace.received, kMaxServiceText);
  ASSERT_EQ(service.logs, 1);
  EXPECT_TRUE(host_text_has(&service.log[0].description, "a report about xxx"));
  EXPECT_LE(service.log[0].description.received, kMaxServiceText);
}

// A report the user's action makes inside the window fails at the host's
// service: the failure goes up through the window to the host's Display.
TEST_F(ServerTest, AFailingHostErrorServiceDuringTheUsersActionFailsDisplay) {
  static const host_api api = {qn_text_alloc, qn_text_free, qn_text_length};
  host_services_init(&api);
  host_error_service service;
  host_error_service_init(&service);
  ASSERT_EQ(QNSetErrorService(reinterpret_cast<qn_dispatch*>(&service)), QN_OK);
  bool clicked = false;
  platform->SetModalHandler([&](Form& form) {
    if (form.Name() != "frmDocManager") return;
    // Failure is switched on only now because Display makes two reports before the window shows.
    // Were it set earlier, those would fail first and the handler would not be reached.
    service.fail = 1;
    clicked = true;
    // Without a workgroup the Look-in box is empty: going up fails and reports.
    (void)form.Get<Toolbar>("Toolbar1").UserClickButton("UpOneLevel");
    // The failed report leaves the click above as a C++ exception, so this line is reached only if
    // the failure was swallowed on the way. Display then turns the exception into the record
    // checked below, with the service's own number and text.
    ADD_FAILURE() << "the failed report did not leave the user's action";
  });
  Outcome shown = Invoke(manager, QN_DISPID_DISPLAY, QN_INVOKE_METHOD);
  EXPECT_TRUE(clicked);
  EXPECT_EQ(shown.code, QN_E_EXCEPTION);
  EXPECT_EQ(shown.exception.number, HOST_ERROR_NUMBER);
  EXPECT_EQ(shown.Description(), "The error service is down");
  EXPECT_EQ(service.logs, 2);  // the call order and the empty Look-in box, before the window showed
  // The component is still usable afterwards.
  service.fail = 0;
  Load(kWorkgroup);
  // A handler that does nothing lets the modal form end at once. A second Display that succeeds
  // shows the failed one left no window or error state behind.
  platform->SetModalHandler([](Form&) {});
  EXPECT_EQ(Invoke(manager, QN_DISPID_DISPLAY, QN_INVOKE_METHOD).code, QN_OK);
  EXPECT_EQ(QNSetErrorService(nullptr), QN_OK);
  EXPECT_EQ(service.refs, 1);
}

TEST_F(ServerTest, ASinkReplacingTheByReferenceValueIsSeenByTheNextSink) {
  Load(kWorkgroup);
  HostSink first, second;
  qn_connection_point* p1 = nullptr;
  qn_connection_point* p2 = nullptr;
  uint32_t c1 = Connect(first, &p1);
  uint32_t c2 = Connect(second, &p2);
  // The first sink swaps the payload for its own document and unadvises the
  // second sink while the event runs: the second still gets this event.
  struct Swapper {
    // The first argument refers to a value that is handed on to the next sink, so writing there
    // changes what that sink receives. The old content is cleared before it is overwritten, or its
    // reference would be lost, and the new document's reference passes to the value without a
    // release here. An event without arguments is left alone by the count check.
    static qn_result Call(qn_dispatch* self, int32_t id, uint32_t lcid, uint16_t kind, qn_args* args, qn_value* r,
                          qn_exception* e, uint32_t* b) {
      HostSink::Call(self, id, lcid, kind, args, r, e, b);
      if (args->count == 1) {
        qn_value* inner = args->values[0].u.pvalue;
        qn_value_clear(inner);
        qn_dispatch* doc = nullptr;
        qn_xml_document_create(&doc);
        Outcome loaded = Invoke(doc, 2, QN_INVOKE_METHOD, {TextValue("<Swapped/>")});
        inner->kind = QN_KIND_OBJECT;
        inner->u.object = doc;
      }
      return QN_OK;
    }
  };
  // HostSink's own table with just the last entry, invoke, replaced. The entries must stay in the
  // order of qn_dispatch_vtbl, and the table is static because the sink points at it for as long
  // as it lives.
  static constexpr qn_dispatch_vtbl swapping = {HostSink::Query, HostSink::AddRef, HostSink::Release,
                                                HostSink::Count, HostSink::TypeInfo, HostSink::Name,
                                                Swapper::Call};
  first.vtbl = &swapping;
  // The second sink is taken off while the first is being called. It still receives this event, so
  // a delivery under way does not depend on the connection staying in place. That is also why the
  // cleanup below releases p2 without another unadvise.
  first.react = [&](int32_t) { p2->vtbl->unadvise(p2, c2); };
  platform->SetModalHandler([&](Form& form) {
    if (form.Name() == "frmDocManager") form.Get<ListView>("lstElements").UserDoubleClickItem("#D1#1");
  });
  Invoke(manager, QN_DISPID_DISPLAY, QN_INVOKE_METHOD);
  ASSERT_EQ(first.seen.size(), 1u);
  ASSERT_EQ(second.seen.size(), 1u);
  EXPECT_EQ(second.seen[0].second, "<Swapped/>");
  p1->vtbl->unadvise(p1, c1);
  p1->vtbl->release(binary::AsUnknown(p1));
  p2->vtbl->release(binary::AsUnknown(p2));
  EXPECT_EQ(first.refs, 1);
  EXPECT_EQ(second.refs, 1);
}

// Sinks that fail, each in its own way: every failure is reported, and the
// sinks after a failing one still get the event.
TEST_F(ServerTest, AFailingSinkIsReportedAndTheOthersStillHearTheEvent) {
  Load(kWorkgroup);
  HostSink raising, failing, listening;
  // Two ways to fail. Raise fills the exception record and hands over the two new texts with it;
  // Fail returns a bare code and leaves the record alone, so the component has to make up a
  // description itself. Both record the event first, which lets the sizes be compared afterwards.
  struct Failing {
    static qn_result Raise(qn_dispatch* self, int32_t id, uint32_t lcid, uint16_t kind, qn_args* args, qn_value* r,
                           qn_exception* e, uint32_t* b) {
      HostSink::Call(self, id, lcid, kind, args, r, e, b);
      e->number = 1234;
      e->source = binary::NewText("HostSink");
      e->description = binary::NewText("the host's store is locked");
      return QN_E_EXCEPTION;
    }
    static qn_result Fail(qn_dispatch* self, int32_t id, uint32_t lcid, uint16_t kind, qn_args* args, qn_value* r,
                          qn_exception* e, uint32_t* b) {
      HostSink::Call(self, id, lcid, kind, args, r, e, b);
      return QN_E_FAIL;
    }
  };
  static constexpr qn_dispatch_vtbl raising_table = {HostSink::Query, HostSink::AddRef, HostSink::Release,
                                                     HostSink::Count, HostSink::TypeInfo, HostSink::Name,
                                                     Failing::Raise};
  static constexpr qn_dispatch_vtbl failing_table = {HostSink::Query, HostSink::AddRef, HostSink::Release,
                                                     HostSink::Count, HostSink::TypeInfo, HostSink::Name,
                                                     Failing::Fail};
  raising.vtbl = &raising_table;
  failing.vtbl = &failing_table;
  qn_connection_point* points[3] = {};
  // A braced list is evaluated from left to right, so the sinks are connected in this order. The
  // reports below are expected in the same order, and the listening sink comes after both failing
  // ones.
  uint32_t cookies[3] = {Connect(raising, &points[0]), Connect(failing, &points[1]), Connect(listening, &points[2])};
  platform->SetModalHandler([&](Form& form) {
    if (form.Name() == "frmDocManager") form.Get<ListView>("lstElements").UserDoubleClickItem("#D1#1");
  });
  // A failing sink does not fail Display; its error ends in a report. A failing error service, by
  // contrast, does reach the host, as an earlier test shows.
  EXPECT_EQ(Invoke(manager, QN_DISPID_DISPLAY, QN_INVOKE_METHOD).code, QN_OK);
  EXPECT_EQ(listening.seen.size(), raising.seen.size());
  ASSERT_FALSE(listening.seen.empty());
  // The pointers refer into the recorder's own list, so they hold only while nothing more is
  // logged. The list is filtered by the event's procedure name, which leaves one report for each
  // failing sink.
  std::vector<const LogEntry*> open_reports;
  for (const LogEntry& e : recorder->logs)
    if (e.procedure == "__QNDocManager.OpenDocument") open_reports.push_back(&e);
  ASSERT_EQ(open_reports.size(), 2u);
  EXPECT_EQ(open_reports[0]->number, 1234);
  EXPECT_EQ(open_reports[0]->source, "HostSink");
  EXPECT_EQ(open_reports[0]->description, "the host's store is locked");
  EXPECT_EQ(open_reports[1]->number, QN_E_FAIL);
  // With no record to go by, the description names the code itself: QN_E_FAIL written in
  // hexadecimal is 0x80004005.
  EXPECT_NE(open_reports[1]->description.find("0x80004005"), std::string::npos);
  for (int i = 0; i < 3; ++i) {
    points[i]->vtbl->unadvise(points[i], cookies[i]);
    points[i]->vtbl->release(binary::AsUnknown(points[i]));
  }
}

// The exception record is the caller's output: what it held before the call
// is never freed (a host need not clear it first).
TEST_F(ServerTest, AFailedCallFillsAnUnclearedExceptionRecordWithoutFreeingIt) {
  struct Case {
    int32_t id;
    uint16_t kind;
    qn_result code;
    int32_t number;
  };
  // No member 99; AllowCreate with no window held.
  EXPECT_EQ(Invoke(manager, QN_DISPID_UNLOADFORM, QN_INVOKE_METHOD).code, QN_OK);
  for (const Case& c : {Case{99, QN_INVOKE_METHOD, QN_E_MEMBER_NOT_FOUND, 438},
                        Case{QN_DISPID_ALLOWCREATE, QN_INVOKE_GET, QN_E_EXCEPTION, 91}}) {
    qn_exception record;
    std::memset(&record, 0xA5, sizeof record);  // as uninitialised memory would be
    qn_value result{};
    uint32_t bad = 0;
    qn_args none{nullptr, 0};
    // The table entry is called directly so that the test can supply its own dirty record. Both
    // rows must fill it: one call is refused because the member does not exist, the other fails
    // inside an existing member.
    EXPECT_EQ(manager->vtbl->invoke(manager, c.id, 1033, c.kind, &none, &result, &record, &bad), c.code);
    EXPECT_EQ(record.number, c.number);
    EXPECT_FALSE(binary::TextOf(record.description).empty());
    // Clearing walks over the record's texts, so the failed call must have overwritten each text
    // pointer, also those for which it had nothing to say. One left at the 0xA5 pattern would be
    // freed here as if it were a text.
    qn_exception_clear(&record);
    qn_value_clear(&result);
  }
}

// The selection's whole text goes to the trace only for a service that
// wants trace lines; reading the selection works either way.
TEST_F(ServerTest, TheSelectionIsTracedOnlyForAServiceThatTraces) {
  struct Quiet : RecordingErrorService {
    bool Tracing() const override { return false; }
  };
  Load(kWorkgroup);
  for (bool tracing : {false, true}) {
    SCOPED_TRACE(tracing);
    std::shared_ptr<RecordingErrorService> service =
        tracing ? std::make_shared<RecordingErrorService>() : std::make_shared<Quiet>();
    // Replaces the fixture's recorder for this round and puts it back at the end of the loop body,
    // so the two rounds do not share trace lines.
    ScopedErrorService installed(service);
    std::string selection;
    platform->SetModalHandler([&](Form& form) {
      if (form.Name() != "frmDocManager") return;
      form.Get<ListView>("lstElements").UserClickItem("#D1#1");
      Outcome o = Invoke(manager, QN_DISPID_CURRENTSELECTIONXML, QN_INVOKE_GET);
      if (o.code == QN_OK && o.result.kind == QN_KIND_OBJECT) selection = XmlOf(o.result.u.object);
    });
    EXPECT_EQ(Invoke(manager, QN_DISPID_DISPLAY, QN_INVOKE_METHOD).code, QN_OK);
    EXPECT_NE(selection.find("ServerReference=\"D1\""), std::string::npos);
    size_t traced = 0;
    // Adding the comparison counts the lines that mention D1. A tracing service must get exactly
    // one, so a selection traced twice would be noticed as well.
    for (const std::string& line : service->traces) traced += line.find("D1") != std::string::npos;
    EXPECT_EQ(traced, tracing ? 1u : 0u);
  }
}

// The host may let go of the test user from inside its own event, even for
// a manager made before it: the display still ends and nothing is left.
TEST_F(ServerTest, TheTestUserPlaysTheNextDisplayAndMayBeReleasedInsideItsEvent) {
  static const qn_guid events = QN_IID___QNTESTUSER;
  qn_dispatch* user = CreateTestUser();
  ASSERT_TRUE(user);
  void* face = nullptr;
  ASSERT_EQ(user->vtbl->query(binary::AsUnknown(user), &binary::kIidConnectionPointContainer, &face), QN_OK);
  auto* container = static_cast<qn_connection_point_container*>(face);
  qn_connection_point* point = nullptr;
  ASSERT_EQ(container->vtbl->find_connection_point(container, &events, &point), QN_OK);
  container->vtbl->release(binary::AsUnknown(container));
  HostSink sink;
  uint32_t cookie = 0;
  ASSERT_EQ(point->vtbl->advise(point, sink.AsUnknown(), &cookie), QN_OK);

  Load(kWorkgroup);
  std::string first_row;
  // The lambda gives up the connection, the point and the user while the user's own event is still
  // running, so the component must hold what it needs until the event returns. Neither pointer may
  // be used after this. The row key is read first, and position 1 is "#S1", the first document
  // set.
  sink.react = [&](int32_t) {
    first_row = Invoke(user, QN_DISPID_TU_ROWKEY, QN_INVOKE_GET, {IntValue(1)}).Text();
    point->vtbl->unadvise(point, cookie);
    point->vtbl->release(binary::AsUnknown(point));
    user->vtbl->release(binary::AsUnknown(user));
  };
  // The manager was made in SetUp, before the test user, and no modal handler is set here. The
  // user takes over this display all the same, and the display ends although nobody closes the
  // window.
  EXPECT_EQ(Invoke(manager, QN_DISPID_DISPLAY, QN_INVOKE_METHOD).code, QN_OK);
  ASSERT_EQ(sink.seen.size(), 1u);
  EXPECT_EQ(sink.seen[0].first, QN_DISPID_TU_EVENT_SHOWN);
  EXPECT_EQ(first_row, "#S1");
  EXPECT_EQ(sink.refs, 1);
}

// A manager made while a test user lives is played by it only while it
// lives: once it is released, the window runs where the module would have
// put it (here the platform the test installed), however many test users
// were stacked.
TEST_F(ServerTest, AManagerMadeUnderATestUserRunsOnItsOwnPlatformOnceTheUserIsGone) {
  qn_dispatch* outer = CreateTestUser();
  qn_dispatch* inner = CreateTestUser();
  ASSERT_TRUE(outer && inner);
  qn_dispatch* later = Create();
  ASSERT_TRUE(later);
  // The users are released in the order they were made, so the outer one goes while the inner
  // still lives. Falling back to the right platform must not rely on last in, first out.
  outer->vtbl->release(binary::AsUnknown(outer));
  inner->vtbl->release(binary::AsUnknown(inner));
  std::vector<std::string> shown;
  platform->SetModalHandler([&](Form& form) {
    shown.push_back(form.Name());
    form.Get<CommandButton>("cmdCancel").UserClick();
  });
  // Load works on the fixture's member, so the new manager is put there for the call. Swapping
  // back afterwards leaves TearDown the one it made and this test the one it must release.
  std::swap(manager, later);
  Load(kWorkgroup);
  EXPECT_EQ(Invoke(manager, QN_DISPID_DISPLAY, QN_INVOKE_METHOD).code, QN_OK);
  std::swap(manager, later);
  later->vtbl->release(binary::AsUnknown(later));
  EXPECT_EQ(shown, std::vector<std::string>{"frmDocManager"});
}

// What a Boolean parameter takes, read back through the property.
TEST_F(ServerTest, ABooleanArgumentTakesBooleansNumbersAndTheirTextsOnly) {
  auto real = [](double d) {
    qn_value v{};
    v.kind = QN_KIND_R8;
    v.u.r8 = d;
    return v;
  };
  auto empty = [] { return qn_value{}; };
  struct Case {
    const char* what;
    std::function<qn_value()> make;
    qn_result code;
    bool read_back;
  };
  // Texts are read with surrounding blanks and in either form, word or number; a number is true
  // when it is not zero, so 2.5 is true; an empty value is false. A text that is neither, the
  // zero-length one included, is refused.
  const Case cases[] = {
      {"\"True\"", [] { return TextValue("True"); }, QN_OK, true},
      {"\" false \"", [] { return TextValue(" false "); }, QN_OK, false},
      {"\"1\"", [] { return TextValue("1"); }, QN_OK, true},
      {"0", [] { return IntValue(0); }, QN_OK, false},
      {"2.5", [&] { return real(2.5); }, QN_OK, true},
      {"empty", empty, QN_OK, false},
      {"\"yes\"", [] { return TextValue("yes"); }, QN_E_TYPE_MISMATCH, false},
      {"\"\"", [] { return TextValue(""); }, QN_E_TYPE_MISMATCH, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // From the opposite value, so that a refusal that changed it would show.
    EXPECT_EQ(Invoke(manager, QN_DISPID_ALLOWCREATE, QN_INVOKE_PUT, {BoolValue(!c.read_back)}).code, QN_OK);
    EXPECT_EQ(Invoke(manager, QN_DISPID_ALLOWCREATE, QN_INVOKE_PUT, {c.make()}).code, c.code);
    Outcome got = Invoke(manager, QN_DISPID_ALLOWCREATE, QN_INVOKE_GET);
    ASSERT_EQ(got.result.kind, QN_KIND_BOOL);
    // For "yes" the property is first set to true and the put is refused, so it must still read
    // true. For 2.5 it starts as false and must read true afterwards.
    EXPECT_EQ(got.result.u.boolean != 0, c.code == QN_OK ? c.read_back : !c.read_back);
  }
}

// A reference assignment sets objects only.
TEST_F(ServerTest, PutRefIsRefusedForATextOrBooleanPropertyAndTakenForAnObject) {
  qn_dispatch* doc = nullptr;
  ASSERT_EQ(qn_xml_document_create(&doc), QN_OK);
  // The same property takes the same value by an ordinary put a few lines down, so it is the kind
  // of call that is refused, and as an unknown member, not as a type mismatch.
  EXPECT_EQ(Invoke(manager, QN_DISPID_ALLOWCREATE, QN_INVOKE_PUTREF, {BoolValue(true)}).code, QN_E_MEMBER_NOT_FOUND);
  EXPECT_EQ(Invoke(manager, QN_DISPID_NAME, QN_INVOKE_PUTREF, {TextValue("Plant")}).code, QN_E_MEMBER_NOT_FOUND);
  EXPECT_EQ(Invoke(manager, QN_DISPID_WORKSPACE, QN_INVOKE_PUTREF, {ObjectValue(doc)}).code, QN_OK);
  EXPECT_EQ(Invoke(manager, QN_DISPID_ALLOWCREATE, QN_INVOKE_PUT, {BoolValue(true)}).code, QN_OK);
  doc->vtbl->release(binary::AsUnknown(doc));
}

TEST_F(ServerTest, CallsFromAnotherThreadAreRefusedAndNeverRun) {
  Load(kWorkgroup);
  // The results start at values the checks below would reject, so a thread body that did not get
  // as far as setting them cannot pass for a refusal.
  qn_result invoked = QN_OK, queried = QN_OK;
  uint32_t added = 1, released = 1;
  int32_t number = 0;
  std::string description;
  int boxes_before = static_cast<int>(platform->Records().size());
  std::thread other([&] {
    qn_value text = TextValue("not a message");
    qn_value byref{};
    byref.kind = QN_KIND_VALUE | QN_KIND_BYREF;
    byref.u.pvalue = &text;
    Outcome o = Invoke(manager, QN_DISPID_LOADWORKGROUP, QN_INVOKE_METHOD, {byref});
    qn_value_clear(&text);
    invoked = o.code;
    number = o.exception.number;
    description = o.Description();
    void* face = nullptr;
    queried = manager->vtbl->query(binary::AsUnknown(manager), &binary::kIidDispatch, &face);
    // From the wrong thread both calls answer 0 and leave the count alone. Had either one run, the
    // pair would no longer balance or TearDown's release would come at the wrong count.
    added = manager->vtbl->add_ref(binary::AsUnknown(manager));
    released = manager->vtbl->release(binary::AsUnknown(manager));
  });
  other.join();
  EXPECT_EQ(invoked, QN_E_WRONG_THREAD);
  EXPECT_EQ(number, QN_E_WRONG_THREAD);
  EXPECT_NE(description.find("thread"), std::string::npos);
  EXPECT_EQ(queried, QN_E_WRONG_THREAD);
  EXPECT_EQ(added, 0u);
  EXPECT_EQ(released, 0u);
  // The refused load never ran: it would have shown the format message.
  EXPECT_EQ(static_cast<int>(platform->Records().size()), boxes_before);
  // The owner thread still gets through.
  EXPECT_EQ(Invoke(manager, QN_DISPID_CURRENTFILTER, QN_INVOKE_GET).code, QN_OK);
}

TEST_F(ServerTest, TypeInformationComesFromTheObjectAndTheLibrary) {
  qn_type_info* info = nullptr;
  // The type information and the library carry references that are released at the end. The
  // descriptions they hand out are only borrowed and must not be used after that. Index 0 is the
  // one type information the object has; index 1 is refused below.
  ASSERT_EQ(manager->vtbl->get_type_info(manager, 0, 1033, &info), QN_OK);
  const qn_interface_desc* iface = nullptr;
  ASSERT_EQ(info->vtbl->get_interface(info, &iface), QN_OK);
  EXPECT_EQ(binary::ToUtf8(iface->name), "_QNDocManager");
  EXPECT_EQ(iface->member_count, 15u);
  qn_type_library* lib = nullptr;
  ASSERT_EQ(info->vtbl->get_library(info, &lib), QN_OK);
  const qn_library_desc* desc = nullptr;
  ASSERT_EQ(lib->vtbl->get_library(lib, &desc), QN_OK);
  EXPECT_EQ(binary::GuidText(desc->guid), "{9A6E7935-2C05-4A25-BFE2-B427ACFE7CFE}");
  EXPECT_EQ(binary::ToUtf8(desc->help), "QN380 Quinode Document Management ");
  EXPECT_EQ(desc->lcid, 1033u);
  const qn_guid events = QN_IID___QNDOCMANAGER;
  qn_type_info* event_info = nullptr;
  ASSERT_EQ(lib->vtbl->get_type_info_of_guid(lib, &events, &event_info), QN_OK);
  const qn_interface_desc* event_iface = nullptr;
  event_info->vtbl->get_interface(event_info, &event_iface);
  EXPECT_EQ(event_iface->member_count, 14u);
  event_info->vtbl->release(binary::AsUnknown(event_info));
  // Every class by its GUID, as its default interface.
  for (auto [clsid, name] : {std::pair{qn_guid QN_CLSID_QNDOCMANAGER, "_QNDocManager"},
                             std::pair{qn_guid QN_CLSID_QNDOCTYPES, "_QNDocTypes"},
                             std::pair{qn_guid QN_CLSID_QNDOCTYPE, "_QNDocType"}}) {
    qn_type_info* class_info = nullptr;
    ASSERT_EQ(lib->vtbl->get_type_info_of_guid(lib, &clsid, &class_info), QN_OK) << name;
    const qn_interface_desc* class_iface = nullptr;
    class_info->vtbl->get_interface(class_info, &class_iface);
    EXPECT_EQ(binary::ToUtf8(class_iface->name), name);
    class_info->vtbl->release(binary::AsUnknown(class_info));
  }
  // The same pointer goes through both failing lookups and must still be null after them, so
  // neither leaves something behind that the caller might release.
  qn_type_info* none = nullptr;
  EXPECT_EQ(lib->vtbl->get_type_info_of_guid(lib, &binary::kIidDispatch, &none), QN_E_ELEMENT_NOT_FOUND);
  EXPECT_EQ(manager->vtbl->get_type_info(manager, 1, 1033, &none), QN_E_BAD_INDEX);
  EXPECT_EQ(none, nullptr);
  lib->vtbl->release(binary::AsUnknown(lib));
  info->vtbl->release(binary::AsUnknown(info));
}

// A holder that knows only the base interface (a generic smart pointer, a
// collection of objects) calls the first three entries of any table through
// qn_unknown; each object must answer them as itself, and its identity (what
// it gives for the base interface) is the same from every face.
TEST_F(ServerTest, EveryInterfaceAnswersTheCommonEntriesThroughTheBase) {
  static const qn_guid clsid = QN_CLSID_QNDOCMANAGER;
  static const qn_guid events = QN_IID___QNDOCMANAGER;
  void* factory = nullptr;
  ASSERT_EQ(module.Get<qn_DllGetClassObject>("DllGetClassObject")(&clsid, &binary::kIidClassFactory, &factory),
            QN_OK);
  void* container = nullptr;
  ASSERT_EQ(manager->vtbl->query(binary::AsUnknown(manager), &binary::kIidConnectionPointContainer, &container),
            QN_OK);
  qn_connection_point* point = nullptr;
  auto* c = static_cast<qn_connection_point_container*>(container);
  ASSERT_EQ(c->vtbl->find_connection_point(c, &events, &point), QN_OK);
  qn_type_info* info = nullptr;
  ASSERT_EQ(manager->vtbl->get_type_info(manager, 0, 1033, &info), QN_OK);
  qn_type_library* lib = nullptr;
  ASSERT_EQ(info->vtbl->get_library(info, &lib), QN_OK);
  qn_dispatch* types = server::NewDocTypes(std::make_shared<QNDocTypes>());
  Outcome listed = Invoke(types, QN_DISPID_NEW_ENUM, QN_INVOKE_GET);
  ASSERT_EQ(listed.result.kind, QN_KIND_UNKNOWN);
  qn_dispatch* document = nullptr;
  ASSERT_EQ(qn_xml_document_create(&document), QN_OK);

  // The object's identity is the pointer it gives for the base interface. A null entry means the
  // face is its own identity; the container instead belongs to the manager and must answer with
  // the manager's pointer.
  struct Face {
    const char* name;
    qn_unknown* face;
    qn_guid iid;
    qn_unknown* identity;  // what the base interface must give
  } faces[] = {
      {"class factory", static_cast<qn_unknown*>(factory), binary::kIidClassFactory, nullptr},
      {"dispatch", binary::AsUnknown(manager), QN_IID__QNDOCMANAGER, binary::AsUnknown(manager)},
      {"container", static_cast<qn_unknown*>(container), binary::kIidConnectionPointContainer,
       binary::AsUnknown(manager)},
      {"connection point", binary::AsUnknown(point), binary::kIidConnectionPoint, nullptr},
      {"type info", binary::AsUnknown(info), binary::kIidTypeInfo, nullptr},
      {"type library", binary::AsUnknown(lib), binary::kIidTypeLibrary, nullptr},
      {"enumerator", listed.result.u.unknown, binary::kIidEnumValues, nullptr},
      {"XML document", binary::AsUnknown(document), binary::kIidDispatch, binary::AsUnknown(document)},
  };
  for (Face& f : faces) {
    SCOPED_TRACE(f.name);
    qn_unknown* u = f.face;
    const uint32_t raised = u->vtbl->add_ref(u);
    // The test already holds one reference, so adding another must give at least 2, and releasing
    // it must give exactly one less than that.
    EXPECT_GE(raised, 2u);
    EXPECT_EQ(u->vtbl->release(u), raised - 1);
    void* same = nullptr;
    ASSERT_EQ(u->vtbl->query(u, &f.iid, &same), QN_OK);
    EXPECT_EQ(same, u);
    static_cast<qn_unknown*>(same)->vtbl->release(static_cast<qn_unknown*>(same));
    void* base = nullptr;
    ASSERT_EQ(u->vtbl->query(u, &binary::kIidUnknown, &base), QN_OK);
    EXPECT_EQ(base, f.identity ? f.identity : u);
    static_cast<qn_unknown*>(base)->vtbl->release(static_cast<qn_unknown*>(base));
    // The pointer starts out as its own address, which is not null, so the check after the refused
    // query proves that the call wrote null and did not simply leave the output alone.
    void* none = &none;
    EXPECT_EQ(u->vtbl->query(u, &events, &none), QN_E_NO_INTERFACE);
    EXPECT_EQ(none, nullptr);
  }
  for (Face& f : faces) {
    // Two faces are not this loop's to release: the enumerator belongs to the outcome in listed,
    // and the manager is released by TearDown.
    if (f.face == listed.result.u.unknown || f.face == binary::AsUnknown(manager)) continue;
    f.face->vtbl->release(f.face);
  }
  types->vtbl->release(binary::AsUnknown(types));
}

TEST_F(ServerTest, DocTypesAnswerTheirDispatchIds) {
  qn_dispatch* types = server::NewDocTypes(std::make_shared<QNDocTypes>());
  EXPECT_EQ(IdOf(types, "add"), QN_DISPID_DOCTYPES_ADD);
  EXPECT_EQ(IdOf(types, "NewEnum"), QN_DISPID_NEW_ENUM);
  {
    // The key goes in as "pfd" and is looked up below as "PFD", so keys are compared without
    // regard to case. The type's values are set through the object Add returned and read through
    // the one Item returns, which shows the collection keeps the object itself. The blocks end the
    // outcomes early and with them their references.
    Outcome added = Invoke(types, QN_DISPID_DOCTYPES_ADD, QN_INVOKE_METHOD, {TextValue("pfd")});
    ASSERT_EQ(added.code, QN_OK);
    ASSERT_EQ(added.result.kind, QN_KIND_OBJECT);
    qn_dispatch* type = added.result.u.object;
    EXPECT_EQ(Invoke(type, QN_DISPID_DOCTYPE_DESCRIPTION, QN_INVOKE_PUT, {TextValue("Flow diagram")}).code, QN_OK);
    EXPECT_EQ(Invoke(type, IdOf(type, "TypeId"), QN_INVOKE_PUT, {IntValue(7)}).code, QN_OK);
    // Without a key (the optional argument left off), twice.
    EXPECT_EQ(Invoke(types, QN_DISPID_DOCTYPES_ADD, QN_INVOKE_METHOD).code, QN_OK);
    EXPECT_EQ(Invoke(types, QN_DISPID_DOCTYPES_ADD, QN_INVOKE_METHOD).code, QN_OK);
  }
  Outcome count = Invoke(types, QN_DISPID_DOCTYPES_COUNT, QN_INVOKE_GET);
  EXPECT_EQ(count.result.kind, QN_KIND_I4);
  EXPECT_EQ(count.result.u.i4, 3);
  {
    Outcome by_key = Invoke(types, QN_DISPID_DOCTYPES_ITEM, QN_INVOKE_GET, {TextValue("PFD")});
    ASSERT_EQ(by_key.code, QN_OK);
    Outcome text = Invoke(by_key.result.u.object, QN_DISPID_DOCTYPE_DESCRIPTION, QN_INVOKE_GET);
    EXPECT_EQ(text.Text(), "Flow diagram");
    Outcome id = Invoke(by_key.result.u.object, QN_DISPID_DOCTYPE_TYPEID, QN_INVOKE_GET);
    EXPECT_EQ(id.Text(), "7");
  }
  // A missing key and position 0 let the collection's error reach the host.
  Outcome missing = Invoke(types, QN_DISPID_DOCTYPES_ITEM, QN_INVOKE_GET, {TextValue("none")});
  EXPECT_EQ(missing.code, QN_E_EXCEPTION);
  EXPECT_EQ(missing.exception.number, 5);
  // Positions start at 1, so 0 is out of range and raises 9, while an unknown key raises 5. The
  // host can tell the two apart by the number.
  Outcome zero = Invoke(types, QN_DISPID_DOCTYPES_ITEM, QN_INVOKE_GET, {IntValue(0)});
  EXPECT_EQ(zero.code, QN_E_EXCEPTION);
  EXPECT_EQ(zero.exception.number, 9);
  {
    Outcome e = Invoke(types, QN_DISPID_NEW_ENUM, QN_INVOKE_GET);
    ASSERT_EQ(e.result.kind, QN_KIND_UNKNOWN);
    void* face = nullptr;
    ASSERT_EQ(e.result.u.unknown->vtbl->query(e.result.u.unknown, &binary::kIidEnumValues, &face), QN_OK);
    auto* values = static_cast<qn_enum_values*>(face);
    qn_value got[4] = {};
    uint32_t fetched = 0;
    // Four values are asked for and three exist, so the answer is QN_S_FALSE with fetched at 3.
    // Only that many entries are filled, and each holds a reference the caller must clear. After
    // the reset, skipping 5 of 3 gives QN_S_FALSE in the same way.
    EXPECT_EQ(values->vtbl->next(values, 4, got, &fetched), QN_S_FALSE);
    EXPECT_EQ(fetched, 3u);
    for (uint32_t i = 0; i < fetched; ++i) {
      EXPECT_EQ(got[i].kind, QN_KIND_OBJECT);
      qn_value_clear(&got[i]);
    }
    EXPECT_EQ(values->vtbl->reset(values), QN_OK);
    EXPECT_EQ(values->vtbl->skip(values, 5), QN_S_FALSE);
    values->vtbl->release(binary::AsUnknown(values));
  }
  EXPECT_EQ(Invoke(types, QN_DISPID_DOCTYPES_REMOVE, QN_INVOKE_METHOD, {IntValue(1)}).code, QN_OK);
  Outcome after = Invoke(types, QN_DISPID_DOCTYPES_COUNT, QN_INVOKE_GET);
  EXPECT_EQ(after.result.u.i4, 2);
  types->vtbl->release(binary::AsUnknown(types));
}

TEST(Registry, MalformedContentIsRefusedAsAWhole) {
  // One broken line refuses the whole text, even after good ones. Names and keys are compared
  // without regard to case, so "a" and "A" in one key are a duplicate, as are [Key] and [key].
  const char* cases[] = {
      "not a registry\n",
      "qn-registry 1\nName=value outside a key\n",
      "qn-registry 1\n[Key]\nno equals sign\n",
      "qn-registry 1\n[Key]\na=1\nA=2\n",
      "qn-registry 1\n[Key]\n[key]\n",
      "qn-registry 1\n[Key\n",
      "qn-registry 1\n[Key]\na=tab\there\n",
      "qn-registry 2\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_THROW(registry::Registry::Parse(text, "test"), Error);
  }
  // What is allowed: notes, blank lines, and a value with an empty name, which is the key's
  // default. A line is split at its first equals sign, so "x=a=b" gives x the value "a=b". A line
  // break in a value is refused by Set, as the text form has one line for each value.
  auto r = registry::Registry::Parse("qn-registry 1\n# note\n\n[A\\B]\n=default\nx=a=b\n", "test");
  EXPECT_EQ(r.Get("a\\b", ""), "default");
  EXPECT_EQ(r.Get("A\\B", "X"), "a=b");
  EXPECT_THROW(r.Set("K", "n", "line\nbreak"), Error);
}

TEST(Registry, SaveReplacesTheFileWholeAndRemoveTakesSubkeys) {
  // The process id keeps runs at the same time apart. The directories do not exist yet, so Save
  // has to make both of them.
  std::string path = ::testing::TempDir() + "/qn-registry-test-" + std::to_string(::getpid()) + "/sub/registry";
  std::remove(path.c_str());
  registry::Registry r;
  r.Set("TypeLib\\{X}", "", "lib");
  r.Set("TypeLib\\{X}\\1.0", "Path", "/m");
  r.Set("TypeLibrary", "", "kept");
  r.Save(path);
  auto back = registry::Registry::Load(path);
  EXPECT_EQ(back.Text(), r.Text());
  // Takes the key and its subkey "1.0", in whatever case they are written. TypeLibrary stays
  // although it begins with the same letters: a subkey has to follow a backslash, so comparing
  // bare prefixes would not do.
  EXPECT_TRUE(back.RemoveKey("typelib\\{x}"));
  EXPECT_EQ(back.Keys(), std::vector<std::string>{"TypeLibrary"});
  back.Save(path);
  EXPECT_EQ(registry::Registry::Load(path).Text(), back.Text());
  // Nothing but the registry is left in its directory.
  const std::string dir = path.substr(0, path.rfind('/'));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  // A missing file is an empty registry.
  EXPECT_TRUE(registry::Registry::Load(path + ".none").Keys().empty());

  // Updates at the same time lose none of each other's entries.
  std::vector<std::thread> writers;
  // Update reads the file, applies the change and saves, and that must run as one step. Otherwise
  // two threads could read the same state and the later save would drop the other's key. One key
  // was there before and eight are added, which gives 9.
  for (int i = 0; i < 8; ++i)
    writers.emplace_back([&, i] {
      registry::Registry::Update(path, [&](registry::Registry& r) { r.Set("K" + std::to_string(i), "", "v"); });
    });
  for (auto& w : writers) w.join();
  EXPECT_EQ(registry::Registry::Load(path).Keys().size(), 9u);
  std::remove(path.c_str());
  // Update leaves a lock file next to the registry. It has to go before the directories, because
  // remove takes a directory only when it is empty: first "sub", then its parent.
  std::remove((path + ".lock").c_str());
  std::remove(path.substr(0, path.rfind('/')).c_str());
  std::remove(path.substr(0, path.rfind("/sub/")).c_str());
}

}  // namespace
}  // namespace qn
