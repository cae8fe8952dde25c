/*
 * Makes document sets in an arena and files them under "#reference". The sets, their documents and
 * the key texts rest on one shared document arena, which the set arena holds. AddQuietly does the
 * work and answers a duplicate with nullptr, which Add turns into an error.
 */
#include "model/QNDocSetElements.h"
#include "model/DocumentUtilities.h"

#include <cstring>
#include <string>

#include "model/internal/Arena.h"
#include "model/internal/ModelAccess.h"
#include "platform/Error.h"

namespace qn {

QNDocSetElements::QNDocSetElements()
    : QNDocSetElements(std::make_shared<model_internal::SetArena>(std::make_shared<model_internal::DocumentArena>())) {}

QNDocSetElements::QNDocSetElements(std::shared_ptr<model_internal::SetArena> arena) : arena_(std::move(arena)) {}

QNDocSetElements::~QNDocSetElements() = default;

QNDocSetElementPtr QNDocSetElements::Add(std::string_view sServerReference) {
  QNDocSetElementPtr added;
  Trap("QNDocSetElements", "Add", [&] {
    QNDocSetElement* set = AddQuietly(sServerReference);
    if (!set) throw errors::DuplicateKey();
    added = QNDocSetElementPtr(arena_, set);
  });
  return added;
}

QNDocSetElement* QNDocSetElements::AddQuietly(std::string_view sServerReference) {
  QNDocSetElement* set = arena_->sets.New(arena_->documents);
  if (sServerReference.empty()) {
    m_col.Add(QNDocSetElementPtr(arena_, set));
    return set;
  }
  // The key "#reference", put together where it stays.
  model_internal::TextBuffer& texts = arena_->documents->texts;
  // Reference "77" takes 3 characters and gives "#77".
  char* at = texts.Allocate(sServerReference.size() + 1);
  at[0] = '#';
  std::memcpy(at + 1, sServerReference.data(), sServerReference.size());
  const std::string_view key(at, sServerReference.size() + 1);
  model_internal::ModelAccess::SetKeyView(*set, key);
  if (m_col.TryAddViewing(QNDocSetElementPtr(arena_, set), key)) return set;
  // The set and its key were made before the duplicate was known, so both are given back, newest
  // first. The set still views the key here and must not be used afterwards.
  texts.Retract(key);
  arena_->sets.DropLast(set);
  return nullptr;
}

QNDocSetElementPtr QNDocSetElements::Item(const Variant& vntIndexKey) const {
  // A key is looked up without a failure to swallow: a miss is common (the
  // browser asks for document keys here too).
  if (const std::string* key = vntIndexKey.TextIf()) return m_col.Find(*key);
  QNDocSetElementPtr item;
  // A failed lookup is swallowed and leaves item null, so callers must test the result.
  IgnoreFailures([&] { item = m_col.Item(vntIndexKey); });
  return item;
}

}  // namespace qn
