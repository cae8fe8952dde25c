// A toolbar: one QAction per tool, each drawn by a tool button at the tool's
// place (a separator by a line). A change of the tools updates the actions
// in place (picture, tip, enabled, shown); only a change of which tools
// there are makes the buttons again. A click on a tool is the control's
// button click. The bar is a Tab stop: while it has the focus a frame shows
// it, and the highlighted tool is drawn raised and holds Qt's focus itself,
// so that a screen reader hears each tool the highlight reaches as a focus
// change; the keys go to the control.
#include <QAccessible>
#include <QApplication>
#include <QAccessibleWidget>
#include <QAction>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOption>
#include <QStylePainter>
#include <QToolButton>
#include <optional>
#include <vector>

#include "platform/controls/ImageList.h"
#include "platform/controls/Toolbar.h"
#include "platform/qt/Binding.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/Icons.h"
#include "platform/qt/QtText.h"
#include "platform/qt/Twips.h"

namespace qn::qt {
namespace {

using controls::ChangeKind;

// The bar's widget: draws the focus frame, and hands its keys to the binding.
class ToolbarWidget : public QFrame {
 public:
  explicit ToolbarWidget(QWidget* parent) : QFrame(parent) { setFocusPolicy(Qt::TabFocus); }
  std::function<bool(QKeyEvent&)> on_key;
  std::function<void()> on_palette;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (on_key && on_key(*e)) return;
    QFrame::keyPressEvent(e);
  }
  void focusInEvent(QFocusEvent* e) override {
    QFrame::focusInEvent(e);
    update();
  }
  // The pictures follow a palette that turns dark or light.
  void changeEvent(QEvent* e) override {
    QFrame::changeEvent(e);
    if (e->type() == QEvent::PaletteChange && on_palette) on_palette();
  }
  void focusOutEvent(QFocusEvent* e) override {
    QFrame::focusOutEvent(e);
    update();
  }
  void paintEvent(QPaintEvent* e) override {
    QFrame::paintEvent(e);
    if (!hasFocus() && !isAncestorOf(QApplication::focusWidget())) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.state |= QStyle::State_KeyboardFocusChange;
    focus.backgroundColor = palette().color(QPalette::Window);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
};

// A screen reader meets the bar as a toolbar.
QAccessibleInterface* ToolbarAccessible(const QString& class_name, QObject* object) {
  (void)class_name;
  if (object && object->isWidgetType() && object->property("qnToolbar").toBool())
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::ToolBar);
  return nullptr;
}

class ToolbarBinding : public Binding {
 public:
  ToolbarBinding(FormWindow& window, controls::Control& control, QWidget* parent)
      : Binding(window, control, new ToolbarWidget(parent)) {
    static_cast<ToolbarWidget&>(*widget_).on_key = [this](QKeyEvent& e) { return Key(e); };
    static_cast<ToolbarWidget&>(*widget_).on_palette = [this] { Update(); };
    static const bool installed = [] {
      QAccessible::installFactory(ToolbarAccessible);
      return true;
    }();
    (void)installed;
    widget_->setProperty("qnToolbar", true);
  }

  QString AccessibleName() const override { return tr("Toolbar"); }

  // The highlighted tool takes the focus, else the bar.
  void TakeFocus(Qt::FocusReason reason) override {
    QWidget* target = HighlightedButton();
    if (!target) target = widget_;
    if (!target->hasFocus()) target->setFocus(reason);
  }

  // The tool button drawing the tool with this key (tests, screen readers).
  QToolButton* ButtonOf(std::string_view key) const {
    for (const Tool& t : tools_)
      if (t.key == key) return t.button;
    return nullptr;
  }

 protected:
  void Follow(ChangeKind what) override {
    switch (what) {
      case ChangeKind::Buttons:
      case ChangeKind::Images:
      case ChangeKind::Reset:
        Update();
        break;
      case ChangeKind::Highlight:
        ShowHighlight();
        break;
      default:
        break;
    }
  }
  // A click on a tool never moves the focus; Tab does.
  Qt::FocusPolicy Policy(bool tab_stop) const override {
    return tab_stop ? Qt::TabFocus : Qt::NoFocus;
  }

 private:
  struct Tool {
    std::string key;
    int style = controls::kToolButton;
    QAction* action = nullptr;
    QToolButton* button = nullptr;
    QFrame* line = nullptr;
  };
  controls::Toolbar& Bar() const { return static_cast<controls::Toolbar&>(control_); }

  bool SameTools() const {
    if (static_cast<int>(tools_.size()) != Bar().Count()) return false;
    for (int i = 1; i <= Bar().Count(); ++i) {
      const controls::ToolButton& tool = Bar().Item(i);
      const Tool& t = tools_[static_cast<size_t>(i - 1)];
      if (t.key != tool.Key() || t.style != tool.Style()) return false;
    }
    return true;
  }

