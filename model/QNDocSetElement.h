// One document set: a folder of documents inside the workgroup.
#pragma once

#include "platform/Export.h"

#include <memory>
#include <string>

#include "model/QNDocElements.h"
#include "platform/Variant.h"

namespace qn {

namespace model_internal {
class ModelAccess;
struct DocumentAttributes;
}  // namespace model_internal
namespace xml {
class ElementWriter;
}

class QN_API QNDocSetElement : public Object {
 public:
  QNDocSetElement();

  const std::string& Key() const { return key_; }
  void SetKey(std::string sKey) { key_ = std::move(sKey); }
  // Appends a DocumentSet element (with its documents when bRecurse) to the
  // document or node thing holds.
  bool WriteState(Variant& thing, bool bRecurse) const;
  // The set's own collection.
  const QNDocElementsPtr& Documents() const { return documents_; }
  // vPersistState holds the DocumentSet element; with bRecurse its Document
  // children are added to Documents.
  bool ReadState(Variant& vPersistState, bool bRecurse);
  const std::string& Name() const { return name_; }
  void SetName(std::string sName) {
    name_ = std::move(sName);
    texts_unchecked_ = true;
  }
  const std::string& ServerReference() const { return server_reference_; }
  void SetServerReference(std::string sServerReference) {
    server_reference_ = std::move(sServerReference);
    texts_unchecked_ = true;
  }
  const std::string& DiagramClass() const { return diagram_class_; }
  void SetDiagramClass(std::string sDiagramClass) { diagram_class_ = std::move(sDiagramClass); }

 private:
  friend class model_internal::ModelAccess;
  const std::string& Parent() const { return parent_; }
  void SetParent(std::string sParent) {
    parent_ = std::move(sParent);
    texts_unchecked_ = true;
  }
  // What a read takes from the element's attributes (ServerReference is
  // required; Name, ClientId and Parent when they are there).
  void Apply(const model_internal::DocumentAttributes& seen);
  // WriteState under an element the caller is filling (the workgroup's
  // writer), and what both do once they hold the new element.
  bool WriteInto(const xml::ElementWriter& parent, bool bRecurse) const;
  void WriteElement(const xml::ElementWriter& element, bool bRecurse) const;

  QNDocElementsPtr documents_;
  std::string key_;
  std::string name_;
  std::string diagram_class_;
  std::string server_reference_;
  std::string client_id_;  // no property: only read and written with the message
  std::string parent_;
  // As QNDocElement's: set by the setters of written texts, cleared once
  // the writer has checked them.
  mutable bool texts_unchecked_ = false;
};

using QNDocSetElementPtr = std::shared_ptr<QNDocSetElement>;

}  // namespace qn
