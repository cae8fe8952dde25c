// The demo host driving the real window on the headless platform: the
// user's actions reach the store, the window shows the store after each
// refresh, roles decide what is offered, refusals are explained and a store
// that fails ends the session with nothing lost.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>
#include <thread>

#include "browser/frmDocManager.h"
#include "dialogs/frmDocNew.h"
#include "dialogs/frmPopUpMenus.h"
#include "platform/ErrorService.h"
#include "platform/controls/CommandButton.h"
#include "platform/controls/ImageCombo.h"
#include "platform/controls/ListView.h"
#include "platform/controls/Toolbar.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tests/support/Recording.h"
#include "tests/tools/demo/demo_fixture.h"
#include "tests/tools/demo/store_engines.h"
#include "tools/demo/DemoHost.h"
#include "tools/demo/DemoSession.h"

namespace qn::demo::testing {
namespace {

using Strings = std::vector<std::string>;

// Drives the demo host and its window through user actions on a headless platform, then checks the
// store, the list, the message boxes, the history and the written output. Session builds a
// component and a host over the fixture's store and calls the test's function from the modal
// handler, so that code runs while the window is shown. Store, platform records and output stream
// last through all Sessions of a test, so boxes and history add up. The later tests go through
// ParseOptions and RunDemo instead, and those on PostgreSQL skip themselves when the engine is
// unavailable.
NewDocument Named(std::string name, std::string set_ref = {}) {
  NewDocument doc;
  doc.name = std::move(name);
  doc.set_ref = std::move(set_ref);
  doc.diagram_class = "PID";
  doc.sheet_size = "31";
  return doc;
}

// The list's key for a document holds its status, so a status step changes the key: reference R
// goes from #R#1 to #R#2 on Submit. A set's key is its reference after one #, with no status.
std::string Key(const DocumentRow& d) { return "#" + d.server_ref + "#" + std::to_string(d.status); }

// Each test has its own folder, store file, platform and error recorder. An ASSERT inside a helper
// or a lambda leaves just that function; the test itself goes on.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_ = headless::HeadlessPlatform::Create();
    install_ = std::make_unique<headless::HeadlessPlatform::Installation>(platform_->Install());
    errors_ = std::make_shared<qn::testing::RecordingErrorService>();
    scoped_errors_ = std::make_unique<ScopedErrorService>(errors_);
    // Opening a path with no file makes and seeds a store. The short timeout lets the test with a
    // locked store get its refusal quickly.
    store_ = DemoStore::Open(path_, {.busy_timeout_ms = 100});
  }
  // Takes things down against the order of SetUp: the component goes while the platform and the
  // error service are still installed. It also runs after a SetUp that skipped, where the pointers
  // are empty and resetting them does nothing.
  void TearDown() override {
    dm_.reset();
    // The factory is installed outside the fixture's objects, so it is cleared here to keep it
    // from reaching the next test.
    InstallCaseCatalogFactory(nullptr);
    scoped_errors_.reset();
    install_.reset();
  }

  // One session as role: user acts on the window, dialog (if set) on the
  // New Document dialog. Returns the exit code.
  int Session(Role role, const std::function<void(frmDocManager&)>& user, bool new_document = false) {
    // A new component and a new host for each call. After the call they stay in dm_ and host_, so
    // a test can ask them about the session that ended.
    dm_ = std::make_unique<QNDocManager>(platform_);
    host_ = std::make_shared<DemoHost>(*store_, role, platform_, out_);
    host_->Attach(*dm_);
    // Called for each form shown modally. The form's name decides the cast, and the New Document
    // dialog arrives here from inside the user function, while the window's own call is still
    // running.
    platform_->SetModalHandler([&](controls::Form& form) {
      if (form.Name() == "frmDocManager")
        user(static_cast<frmDocManager&>(form));
      else if (form.Name() == "frmDocNew") {
        // Counted even when the test set no dialog function, in which case the dialog is left as
        // it came.
        ++dialogs_;
        if (dialog) dialog(static_cast<frmDocNew&>(form));
      }
    });
    int code = host_->Run(new_document);
    // The handler refers to this call's user parameter, so it must not stay installed after the
    // return.
    platform_->SetModalHandler(nullptr);
    return code;
  }

  static controls::ListView& List(frmDocManager& w) { return w.Get<controls::ListView>("lstElements"); }
  static void Open(frmDocManager& w, const DocumentSetRow& set) {
    ASSERT_TRUE(w.Get<controls::ImageCombo>("cbHierarchy").UserChoose("#" + set.server_ref));
  }
  // Right-clicks the row and chooses entry from its menu.
  void Choose(frmDocManager& w, const std::string& key, const char* entry) {
    // The plain left click leaves this row as the whole selection, so the menu entry acts on it
    // and not on rows selected earlier.
    EXPECT_TRUE(List(w).UserClickItem(key));
    // Queued before the right click, because the menu opens and takes its answer inside that
    // click.
    platform_->QueueMenuChoice(entry);
    EXPECT_TRUE(List(w).UserClickItem(key, controls::kRightButton));
    // Nothing left in the queue shows that a menu did open. A choice left over would go to the
    // next menu.
    EXPECT_EQ(platform_->PendingMenuChoices(), 0u);
  }
  // Finds the first writable document outside any set with this status. The row is a copy: its
  // status, name and version do not follow later changes, so tests read the store again for those.
  DocumentRow Loose(int32_t status) {
    for (const auto& d : store_->Documents())
      if (d.set_ref.empty() && d.status == status && !d.read_only) return d;
    ADD_FAILURE() << "no loose document of status " << status;
    return {};
  }
  DocumentSetRow SetNamed(const std::string& name) {
    for (const auto& s : store_->DocumentSets())
      if (s.name == name) return s;
    ADD_FAILURE() << "no set " << name;
    return {};
  }
  // Every message box since the test began, over all its Sessions, oldest first. Questions
  // answered through QueueAnswer are in it as well as refusals.
  Strings Boxes() const {
    Strings out;
    for (const auto& r : platform_->Records())
      if (auto* b = std::get_if<headless::MessageBoxRecord>(&r)) out.push_back(b->title + ": " + b->prompt);
    return out;
  }
  Strings LastMenu() const {
    // Walks back from the newest record, so earlier menus do not matter. The answer is empty when
    // no menu was shown.
    for (auto r = platform_->Records().rbegin(); r != platform_->Records().rend(); ++r)
      if (auto* p = std::get_if<headless::PopupRecord>(&*r)) return p->enabled;
    return {};
  }

  // Stands first because path_ is built from it. Members are destroyed in reverse order, so the
  // folder is removed after the store has closed its file.
  ScratchFolder folder_;
  std::string path_ = folder_.File("store.sqlite");
  std::unique_ptr<DemoStore> store_;
  std::shared_ptr<headless::HeadlessPlatform> platform_;
  std::unique_ptr<headless::HeadlessPlatform::Installation> install_;
  std::shared_ptr<qn::testing::RecordingErrorService> errors_;
  std::unique_ptr<ScopedErrorService> scoped_errors_;
  std::unique_ptr<QNDocManager> dm_;
  std::shared_ptr<DemoHost> host_;
  std::ostringstream out_;
  // Set by a test before Session, to act on the New Document dialog.
  std::function<void(frmDocNew&)> dialog;
  int dialogs_ = 0;
};

