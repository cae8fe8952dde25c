/*
 * Turns an event id into its name by table lookup, or into a call of the sink's matching virtual
 * member, so a new id needs both a table row and a case here.
 */
#include "component/DocManagerEvents.h"

namespace qn {

std::string_view EventName(DocManagerEvent id) {
  for (const auto& info : kDocManagerEvents)
    if (info.id == id) return info.name;
  // An id without a table row gives an empty name rather than an error.
  return {};
}

void QNDocManagerEvents::OnEvent(DocManagerEvent id, Variant* argument) {
  if (id == DocManagerEvent::Cancel) return Cancel();
  // The members take a reference, so an event without its argument is dropped. Cancel, which
  // carries none, must therefore be handled first.
  if (!argument) return;
  Variant& v = *argument;
  switch (id) {
    case DocManagerEvent::CreateDocumentSet: return CreateDocumentSet(v);
    case DocManagerEvent::ModifyDocumentSet: return ModifyDocumentSet(v);
    case DocManagerEvent::DeleteDocumentSet: return DeleteDocumentSet(v);
    case DocManagerEvent::CreateDocument: return CreateDocument(v);
    case DocManagerEvent::ModifyDocument: return ModifyDocument(v);
    case DocManagerEvent::DeleteDocument: return DeleteDocument(v);
    case DocManagerEvent::OpenDocument: return OpenDocument(v);
    case DocManagerEvent::SubmitDocument: return SubmitDocument(v);
    case DocManagerEvent::CheckDocument: return CheckDocument(v);
    case DocManagerEvent::IssueDocument: return IssueDocument(v);
    case DocManagerEvent::WithdrawDocument: return WithdrawDocument(v);
    case DocManagerEvent::PrintDocument: return PrintDocument(v);
    case DocManagerEvent::PublishDocument: return PublishDocument(v);
    // Already handled above; listed so that the switch names each id.
    case DocManagerEvent::Cancel: break;
  }
}

}  // namespace qn
