// Change notification for whoever draws the controls (the renderer).
//
// Every change of a control's state is announced as "what of control changed"
// (a property name such as "Caption", "Enabled", "Rows", "Selection"); the
// observer reads the new state from the control itself. Observers may be added
// or removed while a notification is under way.
#pragma once

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace qn::controls {

class Form;
class Control;

struct Change {
  Form* form = nullptr;
  Control* control = nullptr;  // nullptr: the form itself
  std::string_view what;
};

using Observer = std::function<void(const Change&)>;

class ObserverList {
 public:
  int Add(Observer observer) {
    entries_.push_back({++last_id_, std::move(observer)});
    return last_id_;
  }
  void Remove(int id) {
    for (auto& e : entries_)
      if (e.id == id) e.id = 0;  // compacted once no notification runs
    Compact();
  }
  bool Empty() const { return entries_.empty(); }

  void Notify(const Change& change) {
    if (entries_.empty()) return;
    ++depth_;
    // By index: an observer may add others while we iterate.
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].id == 0) continue;
      Observer copy = entries_[i].fn;
      copy(change);
    }
    --depth_;
    Compact();
  }

 private:
  struct Entry {
    int id;
    Observer fn;
  };
  void Compact() {
    if (depth_ > 0) return;
    std::erase_if(entries_, [](const Entry& e) { return e.id == 0; });
  }
  std::vector<Entry> entries_;
  int last_id_ = 0;
  int depth_ = 0;
};

}  // namespace qn::controls
