#include "platform/qt/QtPlatform.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Error.h"
#include "platform/controls/Form.h"
#include "platform/controls/Menu.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/Twips.h"

namespace qn::qt {

namespace {

using controls::Form;
using controls::Menu;

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

bool CanConnect(const sockaddr_un& addr, socklen_t len) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0;
  ::close(fd);
  return ok;
}

bool UnixSocketAnswers(const std::string& path, bool abstract) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  size_t offset = abstract ? 1 : 0;  // an abstract name starts with a zero byte
  if (path.size() + offset >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path + offset, path.data(), path.size());
  auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                    (abstract ? 0 : 1));
  return CanConnect(addr, len);
}

// Whether an X server answers at DISPLAY. Only local displays (":N") are
// probed; a remote one is trusted as given.
bool XDisplayAnswers(const char* display, std::string* why) {
  if (!display || !*display) {
    *why = "DISPLAY is not set";
    return false;
  }
  std::string d(display);
  if (d[0] != ':') return true;
  std::string number = d.substr(1, d.find('.') == std::string::npos ? std::string::npos
                                                                       : d.find('.') - 1);
  std::string path = "/tmp/.X11-unix/X" + number;
  if (UnixSocketAnswers(path, false) || UnixSocketAnswers(path, true)) return true;
  *why = "no X server answers at DISPLAY=" + d;
  return false;
}

bool WaylandAnswers(std::string* why) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (!name || !*name) {
    *why = "WAYLAND_DISPLAY is not set";
    return false;
  }
  std::string path = name[0] == '/' ? std::string(name) : std::string(dir ? dir : "") + "/" + name;
  if (UnixSocketAnswers(path, false)) return true;
  *why = "no Wayland compositor answers at " + path;
  return false;
}

// Qt ends the process when its platform plugin cannot open a display, so the
// display is probed first.
bool DisplayAvailable(std::string* why) {
  const char* forced = std::getenv("QT_QPA_PLATFORM");
  std::vector<std::string> choices;
  if (forced && *forced) {
    std::string list(forced);
    for (size_t start = 0; start <= list.size();) {
      size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      std::string name = list.substr(start, end - start);
      if (auto colon = name.find(':'); colon != std::string::npos) name.resize(colon);
      if (!name.empty()) choices.push_back(name);
      start = end + 1;
    }
  } else {
    choices = {"wayland", "xcb"};
  }
  std::string reasons;
  for (const std::string& name : choices) {
    std::string r;
    if (name == "xcb") {
      if (XDisplayAnswers(std::getenv("DISPLAY"), &r)) return true;
    } else if (name == "wayland" || name.rfind("wayland-", 0) == 0) {
      if (WaylandAnswers(&r)) return true;
    } else {
      return true;  // offscreen, minimal, vnc, eglfs...: no display server needed
    }
    reasons += (reasons.empty() ? "" : "; ") + r;
  }
  *why = reasons.empty() ? "no window system" : reasons;
  return false;
}

QApplication* application = nullptr;  // made once, kept for the process

