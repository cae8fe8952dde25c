#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <random>

#include "fixture.h"
#include "platform/text.h"
#include "tests/support/Churn.h"
#include "tests/support/Recording.h"

namespace qn::controls::testing {
namespace {

// A list of its own (no form): rows keyed by their text.
class ListOrder : public ::testing::Test {
 protected:
  ControlDecl decl{.kind = Kind::ListView, .name = "lst", .flags = kMultiSelect};
  ListView list{nullptr, decl};

  void SetUp() override {
    list.AddColumn("Name", 100);
    list.AddColumn("Rev", 100);
  }
  void Add(const std::string& key, const std::string& text, const std::string& rev = {}) {
    list.AddItem(key, text).SetSubItem(1, rev);
  }
  std::string Keys() const {
    std::string s;
    for (auto& r : list.Items()) s += (s.empty() ? "" : " ") + std::string(r->Key());
    return s;
  }
};

TEST_F(ListOrder, SortedOrderFollowsKeyOrderAndCurrentTexts) {
  Add("1", "beta", "10");
  Add("2", "Alpha", "9");
  Add("3", "alpha", "9");
  Add("4", "Gamma", "10");
  EXPECT_EQ(Keys(), "1 2 3 4");  // unsorted: the order of adding
  struct Case {
    int key, order;
    const char* keys;
  };
  // Texts compare without regard to case; ties keep their earlier order.
  for (Case c : {Case{0, kSortAscending, "2 3 1 4"}, Case{0, kSortDescending, "4 1 2 3"},
                 Case{1, kSortAscending, "4 1 2 3"}, Case{1, kSortDescending, "2 3 4 1"}}) {
    list.SetSorted(true);
    list.SetSortKey(c.key);
    list.SetSortOrder(c.order);
    EXPECT_EQ(Keys(), c.keys) << "key " << c.key << " order " << c.order;
  }
  list.SetSortKey(0);
  list.SetSortOrder(kSortAscending);
  Add("5", "ALPHA");  // a new row takes its sorted place, after equal rows
  EXPECT_EQ(Keys(), "2 3 5 1 4");
  list.Item("4").SetText("aardvark");  // a changed text moves its row
  EXPECT_EQ(Keys(), "4 2 3 5 1");
  EXPECT_EQ(list.Item(1).Key(), "4");
  EXPECT_EQ(list.Item("1").Index(), 5);
  list.SetSorted(false);  // unsorting keeps the order
  Add("6", "aa");
  EXPECT_EQ(Keys(), "4 2 3 5 1 6");
}

TEST_F(ListOrder, UpdateRowChangesARowInPlaceAndKeepsItsSelection) {
  Add("1", "beta", "10");
  Add("2", "alpha", "9");
  Add("3", "gamma", "9");
  list.SetSorted(true);
  ListItem& row = list.Item("2");
  row.SetSelected(true);
  list.SetSelectedItem(&row);
  using Text = ListView::SubItemText;
  const Text sub[] = {Text("x"), Text("y")};
  // A new key is found and the old one is not; the row moves with its text.
  list.UpdateRow(row, "2b", "zeta", {sub, 1});
  EXPECT_EQ(list.FindItem("2"), nullptr);
  EXPECT_EQ(list.FindItem("2b"), &row);
  EXPECT_EQ(Keys(), "1 3 2b");
  EXPECT_EQ(row.SubItems(1), "x");
  EXPECT_TRUE(row.Selected());
  EXPECT_EQ(list.SelectedItem(), &row);
  // Another row's key, or too many sub-items: refused, nothing changed.
  for (auto bad : {std::function<void()>([&] { list.UpdateRow(row, "1", "other", {}); }),
                   std::function<void()>([&] { list.UpdateRow(row, "2b", "other", sub); })}) {
    EXPECT_THROW(bad(), Error);
    EXPECT_EQ(row.Text(), "zeta");
    EXPECT_EQ(list.FindItem("2b"), &row);
  }
  // Sub-items not given read empty again.
  list.UpdateRow(row, "2b", "zeta", {});
  EXPECT_EQ(row.SubItems(1), "");
}

// A rebuild's order: the rows sorted from the order they were added, equal
// rows in that order.
TEST_F(ListOrder, TheOrderOfAddingIsKnownAndCanBeRestored) {
  Add("1", "b", "1");
  Add("2", "a", "2");
  Add("3", "b", "2");
  Add("4", "a", "1");
  EXPECT_TRUE(list.InAddOrder());
  list.SetSorted(true);
  EXPECT_TRUE(list.InAddOrder());
  EXPECT_EQ(Keys(), "2 4 1 3");
  EXPECT_TRUE(list.InAddOrder());
  // Sorted on another column from the name order: equal revisions stand
  // in name order, not in the order of adding.
  list.SetSortKey(1);
  EXPECT_EQ(Keys(), "4 1 2 3");
  EXPECT_FALSE(list.InAddOrder());
  list.RestoreAddOrder();
  EXPECT_TRUE(list.InAddOrder());
  EXPECT_EQ(Keys(), "1 4 2 3");
  // An edit of the sorted column after the sort loses it again; one of
  // another column does not.
  list.Item("2").SetSubItem(1, "0");
  EXPECT_FALSE(list.InAddOrder());
  list.RestoreAddOrder();
  EXPECT_EQ(Keys(), "2 1 4 3");
  list.Item("2").SetText("z");
  EXPECT_TRUE(list.InAddOrder());
  list.RemoveItem("4");
  EXPECT_TRUE(list.InAddOrder());
  // Unsorted after a sort: the display order is the sorted one.
  list.SetSorted(false);
  EXPECT_FALSE(list.InAddOrder());
  list.RestoreAddOrder();
  EXPECT_EQ(Keys(), "1 2 3");
  list.ClearItems();
  EXPECT_TRUE(list.InAddOrder());
}

TEST_F(ListOrder, NonAsciiTextsSortByTheirFolding) {
  list.SetSorted(true);
  Add("1", "\xC3\x89tude");  // Étude
  Add("2", "\xC3\xA9tude");  // étude, equal without regard to case
  Add("3", "zebra");
  Add("4", "apple");
  EXPECT_EQ(Keys(), "4 3 1 2");  // code points above ASCII sort after it
}

TEST_F(ListOrder, RebuildOfManyRowsIsSortedOnceAndStable) {
  list.SetSorted(true);
  list.SetSortKey(1);
  std::mt19937 rng(7);
  const int n = 100000;
  for (int round = 0; round < 2; ++round) {
    list.ClearItems();
    for (int i = 0; i < n; ++i) {
      auto& item = list.AddItem("#" + std::to_string(i), "name");
      item.SetSubItem(1, std::string(1, static_cast<char>('a' + rng() % 26)));
    }
    ASSERT_EQ(list.ItemCount(), n);
    const auto& rows = list.Items();
    for (size_t i = 1; i < rows.size(); ++i) {
      const auto& a = rows[i - 1]->SubItems(1);
      const auto& b = rows[i]->SubItems(1);
      ASSERT_LE(a, b);
      if (a == b) {
        ASSERT_LT(std::stoi(std::string(rows[i - 1]->Key().substr(1))), std::stoi(std::string(rows[i]->Key().substr(1))));
      }
      ASSERT_EQ(rows[i]->Index(), static_cast<int>(i) + 1);
    }
    ASSERT_EQ(list.FindItem("#4242")->Key(), "#4242");
  }
}

TEST_F(ListOrder, KeysAndSubItemsAreChecked) {
  Add("a", "A");
  auto expect_error = [](int number, auto&& body) {
    EXPECT_EQ(qn::testing::ErrorNumberOf(body), number);
  };
  expect_error(35601, [&] { (void)list.Item("missing"); });
  expect_error(35602, [&] { list.AddItem("a", "again"); });
  expect_error(380, [&] { list.Item("a").SetSubItem(2, "x"); });  // two columns: one sub-item
  expect_error(380, [&] { (void)list.Item("a").SubItems(0); });
  expect_error(35600, [&] { (void)list.Item(2); });
  EXPECT_EQ(list.ItemCount(), 1);
  EXPECT_EQ(list.Item("a").SubItems(1), "");
  list.AddItem("", "no key");  // rows need no key
  list.AddItem("", "nor this");
  EXPECT_EQ(list.ItemCount(), 3);
}

// An icon key found once is not looked up again for every row: it must
// still be refused once its image list was cleared, or another list given.
TEST_F(ListOrder, IconKeysAreCheckedAgainstTheImagesOfNow) {
  ImageList images(nullptr, ControlDecl{.kind = Kind::ImageList, .name = "img",
                                        .items = {{.key = "Doc"}}});
  ImageList others(nullptr, ControlDecl{.kind = Kind::ImageList, .name = "other"});
  list.SetIcons(&images);
  list.AddItem("a", "A", "Doc", "Doc");
  list.AddItem("b", "B", "Doc", "Doc");
  images.Clear();
  EXPECT_EQ(qn::testing::ErrorNumberOf([&] { list.AddItem("c", "C", "Doc", "Doc"); }), 35601);
  images.Add("Doc");
  list.AddItem("c", "C", "Doc", "Doc");
  list.SetIcons(&others);
  EXPECT_EQ(qn::testing::ErrorNumberOf([&] { list.AddItem("d", "D", "Doc", "Doc"); }), 35601);
  list.SetIcons(&images);
  list.SetSmallIcons(&images);
  EXPECT_EQ(qn::testing::ErrorNumberOf([&] { list.AddItem("d", "D", "Doc", "Missing"); }), 35601);
  EXPECT_EQ(Keys(), "a b c");
}

TEST_F(ListOrder, RemovedRowsLiveOnDetachedWhileHeld) {
  Add("a", "A");
  Add("b", "B");
  auto held = list.Item("a").Share();
  list.Item("a").SetSelected(true);
  list.SetSelectedItem(held.get());
  list.RemoveItem("a");
  EXPECT_EQ(held->Owner(), nullptr);
  EXPECT_EQ(held->Index(), 0);
  EXPECT_EQ(list.SelectedItem(), nullptr);
  EXPECT_EQ(list.SelectedCount(), 0);
  EXPECT_EQ(list.Item(1).Key(), "b");
  list.ClearItems();
  held->SetText("still usable");
  EXPECT_EQ(list.FindItem("b"), nullptr);
}

TEST_F(ListOrder, AddRowSetsAllSubItemsOrNothing) {
  list.AddColumn("Key", 0);
  using Text = ListView::SubItemText;
  const std::vector<Text> subs = {Text("7"), Text("B", "beta")};
  ListItem& row = list.AddRow("b", "beta", {}, {}, subs);
  EXPECT_EQ(row.SubItems(1), "7");
  EXPECT_EQ(row.SubItems(2), "Bbeta");  // the two pieces joined
  row.SetSubItem(1, "10");              // and it edits like any row
  EXPECT_EQ(row.SubItems(2), "Bbeta");
  list.AddRow("a", "alpha", {}, {}, std::vector<Text>{Text("1")});
  EXPECT_EQ(list.Item("a").SubItems(2), "");  // not given: empty
  list.SetSorted(true);
  list.SetSortKey(2);
  EXPECT_EQ(Keys(), "a b");
  // Too many sub-items or a taken key: an error, and no row.
  const std::vector<Text> too_many = {Text("1"), Text("2"), Text("3")};
  EXPECT_THROW(list.AddRow("c", "c", {}, {}, too_many), qn::Error);
  EXPECT_THROW(list.AddRow("a", "again", {}, {}, subs), qn::Error);
  EXPECT_EQ(list.ItemCount(), 2);
  EXPECT_EQ(list.FindItem("c"), nullptr);
  EXPECT_EQ(list.Item("a").Text(), "alpha");
}

// Columns 0 Name, 1 Rev, 2 Kind, then 3 and 4 derived: the kind's prefix
// ("A" for sets, "B" otherwise, and the other way round) and the name.
class DerivedSubItems : public ListOrder {
 protected:
  void SetUp() override {
    ListOrder::SetUp();
    list.AddColumn("Kind", 0);
    list.AddColumn("Asc", 0);
    list.AddColumn("Dec", 0);
    list.DeriveSubItem(3, {.source = 0, .marker = 2, .marker_text = "set",
                           .marked_prefix = "A", .plain_prefix = "B"});
    list.DeriveSubItem(4, {.source = 0, .marker = 2, .marker_text = "set",
                           .marked_prefix = "B", .plain_prefix = "A"});
  }
  ListItem& Row(const std::string& key, const std::string& name, const std::string& kind) {
    using Text = ListView::SubItemText;
    return list.AddRow(key, name, {}, {}, std::vector<Text>{Text("1"), Text(kind)});
  }
};

TEST_F(DerivedSubItems, ReadAndSortAsStoredTextsWould) {
  ListItem& doc = Row("d", "Zeta", "");
  ListItem& set = Row("s", "zulu", "set");
  Row("e", "alpha", "");
  const std::string_view doc_asc = doc.SubItems(3), set_asc = set.SubItems(3);
  EXPECT_EQ(set.SubItems(4), "Bzulu");
  EXPECT_EQ(doc.SubItems(4), "AZeta");
  // Views stay valid while other rows and sub-items are read.
  EXPECT_EQ(doc_asc, "BZeta");
  EXPECT_EQ(set_asc, "Azulu");
  list.SetSorted(true);
  list.SetSortKey(3);
  EXPECT_EQ(Keys(), "s e d");  // the set first, then by name without case
  list.SetSortOrder(kSortDescending);
  list.SetSortKey(4);
  EXPECT_EQ(Keys(), "s d e");  // the set first the other way round too
  // A change of the source or of the marker moves the row and its keys.
  doc.SetText("aardvark");
  EXPECT_EQ(doc.SubItems(4), "Aaardvark");
  EXPECT_EQ(Keys(), "s e d");
  doc.SetSubItem(2, "set");
  EXPECT_EQ(doc.SubItems(3), "Aaardvark");
  EXPECT_EQ(Keys(), "s d e");
  // A row kept past its removal still reads them.
  auto held = set.Share();
  list.RemoveItem("s");
  EXPECT_EQ(held->SubItems(3), "Azulu");
  // New columns come without the rules: plain stored texts again (none here).
  list.ClearColumns();
  for (int c = 0; c < 5; ++c) list.AddColumn("C", 100);
  EXPECT_EQ(list.Item("d").SubItems(3), "");
  EXPECT_EQ(Keys(), "d e");
}

TEST_F(DerivedSubItems, CannotBeSetNorDeriveFromDerived) {
  ListItem& row = Row("d", "Zeta", "");
  auto expect_error = [](int number, auto&& body) {
    EXPECT_EQ(qn::testing::ErrorNumberOf(body), number);
  };
  expect_error(383, [&] { row.SetSubItem(3, "x"); });
  using Text = ListView::SubItemText;
  expect_error(383, [&] {
    list.AddRow("x", "x", {}, {}, std::vector<Text>{Text("1"), Text(""), Text("given")});
  });
  EXPECT_EQ(list.FindItem("x"), nullptr);
  const struct {
    int index;
    ListView::DerivedSubItem rule;
  } refused[] = {
      {4, {.source = 3, .marker = 2}},   // from a derived one
      {1, {.source = 0, .marker = 3}},   // marked by a derived one
      {2, {.source = 0, .marker = 2}},   // its own marker
      {5, {.source = 0, .marker = 2}},   // no such column
      {0, {.source = 1, .marker = 2}},   // the row text
  };
  for (const auto& r : refused)
    expect_error(380, [&] { list.DeriveSubItem(r.index, r.rule); });
  EXPECT_EQ(row.SubItems(3), "BZeta");
  EXPECT_EQ(row.SubItems(2), "");
}

// The order a sort by sub-item k gives, worked out as plainly as can be: a
// stable sort of the rows, in the order they were added, by the folded text.
// The keys the list folds as rows are added after a clear must give the same
// order as the keys it gathers from the rows, whatever happens in between.
TEST_F(DerivedSubItems, DerivedKeysSortAsTheirFoldedTextsThroughEdits) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Pump 10", ""}, {"pump 2", ""}, {"PUMP 2", ""}, {"\xC3\x84rger", ""}, {"\xC3\xA4rger", ""},
      {"Zebra", ""}, {"zebra-with-a-long-name-1", ""}, {"ZEBRA-with-a-long-name-0", ""},
      {"", ""}, {"a", ""}, {"A", ""}, {"Unit 1", "set"}, {"unit 1", "set"}, {"Unit 0", "set"},
      {"pump 2\x01", ""}, {"pump 2 ", ""}};
  std::vector<std::string> added;
  auto add = [&](size_t i) {
    added.push_back("k" + std::to_string(i));
    Row(added.back(), rows[i].first, rows[i].second);
  };
  auto expected = [&] {
    const int k = list.SortKey();
    std::vector<std::pair<std::string, std::string>> folded;  // folded key, row key
    for (const std::string& key : added)
      if (ListItem* r = list.FindItem(key))
        folded.emplace_back(text::FoldCase(k == 0 ? std::string_view(r->Text()) : r->SubItems(k)), key);
    const bool descending = list.SortOrder() == kSortDescending;
    std::stable_sort(folded.begin(), folded.end(), [&](const auto& a, const auto& b) {
      return descending ? b.first < a.first : a.first < b.first;
    });
    std::string s;
    for (const auto& f : folded) s += (s.empty() ? "" : " ") + f.second;
    return s;
  };
  const struct {
    const char* what;
    std::function<void()> between;  // after half the rows
    std::function<void()> after;    // after all of them, before the order is read
  } cases[] = {
      {"nothing", {}, {}},
      {"another sort key", {}, [&] { list.SetSortKey(4); list.SetSortOrder(kSortDescending); }},
      {"the name sort key", {}, [&] { list.SetSortKey(0); }},
      {"a name changed", {}, [&] { list.Item("k3").SetText("aardvark"); }},
      {"a document made a set", {}, [&] { list.Item("k5").SetSubItem(2, "set"); }},
      {"a row removed", {}, [&] { list.RemoveItem("k1"); }},
      {"the order read halfway", [&] { (void)list.Item(1); }, {}},
      {"unsorted while added", [&] { list.SetSorted(false); }, [&] { list.SetSorted(true); }},
      {"the rules derived again", {}, [&] {
         list.DeriveSubItem(3, {.source = 1, .marker = 2, .marker_text = "set",
                                .marked_prefix = "A", .plain_prefix = "B"});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    list.ClearItems();
    list.DeriveSubItem(3, {.source = 0, .marker = 2, .marker_text = "set",
                           .marked_prefix = "A", .plain_prefix = "B"});
    list.SetSorted(true);
    list.SetSortKey(3);
    list.SetSortOrder(kSortAscending);
    added.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i == rows.size() / 2 && c.between) c.between();
      add(i);
    }
    if (c.after) c.after();
    EXPECT_EQ(Keys(), expected());
  }
}

