// The events of the browser window, in the order the window declares them.
// The component listens and relays each to the host by name.
#pragma once

#include "platform/Variant.h"

namespace qn {

class frmDocManagerEvents {
 public:
  virtual ~frmDocManagerEvents() = default;
  virtual void CreateDocumentSet(Variant& vDocSetXML) = 0;
  virtual void ModifyDocumentSet(Variant& vDocSetXML) = 0;
  virtual void DeleteDocumentSet(Variant& vDocSetXML) = 0;
  virtual void CreateDocument(Variant& vDocXML) = 0;
  virtual void ModifyDocument(Variant& vDocXML) = 0;
  virtual void DeleteDocument(Variant& vDocXML) = 0;
  virtual void OpenDocument(Variant& vDocXML) = 0;
  virtual void SubmitDocument(Variant& vDocXML) = 0;
  virtual void CheckDocument(Variant& vDocXML) = 0;
  virtual void IssueDocument(Variant& vDocXML) = 0;
  virtual void WithdrawDocument(Variant& vDocXML) = 0;
  virtual void PublishDocument(Variant& vDocXML) = 0;
  virtual void PrintDocument(Variant& vDocXML) = 0;
  virtual void Cancel() = 0;
};

}  // namespace qn
