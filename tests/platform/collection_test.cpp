#include <gtest/gtest.h>

#include "platform/Collection.h"

namespace qn {
namespace {

struct Item {
  explicit Item(std::string n) : name(std::move(n)) {}
  std::string name;
};

int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

TEST(Collection, KeysIgnoreCaseAndRefuseDuplicates) {
  Collection<Item> c;
  c.Add(std::make_shared<Item>("a"), "#ab#1");
  EXPECT_EQ(ErrorOf([&] { c.Add(std::make_shared<Item>("b"), "#AB#1"); }), 457);
  EXPECT_EQ(c.Count(), 1);
  EXPECT_EQ(c.Item("#Ab#1")->name, "a");
  // Non-ASCII keys fold too.
  c.Add(std::make_shared<Item>("u"), "#STRASSE-Ä");
  EXPECT_EQ(c.Item("#strasse-ä")->name, "u");
  EXPECT_EQ(ErrorOf([&] { c.Add(std::make_shared<Item>("x"), "#Strasse-ä"); }), 457);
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

TEST(Collection, Errors) {
  Collection<Item> c;
  c.Add(std::make_shared<Item>("one"), "k1");
  EXPECT_EQ(ErrorOf([&] { c.Item(0); }), 9);
  EXPECT_EQ(ErrorOf([&] { c.Item(2); }), 9);
  EXPECT_EQ(ErrorOf([&] { c.Item("missing"); }), 5);
  EXPECT_EQ(ErrorOf([&] { c.Remove("missing"); }), 5);
  EXPECT_EQ(ErrorOf([&] { c.Item(Variant::Nothing()); }), 13);
  EXPECT_EQ(c.Count(), 1);
}

}  // namespace
}  // namespace qn
