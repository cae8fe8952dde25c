// Adapting the font character set of a window's controls to the system
// locale. Works on any range of control pointers (raw or smart) whose
// controls offer Font* GetFont() (nullptr without a font) and whose font has
// a Charset member; it knows nothing else of windows.
#pragma once

#include <cstdint>
#include <ranges>

#include "platform/Error.h"
#include "platform/system.h"

namespace qn::CharSetUtils {

inline constexpr int32_t kShiftJisCharset = 128;

template <std::ranges::range Controls>
void SetControlsCharset(Controls&& controls) {
  IgnoreFailures([&] {
    if (sys::GetSystemDefaultLCID() != sys::kLocaleJapanese) return;
    for (auto&& control : controls) {
      // One control failing must not keep the others from being set.
      IgnoreFailures([&] {
        if (!control) return;
        auto* font = control->GetFont();
        if (!font) return;
        font->Charset = kShiftJisCharset;
      });
    }
  });
}

}  // namespace qn::CharSetUtils
