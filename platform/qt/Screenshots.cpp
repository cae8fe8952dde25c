// The screenshot of what the user sees: once the event loop is idle after
// the last modal window opened, the topmost modal window is drawn over its
// owners (as a window manager would frame it), written as a PNG, and every
// modal window is closed with the system close command so Display returns.
#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "platform/controls/Form.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtText.h"

namespace qn::qt {

using controls::Form;

void QtPlatform::ArmScreenshot() {
  if (screenshot_path_.empty() || screenshot_taken_) return;
  if (!screenshot_timer_) {
    screenshot_timer_ = std::make_unique<QTimer>();
    screenshot_timer_->setSingleShot(true);
    QObject::connect(screenshot_timer_.get(), &QTimer::timeout, [this] { TakeScreenshot(); });
  }
  // Started again by every modal window that opens: the picture waits for the last.
  screenshot_timer_->start(150);
}

void QtPlatform::TakeScreenshot() {
  if (screenshot_taken_) return;
  screenshot_taken_ = true;
  QCoreApplication::processEvents();
  // The topmost modal window over its owners, bottom first, each where it is
  // on the screen.
  std::vector<FormWindow*> shown;
  std::shared_ptr<Form> top;
  for (auto it = runs_.rbegin(); it != runs_.rend() && !top; ++it)
    if (auto f = it->lock(); f && f->IsShown()) top = f;
  for (std::shared_ptr<Form> f = top; f; f = f->Owner())
    if (FormWindow* w = WindowOf(*f); w && w->isVisible() && f->IsShown())
      shown.insert(shown.begin(), w);
  if (!shown.empty()) {
    // A window over another is drawn with a frame and its title, as a window
    // manager would; the bottom one is the picture's whole area.
    constexpr int kTitle = 22;
    auto outer = [&](size_t i) {
      const QRect client(shown[i]->mapToGlobal(QPoint(0, 0)), shown[i]->size());
      return i == 0 ? client : client.adjusted(-1, -kTitle - 1, 1, 1);
    };
    QRect area;
    for (size_t i = 0; i < shown.size(); ++i) area |= outer(i);
    const qreal dpr = shown.back()->devicePixelRatioF();
    QPixmap picture(area.size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(shown.front()->palette().color(QPalette::Window));
    QPainter painter(&picture);
    for (size_t i = 0; i < shown.size(); ++i) {
      FormWindow* w = shown[i];
      const QPoint at = w->mapToGlobal(QPoint(0, 0)) - area.topLeft();
      if (i > 0) {
        const QRect frame = outer(i).translated(-area.topLeft());
        const QPalette& palette = w->palette();
        painter.fillRect(frame, palette.color(QPalette::Highlight));
        painter.setPen(palette.color(QPalette::Shadow));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        QFont title = w->font();
        title.setBold(true);
        painter.setFont(title);
        painter.setPen(palette.color(QPalette::HighlightedText));
        painter.drawText(QRect(frame.left() + 8, frame.top() + 1, frame.width() - 16, kTitle),
                         Qt::AlignLeft | Qt::AlignVCenter, w->windowTitle());
      }
      painter.drawPixmap(at, w->grab());
    }
    painter.end();
    if (!picture.save(Q(screenshot_path_), "PNG"))
      std::fprintf(stderr, "docmanager: cannot write the screenshot %s\n", screenshot_path_.c_str());
  }
  CloseForScreenshot();
}

void QtPlatform::CloseForScreenshot() {
  closing_ = true;
  // The topmost now, the next once its run has returned to the loop below.
  while (!runs_.empty()) {
    auto top = runs_.back().lock();
    if (!top || !top->IsShown()) {
      runs_.pop_back();
      continue;
    }
    if (!top->SystemClose() && top->IsShown()) top->Hide();
    break;
  }
  if (!runs_.empty()) QTimer::singleShot(0, screenshot_timer_.get(), [this] { CloseForScreenshot(); });
}

}  // namespace qn::qt
