// The root of the document model: the workgroup, its loose documents and
// its document sets.
#pragma once

#include "platform/Export.h"

#include <memory>
#include <string>

#include "model/QNDocElements.h"
#include "model/QNDocSetElements.h"
#include "platform/Variant.h"

namespace qn {

namespace model_internal {
class ModelAccess;
}

class QN_API QNWorkgroupElement : public Object {
 public:
  QNWorkgroupElement();
  ~QNWorkgroupElement() override;

  // Appends a Workgroup element (with documents, then sets, when bRecurse)
  // to the document or node vXML holds.
  bool WriteState(Variant& vXML, bool bRecurse) const;
  const QNDocSetElementsPtr& DocumentSets() const { return document_sets_; }
  const QNDocElementsPtr& Documents() const { return documents_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string sName) {
    name_ = std::move(sName);
    name_unchecked_ = true;
  }
  // vPersistState holds the workgroup message document. Without bRecurse
  // nothing is read. A read adds to the collections, never clears them.
  bool ReadState(Variant& vPersistState, bool bRecurse);

 private:
  friend class model_internal::ModelAccess;
  // The hierarchy's key of the workgroup: its Name.
  const std::string& Key() const { return name_; }

  QNDocElementsPtr documents_;
  QNDocSetElementsPtr document_sets_;
  std::string name_;
  // Whether Name was set since the writer last checked it (see
  // QNDocElement's flag).
  mutable bool name_unchecked_ = false;
};

using QNWorkgroupElementPtr = std::shared_ptr<QNWorkgroupElement>;

}  // namespace qn
