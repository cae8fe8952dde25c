// One churn test for every owner of a HashIndex (the index itself, Collection,
// the list view's key index): a random run of adds, removals by key and by
// position, purges of the oldest keys and clears, checked step by step
// against a plain model. The sizes make the index grow, shrink and wrap
// round its table, and the purges empty whole blocks of list rows.
//
// An Owner offers: bool Add(key) (false when the key was there, nothing
// added), void Remove(key), std::string RemoveAt(position from 0, below
// Count()) answering the key it removed, void Clear(), bool Has(key),
// size_t Count(); and the flag kPositionsInOrder: whether its positions
// follow insertion order (what RemoveAt removes is then checked against the
// model's order).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace qn::testing {

template <class Owner>
void RunChurn(Owner& owner, int steps = 20000, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::vector<std::string> model;  // keys in insertion order
  auto key_of = [](unsigned n) { return "k" + std::to_string(n); };
  auto in_model = [&](const std::string& k) {
    return std::find(model.begin(), model.end(), k) != model.end();
  };
  for (int step = 0; step < steps; ++step) {
    const std::string key = key_of(rng() % 3000);
    const unsigned op = rng() % 1000;
    if (op < 560) {
      const bool added = owner.Add(key);
      ASSERT_EQ(added, !in_model(key)) << key << " at step " << step;
      if (added) model.push_back(key);
    } else if (op < 900) {
      if (in_model(key)) {
        owner.Remove(key);
        model.erase(std::find(model.begin(), model.end(), key));
      }
    } else if (op < 975) {
      if (!model.empty()) {
        const size_t at = rng() % model.size();
        const std::string removed = owner.RemoveAt(at);
        if (Owner::kPositionsInOrder) {
          ASSERT_EQ(removed, model[at]) << "at step " << step;
        }
        auto it = std::find(model.begin(), model.end(), removed);
        ASSERT_NE(it, model.end()) << removed << " at step " << step;
        model.erase(it);
      }
    } else if (op == 975 || op == 976) {
      // The oldest keys go, one by one.
      const size_t n = std::min<size_t>(model.size(), 300);
      for (size_t i = 0; i < n; ++i) owner.Remove(model[i]);
      model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(n));
    } else if (op == 977 && rng() % 4 == 0) {
      owner.Clear();
      model.clear();
    }
    const std::string probe = key_of(rng() % 3000);
    ASSERT_EQ(owner.Has(probe), in_model(probe)) << probe << " at step " << step;
    if (step % 1000 == 0) {
      ASSERT_EQ(owner.Count(), model.size()) << "at step " << step;
      for (const std::string& k : model) ASSERT_TRUE(owner.Has(k)) << k << " at step " << step;
    }
  }
}

}  // namespace qn::testing
