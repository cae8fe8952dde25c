// The layout follows the window: the button column keeps to the right edge,
// the search frame to the bottom, and the list fills what lies between.
// After a command the focus goes back where the user had it.
#include "browser/frmDocManager.h"
#include "platform/Error.h"

namespace qn {

namespace {
constexpr double kMinimumHeight = 3300;
constexpr double kMargin = 200;
constexpr double kCaptionAllowance = 405;  // the frame and caption below the client area
// Positions are single-precision, and the gap above and below the frame is
// a third of the margin, unrounded.
constexpr float kThirdMargin = 200.0f / 3.0f;
}  // namespace

void frmDocManager::Form_Resize() {
  const double outer_width = Width();
  const double outer_height = Height();
  // The toolbar must fit: it sets the narrowest the window may be.
  const double minimum_width = convert::RoundToInt32(Toolbar1.Left() + Toolbar1.Width() + kMargin);
  if (outer_width < minimum_width) {
    SetWidth(minimum_width);  // raises Resize again, which places the controls
    return;
  }
  if (outer_height < kMinimumHeight) {
    SetHeight(kMinimumHeight);
    return;
  }
  const float column_left = static_cast<float>(outer_width - cmdCancel.Width() - kMargin);
  cmdCancel.SetLeft(column_left);
  cmdOpen.SetLeft(column_left);
  cmdPrint.SetLeft(column_left);
  lstElements.SetWidth(static_cast<float>(column_left - lstElements.Left() - kMargin));
  const float frame_top =
      static_cast<float>(outer_height - kCaptionAllowance - frameSearch.Height()) - kThirdMargin;
  frameSearch.SetTop(frame_top);
  lstElements.SetHeight(static_cast<float>(frame_top - lstElements.Top()) - kThirdMargin);
}

void frmDocManager::RestoreFocus() {
  IgnoreFailures([&] {
    if (!LastFocusControl_) throw errors::ObjectNotSet();
    LastFocusControl_->SetFocus();
  });
}

void frmDocManager::cmdOpen_GotFocus() { GotFocus(cmdOpen); }

void frmDocManager::cmdCancel_GotFocus() { GotFocus(cmdCancel); }

}  // namespace qn
