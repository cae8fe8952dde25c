// A keyed collection of document types.
#pragma once

#include "platform/Export.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "model/QNDocType.h"
#include "platform/Collection.h"
#include "platform/Variant.h"

namespace qn {

class QN_API QNDocTypes : public Object {
 public:
  using const_iterator = Collection<QNDocType>::const_iterator;

  // A new, empty type under sKey (without a key when sKey is empty). A key
  // already present is reported and gives nullptr.
  QNDocTypePtr Add(std::string_view sKey = {});
  // By position (from 1) or key; a missing item raises the collection's error.
  QNDocTypePtr Item(const Variant& vntIndexKey) const { return m_col.Item(vntIndexKey); }
  int32_t Count() const { return m_col.Count(); }
  void Remove(const Variant& vntIndexKey) { m_col.Remove(vntIndexKey); }
  std::vector<QNDocTypePtr> NewEnum() const { return {m_col.begin(), m_col.end()}; }

  const_iterator begin() const { return m_col.begin(); }
  const_iterator end() const { return m_col.end(); }

 private:
  Collection<QNDocType> m_col;
};

using QNDocTypesPtr = std::shared_ptr<QNDocTypes>;

}  // namespace qn
