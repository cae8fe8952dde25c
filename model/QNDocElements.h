// The documents of one container (the workgroup or a document set), keyed
// "#" + ServerReference + "#" + Status.
#pragma once

#include "platform/Export.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "model/QNDocElement.h"
#include "platform/Collection.h"
#include "platform/Variant.h"

namespace qn {

namespace model_internal {
class ModelAccess;
struct DocumentArena;
}

class QN_API QNDocElements : public Object {
 public:
  using const_iterator = Collection<QNDocElement>::const_iterator;

  // A collection of documents of their own.
  QNDocElements();
  // A collection whose documents live in arena (a workgroup's).
  explicit QNDocElements(std::shared_ptr<model_internal::DocumentArena> arena);
  ~QNDocElements() override;

  // A new document under "#" + sServerID + "#" + sStatus (without a key when
  // both are empty). A key already present is logged and gives nullptr.
  QNDocElementPtr Add(std::string_view sServerID, std::string_view sStatus);
  // A number selects by position (from 1), a text by key. A missing item
  // raises the collection's error.
  QNDocElementPtr Item(const Variant& vntIndexKey) const { return m_col.Item(vntIndexKey); }
  // The document under sKey, or nullptr; never fails.
  QNDocElementPtr Find(std::string_view sKey) const { return m_col.Find(sKey); }
  // Find for many keys at once, faster than one at a time.
  std::vector<QNDocElementPtr> FindEach(std::span<const std::string_view> keys) const {
    return m_col.FindEach(keys);
  }
  int32_t Count() const { return m_col.Count(); }
  void Remove(const Variant& vntIndexKey) { m_col.Remove(vntIndexKey); }
  // A snapshot of the items in order; safe to hold while the collection changes.
  std::vector<QNDocElementPtr> NewEnum() const { return {m_col.begin(), m_col.end()}; }

  const_iterator begin() const { return m_col.begin(); }
  const_iterator end() const { return m_col.end(); }

 private:
  friend class model_internal::ModelAccess;
  // Add, but a key already present gives nullptr without a report; the
  // document is the collection's alone.
  QNDocElement* AddQuietly(std::string_view sServerID, std::string_view sStatus);
  // AddQuietly in two steps, so that the reader reads a document while the
  // index's memory for its key is on its way: Prepare makes the document
  // and its key (in the arena's texts) and fetches the index's slot;
  // Commit adds it, or (the key being there) gives back the document and
  // every text stored for it since Prepare, and answers nullptr.
  struct Prepared {
    QNDocElement* doc = nullptr;
    std::string_view key;  // empty for a document without a key
    uint32_t hash = 0;
    const char* mark = nullptr;
  };
  Prepared Prepare(std::string_view sServerID, std::string_view sStatus);
  QNDocElement* Commit(const Prepared& prepared);

  // Declared first: the entries hold the arena, the arena does not hold them.
  std::shared_ptr<model_internal::DocumentArena> arena_;
  Collection<QNDocElement> m_col;
};

using QNDocElementsPtr = std::shared_ptr<QNDocElements>;

}  // namespace qn
