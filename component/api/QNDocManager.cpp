// The API's QNDocManager: the library's own manager (component/QNDocManager.h)
// behind its pointer, with a host's sinks adapted to the library's.
#include "component/internal/Access.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "component/DocManagerEvents.h"
#include "component/QNDocManager.h"

namespace qn::api {

// ---- A host's event sink

QNDocManagerEvents::~QNDocManagerEvents() = default;

// Each event's named member, by the table.
#define QN_EVENT_CALL_None(name) \
  case DocManagerEvent::name: return name();
#define QN_EVENT_CALL_Document(name) \
  case DocManagerEvent::name:        \
    if (argument) name(*argument);   \
    return;
#define QN_EVENT_CALL_DocumentSet(name) QN_EVENT_CALL_Document(name)
#define QN_EVENT_CALL(name, id, capitals, payload) QN_EVENT_CALL_##payload(name)

void QNDocManagerEvents::OnEvent(DocManagerEvent id, Variant* argument) {
  switch (id) { QN_DOCMANAGER_EVENTS(QN_EVENT_CALL) }
}

#define QN_EVENT_DEFAULT_None(name) \
  void QNDocManagerEvents::name() {}
#define QN_EVENT_DEFAULT_Document(name) \
  void QNDocManagerEvents::name(Variant&) {}
#define QN_EVENT_DEFAULT_DocumentSet(name) QN_EVENT_DEFAULT_Document(name)
#define QN_EVENT_DEFAULT(name, id, capitals, payload) QN_EVENT_DEFAULT_##payload(name)
QN_DOCMANAGER_EVENTS(QN_EVENT_DEFAULT)

namespace {

// A host's sink as the library's relay calls it. The argument goes to the
// host as an API Variant holding the same document, and what the handler
// leaves in it comes back (the argument is by reference). Whatever the
// handler throws goes on to the relay, which reports it as the host's.
class HostSink : public qn::QNDocManagerEvents {
 public:
  explicit HostSink(std::shared_ptr<api::QNDocManagerEvents> host) : host(std::move(host)) {}
  void OnEvent(DocManagerEvent id, qn::Variant* argument) override {
    if (!argument) return host->OnEvent(id, nullptr);
    api::Variant value = detail::Access::Wrap(*argument);
    host->OnEvent(id, &value);
    *argument = detail::Access::Value(value);
  }
  const std::shared_ptr<api::QNDocManagerEvents> host;
};

}  // namespace

// ---- The manager

struct QNDocManager::Data {
  Data() : manager(nullptr) {}
  qn::QNDocManager manager;
  std::vector<std::shared_ptr<HostSink>> sinks;
};

QNDocManager::QNDocManager() : d_(new Data) {}
// Destroyed inside its own event, the library's manager unloads the window
// and keeps what its running calls need; nothing here is read afterwards.
QNDocManager::~QNDocManager() { delete d_; }

qn::QNDocManager& detail::Access::Manager(api::QNDocManager& manager) { return manager.d_->manager; }

void QNDocManager::AddEventSink(std::shared_ptr<QNDocManagerEvents> sink) {
  if (!sink) return d_->manager.AddEventSink(nullptr);
  auto adapted = std::make_shared<HostSink>(std::move(sink));
  d_->manager.AddEventSink(adapted);  // refuses another thread before anything changes
  d_->sinks.push_back(std::move(adapted));
}

void QNDocManager::RemoveEventSink(const std::shared_ptr<QNDocManagerEvents>& sink) {
  d_->manager.RemoveEventSink(nullptr);  // refuses another thread before anything changes
  auto& sinks = d_->sinks;
  for (auto it = sinks.begin(); it != sinks.end();) {
    if ((*it)->host != sink) {
      ++it;
      continue;
    }
    const std::shared_ptr<qn::QNDocManagerEvents> adapted = *it;
    d_->manager.RemoveEventSink(adapted);
    it = sinks.erase(it);
  }
}

void QNDocManager::SetCaseCatalogFactory(CaseCatalogFactory factory) {
  d_->manager.SetCaseCatalogFactory(std::move(factory));
}
std::string QNDocManager::CurrentFilter() const { return d_->manager.CurrentFilter(); }
std::string QNDocManager::DocNameFilter() const { return d_->manager.DocNameFilter(); }
std::string QNDocManager::DocStatusFilter() const { return d_->manager.DocStatusFilter(); }
Variant QNDocManager::CurrentSelectionXML() { return detail::Access::Wrap(d_->manager.CurrentSelectionXML()); }
void QNDocManager::CurrentSelectionXML(const Variant& v) { d_->manager.CurrentSelectionXML(detail::Access::Value(v)); }
void QNDocManager::AllowAllDocumentStatii(bool allow) { d_->manager.AllowAllDocumentStatii(allow); }
void QNDocManager::DrawingTemplates(XmlDocument& oTemplates) {
  d_->manager.DrawingTemplates(detail::Access::Document(oTemplates));
}
void QNDocManager::Display() { d_->manager.Display(); }
void QNDocManager::Display(bool& bNewDoc) { d_->manager.Display(bNewDoc); }
void QNDocManager::Name(std::string& name) { d_->manager.Name(name); }
void QNDocManager::WorkSpace(ObjectPtr& workspace) { d_->manager.WorkSpace(workspace); }
void QNDocManager::LoadWorkgroup(Variant& vWorkgroupXML) {
  d_->manager.LoadWorkgroup(detail::Access::Value(vWorkgroupXML));
}
void QNDocManager::Refresh(XmlDocument& objXML) { d_->manager.Refresh(detail::Access::Document(objXML)); }
void QNDocManager::UnloadForm() { d_->manager.UnloadForm(); }
bool QNDocManager::AllowCreate() const { return d_->manager.AllowCreate(); }
void QNDocManager::AllowCreate(bool& bAllow) { d_->manager.AllowCreate(bAllow); }
bool QNDocManager::UserBusy() const { return d_->manager.UserBusy(); }

// What the library's ReadAhead read, held for the host until a Refresh.
class QNDocManager::ReadMessage {
 public:
  std::shared_ptr<qn::QNDocManager::ReadMessage> read;
};

std::shared_ptr<QNDocManager::ReadMessage> QNDocManager::ReadAhead(const XmlDocument& message) {
  auto read = std::make_shared<ReadMessage>();
  read->read = qn::QNDocManager::ReadAhead(detail::Access::Document(message));
  return read;
}

void QNDocManager::Refresh(const std::shared_ptr<ReadMessage>& read) {
  d_->manager.Refresh(read ? read->read : nullptr);
}

}  // namespace qn::api
