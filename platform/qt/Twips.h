// Twips and device-independent pixels: 15 twips a pixel at 96 dpi, at the
// default font. With a larger desktop font the whole layout grows with it
// (LayoutScale, set from the desktop's font when a window is made: its size
// over the 9 points a desktop has by default, never below 1), so the
// designed twips stay the layout at the default font. Qt scales
// device-independent pixels for high-DPI screens itself.
#pragma once

#include <cmath>

namespace qn::qt {

inline constexpr double kTwipsPerPixel = 15.0;
// The desktop's font size (points) at which the designed layout is drawn as
// designed: Qt's own default where the desktop sets none.
inline constexpr double kDefaultDesktopPoints = 9.0;

// The factor every place and size is drawn at (1 at the default font).
inline double& LayoutScaleRef() {
  static double scale = 1.0;
  return scale;
}
inline double LayoutScale() { return LayoutScaleRef(); }
// The factor for a desktop font of that many points.
inline double LayoutScaleFor(double desktop_points) {
  if (!(desktop_points > 0)) return 1.0;
  const double s = desktop_points / kDefaultDesktopPoints;
  return s < 1.0 ? 1.0 : (s > 4.0 ? 4.0 : s);
}

inline int ToPixels(double twips) {
  return static_cast<int>(std::lround(twips * LayoutScale() / kTwipsPerPixel));
}
inline double ToTwips(int pixels) { return pixels * kTwipsPerPixel / LayoutScale(); }

}  // namespace qn::qt
