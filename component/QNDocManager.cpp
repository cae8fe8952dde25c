#include "component/QNDocManager.h"

#include <algorithm>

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

// Relays the window's events to the host's sinks by name, so the host sees
// its own dispatch ids whatever order the window declares them in.
class QNDocManager::Relay : public frmDocManagerEvents {
 public:
  explicit Relay(QNDocManager& owner) : owner_(owner) {}
  void CreateDocumentSet(Variant& v) override { owner_.Raise(DocManagerEvent::CreateDocumentSet, &v); }
  void ModifyDocumentSet(Variant& v) override { owner_.Raise(DocManagerEvent::ModifyDocumentSet, &v); }
  void DeleteDocumentSet(Variant& v) override { owner_.Raise(DocManagerEvent::DeleteDocumentSet, &v); }
  void CreateDocument(Variant& v) override { owner_.Raise(DocManagerEvent::CreateDocument, &v); }
  void ModifyDocument(Variant& v) override { owner_.Raise(DocManagerEvent::ModifyDocument, &v); }
  void DeleteDocument(Variant& v) override { owner_.Raise(DocManagerEvent::DeleteDocument, &v); }
  void OpenDocument(Variant& v) override { owner_.Raise(DocManagerEvent::OpenDocument, &v); }
  void SubmitDocument(Variant& v) override { owner_.Raise(DocManagerEvent::SubmitDocument, &v); }
  void CheckDocument(Variant& v) override { owner_.Raise(DocManagerEvent::CheckDocument, &v); }
  void IssueDocument(Variant& v) override { owner_.Raise(DocManagerEvent::IssueDocument, &v); }
  void WithdrawDocument(Variant& v) override { owner_.Raise(DocManagerEvent::WithdrawDocument, &v); }
  void PublishDocument(Variant& v) override { owner_.Raise(DocManagerEvent::PublishDocument, &v); }
  void PrintDocument(Variant& v) override { owner_.Raise(DocManagerEvent::PrintDocument, &v); }
  void Cancel() override { owner_.Raise(DocManagerEvent::Cancel, nullptr); }

 private:
  QNDocManager& owner_;
};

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

QNDocManager::QNDocManager(std::shared_ptr<controls::Platform> platform)
    : platform_(platform ? std::move(platform) : DefaultPlatform()),
      counted_(std::make_shared<InterruptionCounter>(platform_)),
      relay_(std::make_shared<Relay>(*this)) {
  // ShowMessage speaks through the platform the window runs on (and its
  // boxes count as interruptions).
  previous_boxes_ = InstallMessageBoxService(counted_);
  m_frmDocManager = NewWindow();
}

QNDocManager::~QNDocManager() {
  workgroup_.reset();
  workspace_.reset();
  m_frmDocManager.reset();
  templates_.reset();
  relay_.reset();
  if (&GetMessageBoxService() == counted_.get()) InstallMessageBoxService(std::move(previous_boxes_));
  if (previous_factory_) InstallCaseCatalogFactory(std::move(*previous_factory_));
}

void QNDocManager::UsePlatform(std::shared_ptr<controls::Platform> platform) {
  if (!platform || platform == platform_) return;
  if (m_frmDocManager && m_frmDocManager->IsShown())
    throw Error(400, "Form already displayed; can't change where it runs");
  // The window and the boxes keep speaking through the counter, which now
  // hands on to the new platform.
  const bool boxes_unanswered = dynamic_cast<DefaultMessageBoxService*>(&GetMessageBoxService()) != nullptr;
  platform_ = std::move(platform);
  counted_->SetInner(platform_);
  // Taken over as at construction: put back when we go.
  if (boxes_unanswered) previous_boxes_ = InstallMessageBoxService(counted_);
}

std::shared_ptr<frmDocManager> QNDocManager::NewWindow() {
  auto window = frmDocManager::New();
  window->SetPlatform(counted_);
  counted_->SetMainForm(window.get());
  window->SetEvents(relay_);
  return window;
}

frmDocManager& QNDocManager::RequireWindow() const {
  if (!m_frmDocManager) throw errors::ObjectNotSet();
  return *m_frmDocManager;
}

void QNDocManager::AddEventSink(std::shared_ptr<QNDocManagerEvents> sink) {
  if (sink) sinks_.push_back(std::move(sink));
}

