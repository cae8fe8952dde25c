// When a label edit starts (the slow click against the double click, on the
// injected clock) and how it ends (applied or abandoned), and the timers
// behind it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "fixture.h"

namespace qn::controls::testing {
namespace {

using std::chrono::milliseconds;

TEST(ManualTimers, FireInDueOrderOnceAndNeverAfterStop) {
  ManualTimers clock;
  std::vector<std::string> fired;
  // The handle has to be kept: a Timer that is destroyed cancels its callback, as the dropped one
  // below shows.
  Timer late = clock.Start(milliseconds(300), [&] { fired.push_back("late"); });
  // Declared out here because a handle local to the callback would cancel the timer on return.
  Timer chained;
  Timer early = clock.Start(milliseconds(100), [&] {
    fired.push_back("early");
    // Started from a callback, due within the same Advance.
    chained = clock.Start(milliseconds(50), [&] { fired.push_back("chained"); });
  });
  Timer stopped = clock.Start(milliseconds(200), [&] { fired.push_back("stopped"); });
  stopped.Stop();
  { Timer dropped = clock.Start(milliseconds(200), [&] { fired.push_back("dropped"); }); }
  EXPECT_EQ(clock.PendingCount(), 2u);
  // early fires at 100 and starts chained, counted from then and so due at 150. Counted from the
  // end of the step it would be due at 349 and miss this check.
  clock.Advance(milliseconds(299));
  EXPECT_EQ(fired, (std::vector<std::string>{"early", "chained"}));
  EXPECT_TRUE(late.Active());
  // 299 + 1 reaches 300, and a timer fires on its due time, not after it; the further 1000 shows
  // that it does not repeat.
  clock.Advance(milliseconds(1));
  clock.Advance(milliseconds(1000));
  EXPECT_EQ(fired, (std::vector<std::string>{"early", "chained", "late"}));
  EXPECT_FALSE(late.Active());
  EXPECT_EQ(clock.Now(), milliseconds(1300));
}

class ListEdit : public ControlsTest {
 protected:
  void SetUp() override {
    f = ShownSample();
    f->FillList();
    // Both handlers look up f when called, so they log to whichever form SetUp made last. Neither
    // touches the cancel flag, which leaves edits allowed.
    f->lstRows.OnBeforeLabelEdit = [this](bool&) { f->Log("BeforeLabelEdit"); };
    f->lstRows.OnAfterLabelEdit = [this](bool&, std::string& text) { f->Log("AfterLabelEdit " + text); };
    // b alone selected and focused, the list with the focus.
    ASSERT_TRUE(f->lstRows.UserClickItem("b"));
    f->TakeLog();
  }
  void Wait(milliseconds ms) { platform->Clock().Advance(ms); }
  milliseconds Interval() { return platform->Clock().DoubleClickInterval(); }
  // Needs the list to have the focus and b to be selected, or the label click merely selects. Ends
  // with the text typed but not yet applied and the log empty, so what a test reads next comes
  // from its own action. An ASSERT that fails in here returns from the helper, not from the test.
  void OpenEditor(std::string text) {
    ASSERT_TRUE(f->lstRows.UserClickLabel("b"));
    Wait(Interval());
    ASSERT_TRUE(f->lstRows.IsEditing());
    ASSERT_TRUE(f->lstRows.UserTypeInEditor(std::move(text)));
    f->TakeLog();
  }
  std::shared_ptr<SampleForm> f;
};

TEST_F(ListEdit, ASlowClickEditsOnlyOnceTheDoubleClickIntervalHasPassed) {
  ListView& lst = f->lstRows;
  ASSERT_TRUE(lst.UserClickLabel("b"));
  EXPECT_TRUE(lst.EditPending());
  // One millisecond short of the interval nothing opens; the next one is enough, so the limit
  // itself counts as passed.
  Wait(Interval() - milliseconds(1));
  EXPECT_FALSE(lst.IsEditing());
  Wait(milliseconds(1));
  EXPECT_TRUE(lst.IsEditing());
  EXPECT_FALSE(lst.EditPending());
  EXPECT_EQ(f->TakeLog(), Log({"MouseDown 1 0", "ItemClick b", "MouseUp 1", "BeforeLabelEdit"}));
}

TEST_F(ListEdit, TheClickThatBringsTheFocusToTheListOnlySelects) {
  ASSERT_TRUE(f->txtName.UserFocus());
  ASSERT_TRUE(f->lstRows.UserClickLabel("b"));
  EXPECT_TRUE(f->lstRows.HasFocus());
  Wait(Interval() * 2);
  EXPECT_FALSE(f->lstRows.IsEditing());
  ASSERT_TRUE(f->lstRows.UserClickLabel("b"));  // now the list had it
  Wait(Interval());
  EXPECT_TRUE(f->lstRows.IsEditing());
}

TEST_F(ListEdit, ADoubleClickOnTheSelectedRowRaisesDblClickAndNeverEdits) {
  ListView& lst = f->lstRows;
  // As a platform reports it: the first press as a label click, the second
  // as the double click.
  ASSERT_TRUE(lst.UserClickLabel("b"));
  Wait(Interval() / 2);
  ASSERT_TRUE(lst.UserDoubleClickItem("b"));
  // Long enough to show that the double click cancelled the waiting edit and did not just postpone
  // it.
  Wait(Interval() * 10);
  EXPECT_FALSE(lst.IsEditing());
  const Log log = f->TakeLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "DblClick"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "BeforeLabelEdit"), 0);
}

