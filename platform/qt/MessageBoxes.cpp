// Message boxes and pop-up menus: a QMessageBox with the box's buttons,
// icon, default and escape answers; a QMenu filled from a menu's entries.
// Their texts are shown as plain text, always (a message may quote a name).
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/controls/Form.h"
#include "platform/controls/Menu.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/HostLoop.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtText.h"
#include "platform/qt/Twips.h"

namespace qn::qt {

namespace {

using controls::Form;
using controls::Menu;

QMessageBox::StandardButton StandardButtonOf(int32_t answer) {
  switch (answer) {
    case mb::kOk: return QMessageBox::Ok;
    case mb::kCancel: return QMessageBox::Cancel;
    case mb::kAbort: return QMessageBox::Abort;
    case mb::kRetry: return QMessageBox::Retry;
    case mb::kIgnore: return QMessageBox::Ignore;
    case mb::kYes: return QMessageBox::Yes;
    case mb::kNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
  }
}

// The mask keeps bits 4 to 6 of the value, and they are compared as one number, not flag by flag.
// The rest of the same value picks the buttons and the default, so it must be masked off here.
QMessageBox::Icon IconOf(int32_t buttons) {
  switch (buttons & 0x70) {
    case mb::kCritical: return QMessageBox::Critical;
    case mb::kQuestion: return QMessageBox::Question;
    case mb::kExclamation: return QMessageBox::Warning;
    case mb::kInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// Fills a QMenu from a menu's entries; the chosen entry's name goes to *chosen.
void Fill(QMenu& into, const Menu& menu, std::string* chosen) {
  for (Menu* entry : menu.Entries()) {
    if (!entry->Visible()) continue;
    if (entry->IsSeparator()) {
      into.addSeparator();
      continue;
    }
    if (!entry->Entries().empty()) {
      QMenu* sub = into.addMenu(Q(entry->Caption()));
      // A submenu is a window of its own: it takes the menu's font itself.
      sub->setFont(into.font());
      sub->setEnabled(entry->Enabled());
      sub->menuAction()->setObjectName(Q(entry->Name()));
      Fill(*sub, *entry, chosen);
      continue;
    }
    QAction* action = into.addAction(Q(entry->Caption()));
    action->setObjectName(Q(entry->Name()));
    action->setEnabled(entry->Enabled());
    if (entry->Checked()) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    std::string name = entry->Name();
    QObject::connect(action, &QAction::triggered, [chosen, name] { *chosen = name; });
  }
}

}  // namespace

void QtPlatform::PopupMenu(Form& over, Menu& menu, int flags, controls::Point at, bool at_mouse) {
  if (!Open(nullptr)) return;
  QMenu popup;
  popup.setObjectName(Q(menu.Name()));
  FormWindow* window = WindowOf(over);
  popup.setFont(window ? window->font() : FormFont(controls::Font{}));
  std::string chosen;
  Fill(popup, menu, &chosen);
  QPoint global;
  if (window && !at_mouse)
    global = window->mapToGlobal(QPoint(ToPixels(at.x), ToPixels(at.y) + window->ClientTop()));
  else if (window && window->KeyboardMenuPoint())
    global = *window->KeyboardMenuPoint();  // asked for from the keyboard: where the user is
  else
    global = QCursor::pos();
  QSize size = popup.sizeHint();
  if (flags & controls::kPopupRightAlign)
    global.rx() -= size.width();
  else if (flags & controls::kPopupCenterAlign)
    global.rx() -= size.width() / 2;
  popup.exec(global);
  if (!chosen.empty()) (void)menu.UserChooseIn(chosen);
}

int32_t QtPlatform::ShowMessageBox(const std::string& prompt, int32_t buttons,
                                   const std::string& title) {
  if (!Open(nullptr)) return controls::BasicPlatform().ShowMessageBox(prompt, buttons, title);
  // What the user typed before the box came is not the box's.
  HeldInput::BeforeBox();
  QMessageBox box(QApplication::activeModalWidget());
  box.setFont(FormFont(controls::Font{}));
  box.setWindowTitle(Q(title));
  box.setTextFormat(Qt::PlainText);
  box.setText(Q(prompt));
  box.setIcon(IconOf(buttons));
  const std::vector<int32_t> answers = mb::ButtonsOf(buttons);
  std::vector<QAbstractButton*> made;
  for (int32_t code : answers) made.push_back(box.addButton(StandardButtonOf(code)));
  const size_t default_index = mb::DefaultButtonIndex(buttons);
  box.setDefaultButton(qobject_cast<QPushButton*>(made[default_index]));
  const int32_t escape = mb::EscapeAnswer(buttons);
  if (escape)
    box.setEscapeButton(made[static_cast<size_t>(
        std::find(answers.begin(), answers.end(), escape) - answers.begin())]);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (size_t i = 0; i < made.size(); ++i)
    if (made[i] == clicked) return answers[i];
  return escape ? escape : answers[default_index];
}

}  // namespace qn::qt
