#include "model/DocumentUtilities.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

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
// up by their folded form instead of being compared one after another.
const std::unordered_map<std::string, int32_t>& FoldedNames() {
  static const std::unordered_map<std::string, int32_t> names = [] {
    std::unordered_map<std::string, int32_t> map;
    for (size_t i = 0; i < kSheetSizeNames.size(); ++i)
      map.emplace(text::FoldCase(kSheetSizeNames[i]), kFirstCode + static_cast<int32_t>(i));
    return map;
  }();
  return names;
}

// Names as the table spells them: most messages use these exactly. A small
// open-addressing table over a cheap hash, as every document of a message
// asks it once.
class ExactNameTable {
 public:
  ExactNameTable() {
    slots_.fill(-1);
    for (size_t i = 0; i < kSheetSizeNames.size(); ++i) {
      size_t s = Hash(kSheetSizeNames[i]);
      while (slots_[s] >= 0) s = (s + 1) % kSlots;
      slots_[s] = static_cast<int8_t>(i);
    }
  }
  // The code of a name spelled exactly as the table has it, or nullopt.
  std::optional<int32_t> Find(std::string_view name) const {
    for (size_t s = Hash(name);; s = (s + 1) % kSlots) {
      const int8_t i = slots_[s];
      if (i < 0) return std::nullopt;
      if (kSheetSizeNames[static_cast<size_t>(i)] == name) return kFirstCode + i;
    }
  }

 private:
  static constexpr size_t kSlots = 128;
  static size_t Hash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h % kSlots;
  }
  std::array<int8_t, kSlots> slots_;
};

const ExactNameTable& ExactNames() {
  static const ExactNameTable names;
  return names;
}

}  // namespace

std::string_view StatusName(int32_t code) {
  switch (code) {
    case StatusSubmitted: return "Submitted";
    case StatusChecked: return "Checked";
    case StatusIssued: return "Issued";
    default: return "Current";
  }
}

std::string_view SheetSizeName(int32_t code) {
  if (code < kFirstCode || code > kLastSheetSize) code = kDefaultSheetSize;
  return kSheetSizeNames[static_cast<size_t>(code - kFirstCode)];
}

int32_t SheetSizeFromName(std::string_view name) {
  if (name.empty()) return kDefaultSheetSize;
  if (auto exact = ExactNames().Find(name)) return *exact;
  const auto& names = FoldedNames();
  auto it = names.find(text::FoldCase(name));
  return it == names.end() ? kDefaultSheetSize : it->second;
}

}  // namespace qn::DocumentUtilities
