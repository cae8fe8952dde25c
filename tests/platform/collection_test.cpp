#include <gtest/gtest.h>

#include "tests/support/Recording.h"

#include "platform/Collection.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace qn {
namespace {

struct Item {
  explicit Item(std::string n) : name(std::move(n)) {}
  std::string name;
};

using testing::ErrorNumberOf;

TEST(Collection, KeysIgnoreCaseAndRefuseDuplicates) {
  Collection<Item> c;
  c.Add(std::make_shared<Item>("a"), "#ab#1");
  // 457 is the number for a key already in use; keys that differ only in case count as the same
  // key.
  EXPECT_EQ(ErrorNumberOf([&] { c.Add(std::make_shared<Item>("b"), "#AB#1"); }), 457);
  EXPECT_EQ(c.Count(), 1);
  EXPECT_EQ(c.Item("#Ab#1")->name, "a");
  // Non-ASCII keys fold too.
  c.Add(std::make_shared<Item>("u"), "#STRASSE-Ä");
  EXPECT_EQ(c.Item("#strasse-ä")->name, "u");
  EXPECT_EQ(ErrorNumberOf([&] { c.Add(std::make_shared<Item>("x"), "#Strasse-ä"); }), 457);
}

// A key is kept as given and compared folding as it goes: a fold that
// changes a key's length in bytes, a difference before or after the first
// byte that is not ASCII, and a key the collection only views.
TEST(Collection, KeysKeptAsGivenCompareFolded) {
  Collection<Item> c;
  c.Add(std::make_shared<Item>("kelvin"), "#\xE2\x84\xAA" "1");  // KELVIN SIGN, folds to "k"
  EXPECT_EQ(c.Item("#k1")->name, "kelvin");
  EXPECT_EQ(ErrorNumberOf([&] { c.Add(std::make_shared<Item>("x"), "#K1"); }), 457);
  c.Add(std::make_shared<Item>("a"), "#a\xC3\x84x");
  EXPECT_EQ(c.Find("#b\xC3\xA4x"), nullptr);
  EXPECT_EQ(c.Find("#a\xC3\xA4y"), nullptr);
  EXPECT_EQ(c.Find("#A\xC3\xA4X")->name, "a");
  EXPECT_EQ(c.Find("#a\xC3\xA4"), nullptr);
  const std::string viewed = "#Viewed";
  EXPECT_TRUE(c.TryAddViewing(std::make_shared<Item>("v"), viewed));
  EXPECT_FALSE(c.TryAddViewing(std::make_shared<Item>("w"), "#VIEWED"));
  EXPECT_EQ(c.Find("#viewed")->name, "v");
  c.Remove("#viewED");
  EXPECT_EQ(c.Count(), 2);
}

// Many keys at once find exactly what one key at a time finds, in order.
TEST(Collection, FindEachAgreesWithFind) {
  Collection<Item> c;
  const std::vector<std::string_view> keys = {"#AB#1", "#missing", "", "#strasse-ä", "#ab#1", "#k7"};
  // A key without a match yields null in its own slot, so an empty collection gives six nulls
  // here.
  EXPECT_EQ(c.FindEach(keys), std::vector<Collection<Item>::Ptr>(keys.size()));  // empty
  c.Add(std::make_shared<Item>("a"), "#ab#1");
  c.Add(std::make_shared<Item>("no key"));
  c.Add(std::make_shared<Item>("u"), "#STRASSE-Ä");
  for (int i = 0; i < 1000; ++i) c.Add(std::make_shared<Item>("k"), "#k" + std::to_string(i));
  const auto found = c.FindEach(keys);
  ASSERT_EQ(found.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(found[i], c.Find(keys[i])) << keys[i];
  EXPECT_EQ(found[3]->name, "u");
  EXPECT_EQ(found[1], nullptr);
}

TEST(Collection, PositionsAndRemovalCloseTheGap) {
  Collection<Item> c;
  c.Add(std::make_shared<Item>("one"), "k1");
  c.Add(std::make_shared<Item>("two"));
  c.Add(std::make_shared<Item>("three"), "k3");
  c.Add(std::make_shared<Item>("four"), "k4");
  c.Remove("K1");
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(c.Item(1)->name, "two");
  EXPECT_EQ(c.Item("k3")->name, "three");
  // With k1 gone the order is two, three, four, so position 2 takes out three, and four moves up
  // from 3 to 2.
  c.Remove(Variant(int32_t{2}));
  EXPECT_EQ(c.Item("k4")->name, "four");
  EXPECT_EQ(c.Item(Variant(int32_t{2}))->name, "four");
  std::vector<std::string> names;
  for (const auto& item : c) names.push_back(item->name);
  EXPECT_EQ(names, (std::vector<std::string>{"two", "four"}));
  EXPECT_EQ(c.Find("k3"), nullptr);
  c.Add(std::make_shared<Item>("again"), "k3");  // a removed key may be used again
  EXPECT_EQ(c.Item(3)->name, "again");
}

TEST(Collection, ManyKeysSurviveRemovalsAnywhere) {
  Collection<Item> c;
  constexpr int kItems = 1000;
  for (int i = 0; i < kItems; ++i) {
    // Items 3, 13, 23 and so on up to 993 get no key, so these 100 can be reached by position
    // alone.
    if (i % 10 == 3) {
      c.Add(std::make_shared<Item>("loose"));
    } else {
      c.Add(std::make_shared<Item>("k" + std::to_string(i)), "#K" + std::to_string(i));
    }
  }
  // Take items out from the front, the middle and the end, by key and by
  // position; every other key must still lead to its item, and positions
  // must follow the order.
  std::vector<std::string> expected;
  for (const auto& item : c) expected.push_back(item->name);
  auto remove_at = [&](int position) {
    c.Remove(position);
    expected.erase(expected.begin() + (position - 1));
  };
  // None of these numbers ends in 3, so each item was added with a key.
  for (int i : {0, 500, 999, 250, 1, 998}) {
    c.Remove("#k" + std::to_string(i));
    expected.erase(std::find(expected.begin(), expected.end(), "k" + std::to_string(i)));
  }
  remove_at(1);
  remove_at(c.Count());
  // Six removals by key and two by position leave 992 items, so this takes out position 496, which
  // holds k499.
  remove_at(c.Count() / 2);
  ASSERT_EQ(c.Count(), static_cast<int32_t>(expected.size()));
  for (int32_t p = 1; p <= c.Count(); ++p) {
    const std::string& name = c.Item(p)->name;
    ASSERT_EQ(name, expected[p - 1]);
    if (name != "loose") {
      ASSERT_EQ(c.Item("#" + name)->name, name) << p;
    }
  }
  EXPECT_EQ(c.Find("#k500"), nullptr);
  EXPECT_FALSE(c.Contains("#K0"));
  c.Add(std::make_shared<Item>("back"), "#k500");
  EXPECT_EQ(c.Item(c.Count())->name, "back");
  EXPECT_EQ(ErrorNumberOf([&] { c.Add(std::make_shared<Item>("dup"), "#K5"); }), 457);
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(c.Find("#k2"), nullptr);
  c.Add(std::make_shared<Item>("fresh"), "#k2");
  EXPECT_EQ(c.Item("#K2")->name, "fresh");
}

TEST(Collection, Errors) {
  Collection<Item> c;
  c.Add(std::make_shared<Item>("one"), "k1");
  // Valid positions run from 1 to Count, so with one item both 0 and 2 raise 9, while an unknown
  // key raises 5.
  EXPECT_EQ(ErrorNumberOf([&] { c.Item(0); }), 9);
  EXPECT_EQ(ErrorNumberOf([&] { c.Item(2); }), 9);
  EXPECT_EQ(ErrorNumberOf([&] { c.Item("missing"); }), 5);
  EXPECT_EQ(ErrorNumberOf([&] { c.Remove("missing"); }), 5);
  // Nothing is neither a position nor a key, hence a type mismatch rather than a failed lookup.
  EXPECT_EQ(ErrorNumberOf([&] { c.Item(Variant::Nothing()); }), 13);
  EXPECT_EQ(c.Count(), 1);
}

}  // namespace
}  // namespace qn
