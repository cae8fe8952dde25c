// Where a list view's rows come from when it shows them straight from its
// user's data (ListView::ShowSource) instead of texts copied into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/HashIndex.h"

namespace qn::controls {

// Rows 0 .. Count() - 1, each with a key, a text per stored column (0 the
// row's text, k sub-item k; a column it has no text for reads empty) and an
// icon key, for the large and the small icon alike. A view it hands out
// stays valid, and reads the same, while the list shows this source: the
// list keeps no copy. Keys are unique and exact (the list looks them up as
// given); an empty key is allowed and is never found.
class ListSource {
 public:
  virtual ~ListSource() = default;
  virtual size_t Count() const = 0;
  virtual std::string_view Key(size_t row) const = 0;
  virtual std::string_view Text(size_t row, int column) const = 0;
  virtual std::string_view Icon(size_t row) const = 0;
  // A hint, with no effect on what the source reads: the list will soon
  // read column `column` (-1 the key) of `row`, which may be past the
  // last. A source whose rows lie scattered in memory starts fetching it,
  // so that a walk over many rows waits on memory once rather than at
  // every row.
  virtual void Prefetch(size_t /*row*/, int /*column*/) const {}
  // HashIndex::Hash of Key(row). The list finds rows by it and reads a
  // key only where the hashes meet; a source that knows its keys' hashes
  // (made while its rows were) spares the list a walk over every key.
  virtual uint32_t KeyHash(size_t row) const { return HashIndex::Hash(Key(row)); }
};

}  // namespace qn::controls
