#include "model/QNDocElements.h"
#include "model/DocumentUtilities.h"

#include <cstring>
#include <string>

#include "model/internal/Arena.h"
#include "model/internal/ModelAccess.h"
#include "platform/Error.h"
#include "platform/ErrorService.h"

namespace qn {

QNDocElements::QNDocElements() : QNDocElements(std::make_shared<model_internal::DocumentArena>()) {}

QNDocElements::QNDocElements(std::shared_ptr<model_internal::DocumentArena> arena) : arena_(std::move(arena)) {}

QNDocElements::~QNDocElements() = default;

QNDocElement* QNDocElements::AddKeyed(std::string_view sServerID, std::string_view sStatus) {
  // The key "#reference#status", put together where it stays.
  const size_t size = sServerID.size() + sStatus.size() + 2;
  char* at = arena_->texts.Allocate(size);
  at[0] = '#';
  std::memcpy(at + 1, sServerID.data(), sServerID.size());
  at[sServerID.size() + 1] = '#';
  std::memcpy(at + sServerID.size() + 2, sStatus.data(), sStatus.size());
  const std::string_view key(at, size);
  QNDocElement* doc = arena_->documents.New();
  model_internal::ModelAccess::SetKeyView(*doc, key);
  if (m_col.TryAddViewing(QNDocElementPtr(arena_, doc), key)) return doc;
  arena_->documents.DropLast(doc);
  arena_->texts.Retract(key);
  return nullptr;
}

QNDocElementPtr QNDocElements::Add(std::string_view sServerID, std::string_view sStatus) {
  QNDocElementPtr added;
  TrapWith(
      [&] {
        // Every document of a message gets a key.
        if (sServerID.empty() && sStatus.empty()) {
          QNDocElementPtr doc(arena_, arena_->documents.New());
          m_col.Add(doc);
          added = std::move(doc);
          return;
        }
        QNDocElement* doc = AddKeyed(sServerID, sStatus);
        if (!doc) throw errors::DuplicateKey();
        added = QNDocElementPtr(arena_, doc);
      },
      [&](const Error& e) {
        LogDirect(e.Source(), "Adding sKey = " + DocumentUtilities::DocumentKey(sServerID, sStatus),
                  "QNDocElements::Add", e.Number());
      });
  return added;
}

QNDocElement* QNDocElements::AddQuietly(std::string_view sServerID, std::string_view sStatus) {
  if (sServerID.empty() && sStatus.empty()) {
    QNDocElement* doc = arena_->documents.New();
    m_col.Add(QNDocElementPtr(arena_, doc));
    return doc;
  }
  return AddKeyed(sServerID, sStatus);
}

}  // namespace qn