// Rows that read a source: a table of texts (key, name, revision, kind).
class TableSource : public ListSource {
 public:
  std::vector<std::array<std::string, 4>> rows;
  size_t Count() const override { return rows.size(); }
  std::string_view Key(size_t row) const override { return rows[row][0]; }
  std::string_view Text(size_t row, int column) const override {
    return column >= 0 && column <= 2 ? std::string_view(rows[row][static_cast<size_t>(column) + 1])
                                      : std::string_view();
  }
  std::string_view Icon(size_t) const override { return {}; }
};

TEST_F(DerivedSubItems, RowsOfASourceReadItAndSortAsAddedRowsWould) {
  auto source = std::make_shared<TableSource>();
  source->rows = {{"k0", "pump 2", "1", ""},  {"k1", "Pump 10", "2", ""}, {"k2", "Unit 1", "", "set"},
                  {"k3", "\xC3\x84rger", "1", ""}, {"k4", "PUMP 2", "3", ""}, {"k5", "unit 0", "", "set"}};
  list.SetSorted(true);
  list.SetSortKey(3);
  list.ShowSource(source);
  // The same rows added with their texts: the order both give.
  ListView copy{nullptr, decl};
  for (const char* c : {"Name", "Rev", "Kind", "Asc", "Dec"}) copy.AddColumn(c, 100);
  copy.DeriveSubItem(3, {.source = 0, .marker = 2, .marker_text = "set", .marked_prefix = "A", .plain_prefix = "B"});
  copy.DeriveSubItem(4, {.source = 0, .marker = 2, .marker_text = "set", .marked_prefix = "B", .plain_prefix = "A"});
  copy.SetSorted(true);
  copy.SetSortKey(3);
  auto copied = [&] {
    copy.ClearItems();
    using Text = ListView::SubItemText;
    for (const auto& r : source->rows) copy.AddRow(r[0], r[1], {}, {}, std::vector<Text>{Text(r[2]), Text(r[3])});
    std::string s;
    for (auto& r : copy.Items()) s += (s.empty() ? "" : " ") + std::string(r->Key());
    return s;
  };
  EXPECT_EQ(Keys(), "k5 k2 k1 k0 k4 k3");
  EXPECT_EQ(Keys(), copied());
  list.SetSortKey(4);
  list.SetSortOrder(kSortDescending);
  copy.SetSortKey(4);
  copy.SetSortOrder(kSortDescending);
  EXPECT_EQ(Keys(), copied());
  ListItem& row = list.Item("k1");
  EXPECT_EQ(row.Text(), "Pump 10");
  EXPECT_EQ(row.SubItems(1), "2");
  EXPECT_EQ(row.SubItems(3), "BPump 10");
  EXPECT_EQ(list.FindItem("K1"), nullptr);  // keys are exact
  // The rows keep no copy: they read what the source holds now.
  source->rows[1][1] = "Pump 11";
  EXPECT_EQ(row.Text(), "Pump 11");
  // Until a row keeps its texts, or one of them is set: then it has its own.
  row.KeepTexts();
  source->rows[1][1] = "Pump 12";
  EXPECT_EQ(row.Text(), "Pump 11");
  EXPECT_EQ(row.SubItems(1), "2");
  list.Item("k0").SetSubItem(1, "9");
  EXPECT_EQ(source->rows[0][2], "1");
  EXPECT_EQ(list.Item("k0").SubItems(1), "9");
  EXPECT_EQ(list.Item("k0").Text(), "pump 2");
  EXPECT_EQ(list.Source(), source.get());
}

