#include "model/QNDocSetElements.h"
#include "model/DocumentUtilities.h"

#include <string>

#include "model/internal/ModelAccess.h"
#include "platform/Error.h"

namespace qn {

QNDocSetElementPtr QNDocSetElements::Add(std::string_view sServerReference) {
  QNDocSetElementPtr added;
  Trap("QNDocSetElements", "Add", [&] {
    std::string key = DocumentUtilities::DocumentSetKey(sServerReference);
    auto set = std::make_shared<QNDocSetElement>();
    if (key != "#") {
      m_col.Add(set, key);
      set->SetKey(std::move(key));
    } else {
      m_col.Add(set);
    }
    added = std::move(set);
  });
  return added;
}

QNDocSetElement* QNDocSetElements::AddQuietly(std::string_view sServerReference) {
  auto set = std::make_shared<QNDocSetElement>();
  QNDocSetElement* added = set.get();
  if (sServerReference.empty()) {
    m_col.Add(std::move(set));
    return added;
  }
  added->SetKey(DocumentUtilities::DocumentSetKey(sServerReference));
  return m_col.TryAdd(std::move(set), added->Key()) ? added : nullptr;
}

QNDocSetElementPtr QNDocSetElements::Item(const Variant& vntIndexKey) const {
  // A key is looked up without a failure to swallow: a miss is common (the
  // browser asks for document keys here too).
  if (const std::string* key = vntIndexKey.TextIf()) return m_col.Find(*key);
  QNDocSetElementPtr item;
  IgnoreFailures([&] { item = m_col.Item(vntIndexKey); });
  return item;
}

}  // namespace qn
