// The members of the model that only the component reaches: the browser,
// the component and the model's own code include this header; a host never
// does (it is not part of the public headers).
#pragma once

#include <string>

#include "model/QNDocElement.h"
#include "model/QNDocElements.h"
#include "model/QNDocSetElement.h"
#include "model/QNDocSetElements.h"
#include "model/QNWorkgroupElement.h"
#include "platform/Variant.h"
#include "platform/xml.h"

namespace qn::model_internal {

class ModelAccess {
 public:
  // QNDocElement
  static void SetKey(QNDocElement& doc, std::string sKey) { doc.SetKey(std::move(sKey)); }
  static std::string& KeyField(QNDocElement& doc) { return doc.key_; }
  // ReadState of a Document element, just made by Add, whose attributes the
  // caller gathered, without its trap (a failure goes to the caller), and
  // WriteState under a node the caller holds (model readers and writers
  // only).
  static void Apply(QNDocElement& doc, const DocumentAttributes& seen) { doc.Apply(seen); }
  static bool WriteInto(const QNDocElement& doc, const xml::ElementWriter& parent) {
    return doc.WriteInto(parent);
  }
  // Stores the value as text; a value with no text form is reported and
  // the old value kept.
  static void SetClientId(QNDocElement& doc, const Variant& vClientId) {
    doc.SetClientId(vClientId);
  }
  static const std::string& ClientId(const QNDocElement& doc) { return doc.ClientId(); }
  static void SetSheetHeight(QNDocElement& doc, double dHeight) { doc.SetSheetHeight(dHeight); }
  static double SheetHeight(const QNDocElement& doc) { return doc.SheetHeight(); }
  static void SetSheetWidth(QNDocElement& doc, double dWidth) { doc.SetSheetWidth(dWidth); }
  static double SheetWidth(const QNDocElement& doc) { return doc.SheetWidth(); }
  static const std::string& Parent(const QNDocElement& doc) { return doc.Parent(); }
  static void SetParent(QNDocElement& doc, std::string sParent) {
    doc.SetParent(std::move(sParent));
  }

  // QNDocElements, QNDocSetElements: Add, but a key already present gives
  // nullptr without a report.
  static QNDocElement* AddQuietly(QNDocElements& docs, std::string_view sServerID, std::string_view sStatus) {
    return docs.AddQuietly(sServerID, sStatus);
  }
  static QNDocSetElement* AddQuietly(QNDocSetElements& sets, std::string_view sServerReference) {
    return sets.AddQuietly(sServerReference);
  }

  // QNDocSetElement
  static void SetClientId(QNDocSetElement& set, std::string_view sClientId) {
    set.client_id_.assign(sClientId.data(), sClientId.size());
  }
  static const std::string& Parent(const QNDocSetElement& set) { return set.Parent(); }
  static void SetParent(QNDocSetElement& set, std::string sParent) {
    set.SetParent(std::move(sParent));
  }
  // WriteState of a set under the element the workgroup's writer fills.
  static bool WriteInto(const QNDocSetElement& set, const xml::ElementWriter& parent) {
    return set.WriteInto(parent, true);
  }
  // What a read takes from a DocumentSet element's attributes, and what it
  // clears before it reads one into a set it did not make.
  static void Apply(QNDocSetElement& set, const DocumentAttributes& seen) { set.Apply(seen); }
  static void ClearForRead(QNDocSetElement& set) {
    set.server_reference_.clear();
    set.name_.clear();
    set.diagram_class_.clear();
  }

  // QNWorkgroupElement
  static const std::string& Key(const QNWorkgroupElement& workgroup) { return workgroup.Key(); }
};

}  // namespace qn::model_internal
