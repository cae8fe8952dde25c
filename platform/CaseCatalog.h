// The outside lister of the process cases of a workspace, supplied by the
// host product. The host installs a factory; the component creates one
// catalog each time it fills a case box.
#pragma once

#include <docmanager/CaseCatalog.h>

#include "platform/Export.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Variant.h"

namespace qn {

// Creating a catalog without an installed factory fails with error 429.
QN_API std::shared_ptr<CaseCatalog> CreateCaseCatalog();
QN_API CaseCatalogFactory InstallCaseCatalogFactory(CaseCatalogFactory factory);

}  // namespace qn