TEST_F(HostTest, TheMessagesAreWellFormedAndCarryTheWholeStore) {
  // The name holds all five characters that XML must escape in one place or another, so an
  // escaping slip breaks the parse or changes the name.
  store_->CreateDocumentSet("Pumps & <valves> \"A\" 'B'");
  // This host is never attached to a window: the messages are built from the store and the role
  // alone.
  host_ = std::make_shared<DemoHost>(*store_, Role::Checker, platform_, out_);
  auto text = host_->WorkgroupMessage()->Xml();
  auto parsed = xml::Document::Parse(text);  // the conforming parser reads it back
  ASSERT_TRUE(parsed) << text;
  xml::Node root = parsed->DocumentElement();
  EXPECT_EQ(root.GetAttribute("Name"), "Northfield Works");
  size_t documents = 0, sets = 0;
  bool found_odd_name = false;
  for (const xml::Node& child : root.ChildNodes()) {
    if (child.TagName() == "DocumentSet") {
      ++sets;
      found_odd_name |= child.GetAttribute("Name") == "Pumps & <valves> \"A\" 'B'";
      for (const xml::Node& d : child.ChildNodes()) {
        ++documents;
        // A document in a set names that set in Parent as well as lying inside it. A loose one has
        // no Parent attribute at all.
        EXPECT_EQ(d.GetAttribute("Parent"), child.GetAttribute("ServerReference"));
        EXPECT_EQ(d.GetAttribute("Privileges"), "142");  // a checker's
      }
    } else {
      ++documents;
      EXPECT_FALSE(child.GetAttribute("Parent"));
      EXPECT_EQ(child.GetAttribute("Privileges"), "142");
    }
  }
  EXPECT_TRUE(found_odd_name);
  EXPECT_EQ(sets, store_->DocumentSets().size());
  EXPECT_EQ(documents, store_->Documents().size());

  auto templates = xml::Document::Parse(host_->TemplatesMessage()->Xml());
  ASSERT_TRUE(templates);
  EXPECT_EQ(templates->DocumentElement().ChildNodes().size(), store_->DiagramTypes().size());
  EXPECT_EQ(templates->DocumentElement().FirstChild().GetAttribute("SheetSize"), "IsoA3Wide");

  // The window lists every loose document and every set at the workgroup level.
  Session(Role::Reader, [&](frmDocManager& w) {
    size_t loose = 0;
    for (const auto& d : store_->Documents()) loose += d.set_ref.empty();
    // Documents inside sets are not rows at this level; they count through the one row of their
    // set.
    EXPECT_EQ(static_cast<size_t>(List(w).ItemCount()), loose + store_->DocumentSets().size());
    EXPECT_TRUE(List(w).FindItem(Key(Loose(4))));
  });
  // The streamed part is evaluated just when the check fails, and then logs has a first entry to
  // show.
  EXPECT_TRUE(errors_->logs.empty()) << errors_->logs[0].description;
}

