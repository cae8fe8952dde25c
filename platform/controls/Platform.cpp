/*
 * Holds the process-wide platform and supplies a userless fallback while none is set. The slot and
 * the fallback are function-local statics, built on first use, so code running during static
 * initialisation can already call in here.
 */
#include "platform/controls/Platform.h"

#include "platform/controls/Form.h"
#include "platform/system.h"

namespace qn::controls {

namespace {
std::shared_ptr<Platform>& Current() {
  static std::shared_ptr<Platform> current;
  return current;
}
}  // namespace

Platform& CurrentPlatform() {
  static BasicPlatform basic;
  auto& current = Current();
  return current ? *current : basic;
}

std::shared_ptr<Platform> SetCurrentPlatform(std::shared_ptr<Platform> platform) {
  auto previous = std::move(Current());
  // Passing nullptr empties the slot, which brings the basic platform back into use.
  Current() = std::move(platform);
  return previous;
}

void BasicPlatform::RunModal(Form& form) {
  // Nobody to interact with: close at once, and hide if the close was refused.
  form.SystemClose();
  form.Hide();
}

void BasicPlatform::DebugOutput(std::string_view text) { qn::sys::OutputDebugString(text); }

int32_t BasicPlatform::ShowMessageBox(const std::string& prompt, int32_t buttons,
                                      const std::string& title) {
  return qn::DefaultMessageBoxService().ShowMessageBox(prompt, buttons, title);
}

}  // namespace qn::controls
