// Twips and device-independent pixels: 15 twips a pixel at 96 dpi. Qt scales
// device-independent pixels for high-DPI screens itself.
#pragma once

#include <cmath>

namespace qn::qt {

inline constexpr double kTwipsPerPixel = 15.0;

inline int ToPixels(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }
inline double ToTwips(int pixels) { return pixels * kTwipsPerPixel; }

}  // namespace qn::qt
