// The outside lister of the process cases of a workspace, supplied by the
// host product. The host installs a factory; the component creates one
// catalog each time it fills a case box.
#pragma once

#include "platform/Export.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Variant.h"

namespace qn {

class QN_API CaseCatalog {
 public:
  virtual ~CaseCatalog() = default;
  // Must precede the other calls.
  virtual void AttachWorkspace(const ObjectPtr& workspace) = 0;
  virtual int32_t Count() = 0;
  // Positions count from 1.
  virtual std::string CaseName(int32_t position) = 0;
  virtual int32_t CaseId(int32_t position) = 0;
};

using CaseCatalogFactory = std::function<std::shared_ptr<CaseCatalog>()>;

// Creating a catalog without an installed factory fails with error 429.
QN_API std::shared_ptr<CaseCatalog> CreateCaseCatalog();
QN_API CaseCatalogFactory InstallCaseCatalogFactory(CaseCatalogFactory factory);

}  // namespace qn
