/*
 * Plays the user and the screen from a script. Requests to run a form, open a menu or show a box
 * are answered from the handler and the queues filled beforehand, and go through Add, which keeps
 * the records in order and calls the hook. Describe turns such a record into text. Install puts
 * the object in place of the current services until the returned Installation is destroyed.
 */
#include "platform/headless/HeadlessPlatform.h"

#include <algorithm>
#include <sstream>

#include "platform/controls/Form.h"
#include "platform/controls/Menu.h"

namespace qn::headless {

using controls::Form;
using controls::Menu;

namespace {
struct Describer {
  std::string operator()(const MessageBoxRecord& r) const {
    // The note is a sixth field, written only when there is one; a box answered normally gives
    // five.
    std::string s = "msgbox\t" + r.title + "\t" + r.prompt + "\t" + std::to_string(r.buttons) +
                    "\t" + std::to_string(r.answer);
    return r.note.empty() ? s : s + "\t" + r.note;
  }
  std::string operator()(const PopupRecord& r) const {
    std::ostringstream out;
    out << "popup\t" << r.menu << "\t" << r.point.x << "," << r.point.y << "\t" << r.align
        << (r.at_mouse ? " (mouse)" : "") << "\t";
    for (size_t i = 0; i < r.enabled.size(); ++i) out << (i ? "," : "") << r.enabled[i];
    out << "\t" << (r.choice.empty() ? "dismissed" : r.choice);
    if (!r.note.empty()) out << "\t" << r.note;
    return out.str();
  }
  std::string operator()(const PointerRecord& r) const {
    return "pointer\t" + r.form + "\t" + std::to_string(r.pointer);
  }
  std::string operator()(const DebugRecord& r) const { return "debug\t" + r.line; }
  std::string operator()(const ModalShowRecord& r) const {
    return "modal\t" + r.form + "\t" + r.owner;
  }
  std::string operator()(const ModalCloseRecord& r) const { return "modal-closed\t" + r.form; }
};
}  // namespace

// std::visit needs an overload for every alternative of Record, so a new record type without one
// in Describer does not compile.
std::string Describe(const Record& record) { return std::visit(Describer{}, record); }

// Install calls shared_from_this, which needs a shared owner; the private constructor makes this
// the way to get one.
std::shared_ptr<HeadlessPlatform> HeadlessPlatform::Create() {
  return std::shared_ptr<HeadlessPlatform>(new HeadlessPlatform());
}

HeadlessPlatform::Installation HeadlessPlatform::Install() {
  Installation inst;
  auto self = shared_from_this();
  inst.active_ = true;
  inst.platform_ = controls::SetCurrentPlatform(self);
  inst.boxes_ = qn::InstallMessageBoxService(self);
  std::weak_ptr<HeadlessPlatform> weak = self;
  // The sink holds only a weak pointer: it does not keep the platform alive, and text arriving
  // after its end is dropped.
  inst.sink_ = qn::sys::InstallDebugSink([weak](std::string_view text) {
    if (auto p = weak.lock()) p->DebugOutput(text);
  });
  return inst;
}

HeadlessPlatform::Installation::Installation(Installation&& other) noexcept
    : active_(other.active_),
      platform_(std::move(other.platform_)),
      boxes_(std::move(other.boxes_)),
      sink_(std::move(other.sink_)) {
  // Without this the moved-from object's destructor would install the emptied pointers.
  other.active_ = false;
}

// Puts back what Install found, so nested installations must end in reverse order: if A ends
// before the later B, B's end makes A current again.
HeadlessPlatform::Installation::~Installation() {
  if (!active_) return;
  controls::SetCurrentPlatform(std::move(platform_));
  qn::InstallMessageBoxService(std::move(boxes_));
  qn::sys::InstallDebugSink(std::move(sink_));
}

void HeadlessPlatform::Add(Record record) {
  records_.push_back(std::move(record));
  if (hook_) {
    // The copy keeps the running function alive if the hook calls SetRecordHook. The reference it
    // receives points into records_ and holds only until that vector changes.
    auto hook = hook_;
    hook(records_.back());
  }
}

void HeadlessPlatform::RunModal(Form& form) {
  // Keeps a shared form alive through the handler, which may drop the last other reference; the
  // form is used again below.
  auto keep = form.weak_from_this().lock();
  Add(ModalShowRecord{form.Name(), form.Owner() ? form.Owner()->Name() : std::string()});
  if (modal_handler_) {
    auto handler = modal_handler_;  // the handler may install another
    handler(form);
  }
  if (form.IsShown()) {
    // Recorded before the close, so whatever the form shows while closing comes after it in the
    // records.
    Add(ModalCloseRecord{form.Name()});
    form.SystemClose();
    form.Hide();
  }
}

void HeadlessPlatform::PopupMenu(Form& over, Menu& menu, int flags, controls::Point at,
                                 bool at_mouse) {
  PopupRecord r;
  r.over = over.Name();
  r.menu = menu.Name();
  r.point = at;
  r.at_mouse = at_mouse;
  r.align = (flags & controls::kPopupRightAlign)    ? "right"
            : (flags & controls::kPopupCenterAlign) ? "center"
                                                    : "left";
  r.enabled = menu.EnabledEntryNames();
  std::optional<std::string> choice;
  // An empty queue and a queued dismiss both leave choice empty, but the dismiss is used up, so
  // the next pop-up gets the next entry.
  if (!menu_choices_.empty()) {
    choice = std::move(menu_choices_.front());
    menu_choices_.pop_front();
  }
  if (!choice) {
    Add(std::move(r));
    return;
  }
  // Check before recording, choose after: the entry's handler may show more.
  Menu* entry = menu.FindEntry(*choice);
  bool can = entry && std::find(r.enabled.begin(), r.enabled.end(), *choice) != r.enabled.end() &&
             entry->Entries().empty();
  if (!can) {
    // An entry with entries of its own is noted as a submenu even if it is disabled too.
    r.note = "refused " + *choice + (entry ? (entry->Entries().empty() ? " (disabled)" : " (submenu)")
                                           : " (no such entry)");
    Add(std::move(r));
    return;
  }
  r.choice = *choice;
  Add(std::move(r));
  (void)menu.UserChooseIn(*choice);
}

void HeadlessPlatform::MousePointerChanged(Form& form, int pointer) {
  Add(PointerRecord{form.Name(), pointer});
}

// For example "a\r\n\nb" gives the records "a", "" and "b", while "a\n" gives just "a" and empty
// text gives none.
void HeadlessPlatform::DebugOutput(std::string_view text) {
  // One record per line; a trailing line end ends the last line.
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Add(DebugRecord{std::string(line)});
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

int32_t HeadlessPlatform::ShowMessageBox(const std::string& prompt, int32_t buttons,
                                         const std::string& title) {
  MessageBoxRecord r{title, prompt, buttons, qn::mb::FirstButton(buttons), {}};
  if (!answers_.empty()) {
    // The queued answer is used up even when it does not fit this box, so it cannot slip through
    // to a later one.
    int32_t queued = answers_.front();
    answers_.pop_front();
    if (qn::mb::IsButtonOf(buttons, queued))
      r.answer = queued;
    else
      r.note = "answer " + std::to_string(queued) + " is not a button of this box";
  }
  int32_t answer = r.answer;
  Add(std::move(r));
  return answer;
}

}  // namespace qn::headless
