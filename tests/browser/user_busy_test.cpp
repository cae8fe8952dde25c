// Whether a refresh would cut the user short (QNDocManager::UserBusy), seen
// from inside each thing the user may have open and after it closed.
#include <gtest/gtest.h>

#include "tests/support/BrowserFixtures.h"

namespace qn::testing {
namespace {

class UserBusyTest : public BrowserHostTest {
 protected:
  // UserBusy as it stood whenever the platform recorded something of the kind.
  template <class RecordKind>
  std::vector<bool>& SampleDuring() {
    platform_->SetRecordHook([this](const headless::Record& r) {
      if (std::holds_alternative<RecordKind>(r)) during.push_back(dm_->UserBusy());
    });
    return during;
  }
  std::vector<bool> during;
};

TEST_F(UserBusyTest, BusyWhileAMenuBoxDialogOrEditIsOpenAndIdleOnceItCloses) {
  Run([&](Ui& ui) {
    EXPECT_FALSE(dm_->UserBusy());

    SampleDuring<headless::PopupRecord>();
    platform_->QueueMenuDismiss();
    ui.RightClick("#D1#1");
    EXPECT_EQ(during, std::vector<bool>{true});
    EXPECT_FALSE(dm_->UserBusy());

    // The delete question is a box the window asks from inside a menu command.
    during.clear();
    SampleDuring<headless::MessageBoxRecord>();
    platform_->QueueMenuChoice("mnuDocDelete");
    platform_->QueueAnswer(mb::kNo);
    ui.RightClick("#D1#1");
    EXPECT_EQ(during, std::vector<bool>{true});
    EXPECT_FALSE(dm_->UserBusy());

    // In-place rename: busy from the editor opening until it is abandoned.
    platform_->SetRecordHook(nullptr);
    ui.Click("#D1#1");
    ui.list.StartLabelEdit();
    ASSERT_TRUE(ui.list.IsEditing());
    EXPECT_TRUE(dm_->UserBusy());
    ASSERT_TRUE(ui.list.UserAbandonEdit());
    EXPECT_FALSE(dm_->UserBusy());

    // The New Document dialog, and the host handling an event of the window.
    bool in_dialog = false;
    dialog = [&](frmDocNew&) { in_dialog = dm_->UserBusy(); };
    ASSERT_TRUE(ui.toolbar.UserClickButton("NewDocument"));
    EXPECT_TRUE(in_dialog);
    EXPECT_FALSE(dm_->UserBusy());

    bool in_handler = false;
    host_->on_event = [&](DocManagerEvent) { in_handler = dm_->UserBusy(); };
    ui.Click("#D1#1");
    ASSERT_TRUE(ui.cmdPrint.UserClick());
    EXPECT_TRUE(in_handler);
    EXPECT_FALSE(dm_->UserBusy());
  });
  // Closed window: nothing to interrupt.
  EXPECT_FALSE(dm_->UserBusy());
}

}  // namespace
}  // namespace qn::testing