TEST_F(DerivedSubItems, AnotherSourceOfTheSameRowsKeepsSelectionAndSortsWhatChanged) {
  auto first = std::make_shared<TableSource>();
  first->rows = {{"a", "alpha", "1", ""}, {"b", "beta", "1", ""}, {"c", "gamma", "1", ""}};
  list.SetSorted(true);
  list.SetSortKey(3);
  list.ShowSource(first);
  ListItem& b = list.Item("b");
  list.SetSelectedItem(&b);
  list.Item("c").SetSelected(true);
  list.Item("a").SetText("own");  // a text of its own: read from the new source again
  auto second = std::make_shared<TableSource>(*first);
  second->rows[1] = {"b2", "zeta", "2", ""};
  second->rows[0][1] = "alpha";
  list.SwapSource(second, std::vector<size_t>{1});
  EXPECT_EQ(Keys(), "a c b2");
  EXPECT_EQ(list.Item("a").Text(), "alpha");
  EXPECT_EQ(list.FindItem("b"), nullptr);
  EXPECT_EQ(list.FindItem("b2"), &b);
  EXPECT_EQ(list.FocusedItem(), &b);
  EXPECT_EQ(list.SelectedCount(), 2);
  EXPECT_TRUE(b.Selected());
  // Another count, or rows no longer the source's: refused.
  auto shorter = std::make_shared<TableSource>();
  shorter->rows = {first->rows[0]};
  EXPECT_THROW(list.SwapSource(shorter, {}), Error);
  list.RemoveItem("c");
  EXPECT_EQ(list.Source(), nullptr);
  EXPECT_THROW(list.SwapSource(second, {}), Error);
  EXPECT_EQ(Keys(), "a b2");
}

