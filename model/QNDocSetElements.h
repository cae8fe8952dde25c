// The document sets of the workgroup, keyed "#" + ServerReference.
#pragma once

#include "platform/Export.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "model/QNDocSetElement.h"
#include "platform/Collection.h"
#include "platform/Variant.h"

namespace qn {

namespace model_internal {
class ModelAccess;
struct SetArena;
}

class QN_API QNDocSetElements : public Object {
 public:
  using const_iterator = Collection<QNDocSetElement>::const_iterator;

  // A collection of sets of its own.
  QNDocSetElements();
  // A collection whose sets live in arena (a workgroup's).
  explicit QNDocSetElements(std::shared_ptr<model_internal::SetArena> arena);
  ~QNDocSetElements() override;

  // A new set under "#" + sServerReference (without a key when the reference
  // is empty). A key already present is reported and gives nullptr.
  QNDocSetElementPtr Add(std::string_view sServerReference);
  // By position (from 1) or key; nullptr when there is no such item.
  QNDocSetElementPtr Item(const Variant& vntIndexKey) const;
  // The set under sKey, or nullptr; never fails.
  QNDocSetElementPtr Find(std::string_view sKey) const { return m_col.Find(sKey); }
  // Find for many keys at once, faster than one at a time.
  std::vector<QNDocSetElementPtr> FindEach(std::span<const std::string_view> keys) const {
    return m_col.FindEach(keys);
  }
  int32_t Count() const { return m_col.Count(); }
  void Remove(const Variant& vntIndexKey) { m_col.Remove(vntIndexKey); }
  std::vector<QNDocSetElementPtr> NewEnum() const { return {m_col.begin(), m_col.end()}; }

  const_iterator begin() const { return m_col.begin(); }
  const_iterator end() const { return m_col.end(); }

 private:
  friend class model_internal::ModelAccess;
  // Add, but a key already present gives nullptr without a report; the
  // set is the collection's alone.
  QNDocSetElement* AddQuietly(std::string_view sServerReference);

  // Declared first: the entries hold the arena, the arena does not hold them.
  std::shared_ptr<model_internal::SetArena> arena_;
  Collection<QNDocSetElement> m_col;
};

using QNDocSetElementsPtr = std::shared_ptr<QNDocSetElements>;

}  // namespace qn
