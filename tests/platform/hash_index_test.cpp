// The hash index on its own and inside Collection, under the shared churn.
#include "platform/HashIndex.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Collection.h"
#include "tests/support/Churn.h"

namespace qn {
namespace {

// The index over a plain array of keys, numbered by position. Half of the
// removals close the gap with the last key (Renumber), half erase from the
// middle (ShiftDown): the two ways owners keep their numbers.
struct IndexOwner {
  static constexpr bool kPositionsInOrder = false;
  std::vector<std::string> keys;
  HashIndex index;
  bool shift_next = false;

  uint32_t Number(const std::string& key) const {
    return index.Find(HashIndex::Hash(key), [&](uint32_t n) { return keys[n] == key; });
  }
  bool Add(const std::string& key) {
    const auto n = static_cast<uint32_t>(keys.size());
    if (index.Insert(n, HashIndex::Hash(key), [&](uint32_t m) { return keys[m] == key; }) !=
        HashIndex::kNone)
      return false;
    keys.push_back(key);
    return true;
  }
  void Remove(const std::string& key) { RemoveNumber(Number(key)); }
  std::string RemoveAt(size_t at) {
    std::string key = keys[at];
    RemoveNumber(static_cast<uint32_t>(at));
    return key;
  }
  void RemoveNumber(uint32_t n) {
    ASSERT_NE(n, HashIndex::kNone);
    index.Erase(n, HashIndex::Hash(keys[n]));
    shift_next = !shift_next;
    if (shift_next) {
      keys.erase(keys.begin() + n);
      index.ShiftDown(n + 1, 1);
    } else {
      const auto last = static_cast<uint32_t>(keys.size() - 1);
      if (n != last) {
        index.Renumber(last, HashIndex::Hash(keys[last]), n);
        keys[n] = std::move(keys[last]);
      }
      keys.pop_back();
    }
  }
  void Clear() {
    keys.clear();
    index.Clear();
  }
  bool Has(const std::string& key) const { return Number(key) != HashIndex::kNone; }
  size_t Count() const {
    EXPECT_EQ(index.Size(), keys.size());
    return keys.size();
  }
};

struct Named {
  explicit Named(std::string n) : name(std::move(n)) {}
  std::string name;
};

// Keys go in upper-cased and are looked up as given: Collection folds case.
struct CollectionOwner {
  static constexpr bool kPositionsInOrder = true;
  Collection<Named> c;
  static std::string Upper(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
  }
  bool Add(const std::string& key) {
    try {
      c.Add(std::make_shared<Named>(key), Upper(key));
      return true;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), errors::kDuplicateKey);
      return false;
    }
  }
  void Remove(const std::string& key) { c.Remove(key); }
  std::string RemoveAt(size_t at) {
    std::string key = c.Item(static_cast<int32_t>(at + 1))->name;
    c.Remove(static_cast<int32_t>(at + 1));
    return key;
  }
  void Clear() { c.Clear(); }
  bool Has(const std::string& key) const {
    auto found = c.Find(key);
    return found && found->name == key;
  }
  size_t Count() const { return static_cast<size_t>(c.Count()); }
};

TEST(HashIndex, ChurnAgainstAModel) {
  IndexOwner owner;
  testing::RunChurn(owner);
}

TEST(HashIndex, CollectionChurnAgainstAModel) {
  CollectionOwner owner;
  testing::RunChurn(owner);
}

TEST(HashIndex, KeysThatShareAHashAreToldApartByTheOwner) {
  // Every key under one hash: one long probe run, wrapping round the table.
  std::vector<std::string> keys;
  HashIndex index;
  const uint32_t h = 0xFFFFFFFFu;  // home is the last slot
  for (int i = 0; i < 40; ++i) {
    keys.push_back("x" + std::to_string(i));
    ASSERT_EQ(index.Insert(static_cast<uint32_t>(i), h, [&](uint32_t n) { return keys[n] == keys.back(); }),
              HashIndex::kNone);
  }
  auto find = [&](const std::string& k) {
    return index.Find(h, [&](uint32_t n) { return keys[n] == k; });
  };
  EXPECT_EQ(find("x39"), 39u);
  index.Erase(0, h);
  index.Erase(20, h);
  EXPECT_EQ(find("x0"), HashIndex::kNone);
  EXPECT_EQ(find("x20"), HashIndex::kNone);
  for (int i : {1, 19, 21, 39}) EXPECT_EQ(find("x" + std::to_string(i)), static_cast<uint32_t>(i));
  EXPECT_EQ(index.Size(), 38u);
  index.Clear();
  EXPECT_EQ(find("x1"), HashIndex::kNone);
}

}  // namespace
}  // namespace qn
