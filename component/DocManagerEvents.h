// The component's own event sinks: what the relay of the window's events
// calls, with the library's internal Variant. The server and the tools sink
// here; a host's sink is the one of <docmanager/QNDocManagerEvents.h>, which
// the installed QNDocManager adapts to this one.
#pragma once

#include <docmanager/Events.h>

#include "platform/Export.h"
#include "platform/Variant.h"

namespace qn {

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
