/*
 * Decodes button codes into the answers a message box can give, and passes each message to one
 * process-wide service. ShowMessage fills in defaults, then asks GetMessageBoxService, which
 * creates the default service on first need. That service shows nothing and answers with the first
 * button, so callers get a valid answer without a user.
 */
#include "platform/MessageBox.h"

#include <cstdio>

namespace qn {

MessageBoxService::~MessageBoxService() = default;

namespace mb {
namespace {
struct ButtonSet {
  int32_t answers[3];
  int count;
};
// The low three bits pick the set; a value without a case gets a lone OK, so count is at least 1
// and answers[0] is valid.
ButtonSet Buttons(int32_t buttons) {
  switch (buttons & 7) {
    case kOkCancel: return {{kOk, kCancel}, 2};
    case kAbortRetryIgnore: return {{kAbort, kRetry, kIgnore}, 3};
    case kYesNoCancel: return {{kYes, kNo, kCancel}, 3};
    case kYesNo: return {{kYes, kNo}, 2};
    case kRetryCancel: return {{kRetry, kCancel}, 2};
    default: return {{kOk}, 1};
  }
}
}  // namespace

std::vector<int32_t> ButtonsOf(int32_t buttons) {
  auto set = Buttons(buttons);
  return {set.answers, set.answers + set.count};
}

int32_t FirstButton(int32_t buttons) { return Buttons(buttons).answers[0]; }

// Bits 8 and 9 hold the index, and one past the set falls back to 0: 0x101 (OK and Cancel) gives
// 1, 0x201 gives 0.
size_t DefaultButtonIndex(int32_t buttons) {
  const auto index = static_cast<size_t>((buttons >> 8) & 3);
  return index < static_cast<size_t>(Buttons(buttons).count) ? index : 0;
}

// 0 means that escape has no answer, as with Abort, Retry and Ignore.
int32_t EscapeAnswer(int32_t buttons) {
  auto set = Buttons(buttons);
  if (set.count == 1) return set.answers[0];
  if (IsButtonOf(buttons, kCancel)) return kCancel;
  if ((buttons & 7) == kYesNo) return kNo;
  return 0;
}

bool IsButtonOf(int32_t buttons, int32_t answer) {
  auto set = Buttons(buttons);
  for (int i = 0; i < set.count; ++i)
    if (set.answers[i] == answer) return true;
  return false;
}
}  // namespace mb

int32_t DefaultMessageBoxService::ShowMessageBox(const std::string& prompt, int32_t buttons,
                                                 const std::string& title) {
  std::fprintf(stderr, "docmanager: message box \"%s\": %s\n", title.c_str(), prompt.c_str());
  return mb::FirstButton(buttons);
}

namespace {
std::shared_ptr<MessageBoxService>& Installed() {
  static std::shared_ptr<MessageBoxService> service;
  return service;
}
}  // namespace

MessageBoxService& GetMessageBoxService() {
  auto& service = Installed();
  if (!service) service = std::make_shared<DefaultMessageBoxService>();
  return *service;
}

// Leaves the slot empty for nullptr, so the next GetMessageBoxService makes a fresh default. The
// result is null if the slot was empty.
std::shared_ptr<MessageBoxService> InstallMessageBoxService(
    std::shared_ptr<MessageBoxService> service) {
  auto previous = std::move(Installed());
  Installed() = std::move(service);
  return previous;
}

int32_t ShowMessage(std::string_view, std::string_view, const std::string& prompt,
                    int32_t& buttons, std::string& title) {
  // Only an exact 0 is replaced: 48 also has its low bits clear, yet keeps its single OK.
  if (buttons == 0) buttons = mb::kOkCancel;
  if (title.empty()) title = std::string(kDefaultMessageTitle);
  return GetMessageBoxService().ShowMessageBox(prompt, buttons, title);
}

int32_t ShowMessage(std::string_view module, std::string_view procedure, const std::string& prompt) {
  int32_t buttons = 0;
  std::string title;
  return ShowMessage(module, procedure, prompt, buttons, title);
}

}  // namespace qn
