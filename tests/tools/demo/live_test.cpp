// A window on either engine follows another person's change through the
// store's own notices, and a request made from a view that an open menu
// kept from refreshing is refused with who changed the row and when.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "browser/frmDocManager.h"
#include "platform/ErrorService.h"
#include "platform/controls/ListView.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tests/support/Recording.h"
#include "tests/tools/demo/store_engines.h"
#include "tools/demo/DemoHost.h"

namespace qn::demo::testing {
namespace {

class LiveWindow : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    engine_ = MakeEngine(GetParam());
    if (auto why = engine_->Unavailable(); !why.empty()) GTEST_SKIP() << why;
    store_ = engine_->Open({});
    other_ = engine_->OpenAs(Role::Author);
  }
  void TearDown() override {
    dm_.reset();
    InstallCaseCatalogFactory(nullptr);
  }
  // The event loop's turns until the window shows a row named name (notices
  // on a server come a moment later than the commit).
  bool Shows(controls::ListView& list, const std::string& name) {
    for (int i = 0; i < 300; ++i) {
      host_->CheckForChanges();
      for (const auto& item : list.Items())
        if (item->Text() == name) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  Target Now(const std::string& ref) { return {ref, other_->FindDocument(ref)->version}; }

  std::shared_ptr<headless::HeadlessPlatform> platform_ = headless::HeadlessPlatform::Create();
  headless::HeadlessPlatform::Installation install_ = platform_->Install();
  std::shared_ptr<qn::testing::RecordingErrorService> errors_ = std::make_shared<qn::testing::RecordingErrorService>();
  ScopedErrorService scoped_{errors_};
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<DemoStore> store_, other_;
  std::unique_ptr<QNDocManager> dm_;
  std::shared_ptr<DemoHost> host_;
  std::ostringstream out_;
};

TEST_P(LiveWindow, FollowsOthersAndRefusesWhatAStaleViewAsks) {
  DocumentRow current;
  for (const auto& d : store_->Documents())
    if (d.set_ref.empty() && d.status == 1 && !d.read_only) current = d;
  ASSERT_FALSE(current.server_ref.empty());
  const std::string key = "#" + current.server_ref + "#1";

  dm_ = std::make_unique<QNDocManager>(platform_);
  host_ = std::make_shared<DemoHost>(*store_, Role::Author, platform_, out_);
  host_->Attach(*dm_);
  platform_->SetModalHandler([&](controls::Form& form) {
    if (form.Name() != "frmDocManager") return;
    auto& list = static_cast<frmDocManager&>(form).Get<controls::ListView>("lstElements");
    other_->RenameDocument(Now(current.server_ref), "Renamed by a colleague");
    EXPECT_TRUE(Shows(list, "Renamed by a colleague"));
    // A client going around the store's own requests counts too.
    ASSERT_TRUE(engine_->Raw("UPDATE documents SET revision = 'R7' WHERE server_ref = '" + current.server_ref + "'"));
    host_->CheckForChanges();
    EXPECT_TRUE(Shows(list, "Renamed by a colleague"));

    // The menu keeps the view as it was; Submit is asked of the old row.
    ASSERT_TRUE(list.UserClickItem(key));
    platform_->SetRecordHook([&](const headless::Record& r) {
      if (!std::holds_alternative<headless::PopupRecord>(r)) return;
      other_->RenameDocument(Now(current.server_ref), "Renamed under the menu");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      host_->CheckForChanges();
    });
    platform_->QueueMenuChoice("mnuDocSubmit");
    ASSERT_TRUE(list.UserClickItem(key, controls::kRightButton));
    platform_->SetRecordHook(nullptr);
    std::string refusal;
    for (const auto& r : platform_->Records())
      if (auto* b = std::get_if<headless::MessageBoxRecord>(&r)) refusal = b->prompt;
    EXPECT_NE(refusal.find("was changed by " + engine_->ActorOf(Role::Author) + " at "), std::string::npos)
        << refusal;
    EXPECT_EQ(other_->FindDocument(current.server_ref)->status, 1);  // nothing written
    EXPECT_TRUE(list.FindItem(key));
    EXPECT_EQ(list.Item(key).Text(), "Renamed under the menu");  // the window shows the store now
    dm_->UnloadForm();
  });
  EXPECT_EQ(host_->Run(false), 0);
}

// After each own change the host mends the message it showed; on either
// engine it must be the message a full read gives, in the store's order.
TEST_P(LiveWindow, TheMessageAfterAnOwnChangeIsTheOneAFullReadGives) {
  dm_ = std::make_unique<QNDocManager>(platform_);
  host_ = std::make_shared<DemoHost>(*store_, Role::Author, platform_, out_);
  host_->Attach(*dm_);
  auto ref_named = [&](const std::string& name) {
    for (const auto& d : store_->Documents())
      if (d.name == name) return d.server_ref;
    return std::string("none");
  };
  auto loose_current = [&] {
    std::vector<std::string> names;
    for (const auto& d : store_->Documents())
      if (d.set_ref.empty() && d.status == 1 && !d.read_only) names.push_back(d.name);
    return names;
  };
  auto event = [&](DocManagerEvent id, const std::string& text) {
    auto message = xml::Document::Parse(text);
    ASSERT_TRUE(message) << text;
    Variant argument(message);
    host_->OnEvent(id, &argument);
    ASSERT_TRUE(host_->ShownMessage());
    EXPECT_EQ(host_->ShownMessage()->Xml(), host_->WorkgroupMessage()->Xml()) << text;
  };
  int64_t full_reads = -1;
  platform_->SetModalHandler([&](controls::Form& form) {
    if (form.Name() != "frmDocManager") return;
    full_reads = host_->FullReads();
    const auto names = loose_current();
    ASSERT_GE(names.size(), 2u);
    const std::string type = store_->DiagramTypes().at(0).name;
    event(DocManagerEvent::SubmitDocument, "<Selection><Document ServerReference=\"" + ref_named(names[0]) +
                                               "\"/><Document ServerReference=\"" + ref_named(names[1]) +
                                               "\"/></Selection>");
    event(DocManagerEvent::WithdrawDocument,
          "<Selection><Document ServerReference=\"" + ref_named(names[1]) + "\"/></Selection>");
    event(DocManagerEvent::ModifyDocument,
          "<Document ServerReference=\"" + ref_named(names[1]) + "\" Name=\"aaa \xC3\x89tude\"/>");
    event(DocManagerEvent::CreateDocument, "<Document Name=\"Zeta-1 b\" SheetSizeOption=\"31\" DiagramClass=\"" + type + "\"/>");
    // Where folding only ASCII and a server's lower() part ways: "Äz" sorts
    // before "äa" by NOCASE and after it by lower().
    event(DocManagerEvent::CreateDocument,
          "<Document Name=\"\xC3\xA4" "a one\" SheetSizeOption=\"31\" DiagramClass=\"" + type + "\"/>");
    event(DocManagerEvent::ModifyDocument,
          "<Document ServerReference=\"" + ref_named(names[0]) + "\" Name=\"\xC3\x84z two\"/>");
    event(DocManagerEvent::DeleteDocument,
          "<Selection><Document ServerReference=\"" + ref_named("aaa \xC3\x89tude") + "\"/></Selection>");
    // Each of those mended the message; none read the whole store.
    EXPECT_EQ(host_->FullReads(), full_reads);
    dm_->UnloadForm();
  });
  EXPECT_EQ(host_->Run(false), 0);
  for (const auto& r : platform_->Records())
    if (auto* b = std::get_if<headless::MessageBoxRecord>(&r)) ADD_FAILURE() << b->prompt;
}

// A store larger than a screen opens on its first documents; the rest, read
// by a connection of its own on another thread, reaches the window with
// what another person changed meanwhile, as a full read shows it.
TEST_P(LiveWindow, TheRestOfALargeStoreFollowsTheFirstScreen) {
  const int n = 3 * static_cast<int>(DemoHost::kFirstScreen);
  ASSERT_TRUE(engine_->Raw("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                           std::to_string(n) +
                           ") INSERT INTO documents (server_ref, name, status, diagram_class, sheet_size)"
                           " SELECT 'B-' || i, 'Bulk ' || i, 1, 'PID', '31' FROM n"));
  size_t listed = store_->DocumentSets().size();  // at the workgroup level: its sets and loose documents
  for (const auto& d : store_->Documents()) listed += d.set_ref.empty();
  dm_ = std::make_unique<QNDocManager>(platform_);
  host_ = std::make_shared<DemoHost>(*store_, Role::Author, platform_, out_);
  host_->Attach(*dm_);
  platform_->SetModalHandler([&](controls::Form& form) {
    if (form.Name() != "frmDocManager") return;
    auto& list = static_cast<frmDocManager&>(form).Get<controls::ListView>("lstElements");
    EXPECT_LT(list.ItemCount(), 2 * DemoHost::kFirstScreen);
    other_->RenameDocument(Now("B-7"), "Renamed while the rest was read");
    EXPECT_TRUE(Shows(list, "Renamed while the rest was read"));
    EXPECT_TRUE(host_->RestRead());
    ASSERT_TRUE(host_->ShownMessage());
    EXPECT_EQ(host_->ShownMessage()->Xml(), host_->WorkgroupMessage()->Xml());
    EXPECT_EQ(static_cast<size_t>(list.ItemCount()), listed);
    dm_->UnloadForm();
  });
  EXPECT_EQ(host_->Run(false), 0);
  for (const auto& r : platform_->Records())
    if (auto* b = std::get_if<headless::MessageBoxRecord>(&r)) ADD_FAILURE() << b->prompt;
}

INSTANTIATE_TEST_SUITE_P(Engines, LiveWindow, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qn::demo::testing
