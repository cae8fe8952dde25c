// Modal message boxes, shown through the message-box service of the platform
// the component runs on, and ShowMessage, the component's one way to speak to
// the user.
#pragma once

#include <docmanager/MessageBox.h>

#include "platform/Export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qn {

// Answers every box with its first button and writes it to standard error;
// used until a platform installs its own service.
class QN_API DefaultMessageBoxService : public MessageBoxService {
 public:
  int32_t ShowMessageBox(const std::string& prompt, int32_t buttons,
                         const std::string& title) override;
};

QN_API MessageBoxService& GetMessageBoxService();

inline constexpr std::string_view kDefaultMessageTitle = "Document Manager";

// Shows a message box. Module and procedure are not used. A button code of 0
// becomes 1 (OK and Cancel) and an empty title "Document Manager"; both are
// written back to the caller's variables.
QN_API int32_t ShowMessage(std::string_view module, std::string_view procedure, const std::string& prompt,
                    int32_t& buttons, std::string& title);
// The same with the defaults: no buttons and no title given.
QN_API int32_t ShowMessage(std::string_view module, std::string_view procedure, const std::string& prompt);

}  // namespace qn
