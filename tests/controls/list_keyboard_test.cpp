// The list's keyboard: type-ahead, navigation keys, and Shift spans.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixture.h"

namespace qn::controls::testing {
namespace {

using std::chrono::milliseconds;

class ListKeyboard : public ControlsTest {
 protected:
  void SetUp() override {
    f = ShownSample();
    f->EnsureLoaded();
    f->lstRows.AddColumn("Name", 2000);
    for (const char* name : {"Alpha", "beta", "Bravo", "Charlie", "alder", "Ärger"})
      f->lstRows.AddItem(name, name);
    ASSERT_TRUE(f->lstRows.UserFocus());
    f->TakeLog();
  }
  std::string Selection() const {
    std::string s;
    for (ListItem* r : f->lstRows.SelectedItems()) s += (s.empty() ? "" : ",") + std::string(r->Key());
    ListItem* focus = f->lstRows.SelectedItem();
    return s + "/" + (focus ? std::string(focus->Key()) : "-");
  }
  std::shared_ptr<SampleForm> f;
};

TEST_F(ListKeyboard, TypeAheadFindsPrefixesCyclesAndResetsAfterAPause) {
  struct Step {
    const char* text;
    int at_ms;
    const char* selection;
  };
  const Step steps[] = {
      {"b", 0, "beta/beta"},           // first row starting with b, any case
      {"r", 100, "Bravo/Bravo"},       // "br": beta no longer matches
      {"a", 200, "Bravo/Bravo"},       // "bra" still matches the focused row
      {"x", 300, "Bravo/Bravo"},       // "brax": nothing, nothing moves
      {"a", 2000, "alder/alder"},      // pause: a new search after the focused row
      {"a", 2100, "Alpha/Alpha"},      // "aa": cycles through the a rows, wrapping
      {"a", 2200, "alder/alder"},
      {"ä", 5000, "Ärger/Ärger"},      // non-ASCII folds too
      {"C", 9000, "Charlie/Charlie"},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(f->lstRows.UserTypeAhead(s.text, milliseconds(s.at_ms)));
    EXPECT_EQ(Selection(), s.selection) << s.text << " at " << s.at_ms;
  }
  EXPECT_EQ(f->lstRows.LastEnsuredVisible(), "Charlie");
  // A move raises ItemClick, as a click does; a repeated match only the key.
  const std::vector<std::string> log = f->TakeLog();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"KeyDown 67 0", "ItemClick Charlie", "KeyUp 67 0"}));
  f->lstRows.UserTypeAhead("h", milliseconds(9100));
  EXPECT_EQ(f->TakeLog(), (std::vector<std::string>{"KeyDown 72 0", "KeyUp 72 0"}));
}

TEST_F(ListKeyboard, TypeAheadIsRefusedWhereAUserCouldNotType) {
  f->cmdOpen.UserClick();
  EXPECT_FALSE(f->lstRows.UserTypeAhead("b", milliseconds(0)));  // no focus
  ASSERT_TRUE(f->lstRows.UserFocus());
  f->lstRows.SetEnabled(false);
  EXPECT_FALSE(f->lstRows.UserTypeAhead("b", milliseconds(0)));
  EXPECT_EQ(Selection(), "/-");
  f->lstRows.SetEnabled(true);
  f->lstRows.ClearItems();
  f->lstRows.UserFocus();
  EXPECT_TRUE(f->lstRows.UserTypeAhead("b", milliseconds(0)));  // empty list: nothing to find
  // Hostile input: a huge paste is cut to a bounded prefix (here one letter
  // repeated, which cycles), and a cut never splits a character.
  f->lstRows.AddItem("k", "k");
  f->lstRows.AddItem("e", "\xC3\xA9");
  EXPECT_TRUE(f->lstRows.UserTypeAhead(std::string(1 << 20, 'k'), milliseconds(5000)));
  EXPECT_EQ(Selection(), "k/k");
  std::string long_e = "x";
  for (int i = 0; i < 200; ++i) long_e += "\xC3\xA9";
  EXPECT_TRUE(f->lstRows.UserTypeAhead(long_e, milliseconds(9000)));
  EXPECT_EQ(Selection(), "k/k");
}

TEST_F(ListKeyboard, NavigationKeysAndShiftSpans) {
  using K = ListView::NavKey;
  struct Step {
    K key;
    int shift;
    const char* selection;
  };
  const Step steps[] = {
      {K::Down, 0, "Alpha/Alpha"},  // nothing focused: the first row
      {K::Down, 0, "beta/beta"},
      {K::Down, kShiftMask, "beta,Bravo/Bravo"},
      {K::Down, kShiftMask, "beta,Bravo,Charlie/Charlie"},
      {K::Up, kShiftMask, "beta,Bravo/Bravo"},
      {K::Home, kShiftMask, "Alpha,beta/Alpha"},  // the anchor stays at beta
      {K::End, 0, "Ärger/Ärger"},
      {K::Down, 0, "Ärger/Ärger"},                // clamped
      {K::PageUp, 0, "beta/beta"},                // page of 4 rows
      {K::PageUp, 0, "Alpha/Alpha"},
      {K::PageDown, 0, "alder/alder"},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(f->lstRows.UserNavigate(s.key, s.shift, 4));
    EXPECT_EQ(Selection(), s.selection);
  }
}