  void Make() {
    for (Tool& t : tools_) {
      delete t.button;
      delete t.line;
      delete t.action;
    }
    tools_.clear();
    for (int i = 1; i <= Bar().Count(); ++i) {
      const controls::ToolButton& tool = Bar().Item(i);
      Tool t{tool.Key(), tool.Style()};
      if (tool.Style() == controls::kToolSeparator) {
        t.line = new QFrame(widget_);
        t.line->setFrameShape(QFrame::VLine);
        t.line->setFrameShadow(QFrame::Sunken);
      } else {
        t.action = new QAction(widget_);
        t.action->setObjectName(Q(tool.Key()));
        t.button = new QToolButton(widget_);
        t.button->setObjectName(Q(tool.Key()));
        t.button->setAutoRaise(true);
        t.button->setFocusPolicy(Qt::NoFocus);
        t.button->setIconSize(QSize(16, 16));
        t.button->setDefaultAction(t.action);
        t.button->installEventFilter(&window_);
        // Installed last, so it sees the keys first: the toolbar's keys go
        // to the control, the window's (Tab, Enter) on to the window.
        t.button->installEventFilter(this);
        std::string key = tool.Key();
        QObject::connect(t.action, &QAction::triggered, this,
                         Forward([this, key](bool) { (void)Bar().UserClickButton(key); }));
      }
      tools_.push_back(t);
    }
  }

  void Update() {
    if (!SameTools()) Make();
    const controls::ImageList* normal = Bar().ImageListRef();
    const controls::ImageList* disabled = Bar().DisabledImageList();
    for (int i = 1; i <= Bar().Count(); ++i) {
      const controls::ToolButton& tool = Bar().Item(i);
      Tool& t = tools_[static_cast<size_t>(i - 1)];
      const QRect place(ToPixels(tool.Left()), ToPixels(tool.Top()), ToPixels(tool.Width()),
                        ToPixels(tool.Height()));
      if (t.line) {
        t.line->setGeometry(place.center().x() - 1, place.top() + 3, 2, place.height() - 6);
        t.line->setVisible(tool.Visible());
        continue;
      }
      const std::string& image = tool.Image();
      QIcon icon;
      if (!image.empty() && (!normal || normal->Has(image)))
        icon = ToolIcon(image, disabled && disabled->Has(image) ? image : std::string_view());
      const QString tip = Q(tool.ToolTipText());
      const QString name = tip.isEmpty() ? Humanize(tool.Key()) : tip;
      t.action->setIcon(icon);
      t.action->setText(name);
      t.action->setToolTip(PlainTip(tip));
      t.action->setEnabled(tool.Enabled());
      t.action->setVisible(tool.Visible());
      t.button->setToolTip(PlainTip(tip));
      t.button->setAccessibleName(name);
      t.button->setGeometry(place);
      t.button->setVisible(tool.Visible());
    }
    ShowHighlight();
  }

  // The keys of a toolbar with the focus go to the control, which moves its
  // highlight and presses tools; Enter is the form's (its default button).
  bool Key(QKeyEvent& e) {
    if (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    std::optional<controls::Toolbar::ToolKey> key;
    switch (e.key()) {
      case Qt::Key_Left: key = controls::Toolbar::ToolKey::Left; break;
      case Qt::Key_Right: key = controls::Toolbar::ToolKey::Right; break;
      case Qt::Key_Home: key = controls::Toolbar::ToolKey::Home; break;
      case Qt::Key_End: key = controls::Toolbar::ToolKey::End; break;
      case Qt::Key_Space: key = controls::Toolbar::ToolKey::Space; break;
      case Qt::Key_Down: key = controls::Toolbar::ToolKey::Down; break;
      default: return false;
    }
    if (e.isAutoRepeat() && *key == controls::Toolbar::ToolKey::Space) return true;
    // A tool whose menu opens from the keyboard opens it under the tool.
    if (const controls::ToolButton* tool = Bar().Highlighted())
      if (QToolButton* b = ButtonOf(tool->Key()))
        window_.SetKeyboardMenuPoint(b->mapToGlobal(QPoint(b->width(), b->height())));
    Input([&] { (void)Bar().UserToolKey(*key); });
    window_.SetKeyboardMenuPoint(std::nullopt);
    return true;
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) return Key(*static_cast<QKeyEvent*>(event));
    // The button never presses itself on Space: the control does.
    if (event->type() == QEvent::KeyRelease)
      return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
    return Binding::eventFilter(watched, event);
  }

  QToolButton* HighlightedButton() const {
    const controls::ToolButton* lit = Bar().Highlighted();
    QToolButton* b = lit ? ButtonOf(lit->Key()) : nullptr;
    return b && b->isVisible() && b->isEnabled() ? b : nullptr;
  }

  // The highlighted tool is drawn raised, the others flat; while the bar has
  // the focus, the highlighted tool holds it.
  void ShowHighlight() {
    const controls::ToolButton* lit = Bar().Highlighted();
    for (Tool& t : tools_)
      if (t.button) t.button->setAutoRaise(!lit || lit->Key() != t.key);
    if (Bar().HasFocus() && widget_->isActiveWindow())
      if (QToolButton* b = HighlightedButton(); b && !b->hasFocus()) b->setFocus(Qt::TabFocusReason);
    widget_->update();
  }

  std::vector<Tool> tools_;
};

}  // namespace

Binding* MakeToolbarBinding(FormWindow& window, controls::Control& control, QWidget* parent) {
  return new ToolbarBinding(window, control, parent);
}

}  // namespace qn::qt
