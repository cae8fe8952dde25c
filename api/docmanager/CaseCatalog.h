// The lister of the process cases of a workspace, supplied by the host
// product (QNDocManager::SetCaseCatalogFactory). The component makes one
// catalog each time it fills the New Document dialog's case box, attaches
// the workspace the host handed to WorkSpace, and reads it.
#pragma once

#include <docmanager/Export.h>
#include <docmanager/Object.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qn {

class QN_API CaseCatalog {
 public:
  virtual ~CaseCatalog();
  // Comes before the other calls.
  virtual void AttachWorkspace(const ObjectPtr& workspace) = 0;
  virtual int32_t Count() = 0;
  // Positions count from 1.
  virtual std::string CaseName(int32_t position) = 0;
  virtual int32_t CaseId(int32_t position) = 0;
};

using CaseCatalogFactory = std::function<std::shared_ptr<CaseCatalog>()>;

}  // namespace qn
