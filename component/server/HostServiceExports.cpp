// The exports by which a binary host hands the component its outside
// services (QNSetErrorService, QNSetCaseCatalogFactory). Both are installed
// process-wide, like the services a C++ host installs; clearing one puts
// back what the first setting replaced.
#include <memory>
#include <utility>

#include "component/server/QN380DocumentManager.h"
#include "platform/CaseCatalog.h"
#include "platform/Error.h"
#include "platform/ErrorService.h"
#include "platform/dispatch/Binary.h"
#include "platform/dispatch/HostServices.h"

namespace qn::server {
namespace {

struct ErrorServiceSetting {
  bool held = false;
  std::shared_ptr<ErrorService> previous;
  std::shared_ptr<ErrorService> current;
} error_setting;

struct CatalogSetting {
  bool held = false;
  CaseCatalogFactory previous;
} catalog_setting;

qn_result ResultOf(const Error& e) { return e.Number() < 0 ? e.Number() : QN_E_INVALID_ARGUMENT; }

}  // namespace
}  // namespace qn::server

using namespace qn;

extern "C" {

qn_result QNSetErrorService(qn_dispatch* service) {
  auto& s = server::error_setting;
  try {
    // What is replaced goes only when this returns: its release may call
    // back into us.
    std::shared_ptr<ErrorService> dropped, replaced;
    if (service) {
      auto adapter = binary::NewHostErrorService(service);
      auto previous = InstallErrorService(adapter);
      if (!s.held) {
        s.previous = std::move(previous);
        s.held = true;
      } else {
        replaced = std::move(previous);
      }
      dropped = std::exchange(s.current, std::move(adapter));
    } else if (s.held) {
      // Put back the earlier service only while ours is still the one installed.
      if (&GetErrorService() == s.current.get()) replaced = InstallErrorService(std::move(s.previous));
      s.previous.reset();
      dropped = std::move(s.current);
      s.held = false;
    }
    return QN_OK;
  } catch (const Error& e) {
    return server::ResultOf(e);
  } catch (...) {
    return binary::CurrentFailure("QNSetErrorService");
  }
}

qn_result QNSetCaseCatalogFactory(qn_class_factory* factory) {
  auto& s = server::catalog_setting;
  try {
    CaseCatalogFactory dropped;
    if (factory) {
      CaseCatalogFactory previous = InstallCaseCatalogFactory(binary::NewHostCaseCatalogFactory(factory));
      if (!s.held) {
        s.previous = std::move(previous);
        s.held = true;
      } else {
        dropped = std::move(previous);
      }
    } else if (s.held) {
      dropped = InstallCaseCatalogFactory(std::move(s.previous));
      s.previous = nullptr;
      s.held = false;
    }
    return QN_OK;
  } catch (const Error& e) {
    return server::ResultOf(e);
  } catch (...) {
    return binary::CurrentFailure("QNSetCaseCatalogFactory");
  }
}

}  // extern "C"
