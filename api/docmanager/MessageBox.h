// The message-box service: how the component asks its user a question (a
// format error, "Delete these documents?", ...). The window's platform
// installs its own while a manager lives; a host without a user (a batch
// program) installs one that answers by itself. The codes are the usual
// ones of message boxes.
#pragma once

#include <docmanager/Export.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qn {

// Button sets, icons and answers of a message box.
namespace mb {
inline constexpr int32_t kOkOnly = 0;
inline constexpr int32_t kOkCancel = 1;
inline constexpr int32_t kAbortRetryIgnore = 2;
inline constexpr int32_t kYesNoCancel = 3;
inline constexpr int32_t kYesNo = 4;
inline constexpr int32_t kRetryCancel = 5;
inline constexpr int32_t kCritical = 16;
inline constexpr int32_t kQuestion = 32;
inline constexpr int32_t kExclamation = 48;
inline constexpr int32_t kInformation = 64;

inline constexpr int32_t kOk = 1;
inline constexpr int32_t kCancel = 2;
inline constexpr int32_t kAbort = 3;
inline constexpr int32_t kRetry = 4;
inline constexpr int32_t kIgnore = 5;
inline constexpr int32_t kYes = 6;
inline constexpr int32_t kNo = 7;

// The answer codes of the buttons of a box, in their order on the box
// (buttons & 7 picks the set). The first is the default answer.
QN_API std::vector<int32_t> ButtonsOf(int32_t buttons);
QN_API int32_t FirstButton(int32_t buttons);
QN_API bool IsButtonOf(int32_t buttons, int32_t answer);
// The button the box starts on: 0, 256 or 512 picks the first, second or
// third (a position beyond the set picks the first); from 0.
QN_API size_t DefaultButtonIndex(int32_t buttons);
// The answer closing the box gives (its cancel-like button: Cancel, else No
// of Yes/No, else OK of a box with only OK); 0 when the box must be answered.
QN_API int32_t EscapeAnswer(int32_t buttons);
}  // namespace mb

class QN_API MessageBoxService {
 public:
  virtual ~MessageBoxService();
  // Shows a modal box and returns the code of the button pressed.
  virtual int32_t ShowMessageBox(const std::string& prompt, int32_t buttons, const std::string& title) = 0;
};

// Installs the process's service; nullptr brings back the default (every box
// answered with its first button and written to standard error). Returns
// the one it replaced. A manager's constructor installs its window's, so
// install a host's own after making the manager.
QN_API std::shared_ptr<MessageBoxService> InstallMessageBoxService(std::shared_ptr<MessageBoxService> service);

}  // namespace qn
