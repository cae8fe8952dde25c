// The 14 events the component raises to its host, with their dispatch ids.
#pragma once

#include <docmanager/Export.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The one table of the events: each row is X(name, dispatch id, the name in
// capitals as the binary interface's QN_DISPID_EVENT_ macros spell it, what
// the argument carries: DocumentSet, Document or None). Everything that
// lists the events is made from it or checked against it while building:
// the enum and kDocManagerEvents below, the sinks' OnEvent, the component's
// relay of the window's events, the server's type library and its C
// header's dispatch ids, and the Python module's EventId.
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

}  // namespace qn
