// The component as a host sees it: a test host creates it on the headless
// platform, loads workgroups, displays the window and plays the user.
#include <gtest/gtest.h>

#include <optional>

#include "browser/frmDocManager.h"
#include "component/QNDocManager.h"
#include "model/QNWorkgroupElement.h"
#include "platform/ErrorService.h"
#include "platform/controls/CommandButton.h"
#include "platform/controls/ListView.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tests/support/Recording.h"
#include "tests/support/RecordingHost.h"

namespace qn {
namespace {

using controls::Form;
using headless::HeadlessPlatform;
using headless::MessageBoxRecord;

// Most tests build a fresh manager on their own installed headless platform, give it this message
// or a broken one, and judge the outcome from the recorded boxes, the recorder's logs and traces,
// or the host's events. Tests of the open window set a modal handler before calling Display, since
// the handler runs while Display is still on the stack; checks after Display see what is left once
// the window is done. The message holds one loose document, L1, and the set S1 with D1 and D2.
constexpr const char* kMessage =
    "<?xml version=\"1.0\"?>"
    "<Workgroup>"
    "<Document Name=\"Loose\" Status=\"1\" ServerReference=\"L1\" Privileges=\"3\"/>"
    "<DocumentSet Name=\"Pumps\" ServerReference=\"S1\">"
    "<Document Name=\"Pump A\" Status=\"1\" ServerReference=\"D1\" Parent=\"S1\" Privileges=\"3\"/>"
    "<Document Name=\"Pump B\" Status=\"2\" ServerReference=\"D2\" Parent=\"S1\" Privileges=\"3\"/>"
    "</DocumentSet>"
    "</Workgroup>";

using Recorder = testing::RecordingErrorService;
using testing::ErrorNumberOf;

using Host = testing::RecordingHost;

// Member order matters here. Members are destroyed in reverse, so the manager goes first, while
// the host, the platform's installation and the recording error service are still in place.
class ComponentTest : public ::testing::Test {
 protected:
  // Runs after the members are constructed, so the platform is already installed when the manager
  // is made. The name is set before any load, which lets tests expect "WG" on a loaded workgroup.
  void SetUp() override {
    manager = std::make_unique<QNDocManager>(platform);
    manager->AddEventSink(host);
    std::string name = "WG";
    manager->Name(name);
  }
  // Hands the message over as text. A refused message comes back as one more box, not as an error
  // from this call, so callers compare Boxes() before and after.
  void Load(const std::string& text) {
    Variant v(text);
    manager->LoadWorkgroup(v);
  }
  // Other kinds of record share the list, so only message boxes are counted. The total grows over
  // the platform's whole life; compare differences unless nothing has been shown yet.
  size_t Boxes() const {
    size_t n = 0;
    for (const auto& r : platform->Records()) n += std::holds_alternative<MessageBoxRecord>(r);
    return n;
  }

  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  ScopedErrorService scope{recorder};
  std::shared_ptr<HeadlessPlatform> platform = HeadlessPlatform::Create();
  // The platform stays installed for as long as this handle lives, so it must be kept as a member
  // and not dropped as a temporary.
  HeadlessPlatform::Installation installation = platform->Install();
  std::shared_ptr<Host> host = std::make_shared<Host>();
  std::unique_ptr<QNDocManager> manager;
};

// A manager made while another platform answered the boxes (a test user's,
// say) takes them back when it returns to its own platform after that one
// has gone, and gives them back to the default when it goes.
TEST(ComponentBoxes, AManagerBackOnItsOwnPlatformAnswersTheBoxesAgain) {
  // Takes out whatever box service was installed and keeps it, so that the default is what remains
  // at the end; the last line of the test puts it back.
  auto nothing = InstallMessageBoxService(nullptr);
  auto own = HeadlessPlatform::Create();
  auto passing = HeadlessPlatform::Create();
  {
    // Held in an optional so that the installation can be ended midway, while the manager still
    // points at that platform.
    std::optional<HeadlessPlatform::Installation> visit(passing->Install());
    QNDocManager manager(own);
    manager.UsePlatform(passing);
    EXPECT_EQ(&GetMessageBoxService(), passing.get());
    visit.reset();
    // By now the passing installation is gone, so the manager cannot rely on it to restore
    // anything and must put its own platform in place.
    manager.UsePlatform(own);
    EXPECT_EQ(&GetMessageBoxService(), own.get());
  }
  EXPECT_NE(dynamic_cast<DefaultMessageBoxService*>(&GetMessageBoxService()), nullptr);
  InstallMessageBoxService(std::move(nothing));
}

TEST_F(ComponentTest, BadWorkgroupInputShowsTheFormatMessageOnceAndKeepsTheWorkgroup) {
  Load(kMessage);
  auto loaded = manager->Workgroup();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Name(), "WG");
  // Three different ways to be wrong: a value that is neither text nor object, an object of the
  // wrong class, and text that breaks off inside a tag.
  Variant number(int32_t{42});
  Variant not_a_document(std::make_shared<QNWorkgroupElement>());
  Variant malformed("<Workgroup><Document");
  for (Variant* bad : {&number, &not_a_document, &malformed}) {
    size_t before = Boxes();
    manager->LoadWorkgroup(*bad);
    EXPECT_EQ(Boxes(), before + 1);
    // Compares pointers, so the same workgroup object must survive, not an equal copy.
    EXPECT_EQ(manager->Workgroup(), loaded);
  }
  // std::get throws if the newest record is not a message box, so this also checks that nothing
  // else was recorded after it.
  const auto& box = std::get<MessageBoxRecord>(platform->Records().back());
  EXPECT_EQ(box.prompt, "XML message passed to Document Manger is not in the correct format or type");
  EXPECT_EQ(box.title, "Document Manager");
  EXPECT_EQ(box.buttons, 1);
}

TEST_F(ComponentTest, LoadedWorkgroupIsNamedByTheComponent) {
  auto doc = xml::Document::Parse(kMessage);
  Variant v(doc);
  manager->LoadWorkgroup(v);
  ASSERT_TRUE(manager->Workgroup());
  // The message gives its Workgroup element no Name attribute, so "WG" can only come from the
  // manager.
  EXPECT_EQ(manager->Workgroup()->Name(), "WG");
  // Only Loose counts here; Pump A and Pump B belong to the set.
  EXPECT_EQ(manager->Workgroup()->Documents()->Count(), 1);
  EXPECT_EQ(manager->Workgroup()->DocumentSets()->Count(), 1);
  EXPECT_EQ(manager->CurrentFilter(), "");
}

TEST_F(ComponentTest, RefreshWithoutAnyLoadFailsToTheHost) {
  auto bad = xml::DocumentPtr();
  // A null document with no workgroup to fall back on both shows a box and raises an error to the
  // caller. The same call further down, with a workgroup held, raises none.
  EXPECT_NE(ErrorNumberOf([&] { manager->Refresh(bad); }), 0);
  EXPECT_EQ(Boxes(), 1u);
  // With a workgroup held, a bad message keeps and redisplays it.
  Load(kMessage);
  auto held = manager->Workgroup();
  std::string renamed = "Renamed";
  manager->Name(renamed);
  EXPECT_EQ(ErrorNumberOf([&] { manager->Refresh(bad); }), 0);
  EXPECT_EQ(manager->Workgroup(), held);
  EXPECT_EQ(held->Name(), "Renamed");
}

TEST_F(ComponentTest, DisplayRunsModallyAndUnloadFromInsideEndsIt) {
  Load(kMessage);
  int shows = 0;
  std::shared_ptr<frmDocManager> first;
  platform->SetModalHandler([&](Form& form) {
    if (form.Name() != "frmDocManager") return;
    ++shows;
    // Keeping this reference holds the window object alive after the manager lets go of it. It
    // also makes the later comparison sound, because a new window cannot be given the address of
    // one that still exists.
    first = manager->Window();
    EXPECT_TRUE(first->IsShown());
    EXPECT_EQ(manager->DocStatusFilter(), "Current");
    manager->UnloadForm();
    EXPECT_FALSE(manager->Window());
    // The window that ran this code is still alive for the rest of the call.
    EXPECT_FALSE(first->IsShown());
  });
  manager->Display();
  EXPECT_EQ(shows, 1);
  // With no window held, members that read from the window raise error 91 instead of answering a
  // default.
  EXPECT_EQ(ErrorNumberOf([&] { manager->AllowCreate(); }), 91);
  EXPECT_EQ(ErrorNumberOf([&] { manager->DocNameFilter(); }), 91);

  // A second Display shows a fresh window with its own defaults.
  bool allow = false;
  platform->SetModalHandler([&](Form& form) {
    if (form.Name() != "frmDocManager") return;
    ++shows;
    EXPECT_NE(manager->Window(), first);
    allow = manager->AllowCreate();
  });
  manager->Display();
  EXPECT_EQ(shows, 2);
  EXPECT_TRUE(allow);
}

TEST_F(ComponentTest, SecondDisplayFromInsideReloadsAndReportsTheShow) {
  Load(kMessage);
  platform->SetModalHandler([&](Form& form) {
    if (form.Name() != "frmDocManager") return;
    auto window = manager->Window();
    // Moves the window into the set first; otherwise the check for the workgroup level would pass
    // even if the inner Display had reset nothing.
    window->SetDocContainer("S1");
    manager->Display();  // steps 2 to 6 again: back at the workgroup level
    EXPECT_EQ(window->CurrentContainer(), manager->Workgroup());
  });
  // The inner call's failure to show is logged and not raised into the handler, so the outer
  // Display returns normally and the log can be read afterwards.
  manager->Display();
  ASSERT_FALSE(recorder->logs.empty());
  EXPECT_EQ(recorder->logs.back().procedure, "Display");
  EXPECT_EQ(recorder->logs.back().source, "projDocManager.QNDocManager");
  EXPECT_EQ(recorder->logs.back().number, 400);
}

TEST_F(ComponentTest, SelectionMessagesBothWays) {
  manager->AllowAllDocumentStatii(true);  // D2 is Submitted: list every status
  Load(kMessage);
  platform->SetModalHandler([&](Form& form) {
    if (form.Name() != "frmDocManager") return;
    auto window = manager->Window();
    // The first row in name order (sets first) is selected after a rebuild.
    Variant got = manager->CurrentSelectionXML();
    auto doc = got.ObjectAs<xml::Document>();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Xml(), "<DocumentSet Name=\"Pumps\" ServerReference=\"S1\"/>");
    // The caller gets the bare element, without the set's documents, while the trace carries the
    // same element wrapped in Selection.
    EXPECT_EQ(recorder->traces.back(),
              "<Selection><DocumentSet Name=\"Pumps\" ServerReference=\"S1\"/></Selection>");

    // A document of a set, named by text: its level opens and it is selected.
    manager->CurrentSelectionXML(Variant("<Document ServerReference=\"D2\" Status=\"2\" Parent=\"S1\"/>"));
    // The cast yields null for a workgroup, so a non-null result already shows that a set's level
    // was opened.
    auto set = std::dynamic_pointer_cast<QNDocSetElement>(window->CurrentContainer());
    ASSERT_TRUE(set);
    EXPECT_EQ(set->ServerReference(), "S1");
    auto one = manager->CurrentSelectionXML().ObjectAs<xml::Document>();
    ASSERT_TRUE(one);
    EXPECT_EQ(one->DocumentElement().GetAttribute("ServerReference"), "D2");

    // A document element without Parent: the workgroup level.
    auto message = xml::Document::Parse("<Document ServerReference=\"L1\" Status=\"1\"/>");
    manager->CurrentSelectionXML(xml::ToVariant(message->DocumentElement()));
    EXPECT_EQ(window->CurrentContainer(), manager->Workgroup());

    // Wrong kinds: reported, the window left alone or moved to the workgroup.
    size_t before = recorder->logs.size();
    manager->CurrentSelectionXML(Variant(int32_t{3}));
    // Refused with error 13, although the root element of this same document was accepted above.
    manager->CurrentSelectionXML(Variant(message));  // a document, not an element
    manager->CurrentSelectionXML(Variant("<Other/>"));
    manager->CurrentSelectionXML(Variant("not xml"));
    // Stops the test here if a log entry is missing, since the lines below index up to before + 3.
    ASSERT_EQ(recorder->logs.size(), before + 4);
    EXPECT_EQ(recorder->logs[before].description, "Unrecognised argument type");
    EXPECT_EQ(recorder->logs[before].source, "projDocManager");
    EXPECT_EQ(recorder->logs[before + 1].number, 13);
    EXPECT_EQ(recorder->logs[before + 2].description, "Unrecognised argument type: XML element Other");
    for (size_t i = before; i < before + 4; ++i)
      EXPECT_EQ(recorder->logs[i].procedure, "QNDocManager::CurrentSelectionXML");
    manager->UnloadForm();
  });
  manager->Display();
}

