// One widget per control: how each kind is made, how it follows its
// control's state, and which real input it forwards to which user action.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <cctype>

#include "platform/controls/ComboBox.h"
#include "platform/controls/CommandButton.h"
#include "platform/controls/Form.h"
#include "platform/controls/ImageCombo.h"
#include "platform/controls/ImageList.h"
#include "platform/controls/Label.h"
#include "platform/controls/ListView.h"
#include "platform/controls/TextBox.h"
#include "platform/controls/Toolbar.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/Icons.h"
#include "platform/qt/ListWidget.h"
#include "platform/qt/Twips.h"

namespace qn::qt {

using controls::ChangeKind;
using controls::Control;
using controls::Kind;

namespace {

// The length is passed explicitly, so the view needs no terminating zero. Bytes that are not valid
// UTF-8 come out as replacement characters.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// QComboBox::addItem keeps its user data (here the item's key) in Qt::UserRole, so the level needs
// a role of its own.
constexpr int kIndentRole = Qt::UserRole + 1;

// Indents the entries of an image combo's drop-down list by their level.
class IndentDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Moves only the left edge of a copy of the option, since the option itself is const: level 2
  // starts 28 pixels further right. A row without the role reads as level 0 and is drawn as usual.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem indented(option);
    indented.rect.adjust(index.data(kIndentRole).toInt() * 14, 0, 0, 0);
    QStyledItemDelegate::paint(painter, indented, index);
  }
  // Adds the same 14 pixels a level that paint takes away, so a deep entry asks for the room its
  // text loses. The 20-pixel minimum height leaves space around a 16-pixel icon.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    return {s.width() + index.data(kIndentRole).toInt() * 14, std::max(s.height(), 20)};
  }
};

// "cmdClearFilter" -> "Clear Filter": a readable name for a control nobody captioned.
QString Humanize(const std::string& name) {
  // A prefix is dropped only when a capital follows it, so a name that merely begins with the same
  // letters stays whole, as does a name that is nothing but the prefix. At most one prefix is
  // removed.
  static const char* prefixes[] = {"frame", "cmd", "lbl", "txt", "lst", "cbo", "cb", "mnu", "img"};
  std::string rest = name;
  for (const char* p : prefixes) {
    std::string_view pv(p);
    if (rest.size() > pv.size() && rest.compare(0, pv.size(), pv) == 0 &&
        std::isupper(static_cast<unsigned char>(rest[pv.size()]))) {
      rest = rest.substr(pv.size());
      break;
    }
  }
  std::string out;
  // A space goes in only where a capital follows a small letter, so runs of capitals stay
  // together: "cmdOK" gives "OK", not "O K". The casts to unsigned char are needed because the
  // ctype functions are undefined for negative values.
  for (size_t i = 0; i < rest.size(); ++i) {
    if (i > 0 && std::isupper(static_cast<unsigned char>(rest[i])) &&
        std::islower(static_cast<unsigned char>(rest[i - 1])))
      out += ' ';
    out += rest[i];
  }
  return Q(out);
}

// Gives the caption as it reads on screen: "&Save" becomes "Save" and "A && B" becomes "A & B".
QString WithoutAccelerator(const std::string& caption) {
  QString s = Q(caption);
  QString out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    // The character after an ampersand is copied without being examined, which is what turns a
    // doubled one into a single one. An ampersand at the very end has nothing to mark and is kept.
    if (s[i] == '&' && i + 1 < s.size()) {
      out += s[++i];
      continue;
    }
    out += s[i];
  }
  return out;
}

// The words are plain literals; ApplyAccessible passes them through tr(). The switch has no
// default, so a compiler can warn when a new kind is not handled.
const char* KindText(Kind kind) {
  switch (kind) {
    case Kind::Label: return "label";
    case Kind::Frame: return "group";
    case Kind::CommandButton: return "button";
    case Kind::TextBox: return "text box";
    case Kind::ComboBox: return "drop-down list";
    case Kind::ImageCombo: return "drop-down list";
    case Kind::ImageList: return "pictures";
    case Kind::ListView: return "list";
    case Kind::Toolbar: return "toolbar";
    case Kind::Menu: return "menu";
  }
  return "";
}

}  // namespace