TEST_F(HostTest, TheRoleDecidesWhatTheWindowOffers) {
  // The three lists are the entries enabled for a document of status 1, 2 and 3. They are compared
  // in order, so they must follow the menu's own order.
  struct Case {
    Role role;
    Strings current, submitted, checked;
    bool create;
  };
  const Case cases[] = {
      {Role::Author,
       {"mnuDocOpen", "mnuDocPublish", "mnuDocPrint", "mnuDocDelete", "mnuDocRename", "mnuDocStatus",
        "mnuDocSubmit"},
       {"mnuDocOpen", "mnuDocPublish", "mnuDocPrint", "mnuDocDelete", "mnuDocRename", "mnuDocStatus",
        "mnuDocWithdraw"},
       {"mnuDocOpen", "mnuDocPublish", "mnuDocPrint", "mnuDocDelete", "mnuDocRename", "mnuDocStatus",
        "mnuDocWithdraw"},
       true},
      {Role::Checker,
       {"mnuDocOpen", "mnuDocPublish", "mnuDocPrint", "mnuDocStatus"},
       {"mnuDocOpen", "mnuDocPublish", "mnuDocPrint", "mnuDocStatus", "mnuDocChecked", "mnuDocWithdraw"},
       {"mnuDocOpen", "mnuDocPublish", "mnuDocPrint", "mnuDocStatus", "mnuDocWithdraw"},
       false},
      {Role::Issuer,
       {"mnuDocOpen", "mnuDocPublish", "mnuDocPrint", "mnuDocStatus"},
       {"mnuDocOpen", "mnuDocPublish", "mnuDocPrint", "mnuDocStatus", "mnuDocWithdraw"},
       {"mnuDocOpen", "mnuDocPublish", "mnuDocPrint", "mnuDocStatus", "mnuDocIssue", "mnuDocWithdraw"},
       false},
      {Role::Reader,
       {"mnuDocOpen", "mnuDocPublish", "mnuDocPrint", "mnuDocStatus"},
       {"mnuDocOpen", "mnuDocPublish", "mnuDocPrint", "mnuDocStatus", "mnuDocWithdraw"},
       {"mnuDocOpen", "mnuDocPublish", "mnuDocPrint", "mnuDocStatus", "mnuDocWithdraw"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(RoleName(c.role)));
    Session(c.role, [&](frmDocManager& w) {
      const std::pair<int32_t, const Strings*> rows[] = {{1, &c.current}, {2, &c.submitted}, {3, &c.checked}};
      for (auto [status, expected] : rows) {
        std::string key = Key(Loose(status));
        EXPECT_TRUE(List(w).UserClickItem(key));
        // The menu is dismissed, so nothing is requested and all four roles see the same unchanged
        // store.
        platform_->QueueMenuDismiss();
        EXPECT_TRUE(List(w).UserClickItem(key, controls::kRightButton));
        Strings menu = LastMenu();
        Strings offered(menu.begin(), menu.end());
        // The enabled list names the popup itself too, which is not something a user can choose.
        std::erase(offered, "mnuDocCommandsPopUp");
        EXPECT_EQ(offered, *expected) << "status " << status;
      }
      auto& toolbar = w.Get<controls::Toolbar>("Toolbar1");
      EXPECT_EQ(toolbar.Item("NewDocument").Enabled(), c.create);
      EXPECT_EQ(toolbar.Item("NewDocumentSet").Enabled(), c.create);
    });
  }
}

TEST_F(HostTest, StatusStepsFromTheMenusChangeTheStoreAndTheRefreshedList) {
  // A copy from before the steps: its reference stays good, its status does not, so each step is
  // told which status it starts from.
  DocumentRow doc = Loose(1);
  auto step = [&](Role role, int32_t from, const char* entry) {
    Session(role, [&](frmDocManager& w) {
      Choose(w, "#" + doc.server_ref + "#" + std::to_string(from), entry);
      // The refreshed list holds the row under its new status.
      int32_t now = store_->FindDocument(doc.server_ref)->status;
      EXPECT_TRUE(List(w).FindItem("#" + doc.server_ref + "#" + std::to_string(now)));
      // The old key must be gone once the status has moved. If a step failed to move it, the old
      // key is the right one, and the status returned below shows the failure.
      EXPECT_FALSE(now != from && List(w).FindItem("#" + doc.server_ref + "#" + std::to_string(from)));
    });
    return store_->FindDocument(doc.server_ref)->status;
  };
  // The document goes 1, 2, 1, 2, 3, 4, each step taken by a role whose menu offers it. A new
  // Session for each step means that every window starts from the store the last one left.
  EXPECT_EQ(step(Role::Author, 1, "mnuDocSubmit"), 2);
  EXPECT_EQ(step(Role::Checker, 2, "mnuDocWithdraw"), 1);
  EXPECT_EQ(step(Role::Author, 1, "mnuDocSubmit"), 2);
  EXPECT_EQ(step(Role::Checker, 2, "mnuDocChecked"), 3);
  EXPECT_EQ(step(Role::Issuer, 3, "mnuDocIssue"), 4);
  Strings actions;
  for (const auto& h : store_->History())
    if (h.server_ref == doc.server_ref) actions.push_back(h.action + "/" + h.actor);
  // The store keeps one entry for each step, with the role's name as the actor.
  EXPECT_EQ(actions, (Strings{"Submit/author", "Withdraw/checker", "Submit/author", "Check/checker", "Issue/issuer"}));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(HostTest, ARefusedRequestIsExplainedAndTheWindowShowsTheStoreAgain) {
  DocumentSetRow crude = SetNamed("Crude unit");
  DocumentRow a = Loose(1), b = Loose(2);
  Session(Role::Author, [&](frmDocManager& w) {
    // Rename onto a sibling's name: the label goes back after the refresh,
    // and the editor opens again with the name typed, to be mended (here
    // abandoned).
    Choose(w, Key(a), "mnuDocRename");
    ASSERT_TRUE(List(w).UserEditLabel(b.name));
    EXPECT_EQ(List(w).Item(Key(a)).Text(), a.name);
    ASSERT_TRUE(List(w).IsEditing());
    EXPECT_EQ(List(w).EditItem()->Key(), Key(a));
    EXPECT_EQ(List(w).EditorText(), b.name);
    ASSERT_TRUE(List(w).UserAbandonEdit());
    // A set that still holds documents is not deleted.
    platform_->QueueAnswer(mb::kYes);
    Choose(w, "#" + crude.server_ref, "mnuDocSetDelete");
    EXPECT_TRUE(List(w).FindItem("#" + crude.server_ref));
    // Another user submitted the document since the last refresh: the
    // window still offers Submit, the store refuses it.
    store_->ChangeStatus(StatusStep::Submit, {Now(*store_, a.server_ref)});
    Choose(w, Key(a), "mnuDocSubmit");
    EXPECT_TRUE(List(w).FindItem("#" + a.server_ref + "#2"));
  });
  Strings boxes = Boxes();
  ASSERT_EQ(boxes.size(), 4u) << ::testing::PrintToString(boxes);
  EXPECT_NE(boxes[0].find("There is already a document named"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[1].rfind("Confirm Delete the Document Set", 0), 0u) << boxes[1];
  EXPECT_NE(boxes[2].find("still holds 8 documents"), std::string::npos) << boxes[2];
  EXPECT_NE(boxes[3].find("\"" + a.name + "\" was changed by author at "), std::string::npos) << boxes[3];
  EXPECT_EQ(boxes[3].rfind(kHostTitle, 0), 0u);
  EXPECT_EQ(store_->FindDocument(a.server_ref)->name, a.name);
  EXPECT_EQ(store_->FindDocument(a.server_ref)->status, 2);
  EXPECT_EQ(store_->FindDocument(b.server_ref)->status, 2);
  EXPECT_EQ(store_->History().size(), 2u);  // the other user's Submit only
}

TEST_F(HostTest, ARoleIsHeldToItsPrivilegesEvenWhereTheWindowOffersMore) {
  // The window offers Submit on several Current documents whatever the
  // privileges; a reader's request is refused.
  std::vector<DocumentRow> current;
  for (const auto& d : store_->Documents())
    if (d.set_ref.empty() && d.status == 1) current.push_back(d);
  ASSERT_GE(current.size(), 2u);
  Session(Role::Reader, [&](frmDocManager& w) {
    EXPECT_TRUE(List(w).UserClickItem(Key(current[0])));
    // Ctrl adds the second row to the selection. The right click below holds Ctrl too and falls on
    // a selected row, so the menu opens for both documents.
    EXPECT_TRUE(List(w).UserClickItem(Key(current[1]), controls::kLeftButton, controls::kCtrlMask));
    platform_->QueueMenuChoice("mnuDocSubmit");
    EXPECT_TRUE(List(w).UserClickItem(Key(current[1]), controls::kRightButton, controls::kCtrlMask));
  });
  // One request for two documents gives one box, not one for each.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("As a reader you may not submit documents."), std::string::npos) << Boxes()[0];
  EXPECT_EQ(store_->FindDocument(current[0].server_ref)->status, 1);
}

TEST_F(HostTest, CreatingRenamingAndDeletingReachTheStore) {
  DocumentSetRow tanks = SetNamed("Tank farm");
  dialog = [&](frmDocNew& d) {
    // The combo lists the cases in the store's order, which is why index 1 here is
    // ProcessCases()[1] in the check after the session.
    EXPECT_EQ(d.cbCase.ListCount(), static_cast<int>(store_->ProcessCases().size()));
    EXPECT_TRUE(d.cbHierarchy.UserChoose("#" + tanks.server_ref));
    EXPECT_TRUE(d.cbCase.UserChooseIndex(1));
    EXPECT_TRUE(d.txtName.UserSetText("Tank 104 & <vent>"));
    EXPECT_TRUE(d.cmdOK.UserClick());
  };
  std::string new_set_key;
  Session(Role::Author, [&](frmDocManager& w) {
    auto& toolbar = w.Get<controls::Toolbar>("Toolbar1");
    ASSERT_TRUE(toolbar.UserClickButton("NewDocument"));
    // The browser is now in the chosen set and lists the new document.
    bool listed = false;
    for (const auto& item : List(w).Items()) listed |= item->Text() == "Tank 104 & <vent>";
    EXPECT_TRUE(listed);
    // Creating the document took the browser into Tank farm. The set has to be made from the
    // workgroup level, so the user goes up first.
    ASSERT_TRUE(toolbar.UserClickButton("UpOneLevel"));
    ASSERT_TRUE(toolbar.UserClickButton("NewDocumentSet"));
    for (const auto& s : store_->DocumentSets())
      if (s.name == "DocumentSet1") new_set_key = "#" + s.server_ref;
    // The new set is shown as the host's selection put shows a set: its level.
    EXPECT_EQ(w.Get<controls::ImageCombo>("cbHierarchy").SelectedItem()->Key(), new_set_key);
    // Making the set opened it. Its own row is listed one level up, and the rename and the delete
    // need that row.
    ASSERT_TRUE(toolbar.UserClickButton("UpOneLevel"));
    ASSERT_TRUE(List(w).FindItem(new_set_key));
    Choose(w, new_set_key, "mnuDocSetRename");
    ASSERT_TRUE(List(w).UserEditLabel("Pumps"));
    EXPECT_EQ(List(w).Item(new_set_key).Text(), "Pumps");
    // The answer waits in the queue until the delete asks its question, inside Choose.
    platform_->QueueAnswer(mb::kYes);
    Choose(w, new_set_key, "mnuDocSetDelete");
    EXPECT_FALSE(List(w).FindItem(new_set_key));
  });
  // A new set is made without a dialog; just the new document opened one.
  EXPECT_EQ(dialogs_, 1);
  const DocumentRow* created = nullptr;
  // Kept in a variable because created points into it and is used down to the sheet size check.
  auto docs = store_->Documents();
  for (const auto& d : docs)
    if (d.name == "Tank 104 & <vent>") created = &d;
  ASSERT_TRUE(created);
  EXPECT_EQ(created->set_ref, tanks.server_ref);
  EXPECT_EQ(created->status, 1);
  EXPECT_EQ(created->case_id, store_->ProcessCases()[1].id);
  // The dialog opened at the workgroup level: the first diagram type, with
  // its template's sheet size.
  EXPECT_EQ(created->diagram_class, store_->DiagramTypes()[0].name);
  EXPECT_EQ(created->sheet_size, store_->DiagramTypes()[0].sheet_size);
  Strings actions;
  for (const auto& h : store_->History()) actions.push_back(h.action);
  // The set is empty, so its deletion goes through, unlike that of a set that still holds
  // documents.
  EXPECT_EQ(actions, (Strings{"Create store", "Create", "Create set", "Rename set", "Delete set"}));
  EXPECT_EQ(Boxes().size(), 1u) << ::testing::PrintToString(Boxes());  // the delete question only
}

TEST_F(HostTest, ANewDocumentIsSelectedAndScrolledIntoView) {
  // Enough documents that the new one's row is far down the list.
  for (int i = 0; i < 60; ++i) store_->CreateDocument(Named("Sheet " + std::to_string(100 + i)));
  dialog = [&](frmDocNew& d) {
    EXPECT_TRUE(d.txtName.UserSetText("Sheet 999"));
    EXPECT_TRUE(d.cmdOK.UserClick());
  };
  Session(Role::Author, [&](frmDocManager& w) {
    // Another row is selected first, so the selection has to move: one selected row at the end
    // means that the old one was let go.
    ASSERT_TRUE(List(w).UserClickItem(Key(Loose(1))));
    ASSERT_TRUE(w.Get<controls::Toolbar>("Toolbar1").UserClickButton("NewDocument"));
    ASSERT_EQ(List(w).SelectedItems().size(), 1u);
    EXPECT_EQ(List(w).SelectedItem()->Text(), "Sheet 999");
    EXPECT_EQ(List(w).FocusedItem(), List(w).SelectedItem());
    // Selecting a row does not by itself show that it was scrolled to, so the list's last request
    // to bring a row into view is checked as well.
    EXPECT_EQ(List(w).LastEnsuredVisible(), List(w).SelectedItem()->Key());
  });
  EXPECT_TRUE(errors_->logs.empty()) << errors_->logs[0].description;
}

// After the host's own change the window's message is mended where it
// changed; it must be exactly the message a full read of the store gives.
TEST_F(HostTest, TheMessageMendedAfterEachOwnChangeIsTheOneAFullReadGives) {
  const DocumentSetRow tanks = SetNamed("Tank farm");
  // Hands the host an event with its message directly, without going through the window's
  // controls.
  auto event = [&](DocManagerEvent id, const std::string& xml) {
    auto message = xml::Document::Parse(xml);
    ASSERT_TRUE(message) << xml;
    Variant argument(message);
    host_->OnEvent(id, &argument);
  };
  // Looks the name up when it is called, so it finds documents that earlier steps created or
  // renamed. A name not found gives a reference that is no document's.
  auto ref_named = [&](const std::string& name) {
    for (const auto& d : store_->Documents())
      if (d.name == name) return d.server_ref;
    return std::string("none");
  };
  // The name is put into the XML as it is, so names used here must hold no character that XML
  // escapes.
  auto create = [&](const std::string& name, const std::string& set) {
    return "<Document Name=\"" + name + "\" DiagramClass=\"PID\" SheetSizeOption=\"31\"" +
           (set.empty() ? "" : " Parent=\"" + set + "\"") + "/>";
  };
  auto selection = [&](const std::vector<std::string>& names) {
    std::string xml = "<Selection>";
    for (const auto& n : names) xml += "<Document ServerReference=\"" + ref_named(n) + "\"/>";
    return xml + "</Selection>";
  };
  Session(Role::Author, [&](frmDocManager&) {
    // Both counts are taken inside the session, after the window has first been filled, so that
    // filling is not counted against the steps.
    const int64_t before = host_->Refreshes();
    const int64_t full_reads = host_->FullReads();
    struct Step {
      DocManagerEvent id;
      // A function and not a text, because a message may need a reference that exists only after
      // an earlier step: the rename of aaa first needs the one made in step 0.
      std::function<std::string()> message;
    };
    // The names are picked for where their rows land: at the start, at the end, inside a set,
    // outside ASCII, and in lower case among capitals. The refused rename differs from ZZZ last in
    // case alone, so names that differ just in case count as the same.
    const std::vector<Step> steps = {
        {DocManagerEvent::CreateDocument, [&] { return create("aaa first", ""); }},
        {DocManagerEvent::CreateDocument, [&] { return create("ZZZ last", ""); }},
        {DocManagerEvent::CreateDocument, [&] { return create("Tank 101b", tanks.server_ref); }},
        {DocManagerEvent::CreateDocument, [&] { return create("\xE6\xB0\xB4\xE6\xA7\xBD", tanks.server_ref); }},
        {DocManagerEvent::ModifyDocument,
         [&] { return "<Document ServerReference=\"" + ref_named("aaa first") + "\" Name=\"mmm middle\"/>"; }},
        {DocManagerEvent::ModifyDocument,
         [&] { return "<Document ServerReference=\"" + ref_named("Tank 101") + "\" Name=\"tank 999\"/>"; }},
        // Refused: the name is taken, nothing changes.
        {DocManagerEvent::ModifyDocument,
         [&] { return "<Document ServerReference=\"" + ref_named("mmm middle") + "\" Name=\"zzz LAST\"/>"; }},
        {DocManagerEvent::SubmitDocument, [&] { return selection({"mmm middle", "Tank 101b"}); }},
        {DocManagerEvent::DeleteDocument, [&] { return selection({"ZZZ last"}); }},
        {DocManagerEvent::PrintDocument, [&] { return selection({"tank 999"}); }},
        {DocManagerEvent::CreateDocumentSet, [] { return std::string("<DocumentSet Name=\"New set\"/>"); }},
        {DocManagerEvent::CreateDocument, [&] { return create("After the new set", ""); }},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      event(steps[i].id, steps[i].message());
      ASSERT_TRUE(host_->ShownMessage());
      // WorkgroupMessage is made from the store, ShownMessage is the one mended step by step.
      // Comparing the whole text catches a row put in the wrong place as well as a wrong value.
      EXPECT_EQ(host_->ShownMessage()->Xml(), host_->WorkgroupMessage()->Xml());
    }
    // Each of the 12 steps refreshes once, the refused rename and the print among them.
    EXPECT_EQ(host_->Refreshes(), before + static_cast<int64_t>(steps.size()));
    // Only the new set needed the whole store read again.
    EXPECT_EQ(host_->FullReads(), full_reads + 1);
  });
  // The one refused rename explained itself.
  EXPECT_EQ(Boxes().size(), 2u) << ::testing::PrintToString(Boxes());  // and "Sent to the printer."
}

// A request on thousands of selected documents: the message mended after it
// is the one a full read gives, without reading the whole store.
TEST_F(HostTest, ARequestOnALargeSelectionMendsTheMessageAsAFullReadGivesIt) {
  {
    // Added in one transaction, loose and in the first set.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    std::string sql = "BEGIN;";
    for (int i = 0; i < 4000; ++i)
      sql += "INSERT INTO documents (server_ref, set_id, name, status, diagram_class, sheet_size) VALUES ('B-" +
             std::to_string(i) + "', " + (i % 3 ? "NULL" : "1") + ", 'Bulk " + std::to_string(i) +
             "', 1, 'PID', 'IsoA1Wide');";
    sql += "COMMIT;";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  std::vector<std::string> current;
  for (const auto& d : store_->Documents())
    if (d.status == 1 && !d.read_only) current.push_back(d.server_ref);
  ASSERT_GE(current.size(), 3000u);
  auto event = [&](DocManagerEvent id, std::vector<std::string>::const_iterator from, size_t n) {
    std::string xml = "<Selection>";
    for (auto ref = from; ref != from + static_cast<ptrdiff_t>(n); ++ref)
      xml += "<Document ServerReference=\"" + *ref + "\"/>";
    auto message = xml::Document::Parse(xml + "</Selection>");
    Variant argument(message);
    host_->OnEvent(id, &argument);
  };
  Session(Role::Author, [&](frmDocManager& w) {
    const int64_t full_reads = host_->FullReads();
    const struct {
      DocManagerEvent id;
      size_t from, count;
      int32_t status;  // what the store then holds (0: deleted)
    } steps[] = {{DocManagerEvent::SubmitDocument, 0, 3000, 2},
                 {DocManagerEvent::WithdrawDocument, 0, 2000, 1},
                 {DocManagerEvent::DeleteDocument, 1500, 1000, 0}};
    for (const auto& step : steps) {
      SCOPED_TRACE(static_cast<int>(step.id));
      event(step.id, current.begin() + static_cast<ptrdiff_t>(step.from), step.count);
      EXPECT_EQ(host_->ShownMessage()->Xml(), host_->WorkgroupMessage()->Xml());
      for (size_t i = step.from; i < step.from + step.count; i += 97) {
        auto row = store_->FindDocument(current[i]);
        EXPECT_EQ(row ? row->status : 0, step.status) << current[i];
        // The window lists the loose ones as they now are.
        if (!row || row->set_ref.empty()) {
          EXPECT_EQ(static_cast<bool>(List(w).FindItem("#" + current[i] + "#" + std::to_string(step.status))),
                    step.status != 0)
              << current[i];
        }
      }
    }
    EXPECT_EQ(host_->FullReads(), full_reads);
  });
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

// Adds documents to the store file in one transaction, as another program
// would: count loose ones named "<prefix>NNNN", and the rows of extra.
void AddRows(const std::string& path, int count, const std::string& prefix, const std::string& extra = {}) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::string sql = "BEGIN;" + extra;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d", i);
    sql += "INSERT INTO documents (server_ref, name, status, diagram_class, sheet_size) VALUES ('B-" + prefix +
           name + "', '" + prefix + name + "', 1, 'PID', 'IsoA1Wide');";
  }
  EXPECT_EQ(sqlite3_exec(db, (sql + "COMMIT;").c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// The message written straight as text is the one the DOM writes, whatever
// the store holds: markup characters, control characters, bytes that are
// not UTF-8, noncharacters, numbers, an empty set; in the first screen of a
// large store and in the whole of it.
TEST_F(HostTest, TheMessageWrittenAsTextIsTheOneTheDomWrites) {
  const std::string hostile = "A&B <c> \"d\" 'e' \t\n\r\x01\x7F \xFF\xC3( \xEF\xBF\xBE \xF0\x9F\x92\xA9 &amp; ]]>";
  auto quoted = [](const std::string& text) {
    std::string out = "X'";
    static const char* digits = "0123456789ABCDEF";
    for (unsigned char c : text) out += {digits[c >> 4], digits[c & 15]};
    return out + "'";
  };
  const std::string h = quoted(hostile);
  AddRows(path_, 0, "",
          "UPDATE workgroup SET name = CAST(" + h + " AS TEXT);"
          "INSERT INTO process_cases (id, name) VALUES (9, CAST(" + h + " AS TEXT));"
          "INSERT INTO document_sets (server_ref, name, client_id) VALUES ('S-h', CAST(" + h + " AS TEXT), CAST(" + h +
          " AS TEXT));"
          "INSERT INTO document_sets (server_ref, name) VALUES ('S-empty', 'Empty');"
          "INSERT INTO documents (server_ref, set_id, name, revision, status, diagram_class, sheet_size, sheet_height,"
          " sheet_width, case_id, read_only, client_id) VALUES ('D-h', (SELECT id FROM document_sets WHERE server_ref"
          " = 'S-h'), CAST(" + h + " AS TEXT), CAST(" + h + " AS TEXT), 3, CAST(" + h + " AS TEXT), CAST(" + h +
          " AS TEXT), 0.1, 123456789.25, 9, 1, CAST(" + h + " AS TEXT));"
          "INSERT INTO documents (server_ref, name, status, diagram_class, sheet_size, sheet_height) VALUES"
          " (CAST(" + h + " AS TEXT), 'Loose', 1, 'PID', '31', 1e-7);");
  host_ = std::make_shared<DemoHost>(*store_, Role::Issuer, platform_, out_);
  const std::string dom = host_->WorkgroupMessage()->Xml();
  EXPECT_EQ(host_->WorkgroupText(), dom);
  ASSERT_TRUE(xml::Document::Parse(dom));
  EXPECT_NE(dom.find("<DocumentSet Name=\"Empty\" ServerReference=\"S-empty\"/>"), std::string::npos) << dom;

  // A store too large for one screen opens on its first documents, written
  // as text; the rest, read on another thread, is the message a full read
  // gives.
  AddRows(path_, 3 * static_cast<int>(DemoHost::kFirstScreen), "Bulk ");
  Session(Role::Issuer, [&](frmDocManager& w) {
    EXPECT_LT(List(w).ItemCount(), 2 * DemoHost::kFirstScreen);
    while (!host_->RestRead()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host_->CheckForChanges();
    ASSERT_TRUE(host_->ShownMessage());
    EXPECT_EQ(host_->ShownMessage()->Xml(), host_->WorkgroupMessage()->Xml());
    EXPECT_EQ(host_->WorkgroupText(), host_->ShownMessage()->Xml());
    EXPECT_GT(List(w).ItemCount(), 3 * DemoHost::kFirstScreen);
  });
  EXPECT_TRUE(errors_->logs.empty()) << errors_->logs[0].description;
}

// The rest of a large store reaches the window without undoing what the
// user did meanwhile: the selection and a type-ahead begun stay; a request
// made before it arrived acts on what the window showed.
TEST_F(HostTest, TheRestOfALargeStoreArrivesKeepingWhatTheUserDid) {
  AddRows(path_, 3 * static_cast<int>(DemoHost::kFirstScreen), "Bulk ",
          "INSERT INTO documents (server_ref, name, status, diagram_class, sheet_size) VALUES"
          " ('D-u', 'ulterior', 1, 'PID', '31');");
  auto other = DemoStore::Open(path_);
  auto key = [&](const std::string& ref) { return "#" + ref + "#" + std::to_string(store_->FindDocument(ref)->status); };
  Session(Role::Author, [&](frmDocManager& w) {
    auto& list = List(w);
    ASSERT_TRUE(list.FindItem(key("B-Bulk 0150")));
    EXPECT_FALSE(list.FindItem(key("D-u")));  // not in the first screen
    ASSERT_TRUE(list.UserClickItem(key("B-Bulk 0150")));
    ASSERT_TRUE(list.UserTypeAhead("B", std::chrono::milliseconds(100000)));
    const std::string focused(list.FocusedItem()->Key());
    const int64_t refreshes = host_->Refreshes();
    while (!host_->RestRead()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host_->CheckForChanges();
    EXPECT_EQ(host_->Refreshes(), refreshes + 1);
    EXPECT_TRUE(list.FindItem(key("D-u")));
    ASSERT_TRUE(list.FocusedItem());
    EXPECT_EQ(list.FocusedItem()->Key(), focused);
    ASSERT_EQ(list.SelectedItems().size(), 1u);
    // "Bu", not "u" (which would go to "ulterior"): the type-ahead goes on
    // where it was.
    ASSERT_TRUE(list.UserTypeAhead("u", std::chrono::milliseconds(100300)));
    EXPECT_EQ(list.FocusedItem()->Key(), focused);
  });
  // A request while the rest is read: it names the version the window
  // showed, so a row changed since is a conflict, and the window then shows
  // the store as it is.
  Session(Role::Author, [&](frmDocManager& w) {
    other->RenameDocument(Now(*other, "B-Bulk 0010"), "Bulk 0010 renamed");
    auto message = xml::Document::Parse("<Selection><Document ServerReference=\"B-Bulk 0010\"/></Selection>");
    Variant argument(message);
    host_->OnEvent(DocManagerEvent::SubmitDocument, &argument);
    EXPECT_EQ(store_->FindDocument("B-Bulk 0010")->status, 1);
    EXPECT_EQ(List(w).Item(key("B-Bulk 0010")).Text(), "Bulk 0010 renamed");
    EXPECT_EQ(host_->ShownMessage()->Xml(), host_->WorkgroupMessage()->Xml());
  });
  ASSERT_EQ(Boxes().size(), 1u) << ::testing::PrintToString(Boxes());
  EXPECT_NE(Boxes()[0].find("\"Bulk 0010 renamed\" was changed"), std::string::npos) << Boxes()[0];
}

// Other people's changes reach the window through the store's change
// sequence: only the rows it names are read again, rows that move take
// their places in the store's order (also when they go before one another),
// and the message is the one a full read gives; a new set needs the whole
// store.
TEST_F(HostTest, OthersChangesAreMendedInPlaceFromTheChangeSequence) {
  auto other = DemoStore::Open(path_);
  other->SetActor("checker");
  std::vector<DocumentRow> loose;
  for (const auto& d : store_->Documents())
    if (d.set_ref.empty() && !d.read_only && d.status == 1) loose.push_back(d);
  ASSERT_GE(loose.size(), 4u);
  const DocumentSetRow tanks = SetNamed("Tank farm");
  Session(Role::Author, [&](frmDocManager& w) {
    const int64_t full_reads = host_->FullReads();
    // Two renamed to the end, one after the other; one to the front; one
    // into a set's documents; one made, one deleted, one submitted.
    other->RenameDocument(Now(*other, loose[0].server_ref), "zz second");
    other->RenameDocument(Now(*other, loose[1].server_ref), "zz first");
    other->RenameDocument(Now(*other, loose[2].server_ref), "AAA front");
    other->CreateDocument(Named("Tank 100", tanks.server_ref));
    other->DeleteDocuments({Now(*other, loose[3].server_ref)});
    std::string submitted;
    for (const auto& d : other->Documents())
      if (d.set_ref == tanks.server_ref && d.status == 1 && !d.read_only) submitted = d.server_ref;
    other->ChangeStatus(StatusStep::Submit, {Now(*other, submitted)});
    host_->CheckForChanges();
    EXPECT_EQ(host_->ShownMessage()->Xml(), host_->WorkgroupMessage()->Xml());
    EXPECT_EQ(host_->FullReads(), full_reads);
    EXPECT_TRUE(List(w).FindItem("#" + loose[2].server_ref + "#1"));
    EXPECT_FALSE(List(w).FindItem("#" + loose[3].server_ref + "#1"));

    // Nothing changed since: no refresh at all.
    const int64_t refreshes = host_->Refreshes();
    host_->CheckForChanges();
    EXPECT_EQ(host_->Refreshes(), refreshes);

    other->CreateDocumentSet("Made elsewhere");
    host_->CheckForChanges();
    EXPECT_EQ(host_->FullReads(), full_reads + 1);
    EXPECT_EQ(host_->ShownMessage()->Xml(), host_->WorkgroupMessage()->Xml());
  });
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

// Another person on the same store file, with a connection of their own.
TEST_F(HostTest, ChangesMadeElsewhereReachTheWindowOnceTheUserIsFree) {
  // A connection of its own to the same file, so its writes reach the host just as those of
  // another program would.
  auto other = DemoStore::Open(path_);
  const DocumentRow target = Loose(1);
  const DocumentSetRow tanks = SetNamed("Tank farm");
  Session(Role::Author, [&](frmDocManager& w) {
    auto& list = List(w);
    auto text_of = [&](const std::string& key) { return list.FindItem(key) ? list.Item(key).Text() : "<gone>"; };
    const int64_t refreshes = host_->Refreshes();
    host_->CheckForChanges();  // nothing changed: no refresh
    EXPECT_EQ(host_->Refreshes(), refreshes);

    // Free: the next check shows it, keeping the selection.
    ASSERT_TRUE(list.UserClickItem(Key(target)));
    // Reads the version at the moment of the call, so the other user's renames are not refused as
    // out of date, even after earlier ones.
    auto now_of = [&](const std::string& ref) { return Target{ref, other->FindDocument(ref)->version}; };
    other->RenameDocument(now_of(target.server_ref), "Renamed elsewhere");
    host_->CheckForChanges();
    EXPECT_EQ(text_of(Key(target)), "Renamed elsewhere");
    EXPECT_EQ(list.SelectedItem()->Key(), Key(target));

    // A menu open: the change waits until it has closed.
    platform_->SetRecordHook([&](const headless::Record& r) {
      // The hook runs for records of every kind. The popup's record is made while the menu is
      // open, which is the moment this part needs.
      if (!std::holds_alternative<headless::PopupRecord>(r)) return;
      other->RenameDocument(now_of(target.server_ref), "Renamed during the menu");
      host_->CheckForChanges();
      // The change has been noticed but not shown: the check leaves it pending and the list keeps
      // the old text.
      EXPECT_TRUE(host_->RefreshPending());
      EXPECT_EQ(text_of(Key(target)), "Renamed elsewhere");
    });
    platform_->QueueMenuDismiss();
    ASSERT_TRUE(list.UserClickItem(Key(target), controls::kRightButton));
    // Left in place, the hook would rename the document again at the next menu, when Tank 201 is
    // submitted below.
    platform_->SetRecordHook(nullptr);
    // Closing the menu refreshes nothing by itself here; the next check brings in the waiting
    // change.
    host_->CheckForChanges();
    EXPECT_FALSE(host_->RefreshPending());
    EXPECT_EQ(text_of(Key(target)), "Renamed during the menu");

    // An in-place rename open: the editor is left alone until it ends.
    list.StartLabelEdit();
    ASSERT_TRUE(list.IsEditing());
    other->CreateDocument(Named("Added elsewhere"));
    host_->CheckForChanges();
    // A refresh would rebuild the rows and end the edit under the user's hands, so the check
    // leaves the list alone and keeps the change pending.
    EXPECT_TRUE(list.IsEditing());
    EXPECT_TRUE(host_->RefreshPending());
    // Ends the editor without a new name, so no rename request mixes with the change that waits.
    ASSERT_TRUE(list.UserAbandonEdit());
    host_->CheckForChanges();
    bool added = false;
    for (const auto& item : list.Items()) added |= item->Text() == "Added elsewhere";
    EXPECT_TRUE(added);

    // The level is kept too; the window's own change refreshes once, not twice.
    Open(w, tanks);
    other->CreateDocument(Named("Tank 201", tanks.server_ref));
    host_->CheckForChanges();
    // A refresh that fell back to the workgroup level would lose the set the user had opened.
    EXPECT_EQ(w.Get<controls::ImageCombo>("cbHierarchy").SelectedItem()->Key(), "#" + tanks.server_ref);
    added = false;
    for (const auto& item : list.Items()) added |= item->Text() == "Tank 201";
    EXPECT_TRUE(added);
    // Taken after the other user's change was shown, so the difference below counts the Submit
    // alone.
    const int64_t before_own = host_->Refreshes();
    std::string tank_201;
    for (const auto& d : store_->Documents())
      if (d.name == "Tank 201") tank_201 = Key(d);
    Choose(w, tank_201, "mnuDocSubmit");
    // Cuts the reference out of the list key: for #R#1 the last # is at position 2, so one
    // character is taken from position 1, giving R.
    ASSERT_EQ(store_->FindDocument(tank_201.substr(1, tank_201.rfind('#') - 1))->status, 2);
    host_->CheckForChanges();
    // The Submit refreshed the window once. The check after it must see that change as already
    // shown and add no second refresh.
    EXPECT_EQ(host_->Refreshes(), before_own + 1);
  });
  EXPECT_TRUE(errors_->logs.empty()) << errors_->logs[0].description;
}

TEST_F(HostTest, DeletingSeveralDocumentsAndPrintingThemIsRecorded) {
  std::vector<DocumentRow> picked;
  // The picks must be documents an author may delete: loose, not read-only and below status 4.
  // Their store order is the order the history is checked against.
  for (const auto& d : store_->Documents())
    if (d.set_ref.empty() && d.status < 4 && !d.read_only && picked.size() < 3) picked.push_back(d);
  Session(Role::Author, [&](frmDocManager& w) {
    EXPECT_TRUE(List(w).UserClickItem(Key(picked[0])));
    for (size_t i = 1; i < picked.size(); ++i)
      EXPECT_TRUE(List(w).UserClickItem(Key(picked[i]), controls::kLeftButton, controls::kCtrlMask));
    EXPECT_TRUE(w.Get<controls::CommandButton>("cmdPrint").UserClick());
    // Two queues are filled before the click: the menu takes the choice, and the delete it starts
    // then takes the answer.
    platform_->QueueAnswer(mb::kYes);
    platform_->QueueMenuChoice("mnuDocDelete");
    EXPECT_TRUE(List(w).UserClickItem(Key(picked[0]), controls::kRightButton, controls::kCtrlMask));
    for (const auto& d : picked) EXPECT_FALSE(List(w).FindItem(Key(d)));
  });
  Strings actions;
  // The entry for the store's creation has no reference, so it reads as the action followed by a
  // bare colon.
  for (const auto& h : store_->History()) actions.push_back(h.action + ":" + h.server_ref);
  Strings expected{"Create store:"};
  // Each document gets its own entry even though one request named them all, and all prints come
  // before the first delete.
  for (const auto& d : picked) expected.push_back("Print:" + d.server_ref);
  for (const auto& d : picked) expected.push_back("Delete:" + d.server_ref);
  EXPECT_EQ(actions, expected);
  for (const auto& d : picked) EXPECT_FALSE(store_->FindDocument(d.server_ref));
}

TEST_F(HostTest, OpenWritesTheDocumentsMessageAndClosesTheWindowCancelClosesIt) {
  DocumentRow doc = Loose(3);
  int code = Session(Role::Reader, [&](frmDocManager& w) { EXPECT_TRUE(List(w).UserDoubleClickItem(Key(doc))); });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(dm_->Window());  // unloaded, as an Open dialog closes
  // Parsing the whole output also shows that nothing but this one message was written, as text
  // around it would not parse.
  auto opened = xml::Document::Parse(out_.str());
  ASSERT_TRUE(opened) << out_.str();
  EXPECT_EQ(opened->DocumentElement().GetAttribute("ServerReference"), doc.server_ref);
  EXPECT_EQ(opened->DocumentElement().GetAttribute("Name"), doc.name);
  EXPECT_EQ(store_->History().back().action, "Open");

  // The stream is shared by both Sessions, so it is emptied to let the last check show that Cancel
  // writes nothing.
  out_.str("");
  code = Session(Role::Author, [&](frmDocManager& w) {
    EXPECT_TRUE(w.Get<controls::CommandButton>("cmdCancel").UserClick());
    EXPECT_FALSE(w.Visible());
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(dm_->Window());
  EXPECT_EQ(out_.str(), "");
}

// Two people on one store: the other renames a document this window shows;
// this user's rename of it is refused with who and when, nothing is
// written, and the window shows the other's name at the same level with
// the same row selected.
TEST_F(HostTest, AStaleRequestIsRefusedWithWhoAndWhenAndTheWindowCatchesUpInPlace) {
  DocumentSetRow crude = SetNamed("Crude unit");
  DocumentRow doc;
  for (const auto& d : store_->Documents())
    if (d.set_ref == crude.server_ref && !d.read_only && d.status == 1) doc = d;
  ASSERT_FALSE(doc.server_ref.empty());
  auto other = DemoStore::Open(path_);
  other->SetActor("author");
  size_t history = 0;
  Session(Role::Author, [&](frmDocManager& w) {
    Open(w, crude);
    other->RenameDocument(Now(*other, doc.server_ref), "Alpha");
    history = store_->History().size();
    Choose(w, Key(doc), "mnuDocRename");
    ASSERT_TRUE(List(w).UserEditLabel("Beta"));
    EXPECT_EQ(List(w).Item(Key(doc)).Text(), "Alpha");
    ASSERT_TRUE(List(w).SelectedItem());
    EXPECT_EQ(List(w).SelectedItem()->Key(), Key(doc));
    EXPECT_EQ(w.Get<controls::ImageCombo>("cbHierarchy").SelectedItem()->Key(), "#" + crude.server_ref);
    // Now that the window shows it, the rename goes through.
    Choose(w, Key(doc), "mnuDocRename");
    ASSERT_TRUE(List(w).UserEditLabel("Beta"));
    EXPECT_EQ(List(w).Item(Key(doc)).Text(), "Beta");
  });
  Strings boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
  EXPECT_NE(boxes[0].find("\"Alpha\" was changed by author at "), std::string::npos) << boxes[0];
  // The store names the row as it is now; the user knew it by another name.
  EXPECT_NE(boxes[0].find("This window showed \"Alpha\" as \"" + doc.name + "\"."), std::string::npos) << boxes[0];
  EXPECT_EQ(store_->FindDocument(doc.server_ref)->name, "Beta");
  EXPECT_EQ(store_->History().size(), history + 1);
}

TEST_F(HostTest, AnOpenThatCannotBeWrittenIsReportedAndNotRecorded) {
  DocumentRow doc = Loose(3);
  // Set before the session, on the stream the host is given, so the write fails when the document
  // is opened.
  out_.setstate(std::ios::badbit);  // as a closed pipe or a full disk leaves standard output
  int code = Session(Role::Reader, [&](frmDocManager& w) { EXPECT_TRUE(List(w).UserDoubleClickItem(Key(doc))); });
  EXPECT_EQ(code, 1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("could not be written to standard output"), std::string::npos) << Boxes()[0];
  // The last entry is still the store's creation: an Open is recorded only when its message was
  // written.
  EXPECT_EQ(store_->History().back().action, "Create store");
  EXPECT_FALSE(dm_->Window());
}

TEST_F(HostTest, NewOpensTheNewDocumentDialog) {
  dialog = [](frmDocNew& d) { EXPECT_TRUE(d.cmdCancel.UserClick()); };
  // The user function does nothing. The dialog comes from the flag given to Run, not from a click
  // on the toolbar.
  Session(Role::Author, [](frmDocManager&) {}, true);
  EXPECT_EQ(dialogs_, 1);
}

// A file locked by another program: the request waits, is refused naming
// the holder, and the session goes on; a file replaced under the window can
// no longer be written: the session ends. Nothing stored is lost.
TEST_F(HostTest, ALockedStoreIsExplainedAndAStoreThatCannotBeWrittenEndsTheSession) {
  DocumentRow doc = Loose(1);
  std::unique_ptr<OtherWriter> other;
  int code = Session(Role::Author, [&](frmDocManager& w) {
    other = std::make_unique<OtherWriter>(path_, "BEGIN IMMEDIATE");
    Choose(w, Key(doc), "mnuDocSubmit");
    EXPECT_TRUE(w.Visible());
    other.reset();
    DemoStore::Open(path_ + ".other");
    std::filesystem::rename(path_ + ".other", path_);
    Choose(w, Key(doc), "mnuDocSubmit");
    EXPECT_FALSE(w.Visible());
  });
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(host_->StoreFailed());
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_TRUE(Has(Boxes()[0], "locked by another program: another connection of this program")) << Boxes()[0];
  EXPECT_TRUE(Has(Boxes()[1], "was moved, replaced or deleted by another program")) << Boxes()[1];
  EXPECT_FALSE(dm_->Window());
}

TEST(DemoSessionTest, OptionsAndExitCodes) {
  const char* good[] = {"demo", "--store", "/x/s.db", "--role", "issuer", "--new", "--screenshot", "a.png"};
  std::string error;
  // The count includes the program's name, as in argv.
  auto o = ParseOptions(8, good, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->store, "/x/s.db");
  EXPECT_EQ(o->role, Role::Issuer);
  EXPECT_TRUE(o->new_document);
  EXPECT_EQ(o->screenshot, "a.png");
  // Refused are an unknown role, a missing or empty value, a stray word, a grant with no role or
  // an unknown one, a revoke with no store, and a grant together with a revoke.
  for (std::vector<const char*> bad : {std::vector<const char*>{"demo", "--role", "boss"},
                                       {"demo", "--store"}, {"demo", "--store", ""}, {"demo", "extra"},
                                       {"demo", "--store", "service=team", "--grant", "bob"},
                                       {"demo", "--store", "service=team", "--grant", "bob", "boss"},
                                       {"demo", "--revoke", "bob"},
                                       {"demo", "--store", "s", "--grant", "a", "reader", "--revoke", "b"}}) {
    EXPECT_FALSE(ParseOptions(static_cast<int>(bad.size()), bad.data(), &error));
    EXPECT_FALSE(error.empty());
  }

  // A store that cannot be opened: a clear message and a non-zero exit.
  ScratchFolder folder;
  std::ostringstream out, err;
  DemoOptions options;
  options.store = folder.File("missing/store.sqlite");
  EXPECT_EQ(RunDemo(options, headless::HeadlessPlatform::Create(), out, err), kExitStoreFailed);
  EXPECT_NE(err.str().find("does not exist"), std::string::npos) << err.str();
  // A folder missing from a path the user gave is not made, whereas the default path further down
  // has its folder created.
  EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));

  // A fresh path: the store is made and seeded, the window shown (and, with
  // no user on this platform, closed at once).
  options.store = folder.File("fresh.sqlite");
  err.str("");
  EXPECT_EQ(RunDemo(options, headless::HeadlessPlatform::Create(), out, err), kExitOk) << err.str();
  EXPECT_GE(DemoStore::Open(options.store)->Documents().size(), 30u);

  // The default store lives in the data folder, created when missing.
  std::string saved = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
  // Tells a variable that was unset from one that was set but empty, as saved is empty in both
  // cases.
  bool had = getenv("XDG_DATA_HOME") != nullptr;
  setenv("XDG_DATA_HOME", folder.File("data").c_str(), 1);
  // The environment is put back right after this call and before the checks, since a failed ASSERT
  // would return and leave the changed value to later tests.
  auto path = DefaultStorePath(&error);
  if (had)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  ASSERT_TRUE(path) << error;
  EXPECT_EQ(*path, folder.File("data") + "/docmanager-demo/store.sqlite");
  EXPECT_TRUE(std::filesystem::is_directory(folder.File("data") + "/docmanager-demo"));
}

// Renaming a row a colleague deleted meanwhile, and a name a colleague
// gave meanwhile: the box says what the colleague did, by name and in local
// time, never by an internal reference; a rename to the same name records
// nothing.
TEST_F(HostTest, ARefusedRenameSaysWhatTheColleagueDid) {
  DocumentRow gone = Loose(1), kept = Loose(2);
  auto other = DemoStore::Open(path_);
  other->SetActor("author");
  const size_t history = store_->History().size();
  Session(Role::Author, [&](frmDocManager& w) {
    other->DeleteDocuments({Now(*other, gone.server_ref)});
    Choose(w, Key(gone), "mnuDocRename");
    EXPECT_TRUE(List(w).UserEditLabel("Beta"));
    Choose(w, Key(kept), "mnuDocRename");
    EXPECT_TRUE(List(w).UserEditLabel(kept.name));
  });
  Strings boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
  EXPECT_TRUE(Has(boxes[0], "The document \"" + gone.name + "\" was deleted by author at ")) << boxes[0];
  EXPECT_FALSE(Has(boxes[0], gone.server_ref)) << boxes[0];
  EXPECT_FALSE(std::regex_search(boxes[0], std::regex("[0-9]T[0-9][0-9]:"))) << boxes[0];
  // Only the colleague's delete is in the history.
  EXPECT_EQ(store_->History().size(), history + 1);
  EXPECT_EQ(store_->FindDocument(kept.server_ref)->version, kept.version);
}

// A window on a PostgreSQL store whose server stops under it: the request
// is explained once, the window stays, and the next request after the
// server is back goes through.
class HostOnPgSessionTest : public HostTest {
 protected:
  void SetUp() override {
    // Skips before the base SetUp, so nothing is built for a test that cannot run.
    if (auto why = engine_.Unavailable(); !why.empty()) GTEST_SKIP() << why;
    HostTest::SetUp();
    // Replaces the SQLite store that the base class opened. This has to come before a Session,
    // which gives the store to a host.
    store_ = engine_.OpenAs(Role::Author);
  }
  void Control(const char* what) {
    // Runs the control command from the environment and waits for it, so the server has been told
    // to stop or start before the next request. Its output is thrown away.
    ASSERT_EQ(std::system((std::string(std::getenv("QN_TEST_PG_CTL")) + " " + what + " >/dev/null 2>&1").c_str()), 0);
  }
  PgEngine engine_;
};

TEST_F(HostOnPgSessionTest, AServerStoppedUnderTheWindowIsExplainedAndTheNextRequestWorks) {
  DocumentRow doc = Loose(1);
  int code = Session(Role::Author, [&](frmDocManager& w) {
    Control("stop -m fast");
    Choose(w, Key(doc), "mnuDocSubmit");
    EXPECT_TRUE(w.Visible());
    // Found under status 1: a server that is gone leaves the rows as they were, while a store that
    // fails in the SQLite test hides the window.
    EXPECT_TRUE(List(w).FindItem(Key(doc)));  // the window as it was
    Control("start");
    Choose(w, Key(doc), "mnuDocSubmit");
    EXPECT_TRUE(List(w).FindItem("#" + doc.server_ref + "#2"));
  });
  EXPECT_EQ(code, 0);
  Strings boxes = Boxes();
  // Two requests but one box: the second one worked without a message about the server's return.
  ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
  EXPECT_NE(boxes[0].find("cannot be reached"), std::string::npos) << boxes[0];
  EXPECT_EQ(store_->FindDocument(doc.server_ref)->status, 2);
  // The actor is the login here, not the role's name as on the SQLite store.
  EXPECT_EQ(store_->History().back().actor, "alice");
}

// Rights that change under an open window: a changed role holds from the
// next refresh (the window is offered what the new one may do, and its
// requests follow it); a role taken away is told once and ends the session;
// colleagues' changes raise no box on the way.
TEST_F(HostOnPgSessionTest, ARoleChangedOrTakenUnderAnOpenWindowHoldsAtTheNextRefresh) {
  auto admin = engine_.Open({});
  auto colleague = engine_.OpenAs(Role::Checker);
  DocumentRow doc = Loose(1);
  const std::string submitted = Loose(2).server_ref, checked = Loose(3).server_ref;
  auto privileges = [&] {
    xml::Node root = host_->ShownMessage()->DocumentElement();
    for (xml::Node c = root.FirstChild(); c; c.ToNextSibling())
      if (c.IsElementNamed("Document")) return c.GetAttribute("Privileges").value_or("");
    return std::string();
  };
  auto refreshed = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 300 && !done(); ++i) {
      host_->CheckForChanges();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  };
  int code = Session(Role::Author, [&](frmDocManager& w) {
    EXPECT_EQ(privileges(), std::to_string(PrivilegesOf(Role::Author)));
    admin->Grant("alice", Role::Reader);
    EXPECT_TRUE(refreshed([&] { return privileges() == std::to_string(PrivilegesOf(Role::Reader)); }));
    // The reader's window offers no rename, and the host refuses one.
    List(w).UserClickItem(Key(doc), controls::kRightButton);
    for (const auto& entry : LastMenu()) EXPECT_NE(entry, "mnuDocRename");
    // A colleague's change shows with no box.
    const int64_t before = host_->Refreshes();
    colleague->ChangeStatus(StatusStep::Withdraw, {Now(*colleague, submitted)});
    EXPECT_TRUE(refreshed([&] { return host_->Refreshes() > before; }));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    // Taken away: told once, and the window closes.
    admin->Revoke("alice");
    EXPECT_TRUE(refreshed([&] { return host_->StoreFailed(); }));
    colleague->ChangeStatus(StatusStep::Withdraw, {Now(*colleague, checked)});
    for (int i = 0; i < 20; ++i) host_->CheckForChanges();
  });
  EXPECT_EQ(code, kExitStoreFailed);
  Strings boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
  EXPECT_TRUE(Has(boxes[0], "The login alice has no role in the store")) << boxes[0];
  EXPECT_FALSE(dm_->Window());
}

// On PostgreSQL the role is the login's, given by the administrator; the
// command line cannot choose one.
TEST(HostOnPgTest, TheRoleIsTheLoginsAndTheCommandLineCannotChooseOne) {
  PgEngine engine;
  if (auto why = engine.Unavailable(); !why.empty()) GTEST_SKIP() << why;
  auto platform = headless::HeadlessPlatform::Create();
  auto install = platform->Install();
  auto run = [&](const std::vector<const char*>& args, std::string* err_text) {
    std::vector<const char*> argv{"docmanager-demo"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    auto options = ParseOptions(static_cast<int>(argv.size()), argv.data(), &error);
    EXPECT_TRUE(options) << error;
    std::ostringstream out, err;
    int code = options ? RunDemo(*options, platform, out, err) : -1;
    *err_text = out.str() + err.str();
    return code;
  };
  std::string text;
  const std::string admin = engine.Where(), alice = engine.As("alice"), rita = engine.As("rita");
  // The store is made only when asked.
  EXPECT_EQ(run({"--store", admin.c_str(), "--grant", "alice", "issuer"}, &text), kExitStoreFailed) << text;
  EXPECT_TRUE(Has(text, "holds no document store") && Has(text, "--create-store")) << text;
  EXPECT_EQ(run({"--store", admin.c_str(), "--create-store", "--grant", "alice", "issuer"}, &text), kExitOk) << text;
  EXPECT_TRUE(Has(text, "alice is now issuer")) << text;
  EXPECT_EQ(run({"--store", alice.c_str(), "--role", "author"}, &text), kExitUsage);
  EXPECT_TRUE(Has(text, "--role does not apply")) << text;
  // No role: explained on the terminal and in a box, exit 1.
  EXPECT_EQ(run({"--store", rita.c_str()}, &text), kExitStoreFailed);
  EXPECT_TRUE(Has(text, "The login rita has no role")) << text;
  bool boxed = false;
  for (const auto& r : platform->Records())
    if (auto* b = std::get_if<headless::MessageBoxRecord>(&r)) boxed |= Has(b->prompt, "The login rita has no role");
  EXPECT_TRUE(boxed);
  // With its role the window opens (and, with no user here, closes).
  EXPECT_EQ(run({"--store", alice.c_str()}, &text), kExitOk) << text;
  EXPECT_EQ(DemoStore::Open(alice)->LoginRole(), Role::Issuer);
  EXPECT_EQ(run({"--store", admin.c_str(), "--revoke", "alice"}, &text), kExitOk) << text;
  EXPECT_EQ(run({"--store", alice.c_str()}, &text), kExitStoreFailed);
}

}  // namespace
}  // namespace qn::demo::testing