TEST_F(ComponentTest, MalformedMessagesAreRefusedWithTheParserReasonTraced) {
  Load(kMessage);
  auto held = manager->Workgroup();
  ASSERT_TRUE(held);
  // Each of these was once read as a workgroup.
  for (const char* bad : {"<Workgroup><Document Name=\"a&foo;\" ServerReference=\"X\"/></Workgroup>",
                          "<Workgroup><Document Name=\"a&b\" ServerReference=\"X\"/></Workgroup>",
                          "<Workgroup><Document ServerReference=\"R&#0;X\"/></Workgroup>",
                          "<?xml encoding=\"UTF-8\"?><Workgroup/>",
                          "<Workgroup>\xff</Workgroup>"}) {
    // In order, the inputs hold an undefined entity, a bare ampersand, a reference to character 0,
    // an XML declaration without a version, and a byte that is not valid UTF-8. The scoped trace
    // names the input that failed.
    SCOPED_TRACE(bad);
    const size_t boxes = Boxes();
    // Cleared on each pass so that the single trace expected below must come from this load.
    recorder->traces.clear();
    Load(bad);
    EXPECT_EQ(Boxes(), boxes + 1);
    EXPECT_EQ(manager->Workgroup(), held);
    ASSERT_EQ(recorder->traces.size(), 1u);
    // Finding the text at position 0 makes this a prefix test; the column and the parser's reason
    // may vary.
    EXPECT_EQ(recorder->traces[0].rfind("QNDocManager::LoadWorkGroup: the message does not parse: line 1, column ", 0),
              0u)
        << recorder->traces[0];
  }

  // The selection put does not act on a message that does not parse.
  platform->SetModalHandler([&](Form& form) {
    if (form.Name() != "frmDocManager") return;
    auto window = manager->Window();
    recorder->traces.clear();
    // Apart from the bare ampersand in Parent, this names a real document of the set, so staying
    // at the workgroup level shows the message was not acted on.
    manager->CurrentSelectionXML(Variant("<Document ServerReference=\"D2\" Status=\"2\" Parent=\"S&1\"/>"));
    EXPECT_EQ(window->CurrentContainer(), manager->Workgroup());
    ASSERT_FALSE(recorder->traces.empty());
    EXPECT_NE(recorder->traces[0].find("line 1, column"), std::string::npos) << recorder->traces[0];
    ASSERT_FALSE(recorder->logs.empty());
    EXPECT_EQ(recorder->logs.back().number, 91);
    manager->UnloadForm();
  });
  manager->Display();
}