// Makes the bare widget for a control and connects its signals; the state comes later, through
// ApplyAll. The Qt parent owns the widget. The result is null for kinds that have no widget of
// their own, so callers must test it.
QWidget* FormWindow::Make(Control& control, QWidget* parent) {
  QWidget* w = nullptr;
  // Input is forwarded only while the window is not following the form, and
  // the list's pending changes are drawn first so what the user hit is what
  // the control has.
  auto forward = [this](auto action) {
    // The action is copied into the slot because the slot outlives this call. The signal's
    // arguments are held by reference only, which works because RunInput runs the action before it
    // returns, or drops it.
    return [this, action](auto&&... args) { RunInput([&] { action(args...); }); };
  };
  switch (control.GetKind()) {
    case Kind::Label: {
      auto* label = new QLabel(parent);
      // FitLabel measures the caption as a single line, so wrapping stays off. Plain text keeps a
      // caption with angle brackets from being taken for rich text.
      label->setWordWrap(false);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      w = label;
      break;
    }
    case Kind::Frame: {
      // The caption sits in the frame's top edge, as the form was designed
      // (the frame's place is its outer box; its controls' places are inside).
      auto* frame = new QGroupBox(parent);
      frame->setStyleSheet(
          "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
          "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
          " left: 6px; padding: 0 2px; }");
      w = frame;
      break;
    }
    case Kind::CommandButton: {
      auto* button = new QPushButton(parent);
      // In a dialog Qt makes push buttons auto-default, so whichever had the focus would become
      // the default button. Here only the control's Default decides that, under
      // ChangeKind::Default.
      button->setAutoDefault(false);
      auto& c = static_cast<controls::CommandButton&>(control);
      connect(button, &QPushButton::clicked, this, forward([&c](bool) { (void)c.UserClick(); }));
      w = button;
      break;
    }
    case Kind::TextBox: {
      auto* edit = new QLineEdit(parent);
      auto& c = static_cast<controls::TextBox&>(control);
      // textEdited is emitted for the user's edits and not for setText, so putting the control's
      // text back below does not start another round.
      connect(edit, &QLineEdit::textEdited, this,
              forward([this, &c, edit](const QString& text) {
                // Taken before the control sees the text, because its handlers may change the text
                // and with it the cursor. Afterwards it is limited to the new length: with the
                // caret at 5 and a text cut to 3 characters, it ends at 3.
                const int caret = edit->cursorPosition();
                (void)c.UserSetText(text.toStdString());
                if (!Alive()) return;
                const QString now = Q(c.Text());
                if (edit->text() != now) edit->setText(now);
                edit->setCursorPosition(std::min(caret, static_cast<int>(now.size())));
              }));
      w = edit;
      break;
    }
    case Kind::ComboBox: {
      auto* box = new QComboBox(parent);
      auto& c = static_cast<controls::ComboBox&>(control);
      // activated reports only the user's choices, not setCurrentIndex. If the control ends up on
      // another entry than the one picked, the box is set back to the control's.
      connect(box, &QComboBox::activated, this, forward([this, &c, box](int index) {
                (void)c.UserChooseIndex(index);
                if (Alive() && box->currentIndex() != c.ListIndex()) {
                  // While the count is raised, RunInput and eventFilter ignore whatever events the
                  // correction causes.
                  ++syncing_;
                  box->setCurrentIndex(c.ListIndex());
                  --syncing_;
                }
              }));
      w = box;
      break;
    }
    case Kind::ImageCombo: {
      auto* box = new QComboBox(parent);
      box->setItemDelegate(new IndentDelegate(box));
      box->setIconSize(QSize(16, 16));
      auto& c = static_cast<controls::ImageCombo&>(control);
      // The control numbers its items from 1 and the box its rows from 0: row 0 is item 1, and a
      // selected item 3 is row 2. With nothing selected the row is -1, which leaves the box
      // without a current entry.
      connect(box, &QComboBox::activated, this, forward([this, &c, box](int index) {
                (void)c.UserChooseIndex(index + 1);
                if (!Alive()) return;
                const int now = c.SelectedItem() ? c.SelectedItem()->Index() - 1 : -1;
                if (box->currentIndex() != now) {
                  ++syncing_;
                  box->setCurrentIndex(now);
                  --syncing_;
                }
              }));
      w = box;
      break;
    }
    case Kind::ListView: {
      // The list gets the window's input gate and its liveness test as callbacks, so its input
      // obeys the same rules as that of the other widgets.
      auto* list = new ListWidget(static_cast<controls::ListView&>(control), parent,
                                  [this](const std::function<void()>& action) { RunInput(action); },
                                  [this] { return Alive(); });
      w = list;
      break;
    }
    case Kind::Toolbar: {
      auto* bar = new QFrame(parent);
      // The bar itself is the Tab stop; the buttons ApplyTools puts in it take no focus.
      bar->setFocusPolicy(Qt::TabFocus);
      w = bar;
      break;
    }
    case Kind::ImageList:
    case Kind::Menu:
      return nullptr;  // drawn where they are used: by lists, toolbars, pop-ups
  }
  w->setObjectName(Q(control.Name()));
  // Watch reaches only the children that exist now. Tool buttons are made later, so ApplyTools
  // installs the filter on each of them itself.
  Watch(w);
  return w;
}