TEST_F(ListKeyboard, KeysRaiseKeyDownAndKeyUpAroundTheMove) {
  using K = ListView::NavKey;
  using Log = std::vector<std::string>;
  const struct {
    std::function<UserResult()> press;
    Log log;
  } cases[] = {
      {[&] { return f->lstRows.UserNavigate(K::Down); }, {"KeyDown 40 0", "ItemClick Alpha", "KeyUp 40 0"}},
      {[&] { return f->lstRows.UserNavigate(K::End, kShiftMask); },
       {"KeyDown 35 1", "ItemClick \xC3\x84rger", "KeyUp 35 1"}},
      {[&] { return f->lstRows.UserNavigate(K::PageUp, 0, 2); },
       {"KeyDown 33 0", "ItemClick Charlie", "KeyUp 33 0"}},
      {[&] { return f->lstRows.UserNavigate(K::Home); }, {"KeyDown 36 0", "ItemClick Alpha", "KeyUp 36 0"}},
      {[&] { return f->lstRows.UserNavigate(K::Up); }, {"KeyDown 38 0", "ItemClick Alpha", "KeyUp 38 0"}},
      {[&] { return f->lstRows.UserNavigate(K::PageDown, 0, 2); },
       {"KeyDown 34 0", "ItemClick Bravo", "KeyUp 34 0"}},
      {[&] { return f->lstRows.UserTypeAhead("b", milliseconds(0)); },
       {"KeyDown 66 0", "ItemClick beta", "KeyUp 66 0"}},
      {[&] { return f->lstRows.UserTypeAhead("\xC3\xA4", milliseconds(5000)); },
       {"KeyDown 0 0", "ItemClick \xC3\x84rger", "KeyUp 0 0"}},
      {[&] { return f->lstRows.UserTypeAhead("7", milliseconds(9000)); }, {"KeyDown 55 0", "KeyUp 55 0"}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.press());
    EXPECT_EQ(f->TakeLog(), c.log);
  }
  // A key the list refuses raises nothing.
  f->cmdOpen.UserClick();
  f->TakeLog();
  EXPECT_FALSE(f->lstRows.UserNavigate(K::Down));
  EXPECT_FALSE(f->lstRows.UserTypeAhead("a", milliseconds(20000)));
  EXPECT_EQ(f->TakeLog(), Log{});
  // An empty list still takes the key, and nothing moves.
  ASSERT_TRUE(f->lstRows.UserFocus());
  f->lstRows.ClearItems();
  f->TakeLog();
  EXPECT_TRUE(f->lstRows.UserNavigate(K::Down));
  EXPECT_EQ(f->TakeLog(), (Log{"KeyDown 40 0", "KeyUp 40 0"}));
}

TEST_F(ListKeyboard, AKeyDownHandlerMayChangeTheRowsOrCloseTheWindow) {
  // The move is made on the rows as the handler left them.
  f->lstRows.OnKeyDown = [&](int, int) {
    f->lstRows.ClearItems();
    f->lstRows.AddItem("x", "X-ray");
  };
  EXPECT_TRUE(f->lstRows.UserNavigate(ListView::NavKey::End));
  EXPECT_EQ(Selection(), "x/x");
  EXPECT_EQ(f->TakeLog(), (std::vector<std::string>{"ItemClick x", "KeyUp 35 0"}));
  // Closed in KeyDown: no move and no KeyUp on a closed window.
  f->lstRows.OnKeyDown = [&](int, int) { f->Unload(); };
  EXPECT_TRUE(f->lstRows.UserTypeAhead("x", milliseconds(0)));
  EXPECT_EQ(f->TakeLog().back(), "Unload");
}

TEST_F(ListKeyboard, ShiftClickSelectsFromTheAnchor) {
  EXPECT_TRUE(f->lstRows.UserClickItem("beta"));
  EXPECT_TRUE(f->lstRows.UserClickItem("alder", kLeftButton, kShiftMask));
  EXPECT_EQ(Selection(), "beta,Bravo,Charlie,alder/alder");
  EXPECT_TRUE(f->lstRows.UserClickItem("Alpha", kLeftButton, kShiftMask));
  EXPECT_EQ(Selection(), "Alpha,beta/Alpha");
  EXPECT_TRUE(f->lstRows.UserClickItem("Charlie", kLeftButton, kCtrlMask));  // Ctrl moves the anchor
  EXPECT_TRUE(f->lstRows.UserClickItem("Ärger", kLeftButton, kShiftMask));
  EXPECT_EQ(Selection(), "Charlie,alder,Ärger/Ärger");
  // The anchor row removed: the span starts at the clicked row.
  f->lstRows.RemoveItem("Charlie");
  EXPECT_TRUE(f->lstRows.UserClickItem("alder", kLeftButton, kShiftMask));
  EXPECT_EQ(Selection(), "alder/alder");
  // Without MultiSelect, Shift selects one row.
  f->lstRows.SetMultiSelect(false);
  EXPECT_TRUE(f->lstRows.UserClickItem("beta", kLeftButton, kShiftMask));
  EXPECT_EQ(Selection(), "beta/beta");
}

}  // namespace
}  // namespace qn::controls::testing