TEST_F(ComponentTest, NothingSelectedAnswersNothingAndTracesAnEmptySelection) {
  // No workgroup: the Look-in box and the list stay empty.
  platform->SetModalHandler([&](Form& form) {
    if (form.Name() != "frmDocManager") return;
    Variant got = manager->CurrentSelectionXML();
    EXPECT_TRUE(got.IsNothing());
    EXPECT_EQ(recorder->traces.back(), "<Selection/>");
  });
  manager->Display();
}

TEST_F(ComponentTest, SystemCloseReturnsFromDisplayWithoutAnEvent) {
  Load(kMessage);
  platform->SetModalHandler([&](Form& form) {
    if (form.Name() == "frmDocManager") {
      EXPECT_TRUE(form.UserClose());
    }
  });
  manager->Display();
  EXPECT_TRUE(host->events.empty());
  // Unlike UnloadForm, which leaves Window() empty, a close by the user only hides the window.
  ASSERT_TRUE(manager->Window());  // the window object stays held
  EXPECT_FALSE(manager->Window()->IsShown());
}

TEST_F(ComponentTest, PrintAndPublishReachTheHostUnderTheirOwnDispatchIds) {
  Load(kMessage);
  platform->SetModalHandler([&](Form& form) {
    if (form.Name() != "frmDocManager") return;
    auto& list = manager->Window()->Get<controls::ListView>("lstElements");
    // The row key matches the loose document's server reference, L1, and its status, 1.
    ASSERT_TRUE(list.UserClickItem("#L1#1"));
    ASSERT_TRUE(manager->Window()->Get<controls::CommandButton>("cmdPrint").UserClick());
    // The choice must be queued before the right click, because the menu is answered during that
    // click.
    platform->QueueMenuChoice("mnuDocPublish");
    ASSERT_TRUE(list.UserClickItem("#L1#1", controls::kRightButton));
    ASSERT_TRUE(manager->Window()->Get<controls::CommandButton>("cmdCancel").UserClick());
  });
  manager->Display();
  const std::string loose_selection = "<Selection><Document Name=\"Loose\"";
  const auto& seen = host->events;
  // Print, publish and cancel give one event each, with ids 12, 13 and 14 in that order. Only
  // cancel carries no argument.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(static_cast<int>(seen[0].id), 12);
  EXPECT_EQ(seen[0].Xml().rfind(loose_selection, 0), 0u) << seen[0].Xml();
  EXPECT_EQ(static_cast<int>(seen[1].id), 13);
  // Both events describe the same selected row, so their payloads must be identical.
  EXPECT_EQ(seen[1].Xml(), seen[0].Xml());
  EXPECT_EQ(static_cast<int>(seen[2].id), 14);
  EXPECT_FALSE(seen[2].has_argument);
}

TEST(ComponentServices, TheCaseCatalogFactoryIsPutBackWhenTheComponentGoes) {
  auto platform = HeadlessPlatform::Create();
  auto installed = platform->Install();
  int asked = 0;
  {
    QNDocManager dm(platform);
    // The two factories add different amounts, so the total tells which ran: 1 for the first, 10
    // for the second, 11 for both. Both return null, and ErrorNumberOf absorbs any error that
    // follows from it.
    dm.SetCaseCatalogFactory([&] { return ++asked, std::shared_ptr<CaseCatalog>(); });
    dm.SetCaseCatalogFactory([&] { return asked += 10, std::shared_ptr<CaseCatalog>(); });
    (void)ErrorNumberOf([] { (void)CreateCaseCatalog(); });
    EXPECT_EQ(asked, 10);  // the latest factory is the one asked
  }
  // None was installed before: none is asked now, and creating one fails.
  EXPECT_EQ(ErrorNumberOf([] { (void)CreateCaseCatalog(); }), 429);
  // Still 10, so the manager's factory was not called after the manager was destroyed.
  EXPECT_EQ(asked, 10);
}

}  // namespace
}  // namespace qn