// A control that declares no font gets the window's, which the constructor took from the first
// control that has one, with bold and italic off.
QFont FormWindow::FontOf(Control& control) const {
  if (const controls::Font* f = control.GetFont()) return FormFont(*f);
  return font();
}

// Font comes first so that captions are measured in the font they are drawn with, and Visible
// comes after the place is set. Kinds missing from the list are covered by others: Items ends by
// applying the choice, and Text sets the selection too. None of the listed kinds is Reset, so the
// call back from Apply ends after one level.
void FormWindow::ApplyAll(Control& control, QWidget& widget) {
  for (ChangeKind k : {ChangeKind::Font, ChangeKind::Caption, ChangeKind::Text, ChangeKind::Items,
                       ChangeKind::Buttons, ChangeKind::Default, ChangeKind::Place,
                       ChangeKind::TabStop, ChangeKind::Enabled, ChangeKind::Visible})
    Apply(control, widget, k);
  if (auto* list = qobject_cast<ListWidget*>(&widget)) list->ApplyAll();
  ApplyAccessible(control, widget);
}

// Negative sizes become 0. The coordinates are relative to the container, which matches the
// widget's parent: the frame, or else the window.
void FormWindow::ApplyPlace(Control& control, QWidget& widget) {
  int width = std::max(0, ToPixels(control.Width()));
  const int height = std::max(0, ToPixels(control.Height()));
  if (control.GetKind() == Kind::Label) {
    // FitLabel may make the label wider than declared and resizes it, so the width is read back;
    // otherwise setGeometry would undo the fit.
    FitLabel(control, static_cast<QLabel&>(widget), width);
    width = widget.width();
  }
  widget.setGeometry(ToPixels(control.Left()), ToPixels(control.Top()), width, height);
}

// A caption a little wider than designed may take the free room on its right,
// never a neighbour's place (nor leave its frame or window); what still does
// not fit is elided, the whole caption in the tool tip and accessible name.
void FormWindow::FitLabel(Control& control, QLabel& label, int declared_width) {
  const QString caption = Q(static_cast<controls::Label&>(control).Caption());
  const double top = control.Top(), bottom = control.Top() + control.Height();
  const double left = control.Left();
  // The limit is a right edge in twips, in the container's coordinates. Inside a frame the last 60
  // twips (4 pixels at 96 dpi) are kept free of text; in the window itself the whole client width
  // counts.
  double limit = control.Container() ? control.Container()->Width() - 60 : raw_->ScaleWidth();
  for (const auto& e : entries_) {
    const Control& other = *e.control;
    // Only visible controls in the same container count: their coordinates share an origin with
    // the label's, and a hidden one takes no room.
    if (&other == &control || other.Container() != control.Container() || !other.Visible()) continue;
    if (other.GetKind() == Kind::Menu || other.GetKind() == Kind::ImageList) continue;
    // Controls that share no height with the label do not limit it. Touching is not sharing: for a
    // label from 120 to 360, a neighbour that starts at 360 is passed over.
    if (other.Top() >= bottom || other.Top() + other.Height() <= top) continue;
    if (other.Left() <= left) continue;
    limit = std::min(limit, other.Left() - 30);  // two pixels apart
  }
  // Never less than the declared width, even when a neighbour stands closer than that. Example at
  // 96 dpi: a label at 120 with a neighbour at 1500 has its limit at 1470, so 1350 twips or 90
  // pixels of room. Declared 70 pixels wide, it grows to 82 for a caption that needs 82, but stops
  // at 90 and is elided for one that needs 100.
  const int room = std::max(declared_width, ToPixels(limit - left));
  const QFontMetrics metrics(label.font());
  const int margins = label.contentsMargins().left() + label.contentsMargins().right() +
                      2 * label.margin();
  const int needed = metrics.horizontalAdvance(caption) + margins;
  int width = declared_width;
  QString shown = caption;
  if (needed > declared_width) {
    width = std::min(needed, room);
    if (needed > width) shown = metrics.elidedText(caption, Qt::ElideRight, width - margins);
  }
  if (label.text() != shown) label.setText(shown);
  // An empty tool tip removes the one left from an earlier caption that did not fit.
  label.setToolTip(shown == caption ? QString() : caption);
  label.resize(width, label.height());
}