TEST_F(ListEdit, AnythingElseBeforeTheIntervalEndsDropsTheWaitingEdit) {
  struct Case {
    const char* what;
    std::function<void(SampleForm&)> act;
  };
  const Case cases[] = {
      {"another row", [](SampleForm& s) { (void)s.lstRows.UserClickItem("c"); }},
      {"empty space", [](SampleForm& s) { (void)s.lstRows.UserClickEmpty(); }},
      {"a header", [](SampleForm& s) { (void)s.lstRows.UserClickHeader(1); }},
      {"type-ahead", [](SampleForm& s) { (void)s.lstRows.UserTypeAhead("r", milliseconds(1)); }},
      {"a key", [](SampleForm& s) { (void)s.lstRows.UserKeyPress(kKeyF2); }},
      {"the focus leaving", [](SampleForm& s) { (void)s.txtName.UserFocus(); }},
      {"manual mode", [](SampleForm& s) { s.lstRows.SetLabelEdit(kLabelEditManual); }},
      {"the rows cleared", [](SampleForm& s) { s.lstRows.ClearItems(); }},
      {"the list disabled", [](SampleForm& s) { s.lstRows.SetEnabled(false); }},
      {"the row deselected", [](SampleForm& s) { s.lstRows.Item("b").SetSelected(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Run by hand for a new form per case, since the actions leave the list disabled, cleared or
    // without the focus. Assigning f lets go of the form of the case before.
    SetUp();
    ASSERT_TRUE(f->lstRows.UserClickLabel("b"));
    c.act(*f);
    Wait(Interval() * 2);
    EXPECT_FALSE(f->lstRows.IsEditing());
    const Log log = f->TakeLog();
    // Tells an edit that did not begin from one that opened and was closed again, which IsEditing
    // alone cannot.
    EXPECT_EQ(std::count(log.begin(), log.end(), "BeforeLabelEdit"), 0);
  }
}

TEST_F(ListEdit, ClicksInTheListAndTheFocusMovingApplyTheTypedText) {
  struct Case {
    const char* what;
    std::function<void(SampleForm&)> act;
    Log expected;  // what follows AfterLabelEdit
  };
  const Case cases[] = {
      {"a click on another row", [](SampleForm& s) { (void)s.lstRows.UserClickItem("c"); },
       {"MouseDown 1 0", "ItemClick c", "MouseUp 1"}},
      {"a click on empty space", [](SampleForm& s) { (void)s.lstRows.UserClickEmpty(); },
       {"MouseDown 1 0", "MouseUp 1"}},
      {"a header click", [](SampleForm& s) { (void)s.lstRows.UserClickHeader(2); },
       {"ColumnClick Status"}},
      {"Tab", [](SampleForm& s) { (void)s.UserKey(Key::Tab); },
       {"LostFocus lstRows", "GotFocus cmdCancel"}},
      {"a click on a button", [](SampleForm& s) { (void)s.cmdOpen.UserClick(); },
       {"LostFocus lstRows", "GotFocus cmdOpen", "cmdOpen_Click"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    OpenEditor("Typed");
    c.act(*f);
    // The edit ends before the action raises anything: its event leads, and those of the click or
    // focus move follow.
    Log expected{"AfterLabelEdit Typed"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(f->TakeLog(), expected);
    EXPECT_FALSE(f->lstRows.IsEditing());
    EXPECT_EQ(f->lstRows.Item("b").Text(), "Typed");
  }
}

TEST_F(ListEdit, EscapeDisablingAndHidingAbandonTheEdit) {
  struct Case {
    const char* what;
    std::function<void(SampleForm&)> act;
  };
  const Case cases[] = {
      {"Escape", [](SampleForm& s) { (void)s.UserKey(Key::Escape); }},
      {"disabled", [](SampleForm& s) { s.lstRows.SetEnabled(false); }},
      {"hidden", [](SampleForm& s) { s.lstRows.SetVisible(false); }},
      {"its row removed", [](SampleForm& s) { s.lstRows.RemoveItem("b"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    OpenEditor("Typed");
    c.act(*f);
    EXPECT_FALSE(f->lstRows.IsEditing());
    const Log log = f->TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "AfterLabelEdit Typed"), 0);
    // Null in the case that removes the row; elsewhere the old text must have survived.
    if (ListItem* b = f->lstRows.FindItem("b")) {
      EXPECT_EQ(b->Text(), "Row b");
    }
  }
}

TEST_F(ListEdit, AClickThatEndsAnEditFindsItsRowAgainAfterARebuild) {
  // The end-of-edit handler rebuilds every row (as a host's refresh does):
  // the click lands on the new row with the same key.
  f->lstRows.OnAfterLabelEdit = [this](bool& cancel, std::string&) {
    // Rejects the typed text, and ClearItems removes the row being edited as well as the one
    // clicked. The click therefore has to look up c by key after this handler, not hold on to the
    // row it began with.
    cancel = true;
    f->lstRows.ClearItems();
    for (const char* k : {"a", "b", "c"}) f->lstRows.AddItem(k, std::string("New ") + k);
  };
  OpenEditor("Typed");
  ASSERT_TRUE(f->lstRows.UserClickItem("c"));
  EXPECT_EQ(f->TakeLog(), Log({"MouseDown 1 0", "ItemClick c", "MouseUp 1"}));
  EXPECT_TRUE(f->lstRows.Item("c").Selected());
  // A handler that unloads the form ends the click there.
  f->lstRows.OnAfterLabelEdit = [this](bool&, std::string&) { f->Unload(); };
  f->Show();
  ASSERT_TRUE(f->lstRows.UserClickItem("b"));
  OpenEditor("Again");
  // True means the click was accepted, though the handler has unloaded the form by the time it
  // returns.
  EXPECT_TRUE(f->lstRows.UserClickItem("a"));
  EXPECT_FALSE(f->IsShown());
}

TEST_F(ListEdit, AFocusMoveMadeByTheEndOfEditHandlerStands) {
  // Tab would go to Cancel; the handler sends the focus to Open instead.
  f->lstRows.OnAfterLabelEdit = [this](bool&, std::string&) {
    f->Log("AfterLabelEdit");
    // Runs while the Tab key is being handled, before its own move. The key must see that the
    // focus has left the list and give up its target, so GotFocus cmdCancel is missing from the
    // log.
    f->cmdOpen.SetFocus();
  };
  OpenEditor("Typed");
  ASSERT_TRUE(f->UserKey(Key::Tab));
  EXPECT_EQ(f->ActiveControl(), &f->cmdOpen);
  EXPECT_EQ(f->TakeLog(), Log({"AfterLabelEdit", "LostFocus lstRows", "GotFocus cmdOpen"}));
  // A handler that disables the target: the focus stays where the handler left it.
  f->lstRows.OnAfterLabelEdit = [this](bool&, std::string&) { f->cmdCancel.SetEnabled(false); };
  // The focus was left on cmdOpen, and without it in the list the click in OpenEditor would not
  // start an edit.
  ASSERT_TRUE(f->lstRows.UserFocus());
  OpenEditor("Again");
  (void)f->cmdCancel.UserFocus();
  // cmdCancel was enabled when the user chose it but no longer once the edit had ended, so its
  // focus move is dropped; the edit itself stays closed.
  EXPECT_EQ(f->ActiveControl(), &f->lstRows);
  EXPECT_FALSE(f->lstRows.IsEditing());
}

TEST_F(ListEdit, AButtonDeclaredToKeepTheEditorLeavesTheFocusInTheList) {
  FormDecl decl = SampleDecl();
  for (ControlDecl& c : decl.controls)
    if (c.name == "cmdCancel") c.flags |= kClickKeepsEditor;
  // A bare form over the changed declaration. It has no members for its controls, so they are
  // fetched by name with Get.
  struct Keeper : Form {
    explicit Keeper(FormDecl d) : Form(std::move(d)) {}
  };
  auto form = Form::Create<Keeper>(decl);
  form->Show();
  auto& list = form->Get<ListView>("lstRows");
  auto& cancel = form->Get<CommandButton>("cmdCancel");
  list.AddColumn("Name", 2000);
  list.AddItem("a", "Row a");
  bool edit_open_at_click = false;
  cancel.OnClick = [&] { edit_open_at_click = list.IsEditing(); };
  ASSERT_TRUE(list.UserClickItem("a"));
  list.StartLabelEdit();
  ASSERT_TRUE(list.IsEditing());
  // The answer depends on the editor and not just on the flag: false while it is open, true once
  // it is abandoned below.
  EXPECT_FALSE(cancel.TakesFocusOnClick());
  ASSERT_TRUE(cancel.UserClick());
  EXPECT_TRUE(edit_open_at_click);
  EXPECT_TRUE(list.HasFocus());
  // Without an open editor it takes the focus as any button.
  (void)list.UserAbandonEdit();
  EXPECT_TRUE(cancel.TakesFocusOnClick());
  ASSERT_TRUE(cancel.UserClick());
  EXPECT_TRUE(cancel.HasFocus());
}

}  // namespace
}  // namespace qn::controls::testing
