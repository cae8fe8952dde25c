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
#include "model/internal/Arena.h"
#include "platform/Variant.h"
#include "platform/xml.h"

namespace qn::model_internal {

class ModelAccess {
 public:
  // QNDocElement
  static void SetKey(QNDocElement& doc, std::string sKey) { doc.SetKey(std::move(sKey)); }
  // The key as a view of text that lives as long as the document (its
  // arena's).
  static void SetKeyView(QNDocElement& doc, std::string_view key) { doc.View(QNDocElement::kKey, key); }
  // ReadState of a Document element, just made by Add, whose attributes the
  // caller gathered, without its trap (a failure goes to the caller), and
  // WriteState under a node the caller holds (model readers and writers
  // only).
  static void Apply(QNDocElement& doc, const DocumentAttributes& seen, TextBuffer& texts) {
    doc.Apply(seen, &texts);
  }
  static bool WriteInto(const QNDocElement& doc, const xml::ElementWriter& parent) {
    return doc.WriteInto(parent);
  }
  // Stores the value as text; a value with no text form is reported and
  // the old value kept.
  static void SetClientId(QNDocElement& doc, const Variant& vClientId) {
    doc.SetClientId(vClientId);
  }
  static std::string_view ClientId(const QNDocElement& doc) { return doc.ClientId(); }
  static void SetSheetHeight(QNDocElement& doc, double dHeight) { doc.SetSheetHeight(dHeight); }
  static double SheetHeight(const QNDocElement& doc) { return doc.SheetHeight(); }
  static void SetSheetWidth(QNDocElement& doc, double dWidth) { doc.SetSheetWidth(dWidth); }
  static double SheetWidth(const QNDocElement& doc) { return doc.SheetWidth(); }
  static std::string_view Parent(const QNDocElement& doc) { return doc.Parent(); }
  static void SetParent(QNDocElement& doc, std::string sParent) {
    doc.SetParent(std::move(sParent));
  }

  // QNDocElements, QNDocSetElements: Add, but a key already present gives
  // nullptr without a report.
  static QNDocElement* AddQuietly(QNDocElements& docs, std::string_view sServerID, std::string_view sStatus) {
    return docs.AddQuietly(sServerID, sStatus);
  }
  // AddQuietly in its two steps (QNDocElements::Prepare, Commit).
  static QNDocElements::Prepared Prepare(QNDocElements& docs, std::string_view sServerID, std::string_view sStatus) {
    return docs.Prepare(sServerID, sStatus);
  }
  static QNDocElement* Commit(QNDocElements& docs, const QNDocElements::Prepared& prepared) {
    return docs.Commit(prepared);
  }
  static QNDocSetElement* AddQuietly(QNDocSetElements& sets, std::string_view sServerReference) {
    return sets.AddQuietly(sServerReference);
  }
  // Where the texts read for the documents of docs are kept.
  static TextBuffer& Texts(QNDocElements& docs) { return docs.arena_->texts; }

  // QNDocSetElement
  static void SetClientId(QNDocSetElement& set, std::string_view sClientId) {
    set.SetText(QNDocSetElement::kClientId, std::string(sClientId));
  }
  static void SetKeyView(QNDocSetElement& set, std::string_view key) { set.texts_[QNDocSetElement::kKey] = key; }
  // A set's diagram class as the view of its last document's (a text of
  // the same arena, or the default's).
  static void ShareDiagramClass(QNDocSetElement& set, const QNDocElement& doc) {
    set.texts_[QNDocSetElement::kDiagramClass] = doc.DiagramClass();
  }
  static std::string_view Parent(const QNDocSetElement& set) { return set.Parent(); }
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
    for (auto field : {QNDocSetElement::kReference, QNDocSetElement::kName, QNDocSetElement::kDiagramClass})
      set.texts_[field] = "";
  }

  // QNWorkgroupElement
  static const std::string& Key(const QNWorkgroupElement& workgroup) { return workgroup.Key(); }
};

}  // namespace qn::model_internal