// Brings the caption or text of a widget up to date; kinds that have neither are left alone.
void FormWindow::ApplyText(Control& control, QWidget& widget) {
  switch (control.GetKind()) {
    case Kind::Label:
      ApplyPlace(control, widget);  // the caption is fitted to its place
      break;
    case Kind::Frame:
      static_cast<QGroupBox&>(widget).setTitle(Q(static_cast<controls::Frame&>(control).Caption()));
      break;
    case Kind::CommandButton:
      static_cast<QPushButton&>(widget).setText(
          Q(static_cast<controls::CommandButton&>(control).Caption()));
      break;
    case Kind::TextBox: {
      auto& c = static_cast<controls::TextBox&>(control);
      auto& edit = static_cast<QLineEdit&>(widget);
      const QString text = Q(c.Text());
      // setText clears the undo history and moves the cursor to the end, so it is called only for
      // a text that differs.
      if (edit.text() != text) edit.setText(text);
      // Positions count code points; QString counts UTF-16 units.
      const QString before = QString::fromStdU32String(text.toStdU32String().substr(
          0, static_cast<size_t>(std::max(0, c.SelStart()))));
      // Both cuts are made in UTF-32 and turned back, so their sizes are the positions Qt expects:
      // after one emoji outside the basic plane, SelStart 1 becomes cursor position 2. SelStart
      // may equal the number of code points but not exceed it, as substr throws beyond the end; a
      // SelLength that runs past the end is cut off.
      const QString span = QString::fromStdU32String(text.toStdU32String().substr(
          static_cast<size_t>(std::max(0, c.SelStart())), static_cast<size_t>(std::max(0, c.SelLength()))));
      if (span.isEmpty())
        edit.setCursorPosition(static_cast<int>(before.size()));
      else
        edit.setSelection(static_cast<int>(before.size()), static_cast<int>(span.size()));
      break;
    }
    default:
      break;
  }
}

// Rebuilds the whole drop-down list from the control. Refilling emits no activated signal, so the
// control does not take it for a choice.
void FormWindow::ApplyItems(Control& control, QWidget& widget) {
  if (control.GetKind() == Kind::ComboBox) {
    auto& c = static_cast<controls::ComboBox&>(control);
    auto& box = static_cast<QComboBox&>(widget);
    box.clear();
    for (int i = 0; i < c.ListCount(); ++i) box.addItem(Q(c.List(i)));
  } else if (control.GetKind() == Kind::ImageCombo) {
    auto& c = static_cast<controls::ImageCombo&>(control);
    auto& box = static_cast<QComboBox&>(widget);
    box.clear();
    for (int i = 1; i <= c.Count(); ++i) {
      const controls::ComboItem& item = c.Item(i);
      const std::string& image = item.Image();
      QIcon icon = image.empty() ? QIcon() : IconFor(image);
      // The key travels as the entry's user data; the level set next is what IndentDelegate reads
      // when it draws the row.
      box.addItem(icon, Q(item.Text()), Q(item.Key()));
      box.setItemData(i - 1, item.Indentation(), kIndentRole);
      box.setItemData(i - 1, Q(item.Text()), Qt::AccessibleTextRole);
    }
  }
  // This has to follow the refill: clear() loses the current entry, and adding the first one to an
  // empty box makes that one current.
  ApplyChoice(control, widget);
}

// Sets the box to the control's own choice, turning the image combo's numbering from 1 into rows
// from 0. An index of -1 shows no entry.
void FormWindow::ApplyChoice(Control& control, QWidget& widget) {
  if (control.GetKind() == Kind::ComboBox) {
    static_cast<QComboBox&>(widget).setCurrentIndex(static_cast<controls::ComboBox&>(control).ListIndex());
  } else if (control.GetKind() == Kind::ImageCombo) {
    auto& c = static_cast<controls::ImageCombo&>(control);
    static_cast<QComboBox&>(widget).setCurrentIndex(c.SelectedItem() ? c.SelectedItem()->Index() - 1 : -1);
  }
}

