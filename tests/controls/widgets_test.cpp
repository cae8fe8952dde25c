#include <gtest/gtest.h>

#include "fixture.h"
#include "tests/support/Recording.h"

namespace qn::controls::testing {
namespace {

class Widgets : public ControlsTest {
 protected:
  void SetUp() override { f = ShownSample(); }
  std::shared_ptr<SampleForm> f;
};

using qn::testing::ErrorNumberOf;

TEST_F(Widgets, ComboClickFollowsEveryNewChoiceFromCodeOrUser) {
  ComboBox& cb = f->cbStatus;
  int clicks = 0;
  cb.OnClick = [&] { ++clicks; };
  cb.SetListIndex(0);
  cb.SetListIndex(0);  // the same entry again: no change
  EXPECT_EQ(clicks, 1);
  cb.SetText("Current");
  EXPECT_EQ(cb.ListIndex(), 1);
  EXPECT_EQ(cb.ItemData(1), 1);
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(cb.UserChoose("<All>"));
  EXPECT_EQ(f->ActiveControl(), &cb);
  EXPECT_EQ(clicks, 3);
  EXPECT_FALSE(cb.UserChoose("Issued"));
  EXPECT_EQ(ErrorNumberOf([&] { cb.SetText("Issued"); }), 383);
  EXPECT_EQ(ErrorNumberOf([&] { cb.SetListIndex(5); }), 381);
  cb.SetListIndex(-1);
  cb.Clear();
  EXPECT_EQ(clicks, 3);

  cb.AddItem("b");
  cb.AddItem("a", 0);
  EXPECT_EQ(cb.NewIndex(), 0);
  cb.SetItemData(cb.NewIndex(), 42);
  EXPECT_EQ(cb.List(0), "a");
  EXPECT_EQ(cb.ItemData(0), 42);
  cb.SetListIndex(1);
  cb.AddItem("first", 0);  // the chosen entry moves down with its text
  EXPECT_EQ(cb.Text(), "b");
}

TEST_F(Widgets, ImageComboRaisesOneClickWhenAnEntryBecomesSelected) {
  ImageCombo& box = f->cbLook;
  box.SetImageList(&f->Get<ImageList>("Images"));
  std::vector<std::string> events;
  box.OnClick = [&] { events.push_back("Click " + box.SelectedItem()->Key()); };
  box.OnChange = [&] { events.push_back("Change"); };
  box.Add("Plant", "Plant", "Set", "Set", 0);
  box.Add("#7", "Pumps", "Doc", "Doc", 1);
  EXPECT_EQ(ErrorNumberOf([&] { box.Add("#8", "Bad", "NoSuchImage"); }), 35601);
  EXPECT_EQ(ErrorNumberOf([&] { box.Add("#7", "Again"); }), 35602);
  EXPECT_EQ(ErrorNumberOf([&] { (void)box.Item("#9"); }), 35601);
  EXPECT_EQ(box.Item("#7").Index(), 2);
  EXPECT_EQ(box.Item(2).Indentation(), 1);

  box.SetSelectedItem(&box.Item("Plant"));
  box.Item("#7").SetSelected(true);
  box.SetSelectedItem(&box.Item("#7"));  // already selected
  box.SetSelectedItem(nullptr);           // emptied: nothing to report
  EXPECT_EQ(box.Text(), "");
  EXPECT_TRUE(box.UserChoose("Plant"));
  EXPECT_FALSE(box.UserChoose("#9"));
  EXPECT_FALSE(box.UserChoose(""));  // no entry without a key yet
  EXPECT_EQ(events, (std::vector<std::string>{"Click Plant", "Click #7", "Click Plant"}));
  // An entry without a key is not indexed, yet the user can choose it.
  box.Add("", "Unnamed", "Set", "Set", 0);
  EXPECT_EQ(box.Find(""), nullptr);
  EXPECT_TRUE(box.UserChoose(""));
  EXPECT_EQ(box.SelectedItem(), &box.Item(3));
  events.clear();
  box.SetSelectedItem(&box.Item("Plant"));
  box.Remove("Plant");  // removing the selected entry empties the selection
  EXPECT_EQ(box.SelectedItem(), nullptr);
  EXPECT_EQ(box.Item(1).Key(), "#7");
}

TEST_F(Widgets, ToolbarLaysOutItsToolsAndRefusesDisabledOnes) {
  Toolbar& bar = f->Tools;
  std::vector<std::string> clicked;
  bar.OnButtonClick = [&](ToolButton& b) { clicked.push_back(b.Key()); };
  EXPECT_EQ(bar.Item("Up").ToolTipText(), "Up one level");
  EXPECT_EQ(bar.Item("Gap").Left(), 345);
  EXPECT_EQ(bar.Item("Commands").Left(), 345 + 120);
  EXPECT_EQ(bar.Item("Commands").Width(), 345);
  EXPECT_EQ(bar.Item("Commands").Height(), 330);
  bar.Item("Up").SetVisible(false);  // hidden tools take no room
  EXPECT_EQ(bar.Item("Commands").Left(), 120);

  EXPECT_FALSE(bar.UserClickButton("Commands"));
  EXPECT_FALSE(bar.UserClickButton("Up"));
  EXPECT_FALSE(bar.UserClickButton("Gap"));
  EXPECT_FALSE(bar.UserClickButton("Nope"));
  bar.Item("Commands").SetEnabled(true);
  EXPECT_TRUE(bar.UserClickButton("Commands"));
  bar.SetEnabled(false);
  EXPECT_FALSE(bar.UserClickButton("Commands"));
  EXPECT_EQ(clicked, (std::vector<std::string>{"Commands"}));
  EXPECT_EQ(f->ActiveControl(), &f->cbLook);  // a tool click moves no focus
}

TEST_F(Widgets, ToolbarKeysMoveAHighlightAmongPressableToolsAndPressIt) {
  Toolbar& bar = f->Tools;  // Up, a separator, Commands (disabled)
  std::vector<std::string> clicked;
  bar.OnButtonClick = [&](ToolButton& b) { clicked.push_back(b.Key()); };
  auto highlighted = [&] { return bar.Highlighted() ? bar.Highlighted()->Key() : std::string("-"); };
  using K = Toolbar::ToolKey;
  EXPECT_FALSE(bar.UserToolKey(K::Right));  // not without the focus
  EXPECT_EQ(highlighted(), "-");

  ASSERT_TRUE(bar.UserFocus());
  EXPECT_EQ(highlighted(), "Up");
  EXPECT_TRUE(bar.UserToolKey(K::Right));  // the separator and the disabled tool are skipped
  EXPECT_TRUE(bar.UserToolKey(K::End));
  EXPECT_EQ(highlighted(), "Up");
  bar.Item("Commands").SetEnabled(true);
  EXPECT_TRUE(bar.UserToolKey(K::Right));
  EXPECT_EQ(highlighted(), "Commands");
  EXPECT_TRUE(bar.UserToolKey(K::Right));  // stays at the end
  EXPECT_EQ(highlighted(), "Commands");
  EXPECT_TRUE(bar.UserToolKey(K::Space));
  EXPECT_FALSE(bar.UserToolKey(K::Down));  // not a drop-down tool
  EXPECT_EQ(clicked, (std::vector<std::string>{"Commands"}));

  bar.Item("Commands").SetEnabled(false);  // the highlight passes on
  EXPECT_EQ(highlighted(), "Up");
  bar.Item("Commands").SetEnabled(true);
  bar.Item("Up").SetVisible(false);
  EXPECT_EQ(highlighted(), "Commands");
  bar.Item("Commands").SetEnabled(false);  // nothing left to press
  EXPECT_EQ(highlighted(), "-");
  EXPECT_FALSE(bar.UserToolKey(K::Space));
  bar.Item("Up").SetVisible(true);  // a pressable tool again
  EXPECT_EQ(highlighted(), "Up");

  // Enter is the default button's; leaving clears the highlight, and coming
  // back finds the tool of last time.
  bar.Item("Commands").SetEnabled(true);
  EXPECT_TRUE(bar.UserToolKey(K::End));
  f->TakeLog();
  EXPECT_TRUE(f->UserKey(Key::Enter));
  EXPECT_EQ(f->TakeLog(), Log({"cmdOpen_Click"}));
  EXPECT_TRUE(f->UserKey(Key::Tab));
  EXPECT_EQ(highlighted(), "-");
  ASSERT_TRUE(bar.UserFocus());
  EXPECT_EQ(highlighted(), "Commands");

  // Down presses a drop-down tool.
  bar.Add("More", "More", {}, kToolDropDown);
  EXPECT_TRUE(bar.UserToolKey(K::End));
  EXPECT_TRUE(bar.UserToolKey(K::Down));
  EXPECT_EQ(clicked, (std::vector<std::string>{"Commands", "More"}));
}

TEST_F(Widgets, TextBoxKeepsItsSelectionWithinTheText) {
  TextBox& box = f->txtName;
  int changes = 0;
  box.OnChange = [&] { ++changes; };
  box.OnGotFocus = [&] {  // the usual "select all on entry"
    box.SetSelStart(0);
    box.SetSelLength(box.Length());
  };
  box.SetText("Pump");
  box.SetText("Pump");
  EXPECT_EQ(changes, 1);
  box.SetSelStart(10);
  EXPECT_EQ(box.SelStart(), 4);
  box.SetSelStart(1);
  box.SetSelLength(10);
  EXPECT_EQ(box.SelLength(), 3);
  EXPECT_EQ(box.SelText(), "ump");

  f->cbLook.SetFocus();
  box.SetText("\xC3\x89tage");  // five characters
  EXPECT_TRUE(box.UserType("X"));  // focus selects all, typing replaces it
  EXPECT_EQ(box.Text(), "X");
  EXPECT_TRUE(box.UserType("yz"));
  EXPECT_EQ(box.Text(), "Xyz");
  EXPECT_EQ(box.SelStart(), 3);
  EXPECT_TRUE(box.UserSetText("new"));
  EXPECT_EQ(box.Text(), "new");
  f->frameFind.SetEnabled(false);
  EXPECT_FALSE(box.UserSetText("refused"));
  EXPECT_EQ(box.Text(), "new");
}

TEST_F(Widgets, PopupMenusOfferAndChooseTheirEnabledEntries) {
  auto holder = Form::Create<SampleForm>();  // never shown, as a menu holder is
  std::vector<std::string> chosen;
  for (const char* name : {"mnuOpen", "mnuPrint", "mnuSubmit"})
    holder->Get<Menu>(name).OnClick = [&chosen, name] { chosen.push_back(name); };
  f->SetMousePosition({100, 200});

  platform->QueueMenuChoice("mnuSubmit");
  f->PopupMenu(holder->mnuPopUp);
  platform->QueueMenuChoice("mnuPrint");  // disabled: refused, dismissed
  f->PopupMenu(holder->mnuPopUp, kPopupRightAlign, 2000, 500);
  holder->Get<Menu>("mnuStatus").SetEnabled(false);
  platform->QueueMenuChoice("mnuSubmit");  // under a disabled submenu
  f->PopupMenu(holder->mnuPopUp);
  f->PopupMenu(holder->mnuPopUp);  // nothing queued: dismissed
  EXPECT_EQ(chosen, (std::vector<std::string>{"mnuSubmit"}));

  std::vector<std::string> lines;
  for (const auto& r : platform->Records()) lines.push_back(headless::Describe(r));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "popup\tmnuPopUp\t100,200\tleft (mouse)\tmnuOpen,mnuStatus,mnuSubmit\tmnuSubmit",
                       "popup\tmnuPopUp\t2000,500\tright\tmnuOpen,mnuStatus,mnuSubmit\tdismissed"
                       "\trefused mnuPrint (disabled)",
                       "popup\tmnuPopUp\t100,200\tleft (mouse)\tmnuOpen\tdismissed\trefused mnuSubmit "
                       "(disabled)",
                       "popup\tmnuPopUp\t100,200\tleft (mouse)\tmnuOpen\tdismissed"}));
  // Entries refuse a direct choice the same way.
  EXPECT_FALSE(holder->mnuPopUp.UserChooseIn("mnuSep"));
  EXPECT_FALSE(holder->mnuPopUp.UserChooseIn("mnuStatus"));
  EXPECT_TRUE(holder->mnuPopUp.UserChooseIn("mnuOpen"));
}

}  // namespace
}  // namespace qn::controls::testing
