// The events the component raises to its host, with their dispatch ids.
//
// A host derives from QNDocManagerEvents and overrides the events it wants;
// each event's argument is a Variant passed by reference that holds an XML
// DOM document (Cancel has none). Events are raised synchronously from inside
// Display's modal run; a handler may call back into the component (Refresh,
// UnloadForm, Display, CurrentSelectionXML).
#pragma once

#include "platform/Export.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Variant.h"

// The one table of the events: each row is X(name, dispatch id, the name in
// capitals as the binary interface's QN_DISPID_EVENT_ macros spell it, what
// the argument carries: DocumentSet, Document or None). Everything that
// lists the events is made from it or checked against it while building:
// the enum and kDocManagerEvents below, QNDocManagerEvents::OnEvent, the
// component's relay of the window's events, the server's type library and
// its C header's dispatch ids, and the Python module's EventId.
#define QN_DOCMANAGER_EVENTS(X)                          \
  X(CreateDocumentSet, 1, CREATEDOCUMENTSET, DocumentSet) \
  X(ModifyDocumentSet, 2, MODIFYDOCUMENTSET, DocumentSet) \
  X(DeleteDocumentSet, 3, DELETEDOCUMENTSET, DocumentSet) \
  X(CreateDocument, 4, CREATEDOCUMENT, Document)          \
  X(ModifyDocument, 5, MODIFYDOCUMENT, Document)          \
  X(DeleteDocument, 6, DELETEDOCUMENT, Document)          \
  X(OpenDocument, 7, OPENDOCUMENT, Document)              \
  X(SubmitDocument, 8, SUBMITDOCUMENT, Document)          \
  X(CheckDocument, 9, CHECKDOCUMENT, Document)            \
  X(IssueDocument, 10, ISSUEDOCUMENT, Document)           \
  X(WithdrawDocument, 11, WITHDRAWDOCUMENT, Document)     \
  X(PrintDocument, 12, PRINTDOCUMENT, Document)           \
  X(PublishDocument, 13, PUBLISHDOCUMENT, Document)       \
  X(Cancel, 14, CANCEL, None)

namespace qn {

enum class DocManagerEvent : int32_t {
#define QN_EVENT_ENUMERATOR(name, id, capitals, payload) name = id,
  QN_DOCMANAGER_EVENTS(QN_EVENT_ENUMERATOR)
#undef QN_EVENT_ENUMERATOR
};

// What an event's argument holds.
enum class EventPayload : uint8_t { None, DocumentSet, Document };

struct DocManagerEventInfo {
  DocManagerEvent id;
  std::string_view name;
  EventPayload payload;
};

#define QN_EVENT_COUNT(name, id, capitals, payload) +1
inline constexpr size_t kDocManagerEventCount = 0 QN_DOCMANAGER_EVENTS(QN_EVENT_COUNT);
#undef QN_EVENT_COUNT

// The host's event set in dispatch-id order.
inline constexpr std::array<DocManagerEventInfo, kDocManagerEventCount> kDocManagerEvents = {{
#define QN_EVENT_INFO(name, id, capitals, payload) {DocManagerEvent::name, #name, EventPayload::payload},
    QN_DOCMANAGER_EVENTS(QN_EVENT_INFO)
#undef QN_EVENT_INFO
}};

QN_API std::string_view EventName(DocManagerEvent id);

// An event sink of the host. Every event first reaches OnEvent with its id
// and argument (nullptr for Cancel); the default OnEvent calls the named
// member, so a host may override either.
class QN_API QNDocManagerEvents {
 public:
  virtual ~QNDocManagerEvents() = default;

  virtual void OnEvent(DocManagerEvent id, Variant* argument);

  virtual void CreateDocumentSet(Variant& /*vDocSetXML*/) {}
  virtual void ModifyDocumentSet(Variant& /*vDocSetXML*/) {}
  virtual void DeleteDocumentSet(Variant& /*vDocSetXML*/) {}
  virtual void CreateDocument(Variant& /*vDocXML*/) {}
  virtual void ModifyDocument(Variant& /*vDocXML*/) {}
  virtual void DeleteDocument(Variant& /*vDocXML*/) {}
  virtual void OpenDocument(Variant& /*vDocXML*/) {}
  virtual void SubmitDocument(Variant& /*vDocXML*/) {}
  virtual void CheckDocument(Variant& /*vDocXML*/) {}
  virtual void IssueDocument(Variant& /*vDocXML*/) {}
  virtual void WithdrawDocument(Variant& /*vDocXML*/) {}
  virtual void PrintDocument(Variant& /*vDocXML*/) {}
  virtual void PublishDocument(Variant& /*vDocXML*/) {}
  virtual void Cancel() {}
};

}  // namespace qn
