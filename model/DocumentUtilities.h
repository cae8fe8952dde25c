// The fixed vocabularies of the model: document statuses and the steps
// between them, the keys of documents and sets, and sheet sizes.
#pragma once

#include "platform/Export.h"

#include <array>
#include <cstdint>
#include <string>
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

// The one table of statuses: code and name, in code order from 1.
struct StatusInfo {
  int32_t code;
  std::string_view name;
};
inline constexpr std::array<StatusInfo, 4> kStatuses = {{
    {StatusCurrent, "Current"},
    {StatusSubmitted, "Submitted"},
    {StatusChecked, "Checked"},
    {StatusIssued, "Issued"},
}};

// The steps a document's status takes, each asked for by the event of the
// same name + "Document" (SubmitDocument, ...): the one table of them.
enum class StatusStep : uint8_t { Submit, Check, Issue, Withdraw };
struct StatusStepInfo {
  StatusStep step;
  std::string_view name;
  std::array<int32_t, 2> from;  // the statuses it starts from (0: none)
  int32_t to;
};
inline constexpr std::array<StatusStepInfo, 4> kStatusSteps = {{
    {StatusStep::Submit, "Submit", {StatusCurrent, 0}, StatusSubmitted},
    {StatusStep::Check, "Check", {StatusSubmitted, 0}, StatusChecked},
    {StatusStep::Issue, "Issue", {StatusChecked, 0}, StatusIssued},
    {StatusStep::Withdraw, "Withdraw", {StatusSubmitted, StatusChecked}, StatusCurrent},
}};
// The status step leads to from status, or 0 when it does not start there.
constexpr int32_t StepTarget(StatusStep step, int32_t status) {
  for (const StatusStepInfo& info : kStatusSteps)
    if (info.step == step) return status != 0 && (info.from[0] == status || info.from[1] == status) ? info.to : 0;
  return 0;
}

// "Submitted", "Checked", "Issued" for 2, 3, 4; "Current" for anything else.
QN_API std::string_view StatusName(int32_t code);

// The keys of the model's collections and of the window's rows and Look-in
// entries: a document's "#" + ServerReference + "#" + Status, a set's
// "#" + ServerReference. Every key is made here.
inline void AppendDocumentKey(std::string& out, std::string_view reference, std::string_view status) {
  out.reserve(out.size() + reference.size() + status.size() + 2);
  out += '#';
  out += reference;
  out += '#';
  out += status;
}
inline std::string DocumentKey(std::string_view reference, std::string_view status) {
  std::string key;
  AppendDocumentKey(key, reference, status);
  return key;
}
inline std::string DocumentSetKey(std::string_view reference) {
  std::string key;
  key.reserve(reference.size() + 1);
  key += '#';
  key += reference;
  return key;
}
// The name of a sheet-size code; "IsoA3Wide" for a code outside the table.
QN_API std::string_view SheetSizeName(int32_t code);
// The code of a sheet-size name, compared without regard to letter case;
// 31 for an empty or unknown name.
QN_API int32_t SheetSizeFromName(std::string_view name);

}  // namespace qn::DocumentUtilities