// Rows live in blocks the list reuses: a held row must survive any reuse,
// and removing and adding rows one at a time must keep the list sound.
TEST_F(ListOrder, HeldRowsSurviveTheReuseOfStorage) {
  for (int i = 0; i < 1000; ++i) Add("k" + std::to_string(i), "row " + std::to_string(i));
  auto held = list.Item("k300").Share();
  list.ClearItems();
  for (int i = 0; i < 1000; ++i) Add("n" + std::to_string(i), "new " + std::to_string(i), "x");
  EXPECT_EQ(held->Key(), "k300");
  EXPECT_EQ(held->Text(), "row 300");
  EXPECT_EQ(held->Owner(), nullptr);
  auto again = held->Share();  // a detached row can still be shared
  held.reset();
  EXPECT_EQ(again->Text(), "row 300");
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 1000; ++i) list.RemoveItem("n" + std::to_string(i));
    for (int i = 0; i < 1000; ++i) Add("n" + std::to_string(i), "round " + std::to_string(round));
  }
  ASSERT_EQ(list.ItemCount(), 1000);
  for (int i = 0; i < 1000; i += 97) {
    ListItem& r = list.Item("n" + std::to_string(i));
    EXPECT_EQ(r.Text(), "round 2");
    EXPECT_EQ(r.SubItems(1), "");
    EXPECT_EQ(r.Index(), i + 1);
  }
}