// Rebuilds the whole bar for any change to its buttons instead of tracking single ones. Does
// nothing for other kinds, so Apply can call it without asking.
void FormWindow::ApplyTools(Control& control, QWidget& widget) {
  if (control.GetKind() != Kind::Toolbar) return;
  auto& bar = static_cast<controls::Toolbar&>(control);
  // Separators are QFrames and buttons are not, so each type needs its own pass. Only direct
  // children are taken, since the inner parts of a child go with it.
  for (QToolButton* old : widget.findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) delete old;
  for (QFrame* old : widget.findChildren<QFrame*>(Qt::FindDirectChildrenOnly)) delete old;
  for (int i = 1; i <= bar.Count(); ++i) {
    controls::ToolButton& tool = bar.Item(i);
    if (!tool.Visible()) continue;
    const QRect place(ToPixels(tool.Left()), ToPixels(tool.Top()), ToPixels(tool.Width()),
                      ToPixels(tool.Height()));
    if (tool.Style() == controls::kToolSeparator) {
      auto* line = new QFrame(&widget);
      line->setFrameShape(QFrame::VLine);
      line->setFrameShadow(QFrame::Sunken);
      line->setGeometry(place.adjusted(place.width() / 2 - 1, 3, 0, -3).adjusted(0, 0, -place.width() / 2 + 2, 0));
      // A child added to a window that is already visible stays hidden until it is shown itself.
      line->show();
      continue;
    }
    auto* button = new QToolButton(&widget);
    button->setObjectName(Q(tool.Key()));
    button->setAutoRaise(true);
    // A click on a tool leaves the focus where the user was working.
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(place);
    button->setIconSize(QSize(16, 16));
    const controls::ImageList* normal = bar.ImageListRef();
    const controls::ImageList* disabled = bar.DisabledImageList();
    const std::string& image = tool.Image();
    // A picture that the bar's image list does not hold is left out; without an image list, the
    // name alone is enough. The disabled picture is named only when the second list has it.
    if (!image.empty() && (!normal || normal->Has(image)))
      button->setIcon(ToolIcon(image, disabled && disabled->Has(image) ? image : std::string_view()));
    const QString tip = Q(tool.ToolTipText());
    const QString name = tip.isEmpty() ? Humanize(tool.Key()) : tip;
    button->setToolTip(tip);
    button->setAccessibleName(name);
    button->setAccessibleDescription(tr("Toolbar button: %1").arg(name));
    button->setEnabled(tool.Enabled());
    // The slot keeps its own copy of the key, since it runs long after this loop. The key also
    // names the tool whatever its position, which matters because invisible tools get no button.
    std::string key = tool.Key();
    connect(button, &QToolButton::clicked, this,
            [this, &bar, key] { RunInput([&] { (void)bar.UserClickButton(key); }); });
    button->installEventFilter(this);
    button->show();
  }
}

// Labels, frames and buttons are named by their own caption, other controls by the nearest label
// on their left. When neither gives a name, a readable form of the control's name is used.
void FormWindow::ApplyAccessible(Control& control, QWidget& widget) {
  QString name;
  switch (control.GetKind()) {
    case Kind::Label:
      name = Q(static_cast<controls::Label&>(control).Caption());
      break;
    case Kind::Frame:
      name = Q(static_cast<controls::Frame&>(control).Caption());
      break;
    case Kind::CommandButton:
      name = WithoutAccelerator(static_cast<controls::CommandButton&>(control).Caption());
      break;
    default: {
      // The caption of the label beside it (on its left, on the same line),
      // as a person reads the window.
      const double mid = control.FormTop() + control.Height() / 2;
      double best = 1e18;
      for (auto& e : entries_) {
        if (e.control->GetKind() != Kind::Label) continue;
        const Control& l = *e.control;
        const double right = l.FormLeft() + l.Width();
        // The label must start no lower than the control's middle and end at most 60 twips above
        // it. For a control at 300 with height 300 the middle is 450: a label from 360 to 555
        // counts, one that starts at 600 does not.
        if (l.FormTop() > mid || l.FormTop() + l.Height() < mid - 60) continue;
        if (right > control.FormLeft() + 60) continue;
        // The smallest gap wins, and on a tie the label found first. The gap may be slightly
        // negative, as a label may reach up to 60 twips into the control.
        if (control.FormLeft() - right < best) {
          best = control.FormLeft() - right;
          name = WithoutAccelerator(static_cast<controls::Label&>(*e.control).Caption());
        }
      }
      while (name.endsWith(':')) name.chop(1);
      if (name.isEmpty()) name = Humanize(control.Name());
      break;
    }
  }
  if (name.isEmpty()) name = Humanize(control.Name());
  widget.setAccessibleName(name);
  // The form of arg() with two arguments fills both places in one pass, so a "%2" inside a caption
  // is not replaced by mistake.
  widget.setAccessibleDescription(QString("%1 %2").arg(name, tr(KindText(control.GetKind()))));
  if (auto* list = qobject_cast<ListWidget*>(&widget)) list->SetAccessible(name);
}

