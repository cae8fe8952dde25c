#include "component/QNDocManager.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "browser/frmDocManager.h"
#include "component/Interruptions.h"
#include "model/QNWorkgroupElement.h"
#include "model/WorkgroupLoader.h"
#include "platform/Error.h"
#include "platform/ErrorService.h"
#include "platform/MessageBox.h"
#include "platform/Scope.h"
#include "platform/controls/ListView.h"
#include "platform/controls/Platform.h"
#ifndef QN_WITHOUT_QT_WINDOW
#include "platform/qt/QtPlatform.h"
#endif

namespace qn {

namespace {
constexpr std::string_view kModule = "QNDocManager";
constexpr std::string_view kSelectionProcedure = "QNDocManager::CurrentSelectionXML";
}  // namespace

namespace {

// The platform of a manager made without one: the real window's. A program
// that only ever runs the window on a platform of its own is built without
// it (QN_WITHOUT_QT_WINDOW), so it neither loads nor starts any part of Qt.
std::shared_ptr<controls::Platform> DefaultPlatform() {
#ifndef QN_WITHOUT_QT_WINDOW
  return std::make_shared<qt::QtPlatform>();
#else
  throw Error(errors::kCannotCreateObject, "This program has no window platform of its own");
#endif
}

}  // namespace

// What a manager holds. Reference counted so that a call running when the
// manager is destroyed (inside its own event) keeps it until it returns:
// the manager holds it through self, every call that may let the host run
// takes a reference of its own first.
// Hidden, though nested in an exported class: nothing of it is the API.
class __attribute__((visibility("hidden"))) QNDocManager::Impl
    : public std::enable_shared_from_this<QNDocManager::Impl> {
 public:
  // Relays the window's events to the host's sinks by name, so the host sees
  // its own dispatch ids whatever order the window declares them in.
  class Relay : public frmDocManagerEvents {
   public:
    explicit Relay(Impl& owner) : owner_(owner) {}
    // One override per row of the event table: a window event missing from
    // the table leaves the relay abstract, one the window lacks overrides
    // nothing; either fails to compile.
#define QN_RELAY_None(name) \
  void name() override { owner_.Raise(DocManagerEvent::name, nullptr); }
#define QN_RELAY_Document(name) \
  void name(Variant& v) override { owner_.Raise(DocManagerEvent::name, &v); }
#define QN_RELAY_DocumentSet(name) QN_RELAY_Document(name)
#define QN_RELAY(name, id, capitals, payload) QN_RELAY_##payload(name)
    QN_DOCMANAGER_EVENTS(QN_RELAY)
#undef QN_RELAY
#undef QN_RELAY_DocumentSet
#undef QN_RELAY_Document
#undef QN_RELAY_None

   private:
    Impl& owner_;  // owns the relay
  };

  explicit Impl(std::shared_ptr<controls::Platform> platform)
      : owner_thread(std::this_thread::get_id()),
        platform_(platform ? std::move(platform) : DefaultPlatform()),
        counted_(std::make_shared<InterruptionCounter>(platform_)),
        relay_(std::make_shared<Relay>(*this)) {
    // ShowMessage speaks through the platform the window runs on (and its
    // boxes count as interruptions).
    previous_boxes_ = InstallMessageBoxService(counted_);
    window_ = NewWindow();
  }

  // What the manager's destructor does, while a call of it may still be
  // running: the window closes (ending a Display in progress) and the
  // services go back.
  void Close() {
    closed_ = true;
    if (auto window = window_; window && window->IsShown()) IgnoreFailures([&] { window->Unload(); });
    workgroup_.reset();
    workspace_.reset();
    window_.reset();
    templates_.reset();
    sinks_.clear();
    if (&GetMessageBoxService() == counted_.get()) InstallMessageBoxService(std::move(previous_boxes_));
    if (previous_factory_) InstallCaseCatalogFactory(std::move(*previous_factory_));
    previous_factory_.reset();
  }

  void CheckThread() const {
    if (std::this_thread::get_id() != owner_thread)
      throw Error(kWrongThread,
                  "QNDocManager was called from a thread other than the one that created it; "
                  "call it only from that thread",
                  std::string(kModule));
  }

  frmDocManager& RequireWindow() const {
    if (!window_) throw WindowGone();
    return *window_;
  }
  // The end of a Refresh: the workgroup just read, shown in the window.
  void ShowRefreshed();
  static Error WindowGone() {
    return Error(errors::kObjectNotSet,
                 "The window is gone: UnloadForm unloaded it, and only the next Display makes a new one",
                 std::string(kModule));
  }

  std::shared_ptr<frmDocManager> NewWindow() {
    auto window = frmDocManager::New();
    window->SetPlatform(counted_);
    counted_->SetMainForm(window.get());
    window->SetEvents(relay_);
    return window;
  }

  void Raise(DocManagerEvent id, Variant* argument) {
    // The manager may be destroyed by a handler: this call keeps what it
    // touches. A handler may add or remove sinks; the event goes to those
    // registered when it was raised.
    auto self = shared_from_this();
    auto sinks = sinks_;
    ScopedCount raising(raising_);
    for (const auto& sink : sinks) {
      // The host's boundary: whatever a handler lets escape is the host's
      // failure, reported as such, and the window carries on.
      try {
        sink->OnEvent(id, argument);
      } catch (...) {
        ReportSinkFailure(id, std::current_exception());
      }
    }
  }

  static void ReportSinkFailure(DocManagerEvent id, std::exception_ptr failure) {
    std::string source = "event sink", description;
    int32_t number = static_cast<int32_t>(0x80004005u);  // the binary interface's QN_E_FAIL
    try {
      std::rethrow_exception(failure);
    } catch (const Error& e) {
      number = e.Number();
      description = e.Description();
      // A qn::Error made without a source of the host's names the component.
      if (!e.Source().empty() && e.Source().rfind("projDocManager", 0) != 0) source = e.Source();
    } catch (const std::exception& e) {
      description = std::string("the event sink failed: ") + e.what();
    } catch (...) {
      description = "the event sink threw an exception that is not a std::exception";
    }
    IgnoreFailures([&] {
      LogDirect(source, description, "QNDocManagerEvents." + std::string(EventName(id)), number);
    });
  }

  const std::thread::id owner_thread;
  std::shared_ptr<Impl> self;  // the manager's reference, dropped when it goes
  bool closed_ = false;
  std::shared_ptr<controls::Platform> platform_;
  // platform_ as the window uses it, counting what the user has open.
  std::shared_ptr<InterruptionCounter> counted_;
  int raising_ = 0;  // events being handled by the sinks (they nest)
  std::shared_ptr<MessageBoxService> previous_boxes_;
  // The factory the first SetCaseCatalogFactory replaced, put back at the end.
  std::optional<CaseCatalogFactory> previous_factory_;
  // A Display in the wrong order still shows the window as it always has
  // (with no workgroup, or a workgroup whose level has no name or the old
  // one), but the host's author is told what was missing, once per
  // Display, through the error service alone (no box for the user).
  void ReportCallOrder() const {
    std::string why;
    if (!workgroup_) {
      why = "Display was called before any LoadWorkgroup succeeded: the window shows no workgroup. "
            "Hand it the workgroup message with LoadWorkgroup before Display.";
    } else if (const std::string_view shown = workgroup_->Name(); shown.empty()) {
      why = "Display was called with a workgroup that has no name: set Name before LoadWorkgroup (the name "
            "is taken at each load and refresh), or the Look-in box shows the workgroup's entry without text "
            "and no level is open.";
    } else if (shown != name_) {
      why = "Name was changed after LoadWorkgroup: the window shows the workgroup named \"" + std::string(shown) +
            "\" until the next LoadWorkgroup or Refresh takes the new name.";
    }
    if (!why.empty())
      LogDirect("projDocManager." + std::string(kModule), why, "QNDocManager::Display", QNDocManager::kCallOrder);
  }

  std::shared_ptr<QNWorkgroupElement> workgroup_;
  std::string name_;
  bool allow_all_ = false;
  ObjectPtr workspace_;
  xml::DocumentPtr templates_;
  std::shared_ptr<frmDocManager> window_;
  std::shared_ptr<Relay> relay_;
  std::vector<std::shared_ptr<QNDocManagerEvents>> sinks_;
};

namespace {

// The manager's state for a call from its own thread (a template, since
// the state's class is the manager's private own).
template <class State>
State& Own(State* impl) {
  impl->CheckThread();
  return *impl;
}

}  // namespace

QNDocManager::QNDocManager(std::shared_ptr<controls::Platform> platform) {
  auto impl = std::make_shared<Impl>(std::move(platform));
  impl->self = impl;
  impl_ = impl.get();
}

QNDocManager::~QNDocManager() {
  // A call still running (this destructor called from inside an event)
  // holds its own reference; the state goes when the last of them returns.
  std::shared_ptr<Impl> last = std::move(impl_->self);
  impl_ = nullptr;
  last->Close();
}

std::shared_ptr<controls::Platform> QNDocManager::Platform() const { return Own(impl_).platform_; }

std::shared_ptr<QNWorkgroupElement> QNDocManager::Workgroup() const { return Own(impl_).workgroup_; }

std::shared_ptr<frmDocManager> QNDocManager::Window() const { return Own(impl_).window_; }

void QNDocManager::UsePlatform(std::shared_ptr<controls::Platform> platform) {
  Impl& d = Own(impl_);
  if (!platform || platform == d.platform_) return;
  if (d.window_ && d.window_->IsShown()) throw Error(400, "Form already displayed; can't change where it runs");
  // The window and the boxes keep speaking through the counter, which now
  // hands on to the new platform.
  const bool boxes_unanswered = dynamic_cast<DefaultMessageBoxService*>(&GetMessageBoxService()) != nullptr;
  d.platform_ = std::move(platform);
  d.counted_->SetInner(d.platform_);
  // Taken over as at construction: put back when we go.
  if (boxes_unanswered) d.previous_boxes_ = InstallMessageBoxService(d.counted_);
}

void QNDocManager::AddEventSink(std::shared_ptr<QNDocManagerEvents> sink) {
  Impl& d = Own(impl_);
  if (sink) d.sinks_.push_back(std::move(sink));
}

void QNDocManager::RemoveEventSink(const std::shared_ptr<QNDocManagerEvents>& sink) {
  Impl& d = Own(impl_);
  d.sinks_.erase(std::remove(d.sinks_.begin(), d.sinks_.end(), sink), d.sinks_.end());
}

void QNDocManager::SetCaseCatalogFactory(CaseCatalogFactory factory) {
  Impl& d = Own(impl_);
  CaseCatalogFactory previous = InstallCaseCatalogFactory(std::move(factory));
  if (!d.previous_factory_) d.previous_factory_ = std::move(previous);
}

bool QNDocManager::UserBusy() const {
  Impl& d = Own(impl_);
  if (d.raising_ > 0 || d.counted_->Open() > 0) return true;
  auto window = d.window_;
  // An unloaded window has no list to look at (and looking would load it).
  return window && window->IsLoaded() && window->Get<controls::ListView>("lstElements").IsEditing();
}

// ---- Properties

std::string QNDocManager::CurrentFilter() const {
  Own(impl_);
  return {};
}

std::string QNDocManager::DocNameFilter() const {
  auto window = Own(impl_).window_;
  if (!window) throw Impl::WindowGone();
  return window->DocNameFilter();
}

std::string QNDocManager::DocStatusFilter() const {
  auto window = Own(impl_).window_;
  if (!window) throw Impl::WindowGone();
  return window->DocStatusFilter();
}

Variant QNDocManager::CurrentSelectionXML() {
  auto window = Own(impl_).window_;
  if (!window) throw Impl::WindowGone();
  Variant answer = window->CurrentSelection();
  // The selection's text is as big as the selection: only its beginning is
  // traced, and only for a service that wants trace lines.
  ErrorService& service = GetErrorService();
  if (service.Tracing()) service.Trace(window->CurrentSelectionListTrace());
  return answer;
}

void QNDocManager::CurrentSelectionXML(const Variant& v) {
  auto self = Own(impl_).shared_from_this();
  TrapWith(
      [&] {
        Variant copy = v;
        xml::Node element;
        xml::DocumentPtr owner;  // keeps the element's document until the end
        if (copy.IsObject()) {
          element = xml::AsElement(copy);
          owner = element.OwnerDocument();
        } else if (!copy.IsText()) {
          LogDirect("projDocManager", "Unrecognised argument type", kSelectionProcedure);
          return;
        } else {
          owner = xml::Document::Create();
          // A failed parse leaves no root, which fails below.
          if (!owner->LoadXml(copy.ToText()))
            GetErrorService().Trace(std::string(kSelectionProcedure) + ": the message does not parse: " +
                                    owner->ParseError());
          element = owner->DocumentElement();
        }
        if (element.IsNull()) throw errors::ObjectNotSet();

        std::string container, document, status;
        const std::string tag = element.TagName();
        if (tag == "DocumentSet") {
          container = element.GetAttribute("ServerReference").value_or("");
        } else if (tag == "Document") {
          container = element.GetAttribute("Parent").value_or("");
          document = element.GetAttribute("ServerReference").value_or("");
          status = element.GetAttribute("Status").value_or("");
        } else {
          LogDirect("projDocManager", "Unrecognised argument type: XML element " + tag,
                    kSelectionProcedure);
        }
        auto window = self->window_;
        if (!window) throw Impl::WindowGone();
        window->SetDocContainer(container);
        window->SetSelectedDoc(document, status);
      },
      [](const Error& e) {
        LogDirect(e.Source(), e.Description(), kSelectionProcedure, e.Number());
      });
}

void QNDocManager::AllowAllDocumentStatii(bool allow) { Own(impl_).allow_all_ = allow; }

void QNDocManager::DrawingTemplates(xml::DocumentPtr& oTemplates) { Own(impl_).templates_ = oTemplates; }

void QNDocManager::Name(std::string& name) { Own(impl_).name_ = name; }

void QNDocManager::WorkSpace(ObjectPtr& workspace) { Own(impl_).workspace_ = workspace; }

bool QNDocManager::AllowCreate() const { return Own(impl_).RequireWindow().AllowCreate(); }

void QNDocManager::AllowCreate(bool& bAllow) { Own(impl_).RequireWindow().AllowCreate(bAllow); }

// ---- Methods

void QNDocManager::Display() {
  bool bNewDoc = false;
  Display(bNewDoc);
}

void QNDocManager::Display(bool& bNewDoc) {
  // Only self from here on: a handler may destroy the manager.
  auto self = Own(impl_).shared_from_this();
  Trap(kModule, "Display", [&] {
    if (self->closed_) return;
    if (!self->window_ || !self->window_->IsShown()) self->ReportCallOrder();
    if (!self->window_) self->window_ = self->NewWindow();
    // Hold the window for the whole call: a handler may unload and release it.
    auto window = self->window_;
    if (self->templates_) window->DrawingTemplates(Variant(self->templates_));
    window->WorkSpace(self->workspace_);
    window->AllowAllDocumentStatii(self->allow_all_);
    window->WorkGroup(self->workgroup_);
    if (bNewDoc) window->StartUpMode(1);
    if (window->IsShown()) throw Error(400, "Form already displayed; can't show modally");
#ifndef QN_WITHOUT_QT_WINDOW
    if (auto* qt_platform = dynamic_cast<qt::QtPlatform*>(self->platform_.get())) {
      std::string why;
      if (!qt_platform->Open(&why))
        throw Error(errors::kCannotCreateObject, "The window cannot be shown: " + why);
    }
#endif
    window->Show(/*modal=*/true, /*owner=*/nullptr);
  });
}

void QNDocManager::LoadWorkgroup(Variant& vWorkgroupXML) {
  auto self = Own(impl_).shared_from_this();
  Trap(kModule, "LoadWorkGroup", [&] {
    // The old workgroup goes once the message is accepted, before the new one
    // is read; a refused message keeps it.
    WorkgroupLoader::Loaded loaded =
        WorkgroupLoader::Load(vWorkgroupXML, self->name_, /*bRecurse=*/true, [&] { self->workgroup_.reset(); });
    if (loaded.workgroup) {
      self->workgroup_ = std::move(loaded.workgroup);
    } else if (loaded.parse_failure) {
      // The box says the message is refused; the trace tells the host's
      // author why.
      GetErrorService().Trace("QNDocManager::LoadWorkGroup: the message does not parse: " +
                              loaded.parse_failure->Text());
    }
  });
}

void QNDocManager::Refresh(xml::DocumentPtr& objXML) {
  auto self = Own(impl_).shared_from_this();
  // Without a window nothing is read: the workgroup stays as it was.
  if (!self->window_) throw Impl::WindowGone();
  Variant message = objXML ? Variant(objXML) : Variant::Nothing();
  LoadWorkgroup(message);
  self->ShowRefreshed();
}

// What ReadAhead read, until a Refresh takes it.
class QNDocManager::ReadMessage {
 public:
  WorkgroupLoader::Aside aside;
  bool taken = false;
};

std::shared_ptr<QNDocManager::ReadMessage> QNDocManager::ReadAhead(const xml::DocumentPtr& message) {
  auto read = std::make_shared<ReadMessage>();
  read->aside = WorkgroupLoader::ReadAside(message, /*bRecurse=*/true);
  return read;
}

void QNDocManager::Refresh(const std::shared_ptr<ReadMessage>& read) {
  auto self = Own(impl_).shared_from_this();
  if (!self->window_) throw Impl::WindowGone();
  if (!read || read->taken) throw errors::ObjectNotSet();
  read->taken = true;
  Trap(kModule, "LoadWorkGroup", [&] {
    WorkgroupLoader::Loaded loaded =
        WorkgroupLoader::Finish(std::move(read->aside), self->name_, [&] { self->workgroup_.reset(); });
    if (loaded.workgroup) self->workgroup_ = std::move(loaded.workgroup);
  });
  self->ShowRefreshed();
}

void QNDocManager::Impl::ShowRefreshed() {
  auto self = shared_from_this();
  if (!self->workgroup_) throw errors::ObjectNotSet();
  self->workgroup_->SetName(self->name_);
  auto window = self->window_;
  if (!window) throw Impl::WindowGone();
  window->RefreshWorkgroup(self->workgroup_);
}

void QNDocManager::UnloadForm() {
  auto self = Own(impl_).shared_from_this();
  Trap(kModule, "UnloadForm", [&] {
    auto window = self->window_;
    if (!window) throw Impl::WindowGone();
    window->Unload();
    self->window_.reset();
  });
}

}  // namespace qn
