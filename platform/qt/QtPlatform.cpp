// The platform's windows and small services. The platform refers to each
// window by QPointer: a dialog's window is a Qt child of its owner's and
// goes with it, so the platform never owns a window Qt also owns; it deletes
// only windows it finds without a form.
#include "platform/qt/QtPlatform.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "platform/controls/ComboBox.h"
#include "platform/controls/Form.h"
#include "platform/controls/ImageCombo.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/Icons.h"
#include "platform/qt/QtText.h"
#include "platform/qt/Twips.h"
#include "platform/qt/bindings/DropDown.h"

namespace qn::qt {

using controls::Form;

QtPlatform::QtPlatform() = default;

QtPlatform::~QtPlatform() {
  for (auto& [form, loop] : loops_) loop->quit();
  while (hourglass_depth_ > 0) {
    QApplication::restoreOverrideCursor();
    --hourglass_depth_;
  }
  // Windows of their own first; deleting one takes its dialogs' windows.
  for (auto& [form, window] : windows_)
    if (window && !window->parentWidget()) delete window.data();
  for (auto& [form, window] : windows_) delete window.data();
}

void QtPlatform::SetScreenshotPath(std::string path) {
  screenshot_path_ = std::move(path);
  screenshot_taken_ = closing_ = false;
}

FormWindow* QtPlatform::WindowOf(const Form& form) const {
  auto it = windows_.find(&form);
  if (it == windows_.end() || !it->second || !it->second->Alive()) return nullptr;
  return it->second.data();
}

void QtPlatform::Prune() {
  std::vector<FormWindow*> gone;
  std::erase_if(windows_, [&](auto& entry) {
    if (!entry.second) return true;  // went with its owner's window
    if (entry.second->Alive() || loops_.count(entry.first)) return false;
    gone.push_back(entry.second.data());
    return true;
  });
  for (FormWindow* w : gone) {
    QPointer<FormWindow> window = w;
    if (!window) continue;
    // The windows of dialogs whose forms live on stay, on their own.
    for (FormWindow* child : window->findChildren<FormWindow*>(Qt::FindDirectChildrenOnly))
      if (child->Alive()) child->setParent(nullptr, child->windowFlags());
    delete window.data();
  }
}

FormWindow& QtPlatform::WindowFor(Form& form) {
  Prune();
  QPointer<FormWindow>& slot = windows_[&form];
  if (!slot) {
    QWidget* parent = nullptr;
    if (auto owner = form.Owner())
      if (FormWindow* w = WindowOf(*owner)) parent = w;
    slot = new FormWindow(form, parent);
  }
  return *slot;
}

void QtPlatform::FormShown(Form& form, bool modal) {
  if (!Open(nullptr)) return;
  FormWindow& window = WindowFor(form);
  window.setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
  window.ShowForm();
}

void QtPlatform::FormHidden(Form& form) {
  if (FormWindow* window = WindowOf(form)) window->HideForm();
  EndModal(form);
}

// Measured on a box made as the bindings make theirs, so the style's frame,
// arrow and picture are counted as they will be drawn.
double QtPlatform::ContentWidth(controls::Control& control) {
  if (!Open(nullptr)) return 0;
  std::unique_ptr<QComboBox> box(NewDropDown(nullptr));
  const controls::Font* font = control.GetFont();
  box->setFont(font ? FormFont(*font) : FormFont(controls::Font{}));
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  if (control.GetKind() == controls::Kind::ComboBox) {
    const auto& combo = static_cast<const controls::ComboBox&>(control);
    for (int i = 0; i < combo.ListCount(); ++i) box->addItem(Q(combo.List(i)));
  } else if (control.GetKind() == controls::Kind::ImageCombo) {
    const auto& combo = static_cast<const controls::ImageCombo&>(control);
    box->setIconSize(QSize(16, 16));
    for (int i = 1; i <= combo.Count(); ++i) {
      const controls::ComboItem& item = combo.Item(i);
      box->addItem(item.Image().empty() ? QIcon() : IconFor(item.Image()), Q(item.Text()));
    }
  } else {
    return 0;
  }
  return box->count() ? ToTwips(box->sizeHint().width()) : 0;
}

void QtPlatform::DoEvents() {
  if (opened_) QCoreApplication::processEvents();
}

void QtPlatform::MousePointerChanged(Form& form, int pointer) {
  (void)form;
  if (!opened_) return;
  if (pointer == controls::kPointerHourglass) {
    if (hourglass_depth_ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
    hourglass_depth_ = 1;
  } else if (hourglass_depth_ > 0) {
    QApplication::restoreOverrideCursor();
    hourglass_depth_ = 0;
  }
}

void QtPlatform::DebugOutput(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
}

}  // namespace qn::qt
