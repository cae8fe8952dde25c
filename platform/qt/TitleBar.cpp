/*
 * Draws a strip with the window's title across its top and turns a left press on it into a system
 * move. Fit takes its height from sizeHint, which measures the title font in bold as paintEvent
 * draws it. Title, font and colours are read from the window at each use, not stored, but the
 * geometry follows a new width or font only when Fit is called again.
 */
#include "platform/qt/TitleBar.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

namespace qn::qt {

namespace {
constexpr int kPadding = 5;  // pixels above, below and beside the title
}

TitleBar::TitleBar(QWidget& window, bool close_button) : QWidget(&window), window_(window) {
  setObjectName("TitleBar");
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(false);
  if (close_button) {
    close_ = new QToolButton(this);
    close_->setObjectName("TitleBarClose");
    close_->setFocusPolicy(Qt::NoFocus);
    close_->setAutoRaise(true);
    close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this));
    close_->setAccessibleName("Close");
    // close() sends the window a close event, which it can still refuse.
    connect(close_, &QToolButton::clicked, &window_, [this] { window_.close(); });
  }
  Fit();
}

bool TitleBar::Wanted(bool min_button, bool max_button) {
  return !min_button && !max_button && QGuiApplication::platformName().startsWith("wayland");
}

QSize TitleBar::sizeHint() const {
  QFont bold = window_.font();
  bold.setBold(true);
  return {QFontMetrics(bold).horizontalAdvance(window_.windowTitle()) + 2 * kPadding,
          QFontMetrics(bold).height() + 2 * kPadding};
}

void TitleBar::Fit() {
  const int height = sizeHint().height();
  setGeometry(0, 0, window_.width(), height);
  // With a bar 26 pixels high the button is 24 square, one pixel from the top and bottom.
  if (close_) close_->setGeometry(width() - height, 1, height - 2, height - 2);
  update();
}

void TitleBar::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter p(this);
  const QPalette& pal = window_.palette();
  const bool active = window_.isActiveWindow();
  p.fillRect(rect(), active ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid));
  QFont bold = window_.font();
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(active ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText));
  // Centred on the bar where it fits beside the close button, else from the
  // left, elided only when even that is too narrow.
  const int reserved = close_ ? height() : 0;
  QRect room = rect().adjusted(kPadding, 0, -kPadding - reserved, 0);
  const QFontMetrics metrics(bold);
  const QString title = window_.windowTitle();
  const int wanted = metrics.horizontalAdvance(title);
  // Centring on the whole bar needs the button's room free on both sides. For a 300 by 26 bar with
  // a button the limit is 238: a title of 230 is centred on the bar, one of 250 within the 264
  // pixels beside the button, and one of 280 is elided.
  if (wanted <= width() - 2 * (kPadding + reserved))
    room = rect().adjusted(kPadding + reserved, 0, -kPadding - reserved, 0);
  const int align = wanted <= room.width() ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
  p.drawText(room, align, metrics.elidedText(title, Qt::ElideRight, room.width()));
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
  // Once the move has started the window system carries the drag, so no move events are handled
  // here.
  if (event->button() == Qt::LeftButton)
    if (QWindow* handle = window_.windowHandle(); handle && handle->startSystemMove()) {
      event->accept();
      return;
    }
  QWidget::mousePressEvent(event);
}

}  // namespace qn::qt