// A row's sub-items share one buffer: setting them out of order, growing
// and shrinking one in the middle, and reusing the row after a clear must
// leave every other sub-item as it was.
TEST_F(ListOrder, SubItemsKeepTheirTextsThroughEdits) {
  for (const char* c : {"C2", "C3", "C4"}) list.AddColumn(c, 100);  // sub-items 1..4
  ListItem& row = list.AddItem("r", "row");
  row.SetSubItem(3, "three");  // 1 and 2 not set yet
  EXPECT_EQ(row.SubItems(1), "");
  EXPECT_EQ(row.SubItems(2), "");
  EXPECT_EQ(row.SubItems(4), "");
  row.SetSubItem(1, "one");
  row.SetSubItem(4, "four");
  row.SetSubItem(3, "a much longer third text");
  row.SetSubItem(2, "2");
  row.SetSubItem(3, "");
  EXPECT_EQ(row.SubItems(1), "one");
  EXPECT_EQ(row.SubItems(2), "2");
  EXPECT_EQ(row.SubItems(3), "");
  EXPECT_EQ(row.SubItems(4), "four");
  using Text = ListView::SubItemText;
  const std::vector<Text> subs = {Text("x"), Text("A", "yz")};
  ListItem& built = list.AddRow("b", "built", {}, {}, subs);
  built.SetSubItem(4, "last");
  EXPECT_EQ(built.SubItems(2), "Ayz");
  EXPECT_EQ(built.SubItems(3), "");
  EXPECT_EQ(built.SubItems(4), "last");
  // The rows' storage is reused: nothing of the old texts shows through.
  list.ClearItems();
  EXPECT_THROW(list.AddItem("", "unkeyed").SetSubItem(5, "x"), qn::Error);
  ListItem& fresh = list.AddItem("r", "again");
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(fresh.SubItems(i), "") << i;
  // Texts of every length across the sizes a row's buffer switches at
  // (its ends take 1, 2 or 4 bytes), added whole and edited, in a reused row.
  for (size_t length : {0u, 100u, 255u, 256u, 40000u, 65535u, 65536u, 200000u}) {
    SCOPED_TRACE(length);
    const std::string a(length / 2, 'a'), b(length - length / 2, 'b');
    list.ClearItems();
    ListItem& r = list.AddRow("r", "row", {}, {}, std::vector<Text>{Text(a), Text("x", b)});
    EXPECT_EQ(r.SubItems(1), a);
    EXPECT_EQ(r.SubItems(2), "x" + b);
    r.SetSubItem(4, b);
    r.SetSubItem(1, "short");
    EXPECT_EQ(r.SubItems(1), "short");
    EXPECT_EQ(r.SubItems(2), "x" + b);
    EXPECT_EQ(r.SubItems(3), "");
    EXPECT_EQ(r.SubItems(4), b);
  }
}

