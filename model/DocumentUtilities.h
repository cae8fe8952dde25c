// The fixed vocabularies of the model: document status names and sheet sizes.
#pragma once

#include "platform/Export.h"

#include <cstdint>
#include <string_view>

namespace qn::DocumentUtilities {

// The status codes a document's Status carries as decimal text.
enum DocumentStatus : int32_t {
  StatusCurrent = 1,
  StatusSubmitted = 2,
  StatusChecked = 3,
  StatusIssued = 4,
};

inline constexpr int32_t kCustomSheetSize = -2;   // size given by SheetHeight/SheetWidth
inline constexpr int32_t kSameAsPrintSetup = -1;
inline constexpr int32_t kDefaultSheetSize = 31;  // "IsoA3Wide"
inline constexpr int32_t kLastSheetSize = 47;     // "IsoQuatroWide"

// "Submitted", "Checked", "Issued" for 2, 3, 4; "Current" for anything else.
QN_API std::string_view StatusName(int32_t code);
// The name of a sheet-size code; "IsoA3Wide" for a code outside the table.
QN_API std::string_view SheetSizeName(int32_t code);
// The code of a sheet-size name, compared without regard to letter case;
// 31 for an empty or unknown name.
QN_API int32_t SheetSizeFromName(std::string_view name);

}  // namespace qn::DocumentUtilities
