// One document set: a folder of documents inside the workgroup.
#pragma once

#include "platform/Export.h"

#include <memory>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/QNDocElements.h"
#include "platform/Variant.h"

namespace qn {

namespace model_internal {
class ModelAccess;
struct DocumentArena;
struct DocumentAttributes;
}  // namespace model_internal
namespace xml {
class ElementWriter;
}

class QN_API QNDocSetElement : public Object {
 public:
  // A set of its own, with a collection of documents of its own.
  QNDocSetElement();
  // A set whose documents live in arena (a workgroup's).
  explicit QNDocSetElement(std::shared_ptr<model_internal::DocumentArena> arena);
  ~QNDocSetElement() override;

  // The texts are views, valid as QNDocElement's are.
  std::string_view Key() const { return texts_[kKey]; }
  void SetKey(std::string sKey) { SetText(kKey, std::move(sKey)); }
  // Appends a DocumentSet element (with its documents when bRecurse) to the
  // document or node thing holds.
  bool WriteState(Variant& thing, bool bRecurse) const;
  // The set's own collection.
  const QNDocElementsPtr& Documents() const { return documents_; }
  // vPersistState holds the DocumentSet element; with bRecurse its Document
  // children are added to Documents.
  bool ReadState(Variant& vPersistState, bool bRecurse);
  std::string_view Name() const { return texts_[kName]; }
  void SetName(std::string sName) { SetWrittenText(kName, std::move(sName)); }
  std::string_view ServerReference() const { return texts_[kReference]; }
  void SetServerReference(std::string sServerReference) {
    SetWrittenText(kReference, std::move(sServerReference));
  }
  std::string_view DiagramClass() const { return texts_[kDiagramClass]; }
  void SetDiagramClass(std::string sDiagramClass) { SetText(kDiagramClass, std::move(sDiagramClass)); }

 private:
  friend class model_internal::ModelAccess;
  enum TextField : uint8_t { kKey, kName, kDiagramClass, kReference, kClientId, kParent, kTextFields };
  std::string_view Parent() const { return texts_[kParent]; }
  void SetParent(std::string sParent) { SetWrittenText(kParent, std::move(sParent)); }
  // As QNDocElement's.
  void SetText(TextField field, std::string text);
  void SetWrittenText(TextField field, std::string text) {
    SetText(field, std::move(text));
    texts_unchecked_ = true;
  }
  // What a read takes from the element's attributes (ServerReference is
  // required; Name, ClientId and Parent when they are there), kept with the
  // texts of the set's documents.
  void Apply(const model_internal::DocumentAttributes& seen);
  // WriteState under an element the caller is filling (the workgroup's
  // writer), and what both do once they hold the new element.
  bool WriteInto(const xml::ElementWriter& parent, bool bRecurse) const;
  void WriteElement(const xml::ElementWriter& element, bool bRecurse) const;

  QNDocElementsPtr documents_;
  std::string_view texts_[kTextFields] = {"", "", "", "", "", ""};  // ClientId: no property
  std::unique_ptr<std::string[]> set_texts_;
  // As QNDocElement's: set by the setters of written texts, cleared once
  // the writer has checked them.
  mutable bool texts_unchecked_ = false;
};

using QNDocSetElementPtr = std::shared_ptr<QNDocSetElement>;

}  // namespace qn