// The list's key index under the shared churn: the list sorted by text (the
// text is the key reversed, so display order is no insertion order), rows
// held now and then across removals and clears, the order flipped; each
// answer is checked against the row's own key and position.
struct ListOwner {
  static constexpr bool kPositionsInOrder = false;
  ListView& list;
  std::vector<std::shared_ptr<ListItem>> held;
  unsigned adds = 0;
  static std::string TextOf(const std::string& key) { return {key.rbegin(), key.rend()}; }
  bool Add(const std::string& key) {
    try {
      const ListView::SubItemText subs[] = {key};
      list.AddRow(key, TextOf(key), {}, {}, subs);
    } catch (const qn::Error& e) {
      EXPECT_EQ(e.Number(), 35602);
      return false;
    }
    if (++adds % 97 == 0) held.push_back(list.Item(key).Share());
    if (adds % 1013 == 0) list.SetSortOrder(1 - list.SortOrder());
    if (held.size() > 8) held.erase(held.begin());
    return true;
  }
  void Remove(const std::string& key) { list.RemoveItem(key); }
  std::string RemoveAt(size_t at) {
    ListItem& row = list.Item(static_cast<int>(at) + 1);
    EXPECT_EQ(row.Index(), static_cast<int>(at) + 1);
    std::string key(row.Key());
    list.RemoveItem(static_cast<int>(at) + 1);
    return key;
  }
  void Clear() { list.ClearItems(); }
  bool Has(const std::string& key) const {
    ListItem* row = list.FindItem(key);
    if (!row) return false;
    EXPECT_EQ(row->Key(), key);
    EXPECT_EQ(row->SubItems(1), key);
    EXPECT_EQ(&list.Item(row->Index()), row);
    return true;
  }
  size_t Count() const { return static_cast<size_t>(list.ItemCount()); }
};

