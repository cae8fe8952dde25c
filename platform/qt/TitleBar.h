// A window's own title bar, for window systems whose decorations cannot be
// told what a window declares: Qt's client-side decorations under Wayland
// always draw close, maximise and minimise and clip a title centred on the
// whole bar at the minimise button, so a small dialog offered buttons it has
// not got and read "New Docume". The bar shows the window's title whole
// (elided only when the window is narrower than it), a close button only
// where the form has a control box, and moves the window when dragged. Where
// the window goes when it opens stays the compositor's choice: a Wayland
// client is told no positions and can only name the dialog's parent.
#pragma once

#include <QWidget>

class QToolButton;

namespace qn::qt {

class TitleBar : public QWidget {
 public:
  TitleBar(QWidget& window, bool close_button);

  // Under Wayland a window without minimise and maximise buttons draws its
  // own title bar (elsewhere the window manager frames it as declared).
  static bool Wanted(bool min_button, bool max_button);
  // Its place across the top of the window, at the window's width.
  void Fit();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QWidget& window_;
  QToolButton* close_ = nullptr;
};

}  // namespace qn::qt
