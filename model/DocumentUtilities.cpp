/*
 * Translates document status codes and sheet-size codes into names, and sheet-size names back into
 * codes. Input outside the tables gets a default instead of an error. Both sheet-size directions
 * rest on one array whose positions are the codes shifted by two; the way back goes through a hash
 * index over it, built on first use.
 */
#include "model/DocumentUtilities.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/HashIndex.h"
#include "platform/text.h"

namespace qn::DocumentUtilities {

namespace {

// Codes -2 to 47, in code order.
constexpr std::array<std::string_view, 50> kSheetSizeNames = {
    "CustomSheetSize",  "SameAsPrintSetup", "EngFolioTall",     "EngFolioWide",
    "EngLegalTall",     "EngLegalWide",     "EngExecutiveTall", "EngExecutiveWide",
    "EngStatementTall", "EngStatementWide", "EngCom10Tall",     "EngCom10Wide",
    "EngMonarchTall",   "EngMonarchWide",   "AnsiATall",        "AnsiAWide",
    "AnsiBTall",        "AnsiBWide",        "AnsiCTall",        "AnsiCWide",
    "AnsiDTall",        "AnsiDWide",        "AnsiETall",        "AnsiEWide",
    "AnsiArchDTall",    "AnsiArchDWide",    "AnsiArchETall",    "AnsiArchEWide",
    "IsoA5Tall",        "IsoA5Wide",        "IsoA4Tall",        "IsoA4Wide",
    "IsoA3Tall",        "IsoA3Wide",        "IsoA2Tall",        "IsoA2Wide",
    "IsoA1Tall",        "IsoA1Wide",        "IsoA0Tall",        "IsoA0Wide",
    "IsoB5Tall",        "IsoB5Wide",        "IsoB4Tall",        "IsoB4Wide",
    "IsoC5Tall",        "IsoC5Wide",        "IsoDLTall",        "IsoDLWide",
    "IsoQuatroTall",    "IsoQuatroWide",
};
constexpr int32_t kFirstCode = kCustomSheetSize;

// Every message carries a sheet size per document, so the names are looked
// up in a hash index, twice at most: as the table spells them (what most
// messages use), then by their folded form.
class SheetSizeNames {
 public:
  SheetSizeNames() {
    exact_.Reserve(kSheetSizeNames.size());
    folded_index_.Reserve(kSheetSizeNames.size());
    for (size_t i = 0; i < kSheetSizeNames.size(); ++i) {
      folded_.push_back(text::FoldCase(kSheetSizeNames[i]));
      exact_.Insert(static_cast<uint32_t>(i), HashIndex::Hash(kSheetSizeNames[i]));
      // Both indexes hold positions in kSheetSizeNames, so folded_ must keep the same order and
      // have its entry i before this line hashes it.
      folded_index_.Insert(static_cast<uint32_t>(i), HashIndex::Hash(folded_[i]));
    }
  }
  // The code of the name, or nullopt.
  std::optional<int32_t> Find(std::string_view name) const {
    uint32_t i = exact_.Find(HashIndex::Hash(name),
                             [&](uint32_t n) { return kSheetSizeNames[n] == name; });
    if (i == HashIndex::kNone) {
      // Folding builds a new string, so it waits until the exact spelling has missed: "isoa3wide"
      // fails above and is found here at position 33, giving 33 - 2 = 31.
      const std::string folded = text::FoldCase(name);
      i = folded_index_.Find(HashIndex::Hash(folded),
                             [&](uint32_t n) { return folded_[n] == folded; });
    }
    if (i == HashIndex::kNone) return std::nullopt;
    return kFirstCode + static_cast<int32_t>(i);
  }

 private:
  std::vector<std::string> folded_;
  HashIndex exact_, folded_index_;
};

// Built by the first call, which C++ makes once even among threads, and only read afterwards.
const SheetSizeNames& Names() {
  static const SheetSizeNames names;
  return names;
}

}  // namespace

// StatusIndex computes a row as code - 1 without searching, so a row out of order would give wrong
// names; this stops the build instead.
static_assert([] {
  for (size_t i = 0; i < kStatuses.size(); ++i)
    if (kStatuses[i].code != static_cast<int32_t>(i) + 1) return false;
  return true;
}(), "kStatuses is in code order from 1");

std::string_view StatusName(int32_t code) {
  return kStatuses[StatusIndex(code)].name;
}

std::string_view SheetSizeName(int32_t code) {
  // Must precede the subtraction: -3 would give -1, which as size_t is far past the array's end.
  if (code < kFirstCode || code > kLastSheetSize) code = kDefaultSheetSize;
  return kSheetSizeNames[static_cast<size_t>(code - kFirstCode)];
}

int32_t SheetSizeFromName(std::string_view name) {
  if (name.empty()) return kDefaultSheetSize;
  // A negative result is a real code, not a failure: "CustomSheetSize" gives -2. An unknown name
  // can't be told from "IsoA3Wide".
  return Names().Find(name).value_or(kDefaultSheetSize);
}

}  // namespace qn::DocumentUtilities
