/*
 * Drives sample forms through load, show, unload and release, and through focus, keys, sizes,
 * modal display and change observers. Events land in the form's log; TakeLog returns that log and
 * empties it, so an expectation sees what was raised since the last take, and leaving out a take
 * lets earlier events leak into the next comparison. Acting as code (SetFocus, Show) and acting as
 * a user (UserKey, UserClick) differ: the first fails with a numbered error, the second returns a
 * result that is false when refused.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/controls/Errors.h"
#include "tests/support/Recording.h"

namespace qn::controls::testing {
namespace {

class FormTest : public ControlsTest {};

TEST_F(FormTest, LifeCycleEventsComeInOrderAndTerminateWithTheLastReference) {
  auto f = Form::Create<SampleForm>();
  EXPECT_EQ(f->TakeLog(), Log({"Initialize"}));
  EXPECT_FALSE(f->IsLoaded());

  (void)f->Bind<TextBox>("txtName");  // the form's own binding does not load
  EXPECT_FALSE(f->IsLoaded());
  EXPECT_NE(f->Find<TextBox>("TXTNAME"), nullptr);  // a lookup by name does
  // The control exists but is a text box, so asking for it as a ListView gives null. The form is
  // loaded by now, hence one Load and not two.
  EXPECT_EQ(f->Find<ListView>("txtName"), nullptr);
  EXPECT_EQ(f->TakeLog(), Log({"Load"}));

  f->Show();
  EXPECT_EQ(f->TakeLog(), Log({"Resize", "Activate", "GotFocus cbLook"}));
  EXPECT_EQ(f->ActiveControl(), &f->cbLook);

  f->Unload();
  // Mode 1 is what an Unload from code reports, where the user's close reports 0. The focus is
  // dropped without a LostFocus event.
  EXPECT_EQ(f->TakeLog(), Log({"QueryUnload 1", "Unload"}));
  EXPECT_FALSE(f->IsLoaded());
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(f->ActiveControl(), nullptr);

  f->Show();  // loads again
  EXPECT_EQ(f->TakeLog(), Log({"Load", "Resize", "Activate", "GotFocus cbLook"}));

  bool terminated = false;
  f->OnTerminate = [&] { terminated = true; };
  f.reset();
  EXPECT_TRUE(terminated);
}

TEST_F(FormTest, UnloadPutsEveryControlBackToItsDeclaredState) {
  auto f = ShownSample();
  f->cmdOpen.SetCaption("Changed");
  f->cmdOpen.Move(1, 2, 3, 4);
  f->cmdPrint.SetEnabled(true);
  f->frameFind.SetVisible(false);
  f->txtName.SetText("typed");
  f->cbStatus.AddItem("Issued");
  // Two rows are declared, so index 2 is the row just added. Unload has to remove the row and also
  // reset the index to -1, or it would point past the end.
  f->cbStatus.SetListIndex(2);
  f->cbLook.Add("k", "Key");
  f->FillList();
  f->lstRows.SetSorted(true);
  f->Tools.Item("Commands").SetEnabled(true);
  f->SetCaption("Other");
  f->SetWidth(20000);
  // Written through the font pointer and not through a setter of the control, so the reset has to
  // cover the font's own fields too.
  f->cmdOpen.GetFont()->Charset = 128;

  f->Unload();
  EXPECT_EQ(f->cmdOpen.Caption(), "&Open");
  EXPECT_EQ(f->cmdOpen.Left(), 7920);
  EXPECT_EQ(f->cmdOpen.Width(), 1215);
  EXPECT_FALSE(f->cmdPrint.Enabled());
  EXPECT_TRUE(f->frameFind.Visible());
  EXPECT_EQ(f->txtName.Text(), "");
  EXPECT_EQ(f->cbStatus.ListCount(), 2);
  EXPECT_EQ(f->cbStatus.ListIndex(), -1);
  EXPECT_EQ(f->cbLook.Count(), 0);
  EXPECT_EQ(f->lstRows.ItemCount(), 0);
  EXPECT_EQ(f->lstRows.ColumnCount(), 0);
  EXPECT_FALSE(f->lstRows.Sorted());
  EXPECT_FALSE(f->Tools.Item("Commands").Enabled());
  EXPECT_EQ(f->Caption(), "Sample");
  EXPECT_EQ(f->Width(), 9315);
  EXPECT_EQ(f->cmdOpen.GetFont()->Charset, 0);
}

TEST_F(FormTest, FontsAndControlsInDeclarationOrder) {
  auto f = Form::Create<SampleForm>();
  const auto& all = f->Controls();
  ASSERT_EQ(all.size(), SampleDecl().controls.size());
  EXPECT_EQ(all.front()->Name(), "Images");
  EXPECT_EQ(all.back()->Name(), "mnuSubmit");
  for (Control* c : all) {
    // Image lists and menus carry no font, so code that walks Controls() must expect null from
    // GetFont for those two kinds.
    bool fontless = c->GetKind() == Kind::ImageList || c->GetKind() == Kind::Menu;
    EXPECT_EQ(c->GetFont() == nullptr, fontless) << c->Name();
  }
}

TEST_F(FormTest, QueryUnloadMayCancelAndAltF4IsTheControlMenuClose) {
  auto f = ShownSample();
  bool refuse = true;
  // Takes the place of the handler that logged this event before, so it does the logging itself.
  // It reads refuse by reference, which lets one handler first cancel and later allow the close.
  f->OnQueryUnload = [&](bool& cancel, int mode) {
    f->Log("QueryUnload " + std::to_string(mode));
    cancel = refuse;
  };
  // The result says the key was taken, not that the form closed: here the handler cancels, no
  // Unload follows and the form stays up.
  EXPECT_TRUE(f->UserKey(Key::AltF4));
  EXPECT_EQ(f->TakeLog(), Log({"QueryUnload 0"}));
  EXPECT_TRUE(f->IsShown());
  refuse = false;
  EXPECT_TRUE(f->UserClose());
  EXPECT_EQ(f->TakeLog(), Log({"QueryUnload 0", "Unload"}));
  EXPECT_FALSE(f->IsLoaded());
  // A user can do nothing with a form that is gone.
  EXPECT_FALSE(f->UserKey(Key::Enter));
  EXPECT_FALSE(f->cmdOpen.UserClick());
  EXPECT_TRUE(f->TakeLog().empty());
}

TEST_F(FormTest, SetFocusFailsWhereNoUserCouldPutIt) {
  auto f = Form::Create<SampleForm>();
  f->EnsureLoaded();
  auto expect_error5 = [](Control& c) {
    EXPECT_EQ(qn::testing::ErrorNumberOf([&] { c.SetFocus(); }), 5) << c.Name();
  };
  expect_error5(f->cmdOpen);  // the form is not shown
  f->Show();
  f->TakeLog();
  expect_error5(f->cmdPrint);  // disabled
  expect_error5(f->Get<Label>("lblLook"));
  expect_error5(f->frameFind);
  // txtName itself stays visible and enabled; its container decides.
  f->frameFind.SetVisible(false);
  expect_error5(f->txtName);  // in a hidden frame
  f->frameFind.SetVisible(true);

  f->txtName.SetFocus();
  f->lstRows.SetFocus();
  // The first entry being cbLook shows that the failed calls, and hiding the frame, left the focus
  // where Show had put it.
  EXPECT_EQ(f->TakeLog(), Log({"LostFocus cbLook", "GotFocus txtName", "LostFocus txtName",
                               "GotFocus lstRows"}));
  // Disabling the control that has the focus takes the focus away.
  f->lstRows.SetEnabled(false);
  EXPECT_EQ(f->ActiveControl(), nullptr);
  EXPECT_EQ(f->TakeLog(), Log({"LostFocus lstRows"}));
}

TEST_F(FormTest, TabFollowsTabIndexOverControlsThatCanTakeTheFocus) {
  auto f = ShownSample();
  f->txtName.SetTabStop(false);
  std::vector<std::string> seen;
  // Seven controls take part, starting after cbLook, so the eighth press lands on lstRows again
  // and shows the wrap at the end.
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(f->UserKey(Key::Tab));
    seen.push_back(f->ActiveControl()->Name());
  }
  // Labels, the frame, image lists and menus never; Print is disabled and the
  // name box has no tab stop.
  EXPECT_EQ(seen, (std::vector<std::string>{"lstRows", "cmdCancel", "cmdOpen", "Tools", "cbStatus",
                                            "cmdFilter", "cbLook", "lstRows"}));
  ASSERT_TRUE(f->UserKey(Key::ShiftTab));
  ASSERT_TRUE(f->UserKey(Key::ShiftTab));
  EXPECT_EQ(f->ActiveControl()->Name(), "cmdFilter");
}

TEST_F(FormTest, EnterAndEscapePressTheDefaultAndCancelButtons) {
  auto f = ShownSample();
  EXPECT_TRUE(f->UserKey(Key::Enter));
  EXPECT_TRUE(f->UserKey(Key::Escape));
  // Escape presses cmdFilter here, not the button named cmdCancel.
  EXPECT_EQ(f->TakeLog(), Log({"cmdOpen_Click", "cmdFilter_Click"}));
  EXPECT_EQ(f->ActiveControl(), &f->cbLook);  // keys move no focus

  f->cmdCancel.SetFocus();  // a focused button takes Enter itself
  f->TakeLog();
  EXPECT_TRUE(f->UserKey(Key::Enter));
  EXPECT_EQ(f->TakeLog(), Log({"cmdCancel_Click"}));

  f->cbLook.SetFocus();
  f->cmdOpen.SetEnabled(false);
  // cmdFilter lies in this frame, so disabling the frame leaves Escape without a button to press,
  // as disabling cmdOpen does for Enter.
  f->frameFind.SetEnabled(false);
  f->TakeLog();
  EXPECT_FALSE(f->UserKey(Key::Enter));
  EXPECT_FALSE(f->UserKey(Key::Escape));
  EXPECT_TRUE(f->TakeLog().empty());
}

TEST_F(FormTest, ButtonClicksFocusFirstAndAreRefusedWhenDisabledOrHidden) {
  auto f = ShownSample();
  EXPECT_TRUE(f->cmdCancel.UserClick());
  EXPECT_EQ(f->TakeLog(), Log({"LostFocus cbLook", "GotFocus cmdCancel", "cmdCancel_Click"}));
  EXPECT_FALSE(f->cmdPrint.UserClick());
  f->cmdOpen.SetVisible(false);
  auto r = f->cmdOpen.UserClick();
  EXPECT_FALSE(r);
  EXPECT_EQ(r.reason, "cmdOpen is hidden");
  f->frameFind.SetEnabled(false);
  EXPECT_FALSE(f->cmdFilter.UserClick());
  // Three refused clicks, and not even a focus move was logged: a refusal comes before the click
  // has an effect.
  EXPECT_TRUE(f->TakeLog().empty());
  f->cmdPrint.SetValue(true);  // code may press a disabled button
  f->Hide();
  EXPECT_FALSE(f->cmdCancel.UserClick());
}

TEST_F(FormTest, SizesAreOuterAndResizeFollowsEveryChange) {
  auto f = Form::Create<SampleForm>();
  EXPECT_EQ(f->Width(), 9315);
  EXPECT_EQ(f->Height(), 6090);
  EXPECT_EQ(f->ScaleWidth(), 9195);
  EXPECT_EQ(f->ScaleHeight(), 5685);
  f->Show();
  f->TakeLog();
  // A handler that snaps the width raises Resize again: every change of size
  // is one, also the handler's own.
  f->OnResize = [&] {
    f->Log("Resize " + std::to_string(static_cast<int>(f->Width())) + "x" +
           std::to_string(static_cast<int>(f->Height())));
    // SetWidth runs this handler again from inside itself. At 5000 it sets 7340; the nested call
    // sees 7340, the condition fails and the recursion ends, which gives the two log entries
    // below.
    if (f->Width() < 7340) f->SetWidth(7340);
  };
  EXPECT_TRUE(f->UserResize(5000, 7000));
  EXPECT_EQ(f->TakeLog(), Log({"Resize 5000x7000", "Resize 7340x7000"}));
  f->Move(10, 10, 7340, 7000);  // a move alone is no resize
  EXPECT_TRUE(f->TakeLog().empty());
  f->Hide();
  EXPECT_FALSE(f->UserResize(8000, 8000));
}

TEST_F(FormTest, FramesPlaceTheirControlsRelativeToThemselves) {
  auto f = Form::Create<SampleForm>();
  EXPECT_EQ(f->txtName.Container(), &f->frameFind);
  EXPECT_EQ(f->txtName.FormLeft(), 120 + 1560);
  EXPECT_EQ(f->txtName.FormTop(), 3600 + 360);
  // 200/3 is no whole number, so a position rounded when stored would miss the sum below. FormTop
  // follows the frame's current place: the text box moves along without being touched.
  f->frameFind.SetTop(3600 + 200.0 / 3);
  EXPECT_DOUBLE_EQ(f->txtName.FormTop(), 3960 + 200.0 / 3);
}

TEST_F(FormTest, HandlerMayUnloadAndReleaseTheFormWhileItsEventRuns) {
  auto f = ShownSample();
  std::weak_ptr<SampleForm> weak = f;
  bool terminated = false;
  f->OnTerminate = [&] { terminated = true; };
  std::shared_ptr<SampleForm>* owner = &f;
  f->cmdOpen.OnClick = [&, owner] {
    // Bound before the reset, since *owner is empty afterwards and could not be used to reach the
    // form.
    SampleForm& self = **owner;
    self.Unload();
    owner->reset();  // the last outside reference goes
    EXPECT_FALSE(terminated);
    self.cmdOpen.SetCaption("still here");  // the form and its controls live on
  };
  EXPECT_TRUE(weak.lock()->cmdOpen.UserClick());
  EXPECT_TRUE(terminated);
  EXPECT_TRUE(weak.expired());
}

TEST_F(FormTest, AnOwnerReleasedUnderItsModalChildIsLeftAlone) {
  auto owner = Form::Create<SampleForm>();
  owner->Show();
  auto dialog = Form::Create<SampleForm>();
  platform->SetModalHandler([&](Form& form) {
    ASSERT_EQ(form.Owner().get(), owner.get());
    owner->Unload();
    owner.reset();  // the last holder lets go while the dialog is up
    // A dialog does not keep its owner alive, and Owner() turns null instead of dangling once the
    // owner is gone.
    EXPECT_EQ(form.Owner(), nullptr);
  });
  dialog->Show(true, owner.get());  // closes afterwards without touching the owner
  EXPECT_EQ(dialog->Owner(), nullptr);
}

TEST_F(FormTest, ModalShowsNestAndBlockTheFormsBelow) {
  auto owner = Form::Create<SampleForm>();
  auto dialog = Form::Create<SampleForm>();
  std::vector<std::string> handled;
  // Both modal Shows call this one handler, so it runs nested: showing the owner enters the first
  // branch, whose click shows the dialog and enters the second before the first has finished.
  platform->SetModalHandler([&](Form& form) {
    handled.push_back(form.Name() + (form.IsModal() ? " modal" : ""));
    if (&form == owner.get()) {
      owner->cmdOpen.OnClick = [&] { dialog->Show(true, owner.get()); };
      EXPECT_TRUE(owner->cmdOpen.UserClick());
      EXPECT_TRUE(owner->cmdCancel.UserClick());  // the dialog is gone again
    } else {
      EXPECT_EQ(form.Owner().get(), owner.get());
      auto refused = owner->cmdCancel.UserClick();
      EXPECT_FALSE(refused);
      EXPECT_EQ(refused.reason, "frmSample is open over frmSample");
      // Emptied so that the Activate searched for at the end must date from after this point.
      owner->TakeLog();
      // Left shown: the platform closes it as the system close command does.
    }
  });
  owner->Show(true);
  EXPECT_EQ(handled, (std::vector<std::string>{"frmSample modal", "frmSample modal"}));
  EXPECT_FALSE(owner->IsLoaded());
  EXPECT_FALSE(dialog->IsLoaded());
  EXPECT_EQ(dialog->TakeLog().back(), "Unload");
  // The owner was activated again when the dialog closed.
  auto log = owner->TakeLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "Activate"), log.end());
  // Two openings and two closings are expected, and the indexing below needs the records to exist.
  // A closing comes third because the inner dialog has to end before the owner can.
  ASSERT_GE(platform->Records().size(), 4u);
  EXPECT_EQ(headless::Describe(platform->Records()[0]), "modal\tfrmSample\t");
  EXPECT_EQ(headless::Describe(platform->Records()[1]), "modal\tfrmSample\tfrmSample");
  EXPECT_EQ(headless::Describe(platform->Records()[2]), "modal-closed\tfrmSample");
}

TEST_F(FormTest, ObserversHearOfEveryChangeAndMayLeaveWhileNotified) {
  auto f = Form::Create<SampleForm>();
  std::vector<std::string> heard;
  // Captured by reference and filled in by Observe afterwards, so the callback reads the real id
  // by the time a change arrives.
  int first = 0;
  first = f->Observe([&](const Change& c) {
    heard.push_back((c.control ? c.control->Name() : "form") + "." + std::string(ToString(c.what)));
    if (c.what == ChangeKind::Caption) f->Unobserve(first);  // leaves during its own call
  });
  f->Observe([&](const Change& c) {
    if (c.what == ChangeKind::Rows) heard.push_back("second." + std::string(ToString(c.what)));
  });
  f->EnsureLoaded();
  f->lstRows.AddColumn("Name", 100);
  f->lstRows.AddItem("k", "text");
  f->cmdOpen.SetCaption("Go");
  // Leaves no entry: the first observer is gone since the caption change and the second listens
  // for Rows.
  f->cmdOpen.SetEnabled(false);
  f->lstRows.AddItem("k2", "more");
  EXPECT_EQ(heard, (std::vector<std::string>{"form.Loaded", "lstRows.Columns", "lstRows.Rows",
                                             "second.Rows", "cmdOpen.Caption", "second.Rows"}));
}

TEST_F(FormTest, ShowingAModalFormThatIsShownIsAnError) {
  auto f = ShownSample();
  EXPECT_EQ(qn::testing::ErrorNumberOf([&] { f->Show(true); }), 400);
}

}  // namespace
}  // namespace qn::controls::testing
