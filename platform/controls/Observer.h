// Change notification for whoever draws the controls (the renderer).
//
// Every change of a control's state is announced as "what of which control
// changed" (a ChangeKind); the observer reads the new state from the control
// itself. A renderer switches over ChangeKind, so the compiler names any kind
// it forgets. Observers may be added or removed while a notification is under
// way.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace qn::controls {

class Form;
class Control;

// What changed. Change::control is nullptr for a change of the form itself.
enum class ChangeKind : std::uint8_t {
  // Any control (and, where noted, the form).
  Enabled,       // Enabled()
  Visible,       // Visible(); of the form: shown or hidden
  Place,         // Left/Top/Width/Height; of the form: its outer place
  TabIndex,      // TabIndex()
  TabStop,       // TabStop()
  Font,          // GetFont()
  Caption,       // Caption() of a button, label, frame, menu; of the form
  Reset,         // back to its declared state (the form unloads)
  // The form only.
  Loaded,        // Loaded() turned true or false
  MousePointer,  // MousePointer()
  Focus,         // ActiveControl() moved
  // Command buttons.
  Default,       // Default()
  Cancel,        // Cancel()
  // Menus.
  Checked,       // Checked()
  // Text boxes.
  Text,          // Text()
  // Text boxes (the selected span) and list views (the selected rows or
  // the focused row).
  Selection,
  // Combo boxes and image combos.
  Items,         // the entries
  ListIndex,     // the chosen entry of a combo box
  SelectedItem,  // the chosen entry of an image combo
  // Image lists, and the image lists a control draws from.
  Images,
  // Toolbars.
  Buttons,       // any tool's image, tip, enabled or visible state
  Highlight,     // the tool the keyboard is on (Toolbar::Highlighted)
  // List views.
  Columns,       // headers, widths, count
  Rows,          // rows added, removed or their texts changed
  Order,         // display order changed (a sort ran)
  Sort,          // Sorted(), SortKey() or SortOrder()
  View,          // report or list view
  MultiSelect,   // MultiSelect()
  LabelEdit,     // the label-edit mode
  Editor,        // an in-place label edit began or ended, or its text changed
  EnsureVisible, // a row asked to be scrolled into view
  Refresh,       // redraw requested, nothing else changed
};

// The kind's name ("Rows", "Caption"), for traces and tests.
std::string_view ToString(ChangeKind kind);

struct Change {
  Form* form = nullptr;
  Control* control = nullptr;  // nullptr: the form itself
  ChangeKind what = ChangeKind::Refresh;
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
