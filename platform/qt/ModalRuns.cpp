// Modal runs: a shown modal form is an application-modal window with its own
// event loop, which ends when the form is hidden or unloaded (EndModal).
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "platform/Error.h"
#include "platform/controls/Form.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/QtPlatform.h"

namespace qn::qt {

using controls::Form;

void QtPlatform::RunModal(Form& form) {
  std::string why;
  if (!Open(&why)) {
    form.Hide();
    throw Error(errors::kCannotCreateObject, "The window cannot be shown: " + why, "QtPlatform");
  }
  auto keep = form.shared_from_this();
  FormWindow& window = WindowFor(form);
  if (!window.isVisible() && form.IsShown()) FormShown(form, true);
  if (!form.IsShown()) return;
  QEventLoop loop;
  QEventLoop* outer = nullptr;
  if (auto it = loops_.find(&form); it != loops_.end()) outer = it->second;
  loops_[&form] = &loop;
  runs_.push_back(keep);
  ArmScreenshot();
  // A window that opens after the picture (an owner whose modal run only
  // starts once its dialog closed) is closed as well.
  if (closing_) QTimer::singleShot(0, screenshot_timer_.get(), [this] { CloseForScreenshot(); });
  if (modal_hook_) {
    std::weak_ptr<Form> weak = keep;
    QPointer<FormWindow> w = &window;
    QTimer::singleShot(0, &window, [this, weak, w] {
      auto f = weak.lock();
      if (f && w && f->IsShown() && modal_hook_) {
        auto hook = modal_hook_;
        hook(*f, *w);
      }
    });
  }
  if (form.IsShown()) loop.exec(QEventLoop::DialogExec);
  std::erase_if(runs_, [&](const std::weak_ptr<Form>& r) {
    auto f = r.lock();
    return !f || f.get() == &form;
  });
  if (outer)
    loops_[&form] = outer;
  else
    loops_.erase(&form);
  if (FormWindow* w = WindowOf(form); w && !form.IsShown()) w->HideForm();
}

void QtPlatform::EndModal(Form& form) {
  if (auto it = loops_.find(&form); it != loops_.end()) it->second->quit();
}

}  // namespace qn::qt