// Turns one reported change into the smallest update that covers it. Handlers may be called for
// kinds they do not concern; they test the control's kind and do nothing.
void FormWindow::Apply(Control& control, QWidget& widget, ChangeKind what) {
  switch (what) {
    case ChangeKind::Enabled:
      widget.setEnabled(control.Enabled());
      break;
    case ChangeKind::Visible:
      widget.setVisible(control.Visible());
      break;
    case ChangeKind::Place:
      // The labels in the same container are then fitted through ApplyPlace and not through Apply,
      // so one move does not set off a chain of further refits.
      ApplyPlace(control, widget);
      // A label's free room depends on where its neighbours are.
      if (control.GetKind() != Kind::Label)
        for (auto& e : entries_)
          if (e.control->GetKind() == Kind::Label && e.control->Container() == control.Container())
            ApplyPlace(*e.control, *e.widget);
      if (auto* list = qobject_cast<ListWidget*>(&widget)) list->Apply(what);
      break;
    case ChangeKind::TabIndex:
      // Qt's tab order is a chain through the window's widgets, so one changed index means linking
      // it again as a whole.
      ApplyTabOrder();
      break;
    case ChangeKind::TabStop:
      // StrongFocus takes the focus by Tab and by click, ClickFocus by click alone, so a control
      // that is no tab stop can still be clicked into. A toolbar keeps the policy it got in Make.
      if (control.CanTakeFocus() && control.GetKind() != Kind::ListView &&
          control.GetKind() != Kind::Toolbar)
        widget.setFocusPolicy(control.TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
      break;
    case ChangeKind::Font:
      widget.setFont(FontOf(control));
      // The label's width was worked out with the old font's metrics.
      if (control.GetKind() == Kind::Label) ApplyPlace(control, widget);
      break;
    case ChangeKind::Caption:
      ApplyText(control, widget);
      // The accessible name of labels, frames and buttons is made from the caption, so it has to
      // follow it.
      ApplyAccessible(control, widget);
      break;
    case ChangeKind::Text:
    case ChangeKind::Selection:
      if (control.GetKind() == Kind::TextBox) ApplyText(control, widget);
      if (auto* list = qobject_cast<ListWidget*>(&widget)) list->Apply(what);
      break;
    case ChangeKind::Items:
      ApplyItems(control, widget);
      break;
    case ChangeKind::ListIndex:
    case ChangeKind::SelectedItem:
      ApplyChoice(control, widget);
      break;
    case ChangeKind::Images:
      // Icons are stored in the entries and buttons when these are built, so new pictures mean
      // building them again.
      if (control.GetKind() == Kind::ImageCombo) ApplyItems(control, widget);
      if (control.GetKind() == Kind::Toolbar) ApplyTools(control, widget);
      if (auto* list = qobject_cast<ListWidget*>(&widget)) list->Apply(what);
      break;
    case ChangeKind::Buttons:
    case ChangeKind::Highlight:  // not painted yet
      ApplyTools(control, widget);
      break;
    case ChangeKind::Default:
      if (control.GetKind() == Kind::CommandButton)
        static_cast<QPushButton&>(widget).setDefault(static_cast<controls::CommandButton&>(control).Default());
      break;
    case ChangeKind::Reset:
      ApplyAll(control, widget);
      break;
    case ChangeKind::Cancel:  // Escape goes to the form, which knows its cancel button
    case ChangeKind::Checked:  // menus are drawn when they pop up
    case ChangeKind::Loaded:
    case ChangeKind::MousePointer:
    case ChangeKind::Focus:
      break;
    case ChangeKind::Columns:
    case ChangeKind::Rows:
    case ChangeKind::Order:
    case ChangeKind::Sort:
    case ChangeKind::View:
    case ChangeKind::MultiSelect:
    case ChangeKind::LabelEdit:
    case ChangeKind::Editor:
    case ChangeKind::EnsureVisible:
    case ChangeKind::Refresh:
      if (auto* list = qobject_cast<ListWidget*>(&widget)) list->Apply(what);
      else widget.update();
      break;
  }
}

}  // namespace qn::qt
