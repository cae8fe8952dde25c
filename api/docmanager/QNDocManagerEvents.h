// A host's event sink. A host derives from QNDocManagerEvents and overrides
// the events it wants; each event's argument is a Variant passed by
// reference that holds an XML document (Cancel has none): a document-set
// message in the first three, a document message in CreateDocument,
// ModifyDocument and OpenDocument, a selection message in the others. What
// a handler puts into the Variant goes back by reference. Every event first
// reaches OnEvent with its id and argument (nullptr for Cancel); the default
// OnEvent calls the named member, so a host may override either.
//
//   void OpenDocument(qn::Variant& vDocXML) override {
//     qn::XmlElement document = vDocXML.AsXml().DocumentElement();
//     Open(document.GetAttribute("ServerReference").value_or(""));
//   }
#pragma once

#include <docmanager/Events.h>
#include <docmanager/Export.h>
#include <docmanager/Variant.h>

namespace qn::api {

class QN_API QNDocManagerEvents {
 public:
  virtual ~QNDocManagerEvents();

  virtual void OnEvent(DocManagerEvent id, Variant* argument);

  virtual void CreateDocumentSet(Variant& vDocSetXML);
  virtual void ModifyDocumentSet(Variant& vDocSetXML);
  virtual void DeleteDocumentSet(Variant& vDocSetXML);
  virtual void CreateDocument(Variant& vDocXML);
  virtual void ModifyDocument(Variant& vDocXML);
  virtual void DeleteDocument(Variant& vDocXML);
  virtual void OpenDocument(Variant& vDocXML);
  virtual void SubmitDocument(Variant& vDocXML);
  virtual void CheckDocument(Variant& vDocXML);
  virtual void IssueDocument(Variant& vDocXML);
  virtual void WithdrawDocument(Variant& vDocXML);
  virtual void PrintDocument(Variant& vDocXML);
  virtual void PublishDocument(Variant& vDocXML);
  virtual void Cancel();
};

}  // namespace qn::api

#ifndef QN_DOCMANAGER_INTERNAL
namespace qn {
using api::QNDocManagerEvents;
}
#endif
