/*
 * Makes an empty document type and files it; added is set last, so a failed insertion returns
 * nullptr.
 */
#include "model/QNDocTypes.h"

#include "platform/Error.h"

namespace qn {

QNDocTypePtr QNDocTypes::Add(std::string_view sKey) {
  QNDocTypePtr added;
  Trap("QNDocTypes", "Add", [&] {
    auto type = std::make_shared<QNDocType>();
    if (!sKey.empty()) {
      m_col.Add(type, sKey);
    } else {
      m_col.Add(type);
    }
    added = std::move(type);
  });
  return added;
}

}  // namespace qn
