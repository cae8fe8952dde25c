// Modal message boxes, shown through the message-box service of the platform
// the component runs on, and ShowMessage, the component's one way to speak to
// the user.
#pragma once

#include "platform/Export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qn {

// Button sets, icons and answers of a message box, with their usual codes.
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
  virtual ~MessageBoxService() = default;
  // Shows a modal box and returns the code of the button pressed.
  virtual int32_t ShowMessageBox(const std::string& prompt, int32_t buttons,
                                 const std::string& title) = 0;
};

// Answers every box with its first button and writes it to standard error;
// used until a platform installs its own service.
class QN_API DefaultMessageBoxService : public MessageBoxService {
 public:
  int32_t ShowMessageBox(const std::string& prompt, int32_t buttons,
                         const std::string& title) override;
};

QN_API MessageBoxService& GetMessageBoxService();
QN_API std::shared_ptr<MessageBoxService> InstallMessageBoxService(
    std::shared_ptr<MessageBoxService> service);

inline constexpr std::string_view kDefaultMessageTitle = "Document Manager";

// Shows a message box. Module and procedure are not used. A button code of 0
// becomes 1 (OK and Cancel) and an empty title "Document Manager"; both are
// written back to the caller's variables.
QN_API int32_t ShowMessage(std::string_view module, std::string_view procedure, const std::string& prompt,
                    int32_t& buttons, std::string& title);
// The same with the defaults: no buttons and no title given.
QN_API int32_t ShowMessage(std::string_view module, std::string_view procedure, const std::string& prompt);

}  // namespace qn
