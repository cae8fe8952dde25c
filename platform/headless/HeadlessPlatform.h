// The scripted platform used by tests and the scenario runner.
//
// Modal runs: each modal show hands the form to the modal handler (the
// scripted user), nested shows included: a dialog opened from inside the
// handler calls the handler again, re-entrantly. When the handler returns and
// the form is still shown, the platform closes it with the system close
// command (as Alt+F4); if even that is refused, it hides the form, so a modal
// run always ends. Without a handler the form is closed at once.
//
// Message boxes take queued answers in order; a box is answered with its
// first button when none is queued, or when the queued answer is not one of
// its buttons (the record notes that). Pop-up menus take queued choices (an
// entry name, or dismiss); a choice the user could not make (an absent,
// disabled or hidden entry, a separator) is refused and the menu dismissed;
// with nothing queued a pop-up is dismissed.
//
// Time moves only through Clock().Advance (the scenario runner's "wait").
//
// Everything shown is recorded in order (message boxes, pop-ups, mouse
// pointer changes, debug output lines, modal shows and closes); a hook sees
// each record as it is made.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/controls/Platform.h"
#include "platform/system.h"

namespace qn::headless {

struct MessageBoxRecord {
  std::string title;
  std::string prompt;
  int32_t buttons = 0;
  int32_t answer = 0;
  std::string note;  // why a queued answer was not taken
};

struct PopupRecord {
  std::string over;  // the form it popped up over
  std::string menu;
  controls::Point point;
  std::string align;  // "left", "center" or "right"
  bool at_mouse = false;
  std::vector<std::string> enabled;  // entries a user could choose or open
  std::string choice;                // empty when dismissed
  std::string note;                  // why a queued choice was refused
};

struct PointerRecord {
  std::string form;
  int pointer = 0;
};

struct DebugRecord {
  std::string line;
};

struct ModalShowRecord {
  std::string form;
  std::string owner;
};

// The platform closed a modal form its handler left open.
struct ModalCloseRecord {
  std::string form;
};

using Record = std::variant<MessageBoxRecord, PopupRecord, PointerRecord, DebugRecord,
                            ModalShowRecord, ModalCloseRecord>;

// One line, fields separated by tabs (for logs and test messages).
std::string Describe(const Record& record);

class HeadlessPlatform : public controls::Platform,
                         public std::enable_shared_from_this<HeadlessPlatform> {
 public:
  static std::shared_ptr<HeadlessPlatform> Create();

  // Makes this the current platform, the message-box service and the debug
  // sink; the previous ones come back when the Installation goes.
  class Installation {
   public:
    Installation(Installation&& other) noexcept;
    Installation& operator=(Installation&&) = delete;
    ~Installation();

   private:
    friend class HeadlessPlatform;
    Installation() = default;
    bool active_ = false;
    std::shared_ptr<controls::Platform> platform_;
    std::shared_ptr<qn::MessageBoxService> boxes_;
    qn::sys::DebugSink sink_;
  };
  [[nodiscard]] Installation Install();

  void SetModalHandler(std::function<void(controls::Form&)> handler) {
    modal_handler_ = std::move(handler);
  }
  void QueueAnswer(int32_t answer) { answers_.push_back(answer); }
  void QueueMenuChoice(std::string entry) { menu_choices_.push_back(std::move(entry)); }
  void QueueMenuDismiss() { menu_choices_.push_back(std::nullopt); }
  size_t PendingAnswers() const { return answers_.size(); }
  size_t PendingMenuChoices() const { return menu_choices_.size(); }

  const std::vector<Record>& Records() const { return records_; }
  void ClearRecords() { records_.clear(); }
  void SetRecordHook(std::function<void(const Record&)> hook) { hook_ = std::move(hook); }
  int DoEventsCount() const { return do_events_; }
  controls::ManualTimers& Clock() { return ManualClock(); }

  // Platform.
  void RunModal(controls::Form& form) override;
  void PopupMenu(controls::Form& over, controls::Menu& menu, int flags, controls::Point at,
                 bool at_mouse) override;
  void DoEvents() override { ++do_events_; }
  void MousePointerChanged(controls::Form& form, int pointer) override;
  void DebugOutput(std::string_view text) override;
  int32_t ShowMessageBox(const std::string& prompt, int32_t buttons,
                         const std::string& title) override;

 private:
  HeadlessPlatform() = default;
  void Add(Record record);

  std::function<void(controls::Form&)> modal_handler_;
  std::deque<int32_t> answers_;
  std::deque<std::optional<std::string>> menu_choices_;
  std::vector<Record> records_;
  std::function<void(const Record&)> hook_;
  int do_events_ = 0;
};

}  // namespace qn::headless
