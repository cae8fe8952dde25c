/*
 * Checks how the headless platform answers message boxes, records what it is asked to show and
 * ends modal runs. Calls made through the general services reach whichever platform is installed,
 * which turns them into records; Describe renders a record as tab-separated fields for comparison.
 * A hook, once set, sees the records in the same order.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/MessageBox.h"
#include "platform/system.h"

namespace qn::controls::testing {
namespace {

class Headless : public ControlsTest {};

TEST_F(Headless, MessageBoxesTakeQueuedAnswersElseTheirFirstButton) {
  platform->QueueAnswer(qn::mb::kNo);
  platform->QueueAnswer(qn::mb::kYes);  // not a button of an OK box
  std::string title = "Confirm";
  int32_t buttons = qn::mb::kYesNo + qn::mb::kExclamation;
  EXPECT_EQ(qn::ShowMessage("m", "p", "Delete?", buttons, title), qn::mb::kNo);
  // The queued Yes (6) does not fit a box with just OK, so OK (1) is returned and the mismatch is
  // noted in the record.
  EXPECT_EQ(qn::GetMessageBoxService().ShowMessageBox("Done", qn::mb::kOkOnly, "T"), qn::mb::kOk);
  EXPECT_EQ(qn::GetMessageBoxService().ShowMessageBox("Again?", qn::mb::kYesNo, "T"), qn::mb::kYes);
  ASSERT_EQ(platform->Records().size(), 3u);
  EXPECT_EQ(headless::Describe(platform->Records()[0]), "msgbox\tConfirm\tDelete?\t52\t7");
  EXPECT_EQ(headless::Describe(platform->Records()[1]),
            "msgbox\tT\tDone\t0\t1\tanswer 6 is not a button of this box");
  EXPECT_EQ(headless::Describe(platform->Records()[2]), "msgbox\tT\tAgain?\t4\t6");
}

TEST_F(Headless, DebugOutputPointersAndTheHookAreRecordedInOrder) {
  std::vector<std::string> seen;
  platform->SetRecordHook([&](const headless::Record& r) { seen.push_back(headless::Describe(r)); });
  qn::sys::OutputDebugString("Renaming stuff \r\n");
  auto f = ShownSample();
  f->SetMousePointer(kPointerHourglass);
  // The pointer is unchanged, so this second call adds no record.
  f->SetMousePointer(kPointerHourglass);
  f->SetMousePointer(kPointerDefault);
  f->GetPlatform().DebugOutput("two\nlines");
  EXPECT_EQ(seen, (std::vector<std::string>{"debug\tRenaming stuff ", "pointer\tfrmSample\t11",
                                            "pointer\tfrmSample\t0", "debug\ttwo", "debug\tlines"}));
  EXPECT_EQ(platform->Records().size(), seen.size());
}

TEST_F(Headless, InstallationRestoresWhatWasThereBefore) {
  {
    auto other = headless::HeadlessPlatform::Create();
    // Must be held in a variable: the installation lasts as long as inner lives, and the end of
    // the block puts the fixture's platform back.
    auto inner = other->Install();
    EXPECT_EQ(&CurrentPlatform(), other.get());
    qn::sys::OutputDebugString("inner");
    EXPECT_EQ(other->Records().size(), 1u);
  }
  EXPECT_EQ(&CurrentPlatform(), platform.get());
  qn::sys::OutputDebugString("outer");
  EXPECT_EQ(platform->Records().size(), 1u);
}

TEST_F(Headless, AModalRunEndsEvenWhenTheCloseIsRefused) {
  auto f = Form::Create<SampleForm>();
  f->OnQueryUnload = [](bool& cancel, int) { cancel = true; };
  int handled = 0;
  platform->SetModalHandler([&](Form&) { ++handled; });
  f->Show(true);
  EXPECT_EQ(handled, 1);
  // The refused close keeps the form loaded, but Show(true) still returns, with the form hidden
  // and no longer modal.
  EXPECT_TRUE(f->IsLoaded());
  EXPECT_FALSE(f->Visible());
  EXPECT_FALSE(f->IsModal());
}

}  // namespace
}  // namespace qn::controls::testing
