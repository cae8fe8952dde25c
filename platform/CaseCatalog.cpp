/*
 * Creates catalogs through one process-wide factory that the host can swap; having no factory and
 * a factory returning nullptr fail alike.
 */
#include "platform/CaseCatalog.h"

#include "platform/Error.h"

namespace qn {

CaseCatalog::~CaseCatalog() = default;

namespace {
CaseCatalogFactory& Factory() {
  static CaseCatalogFactory factory;
  return factory;
}
}  // namespace

std::shared_ptr<CaseCatalog> CreateCaseCatalog() {
  auto& factory = Factory();
  std::shared_ptr<CaseCatalog> catalog = factory ? factory() : nullptr;
  if (!catalog) throw errors::CannotCreateObject();
  return catalog;
}

// The factory replaced is returned, so a caller can reinstall it.
CaseCatalogFactory InstallCaseCatalogFactory(CaseCatalogFactory factory) {
  auto previous = std::move(Factory());
  Factory() = std::move(factory);
  return previous;
}

}  // namespace qn
