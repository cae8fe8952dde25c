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
#include <cstdint>
#include <string_view>

#include "platform/Variant.h"

namespace qn {

enum class DocManagerEvent : int32_t {
  CreateDocumentSet = 1,
  ModifyDocumentSet = 2,
  DeleteDocumentSet = 3,
  CreateDocument = 4,
  ModifyDocument = 5,
  DeleteDocument = 6,
  OpenDocument = 7,
  SubmitDocument = 8,
  CheckDocument = 9,
  IssueDocument = 10,
  WithdrawDocument = 11,
  PrintDocument = 12,
  PublishDocument = 13,
  Cancel = 14,
};

struct DocManagerEventInfo {
  DocManagerEvent id;
  std::string_view name;
};

// The host's event set in dispatch-id order.
inline constexpr std::array<DocManagerEventInfo, 14> kDocManagerEvents = {{
    {DocManagerEvent::CreateDocumentSet, "CreateDocumentSet"},
    {DocManagerEvent::ModifyDocumentSet, "ModifyDocumentSet"},
    {DocManagerEvent::DeleteDocumentSet, "DeleteDocumentSet"},
    {DocManagerEvent::CreateDocument, "CreateDocument"},
    {DocManagerEvent::ModifyDocument, "ModifyDocument"},
    {DocManagerEvent::DeleteDocument, "DeleteDocument"},
    {DocManagerEvent::OpenDocument, "OpenDocument"},
    {DocManagerEvent::SubmitDocument, "SubmitDocument"},
    {DocManagerEvent::CheckDocument, "CheckDocument"},
    {DocManagerEvent::IssueDocument, "IssueDocument"},
    {DocManagerEvent::WithdrawDocument, "WithdrawDocument"},
    {DocManagerEvent::PrintDocument, "PrintDocument"},
    {DocManagerEvent::PublishDocument, "PublishDocument"},
    {DocManagerEvent::Cancel, "Cancel"},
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
