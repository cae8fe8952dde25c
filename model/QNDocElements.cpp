#include "model/QNDocElements.h"

#include <string>

#include "model/internal/ModelAccess.h"
#include "platform/Error.h"
#include "platform/ErrorService.h"

namespace qn {

QNDocElementPtr QNDocElements::Add(std::string_view sServerID, std::string_view sStatus) {
  std::string key;
  key.reserve(sServerID.size() + sStatus.size() + 2);
  key.append("#").append(sServerID).append("#").append(sStatus);
  QNDocElementPtr added;
  TrapWith(
      [&] {
        auto doc = std::make_shared<QNDocElement>();
        if (key != "##") {
          m_col.Add(doc, key);
          model_internal::ModelAccess::SetKey(*doc, key);
        } else {
          m_col.Add(doc);
        }
        added = std::move(doc);
      },
      [&](const Error& e) {
        LogDirect(e.Source(), "Adding sKey = " + key, "QNDocElements::Add", e.Number());
      });
  return added;
}

}  // namespace qn
