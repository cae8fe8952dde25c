/*
 * Makes documents in an arena and files them in a keyed collection. Prepare builds the key text
 * and the document, and Commit either files the document or undoes both steps. Add and AddQuietly
 * run that pair and differ in whether a duplicate key is logged. Pointers made here share
 * ownership of the whole arena, so one held document keeps all of its storage alive.
 */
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

QNDocElements::Prepared QNDocElements::Prepare(std::string_view sServerID, std::string_view sStatus) {
  Prepared prepared;
  model_internal::TextBuffer& texts = arena_->texts;
  // Taken before the key is stored, so that rewinding to it drops the key as well as later texts.
  prepared.mark = texts.Mark();
  if (!sServerID.empty() || !sStatus.empty()) {
    // The key "#reference#status", put together where it stays.
    const size_t size = sServerID.size() + sStatus.size() + 2;
    // For "12" and "A" the size is 5 and the text "#12#A", with the second '#' at index 3. One
    // empty part still makes a key: "" and "A" give "##A".
    char* at = texts.Allocate(size);
    at[0] = '#';
    std::memcpy(at + 1, sServerID.data(), sServerID.size());
    at[sServerID.size() + 1] = '#';
    std::memcpy(at + sServerID.size() + 2, sStatus.data(), sStatus.size());
    prepared.key = std::string_view(at, size);
    prepared.hash = m_col.HashOf(prepared.key);
    m_col.Prefetch(prepared.hash);
  }
  prepared.doc = arena_->documents.New();
  model_internal::ModelAccess::SetKeyView(*prepared.doc, prepared.key);
  return prepared;
}

QNDocElement* QNDocElements::Commit(const Prepared& prepared) {
  if (prepared.key.empty()) {
    m_col.Add(QNDocElementPtr(arena_, prepared.doc));
    return prepared.doc;
  }
  if (m_col.TryAddViewing(QNDocElementPtr(arena_, prepared.doc), prepared.key, prepared.hash)) return prepared.doc;
  // DropLast and Rewind undo the newest work, so nothing else may be made in this arena between
  // Prepare and its Commit.
  arena_->documents.DropLast(prepared.doc);
  arena_->texts.Rewind(prepared.mark);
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
        QNDocElement* doc = Commit(Prepare(sServerID, sStatus));
        // Thrown to reach the handler below, which logs the key; added stays null.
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
  return Commit(Prepare(sServerID, sStatus));
}

}  // namespace qn