TEST_F(ListOrder, KeyIndexUnderChurn) {
  list.SetSorted(true);
  ListOwner owner{list, {}};
  qn::testing::RunChurn(owner);
}

TEST_F(ListOrder, SelectedItemIsAlwaysASelectedRow) {
  Add("a", "A");
  Add("b", "B");
  Add("c", "C");
  list.SetMultiSelect(true);
  EXPECT_EQ(list.SelectedItem(), nullptr);
  list.Item("b").SetSelected(true);
  // No focus yet: the first selected row in display order.
  EXPECT_EQ(list.FocusedItem(), nullptr);
  EXPECT_EQ(list.SelectedItem(), &list.Item("b"));
  list.SetSelectedItem(&list.Item("c"));  // focuses and selects, keeps the rest
  EXPECT_EQ(list.SelectedItem(), &list.Item("c"));
  EXPECT_EQ(list.SelectedCount(), 2);
  list.Item("a").SetSelected(true);
  EXPECT_EQ(list.SelectedItem(), &list.Item("c"));  // the focused row wins while selected
  list.Item("c").SetSelected(false);  // the focus stays on a deselected row...
  EXPECT_EQ(list.FocusedItem(), &list.Item("c"));
  EXPECT_EQ(list.SelectedItem(), &list.Item("a"));  // ...which commands no longer see
  list.SetSortOrder(kSortDescending);
  list.SetSorted(true);
  EXPECT_EQ(list.SelectedItem(), &list.Item("b"));  // display order, after the sort
  list.Item("a").SetSelected(false);
  list.Item("b").SetSelected(false);
  EXPECT_EQ(list.SelectedItem(), nullptr);
  list.SetMultiSelect(false);
  list.Item("b").SetSelected(true);
  list.Item("a").SetSelected(true);
  EXPECT_EQ(list.SelectedCount(), 1);
  EXPECT_FALSE(list.Item("b").Selected());
}

// ---- the list on a shown form: clicks, headers, label editing ----

class ListClicks : public ControlsTest {
 protected:
  void SetUp() override {
    f = ShownSample();
    f->FillList();
    f->TakeLog();
  }
  std::string Selection() const {
    std::string s;
    for (ListItem* r : f->lstRows.SelectedItems()) s += r->Key();
    ListItem* focus = f->lstRows.FocusedItem();
    return s + "/" + (focus ? std::string(focus->Key()) : "-");
  }
  std::shared_ptr<SampleForm> f;
};

TEST_F(ListClicks, ClicksRaiseTheirEventsInOrderAndSetTheSelection) {
  EXPECT_TRUE(f->lstRows.UserClickItem("b"));
  EXPECT_EQ(f->TakeLog(), Log({"LostFocus cbLook", "GotFocus lstRows", "MouseDown 1 0",
                               "ItemClick b", "MouseUp 1"}));
  struct Step {
    const char* key;  // nullptr: empty space
    int button, shift;
    const char* selection;
  };
  const Step steps[] = {
      {"a", kLeftButton, kCtrlMask, "ab/a"},   // Ctrl adds
      {"c", kRightButton, 0, "c/c"},           // right on an unselected row: alone
      {"a", kLeftButton, kCtrlMask, "ac/a"},
      {"c", kRightButton, 0, "ac/c"},          // right on a selected row keeps all
      {"a", kLeftButton, kCtrlMask, "c/a"},    // Ctrl removes, and still focuses
      {nullptr, kLeftButton, kCtrlMask, "c/a"},
      {nullptr, kRightButton, 0, "/a"},        // empty space clears
      {"b", kLeftButton, 0, "b/b"},
  };
  for (const Step& s : steps) {
    auto r = s.key ? f->lstRows.UserClickItem(s.key, s.button, s.shift)
                   : f->lstRows.UserClickEmpty(s.button, s.shift);
    EXPECT_TRUE(r);
    EXPECT_EQ(Selection(), s.selection) << (s.key ? s.key : "empty");
  }
  f->TakeLog();
  f->lstRows.UserClickEmpty(kRightButton);
  EXPECT_EQ(f->TakeLog(), Log({"MouseDown 2 0", "MouseUp 2"}));
  EXPECT_TRUE(f->lstRows.UserDoubleClickItem("c"));
  EXPECT_EQ(f->TakeLog(), Log({"MouseDown 1 0", "ItemClick c", "MouseUp 1", "DblClick", "MouseUp 1"}));
  EXPECT_FALSE(f->lstRows.UserClickItem("zz"));
  f->lstRows.SetEnabled(false);
  f->TakeLog();
  EXPECT_FALSE(f->lstRows.UserClickItem("a"));
  EXPECT_TRUE(f->TakeLog().empty());
}

