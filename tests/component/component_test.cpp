// The component as a host sees it: a test host creates it on the headless
// platform, loads workgroups, displays the window and plays the user.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

#include "browser/frmDocManager.h"
#include "component/Interruptions.h"
#include "component/QNDocManager.h"
#include "component/TestUser.h"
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

size_t BoxesOf(const HeadlessPlatform& platform) {
  size_t n = 0;
  for (const auto& r : platform.Records()) n += std::holds_alternative<MessageBoxRecord>(r);
  return n;
}

class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = std::make_unique<QNDocManager>(platform);
    manager->AddEventSink(host);
    std::string name = "WG";
    manager->Name(name);
  }
  void Load(const std::string& text) {
    Variant v(text);
    manager->LoadWorkgroup(v);
  }
  size_t Boxes() const { return BoxesOf(*platform); }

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
  auto nothing = InstallMessageBoxService(nullptr);
  auto own = HeadlessPlatform::Create();
  auto passing = HeadlessPlatform::Create();
  {
    std::optional<HeadlessPlatform::Installation> visit(passing->Install());
    QNDocManager manager(own);
    manager.UsePlatform(passing);
    GetMessageBoxService().ShowMessageBox("while visited", 0, "WG");
    EXPECT_EQ(BoxesOf(*passing), 1u);
    visit.reset();
    manager.UsePlatform(own);
    GetMessageBoxService().ShowMessageBox("back home", 0, "WG");
    EXPECT_EQ(BoxesOf(*own), 1u);
    EXPECT_EQ(BoxesOf(*passing), 1u);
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

// A message read ahead on another thread reports nothing there; its
// Refresh makes the same reports and shows the same rows as a Refresh of the
// message, keeping the selection, and it is shown once. No document is the
// format box, as for Refresh.
TEST_F(ComponentTest, AMessageReadAheadIsShownByItsRefreshAsTheMessageWouldBe) {
  Load(kMessage);
  // N1 twice: the reading reports the second.
  auto doc = xml::Document::Parse(
      "<Workgroup>"
      "<Document Name=\"Loose\" Status=\"1\" ServerReference=\"L1\" Privileges=\"3\"/>"
      "<Document Name=\"New\" Status=\"1\" ServerReference=\"N1\" Privileges=\"3\"/>"
      "<Document Name=\"Again\" Status=\"1\" ServerReference=\"N1\" Privileges=\"3\"/>"
      "</Workgroup>");
  auto rows = [](controls::ListView& list) {
    std::vector<std::string> out;
    for (int i = 1; i <= list.ItemCount(); ++i) out.push_back(std::string(list.Item(i).Key()) + " " + std::string(list.Item(i).Text()));
    return out;
  };
  platform->SetModalHandler([&](Form& form) {
    if (form.Name() != "frmDocManager") return;
    auto& list = manager->Window()->Get<controls::ListView>("lstElements");
    ASSERT_TRUE(list.UserClickItem("#L1#1"));
    recorder->logs.clear();
    manager->Refresh(doc);
    const std::vector<LogEntry> reported = recorder->logs;
    const std::vector<std::string> shown = rows(list);
    ASSERT_FALSE(reported.empty());

    std::shared_ptr<QNDocManager::ReadMessage> read;
    recorder->logs.clear();
    std::thread([&] { read = QNDocManager::ReadAhead(doc); }).join();
    EXPECT_TRUE(recorder->logs.empty());
    manager->Refresh(read);
    ASSERT_EQ(recorder->logs.size(), reported.size());
    for (size_t i = 0; i < reported.size(); ++i) {
      EXPECT_EQ(recorder->logs[i].procedure, reported[i].procedure);
      EXPECT_EQ(recorder->logs[i].description, reported[i].description);
    }
    EXPECT_EQ(rows(list), shown);
    EXPECT_EQ(manager->Workgroup()->Name(), "WG");
    ASSERT_EQ(list.SelectedItems().size(), 1u);
    EXPECT_EQ(list.SelectedItems()[0]->Key(), "#L1#1");
    EXPECT_EQ(ErrorNumberOf([&] { manager->Refresh(read); }), 91);

    auto held = manager->Workgroup();
    const size_t boxes = Boxes();
    std::shared_ptr<QNDocManager::ReadMessage> none;
    std::thread([&] { none = QNDocManager::ReadAhead(nullptr); }).join();
    EXPECT_EQ(Boxes(), boxes);
    EXPECT_EQ(ErrorNumberOf([&] { manager->Refresh(none); }), 0);
    EXPECT_EQ(Boxes(), boxes + 1);
    EXPECT_EQ(manager->Workgroup(), held);
    manager->UnloadForm();
  });
  manager->Display();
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

// A Display in the wrong order still shows the window, and says what is
// missing once, to the error service only; the right order, and a Display
// from inside the shown window, say nothing of it.
TEST_F(ComponentTest, DisplayInTheWrongOrderShowsTheWindowAndReportsWhy) {
  struct Case {
    const char* what;
    std::function<void(QNDocManager&)> before;
    const char* report;  // nullptr: no call-order report
  };
  const Case cases[] = {
      {"no load", [](QNDocManager&) {}, "before any LoadWorkgroup succeeded"},
      {"only a refused load", [](QNDocManager& m) { Variant bad("<Workgroup"); m.LoadWorkgroup(bad); },
       "before any LoadWorkgroup succeeded"},
      {"Name never set", [](QNDocManager& m) { Variant v(kMessage); m.LoadWorkgroup(v); }, "has no name"},
      {"Name after the load",
       [](QNDocManager& m) {
         std::string early = "Early", late = "Late";
         m.Name(early);
         Variant v(kMessage);
         m.LoadWorkgroup(v);
         m.Name(late);
       },
       "shows the workgroup named \"Early\" until the next LoadWorkgroup or Refresh"},
      {"the right order",
       [](QNDocManager& m) {
         std::string name = "WG";
         m.Name(name);
         Variant v(kMessage);
         m.LoadWorkgroup(v);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorder->logs.clear();
    QNDocManager fresh(platform);
    c.before(fresh);
    int shows = 0;
    platform->SetModalHandler([&](Form& form) {
      if (form.Name() != "frmDocManager") return;
      ++shows;
      fresh.Display();  // from inside: error 400, and no second call-order report
      fresh.UnloadForm();
    });
    fresh.Display();
    EXPECT_EQ(shows, 1);
    size_t order_reports = 0;
    for (const LogEntry& log : recorder->logs) {
      if (log.procedure != "QNDocManager::Display") continue;
      ++order_reports;
      EXPECT_EQ(log.number, QNDocManager::kCallOrder);
      EXPECT_EQ(log.source, "projDocManager.QNDocManager");
      ASSERT_NE(c.report, nullptr) << log.description;
      EXPECT_NE(log.description.find(c.report), std::string::npos) << log.description;
    }
    EXPECT_EQ(order_reports, c.report ? 1u : 0u);
    EXPECT_EQ(recorder->logs.back().number, 400);
  }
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

// ---- Misuse refused

// Every member called from a thread other than the manager's is refused
// with kWrongThread and changes nothing, while Display runs as before it.
TEST_F(ComponentTest, CallsFromAnotherThreadAreRefused) {
  Load(kMessage);
  auto held = manager->Workgroup();
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"Refresh", [&] {
         auto doc = xml::Document::Parse("<Workgroup/>");
         manager->Refresh(doc);
       }},
      {"LoadWorkgroup", [&] { Load("<Workgroup/>"); }},
      {"Display", [&] { manager->Display(); }},
      {"UnloadForm", [&] { manager->UnloadForm(); }},
      {"AllowCreate", [&] { (void)manager->AllowCreate(); }},
      {"CurrentSelectionXML", [&] { manager->CurrentSelectionXML(Variant("<DocumentSet ServerReference=\"S1\"/>")); }},
      {"Name", [&] {
         std::string name = "Other";
         manager->Name(name);
       }},
      {"UserBusy", [&] { (void)manager->UserBusy(); }},
      {"AddEventSink", [&] { manager->AddEventSink(std::make_shared<Host>()); }},
  };
  auto from_another_thread = [&](const std::function<void()>& call) {
    int number = 0;
    std::string description;
    std::thread([&] {
      try {
        call();
      } catch (const Error& e) {
        number = e.Number();
        description = e.Description();
      }
    }).join();
    EXPECT_NE(description.find("thread other than the one that created it"), std::string::npos) << description;
    return number;
  };
  bool shown = false;
  platform->SetModalHandler([&](Form& form) {
    if (form.Name() != "frmDocManager") return;
    shown = true;
    for (const auto& [name, call] : calls) {
      SCOPED_TRACE(name);
      EXPECT_EQ(from_another_thread(call), QNDocManager::kWrongThread);
    }
    EXPECT_TRUE(manager->Window()->IsShown());
    EXPECT_EQ(manager->Workgroup(), held);
  });
  const size_t reports = recorder->logs.size();
  manager->Display();
  EXPECT_TRUE(shown);
  EXPECT_EQ(recorder->logs.size(), reports);  // refused, not reported
  // And while nothing is shown.
  EXPECT_EQ(from_another_thread([&] { (void)manager->DocNameFilter(); }), QNDocManager::kWrongThread);
  EXPECT_EQ(manager->Workgroup(), held);
}

// A handler may destroy the manager: the window closes, Display returns, and
// nothing of the manager is read afterwards (the sanitized build proves it).
TEST_F(ComponentTest, TheManagerDestroyedInsideItsOwnEventEndsDisplay) {
  for (const char* where : {"event", "modal run"}) {
    SCOPED_TRACE(where);
    manager.reset();  // each round its own manager, made as the fixture makes it
    SetUp();
    Load(kMessage);
    const bool in_event = std::string(where) == "event";
    auto second = std::make_shared<Host>();
    manager->AddEventSink(second);
    std::weak_ptr<frmDocManager> window;
    host->on_event = [&](DocManagerEvent id) {
      if (id == DocManagerEvent::Cancel && in_event) manager.reset();
    };
    platform->SetModalHandler([&](Form& form) {
      if (form.Name() != "frmDocManager") return;
      window = manager->Window();
      if (in_event) {
        ASSERT_TRUE(manager->Window()->Get<controls::CommandButton>("cmdCancel").UserClick());
      } else {
        manager.reset();
      }
    });
    QNDocManager* raw = manager.get();
    raw->Display();  // returns
    EXPECT_FALSE(manager);
    EXPECT_TRUE(window.expired());
    // The other sink still had the event it was handed.
    EXPECT_EQ(second->events.size(), in_event ? 1u : 0u);
    // The manager's message boxes went with it.
    EXPECT_EQ(dynamic_cast<InterruptionCounter*>(&GetMessageBoxService()), nullptr);
  }
}

// Whatever escapes a host's handler is reported as the host's failure; the
// other sinks still get the event and the window carries on.
TEST_F(ComponentTest, AnExceptionEscapingASinkIsReportedAsTheHostsAndTheWindowCarriesOn) {
  struct Case {
    const char* name;
    std::function<void()> thrower;
    int32_t number;
    const char* source;
    const char* description;
  };
  const std::vector<Case> cases = {
      {"the host's qn::Error", [] { throw Error(1234, "no store", "PlantHost"); }, 1234, "PlantHost", "no store"},
      {"a qn::Error without a source", [] { throw Error(5, "bad"); }, 5, "event sink", "bad"},
      {"std::runtime_error", [] { throw std::runtime_error("disk full"); }, static_cast<int32_t>(0x80004005u),
       "event sink", "the event sink failed: disk full"},
      {"not an exception", [] { throw 42; }, static_cast<int32_t>(0x80004005u), "event sink",
       "the event sink threw an exception that is not a std::exception"},
  };
  Load(kMessage);
  auto second = std::make_shared<Host>();
  manager->AddEventSink(second);
  const Case* current = nullptr;
  host->on_event = [&](DocManagerEvent id) {
    if (id == DocManagerEvent::OpenDocument) current->thrower();
  };
  platform->SetModalHandler([&](Form& form) {
    if (form.Name() != "frmDocManager") return;
    auto window = manager->Window();
    auto& list = window->Get<controls::ListView>("lstElements");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      current = &c;
      const size_t seen = second->events.size();
      recorder->logs.clear();
      ASSERT_TRUE(list.UserDoubleClickItem("#L1#1"));
      ASSERT_EQ(second->events.size(), seen + 1);
      EXPECT_EQ(second->events.back().id, DocManagerEvent::OpenDocument);
      ASSERT_EQ(recorder->logs.size(), 1u);
      EXPECT_EQ(recorder->logs[0].procedure, "QNDocManagerEvents.OpenDocument");
      EXPECT_EQ(recorder->logs[0].source, c.source);
      EXPECT_EQ(recorder->logs[0].description, c.description);
      EXPECT_EQ(recorder->logs[0].number, c.number);
      EXPECT_TRUE(window->IsShown());
      EXPECT_FALSE(manager->UserBusy());
    }
    // Still working: Cancel reaches the host.
    ASSERT_TRUE(window->Get<controls::CommandButton>("cmdCancel").UserClick());
    EXPECT_EQ(second->events.back().id, DocManagerEvent::Cancel);
    manager->UnloadForm();
  });
  manager->Display();
}

// After UnloadForm the members that need the window say that it is gone,
// and Refresh leaves the workgroup as it was.
TEST_F(ComponentTest, CallsAfterTheWindowIsGoneSaySo) {
  Load(kMessage);
  auto held = manager->Workgroup();
  manager->UnloadForm();
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"AllowCreate get", [&] { (void)manager->AllowCreate(); }},
      {"AllowCreate put", [&] {
         bool b = false;
         manager->AllowCreate(b);
       }},
      {"DocNameFilter", [&] { (void)manager->DocNameFilter(); }},
      {"DocStatusFilter", [&] { (void)manager->DocStatusFilter(); }},
      {"CurrentSelectionXML", [&] { (void)manager->CurrentSelectionXML(); }},
      {"Refresh", [&] {
         auto doc = xml::Document::Parse("<Workgroup/>");
         manager->Refresh(doc);
       }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 91);
      EXPECT_NE(e.Description().find("UnloadForm"), std::string::npos) << e.Description();
      EXPECT_EQ(e.Source(), "QNDocManager");
    }
  }
  EXPECT_EQ(manager->Workgroup(), held);
  // The trapping members report the same words.
  recorder->logs.clear();
  manager->UnloadForm();
  ASSERT_EQ(recorder->logs.size(), 1u);
  EXPECT_NE(recorder->logs[0].description.find("window is gone"), std::string::npos);
}

// The C++ test user: the test may let it go inside its own OnShown (the run
// that called it keeps it), and what a user could not do is refused.
TEST(ComponentTestUser, RefusesWhatAUserCannotDoAndMayGoInsideItsOwnShow) {
  auto user = std::make_unique<TestUser>();
  QNDocManager manager(user->Platform());
  std::string name = "WG";
  manager.Name(name);
  Variant message{std::string(kMessage)};
  manager.LoadWorkgroup(message);
  bool shown = false;
  user->OnShown([&](const std::string& form) {
    shown = true;
    EXPECT_EQ(form, "frmDocManager");
    EXPECT_EQ(user->FormName(), "frmDocManager");
    EXPECT_EQ(user->RowCount(), 2);
    for (const auto& refused : std::vector<std::function<void()>>{
             [&] { user->ClickRow("#NOPE#1"); }, [&] { user->Click("cmdNope"); },
             [&] { user->Key("f13"); }, [&] { (void)user->RowKey(3); }, [&] { (void)user->Enabled("nothing"); }}) {
      const int number = ErrorNumberOf(refused);
      EXPECT_TRUE(number == 5 || number == 9) << number;
    }
    user.reset();
  });
  manager.Display();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(user);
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