void QNDocManager::RemoveEventSink(const std::shared_ptr<QNDocManagerEvents>& sink) {
  sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

void QNDocManager::SetCaseCatalogFactory(CaseCatalogFactory factory) {
  CaseCatalogFactory previous = InstallCaseCatalogFactory(std::move(factory));
  if (!previous_factory_) previous_factory_ = std::move(previous);
}

void QNDocManager::Raise(DocManagerEvent id, Variant* argument) {
  // A handler may add or remove sinks; the event goes to those registered
  // when it was raised.
  auto sinks = sinks_;
  ScopedCount raising(raising_);
  for (const auto& sink : sinks) sink->OnEvent(id, argument);
}

bool QNDocManager::UserBusy() const {
  if (raising_ > 0 || counted_->Open() > 0) return true;
  auto window = m_frmDocManager;
  // An unloaded window has no list to look at (and looking would load it).
  return window && window->IsLoaded() && window->Get<controls::ListView>("lstElements").IsEditing();
}

// ---- Properties

std::string QNDocManager::CurrentFilter() const { return {}; }

std::string QNDocManager::DocNameFilter() const {
  auto window = m_frmDocManager;
  if (!window) throw errors::ObjectNotSet();
  return window->DocNameFilter();
}

std::string QNDocManager::DocStatusFilter() const {
  auto window = m_frmDocManager;
  if (!window) throw errors::ObjectNotSet();
  return window->DocStatusFilter();
}

Variant QNDocManager::CurrentSelectionXML() {
  auto window = m_frmDocManager;
  if (!window) throw errors::ObjectNotSet();
  Variant answer = window->CurrentSelection();
  // The selection's text is as big as the selection: only its beginning is
  // traced, and only for a service that wants trace lines.
  ErrorService& service = GetErrorService();
  if (service.Tracing()) service.Trace(window->CurrentSelectionListTrace());
  return answer;
}

void QNDocManager::CurrentSelectionXML(const Variant& v) {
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
        auto window = m_frmDocManager;
        if (!window) throw errors::ObjectNotSet();
        window->SetDocContainer(container);
        window->SetSelectedDoc(document, status);
      },
      [](const Error& e) {
        LogDirect(e.Source(), e.Description(), kSelectionProcedure, e.Number());
      });
}

void QNDocManager::AllowAllDocumentStatii(bool allow) { allow_all_ = allow; }

void QNDocManager::DrawingTemplates(xml::DocumentPtr& oTemplates) { templates_ = oTemplates; }

void QNDocManager::Name(std::string& name) { name_ = name; }

void QNDocManager::WorkSpace(ObjectPtr& workspace) { workspace_ = workspace; }

bool QNDocManager::AllowCreate() const { return RequireWindow().AllowCreate(); }

void QNDocManager::AllowCreate(bool& bAllow) { RequireWindow().AllowCreate(bAllow); }

// ---- Methods

void QNDocManager::Display() {
  bool bNewDoc = false;
  Display(bNewDoc);
}

void QNDocManager::Display(bool& bNewDoc) {
  Trap(kModule, "Display", [&] {
    if (!m_frmDocManager) m_frmDocManager = NewWindow();
    // Hold the window for the whole call: a handler may unload and release it.
    auto window = m_frmDocManager;
    if (templates_) window->DrawingTemplates(Variant(templates_));
    window->WorkSpace(workspace_);
    window->AllowAllDocumentStatii(allow_all_);
    window->WorkGroup(workgroup_);
    if (bNewDoc) window->StartUpMode(1);
    if (window->IsShown()) throw Error(400, "Form already displayed; can't show modally");
#ifndef QN_WITHOUT_QT_WINDOW
    if (auto* qt_platform = dynamic_cast<qt::QtPlatform*>(platform_.get())) {
      std::string why;
      if (!qt_platform->Open(&why))
        throw Error(errors::kCannotCreateObject, "The window cannot be shown: " + why);
    }
#endif
    window->Show(/*modal=*/true, /*owner=*/nullptr);
  });
}

void QNDocManager::LoadWorkgroup(Variant& vWorkgroupXML) {
  Trap(kModule, "LoadWorkGroup", [&] {
    // The old workgroup goes once the message is accepted, before the new one
    // is read; a refused message keeps it.
    WorkgroupLoader::Loaded loaded =
        WorkgroupLoader::Load(vWorkgroupXML, name_, /*bRecurse=*/true, [&] { workgroup_.reset(); });
    if (loaded.workgroup) {
      workgroup_ = std::move(loaded.workgroup);
    } else if (loaded.parse_failure) {
      // The box says the message is refused; the trace tells the host's
      // author why.
      GetErrorService().Trace("QNDocManager::LoadWorkGroup: the message does not parse: " +
                              loaded.parse_failure->Text());
    }
  });
}

void QNDocManager::Refresh(xml::DocumentPtr& objXML) {
  Variant message = objXML ? Variant(objXML) : Variant::Nothing();
  LoadWorkgroup(message);
  if (!workgroup_) throw errors::ObjectNotSet();
  workgroup_->SetName(name_);
  auto window = m_frmDocManager;
  if (!window) throw errors::ObjectNotSet();
  window->RefreshWorkgroup(workgroup_);
}

void QNDocManager::UnloadForm() {
  Trap(kModule, "UnloadForm", [&] {
    auto window = m_frmDocManager;
    if (!window) throw errors::ObjectNotSet();
    window->Unload();
    m_frmDocManager.reset();
  });
}

}  // namespace qn
