#include "model/QNDocElements.h"
#include "model/DocumentUtilities.h"

#include <string>

#include "model/internal/ModelAccess.h"
#include "platform/Error.h"
#include "platform/ErrorService.h"

namespace qn {

QNDocElementPtr QNDocElements::Add(std::string_view sServerID, std::string_view sStatus) {
  // Put together in one piece: every document of a message gets a key.
  std::string key = DocumentUtilities::DocumentKey(sServerID, sStatus);
  QNDocElementPtr added;
  TrapWith(
      [&] {
        auto doc = std::make_shared<QNDocElement>();
        if (key != "##") {
          m_col.Add(doc, key);
          // Only a failed add logs the key, and it never gets here.
          model_internal::ModelAccess::SetKey(*doc, std::move(key));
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

QNDocElement* QNDocElements::AddQuietly(std::string_view sServerID, std::string_view sStatus) {
  auto doc = std::make_shared<QNDocElement>();
  QNDocElement* added = doc.get();
  if (sServerID.empty() && sStatus.empty()) {
    m_col.Add(std::move(doc));
    return added;
  }
  // The key is put together where it stays; a document refused takes it along.
  std::string& key = model_internal::ModelAccess::KeyField(*added);
  key.clear();
  DocumentUtilities::AppendDocumentKey(key, sServerID, sStatus);
  return m_col.TryAdd(std::move(doc), key) ? added : nullptr;
}

}  // namespace qn
