// A document type: plain storage of three texts. Not creatable by a host;
// made only by QNDocTypes::Add.
#pragma once

#include "platform/Export.h"

#include <memory>
#include <string>

#include "platform/Variant.h"

namespace qn {

class QN_API QNDocType : public Object {
 public:
  const std::string& Description() const { return description_; }
  void SetDescription(std::string s) { description_ = std::move(s); }
  const std::string& DocExtension() const { return doc_extension_; }
  void SetDocExtension(std::string s) { doc_extension_ = std::move(s); }
  const std::string& TypeId() const { return type_id_; }
  void SetTypeId(std::string s) { type_id_ = std::move(s); }

 private:
  std::string description_;
  std::string doc_extension_;
  std::string type_id_;
};

using QNDocTypePtr = std::shared_ptr<QNDocType>;

}  // namespace qn