QMessageBox::StandardButton ButtonOf(int32_t code) {
  switch (code) {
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

std::vector<int32_t> AnswersOf(int32_t buttons) {
  switch (buttons & 7) {
    case mb::kOkCancel: return {mb::kOk, mb::kCancel};
    case mb::kAbortRetryIgnore: return {mb::kAbort, mb::kRetry, mb::kIgnore};
    case mb::kYesNoCancel: return {mb::kYes, mb::kNo, mb::kCancel};
    case mb::kYesNo: return {mb::kYes, mb::kNo};
    case mb::kRetryCancel: return {mb::kRetry, mb::kCancel};
    default: return {mb::kOk};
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

QtPlatform::QtPlatform() = default;

QtPlatform::~QtPlatform() {
  for (auto& [form, loop] : loops_) loop->quit();
  while (hourglass_depth_ > 0) {
    QApplication::restoreOverrideCursor();
    --hourglass_depth_;
  }
}

void QtPlatform::SetScreenshotPath(std::string path) {
  screenshot_path_ = std::move(path);
  screenshot_taken_ = closing_ = false;
}

bool QtPlatform::Open(std::string* error) {
  if (!opened_ && open_error_.empty()) {
    if (QCoreApplication* existing = QCoreApplication::instance()) {
      if (qobject_cast<QApplication*>(existing))
        opened_ = true;
      else
        open_error_ = "the host's Qt application has no widgets";
    } else if (std::string why; !DisplayAvailable(&why)) {
      open_error_ = "no display can be opened (" + why + ")";
    } else {
      static int argc = 1;
      static char name[] = "docmanager";
      static char* argv[] = {name, nullptr};
      application = new QApplication(argc, argv);
      opened_ = true;
    }
  }
  if (!opened_ && error) *error = open_error_;
  return opened_;
}

std::shared_ptr<QtPlatform> CreatePlatform(std::string* error) {
  auto platform = std::make_shared<QtPlatform>();
  std::string why;
  if (!platform->Open(&why)) {
    if (error) *error = why;
    return nullptr;
  }
  return platform;
}

FormWindow* QtPlatform::WindowOf(const Form& form) const {
  auto it = windows_.find(&form);
  return it == windows_.end() ? nullptr : it->second.get();
}

void QtPlatform::Prune() {
  std::erase_if(windows_, [&](auto& entry) {
    if (entry.second->Alive()) return false;
    return !loops_.count(entry.first);
  });
}

FormWindow& QtPlatform::WindowFor(Form& form) {
  Prune();
  auto& slot = windows_[&form];
  if (!slot) {
    QWidget* parent = nullptr;
    if (auto owner = form.Owner())
      if (FormWindow* w = WindowOf(*owner)) parent = w;
    slot = std::make_unique<FormWindow>(form, parent);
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

void QtPlatform::PopupMenu(Form& over, Menu& menu, int flags, controls::Point at, bool at_mouse) {
  if (!Open(nullptr)) return;
  QMenu popup;
  popup.setObjectName(Q(menu.Name()));
  FormWindow* owner = WindowOf(over);
  popup.setFont(owner ? owner->font() : FormFont(controls::Font{}));
  std::string chosen;
  Fill(popup, menu, &chosen);
  QPoint global;
  FormWindow* window = owner;
  if (at_mouse || !window) {
    global = QCursor::pos();
  } else {
    global = window->mapToGlobal(QPoint(ToPixels(at.x), ToPixels(at.y)));
  }
  QSize size = popup.sizeHint();
  if (flags & controls::kPopupRightAlign)
    global.rx() -= size.width();
  else if (flags & controls::kPopupCenterAlign)
    global.rx() -= size.width() / 2;
  popup.exec(global);
  if (!chosen.empty()) (void)menu.UserChooseIn(chosen);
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

int32_t QtPlatform::ShowMessageBox(const std::string& prompt, int32_t buttons,
                                   const std::string& title) {
  if (!Open(nullptr)) return controls::BasicPlatform().ShowMessageBox(prompt, buttons, title);
  QMessageBox box(QApplication::activeModalWidget());
  box.setFont(FormFont(controls::Font{}));
  box.setWindowTitle(Q(title));
  box.setText(Q(prompt));
  switch (buttons & 0x70) {
    case mb::kCritical: box.setIcon(QMessageBox::Critical); break;
    case mb::kQuestion: box.setIcon(QMessageBox::Question); break;
    case mb::kExclamation: box.setIcon(QMessageBox::Warning); break;
    case mb::kInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  const std::vector<int32_t> answers = AnswersOf(buttons);
  std::vector<QAbstractButton*> made;
  for (int32_t code : answers) made.push_back(box.addButton(ButtonOf(code)));
  // Default button: 0, 256 or 512 picks the first, second or third.
  size_t default_index = static_cast<size_t>((buttons >> 8) & 3);
  if (default_index >= made.size()) default_index = 0;
  box.setDefaultButton(qobject_cast<QPushButton*>(made[default_index]));
  // The cancel-like answer is what closing the box gives.
  int32_t escape = answers.size() == 1 ? answers[0] : 0;
  for (int32_t code : answers)
    if (code == mb::kCancel || (code == mb::kNo && escape == 0 && (buttons & 7) == mb::kYesNo))
      escape = code;
  if (escape) box.setEscapeButton(made[static_cast<size_t>(
                  std::find(answers.begin(), answers.end(), escape) - answers.begin())]);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (size_t i = 0; i < made.size(); ++i)
    if (made[i] == clicked) return answers[i];
  return escape ? escape : answers[default_index];
}

}  // namespace qn::qt