TEST_F(ListClicks, AHandlerMayEmptyTheListUnderTheClick) {
  f->lstRows.OnItemClick = [&](ListItem& item) {
    f->lstRows.ClearItems();
    item.SetText("held by the click");
    f->Unload();
  };
  EXPECT_TRUE(f->lstRows.UserClickItem("a"));
  EXPECT_EQ(f->TakeLog().back(), "Unload");  // no MouseUp on a closed window
}

TEST_F(ListClicks, HeadersAnswerOnlyWhereAUserSeesThem) {
  EXPECT_TRUE(f->lstRows.UserClickHeader(2));
  EXPECT_EQ(f->TakeLog(), Log({"ColumnClick Status"}));
  EXPECT_FALSE(f->lstRows.UserClickHeader(3));  // width 0
  EXPECT_FALSE(f->lstRows.UserClickHeader(4));
  f->lstRows.SetView(kViewList);
  EXPECT_FALSE(f->lstRows.UserClickHeader(1));
  EXPECT_TRUE(f->TakeLog().empty());
}

TEST_F(ListClicks, ClickOnTheLabelOfTheOnlySelectedRowStartsAnEdit) {
  auto& lst = f->lstRows;
  std::string after;
  bool cancel_after = false;
  lst.OnBeforeLabelEdit = [&](bool& cancel) { f->Log("BeforeLabelEdit"); (void)cancel; };
  lst.OnAfterLabelEdit = [&](bool& cancel, std::string& text) {
    f->Log("AfterLabelEdit " + text);
    cancel = cancel_after;
  };
  EXPECT_TRUE(lst.UserClickLabel("b"));  // b was not selected: a plain click
  EXPECT_FALSE(lst.IsEditing());
  f->TakeLog();
  EXPECT_TRUE(lst.UserClickLabel("b"));
  EXPECT_EQ(f->TakeLog(), Log({"MouseDown 1 0", "ItemClick b", "MouseUp 1"}));
  platform->Clock().Advance(platform->Clock().DoubleClickInterval());  // no second click came
  EXPECT_EQ(f->TakeLog(), Log({"BeforeLabelEdit"}));
  ASSERT_TRUE(lst.IsEditing());
  EXPECT_EQ(lst.EditorText(), "Row b");
  EXPECT_TRUE(lst.UserTypeInEditor("Renamed"));
  EXPECT_TRUE(f->UserKey(Key::Enter));  // Enter ends the edit, not the default button
  EXPECT_EQ(f->TakeLog(), Log({"AfterLabelEdit Renamed"}));
  EXPECT_EQ(lst.Item("b").Text(), "Renamed");

  cancel_after = true;  // cancel keeps the old label
  lst.StartLabelEdit();
  EXPECT_TRUE(lst.UserEditLabel("Other"));
  EXPECT_EQ(lst.Item("b").Text(), "Renamed");

  lst.SetLabelEdit(kLabelEditManual);  // manual: clicks start nothing, code does
  f->TakeLog();
  EXPECT_TRUE(lst.UserClickLabel("b"));
  platform->Clock().Advance(std::chrono::seconds(5));
  EXPECT_FALSE(lst.IsEditing());
  lst.StartLabelEdit();
  EXPECT_TRUE(lst.IsEditing());
  EXPECT_TRUE(f->UserKey(Key::Escape));  // abandons without the end event
  EXPECT_FALSE(lst.IsEditing());
  EXPECT_EQ(f->TakeLog(), Log({"MouseDown 1 0", "ItemClick b", "MouseUp 1", "BeforeLabelEdit"}));
  EXPECT_FALSE(lst.UserEndEdit());
}

TEST_F(ListClicks, ACancelledStartOpensNoEditor) {
  f->lstRows.OnBeforeLabelEdit = [](bool& cancel) { cancel = true; };
  f->lstRows.SetSelectedItem(&f->lstRows.Item("a"));
  f->lstRows.StartLabelEdit();
  EXPECT_FALSE(f->lstRows.IsEditing());
  EXPECT_FALSE(f->lstRows.UserTypeInEditor("x"));
}

}  // namespace
}  // namespace qn::controls::testing
