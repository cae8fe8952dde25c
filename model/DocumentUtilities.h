// The fixed vocabularies of the model: document statuses and the steps
// between them, the keys of documents and sets, and sheet sizes.
#pragma once

#include "platform/Export.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qn::DocumentUtilities {

// Whom a document's privileges let do something to it in the window: what
// the window offers (the host still decides).
enum class Permission : uint8_t {
  Anyone,
  Author,          // CanAuthor
  AuthorAndWrite,  // CanAuthor and CanWrite
  Checker,         // CanCheck
  Issuer,          // CanIssue
  Nobody,
};

// The one table of the statuses a document's Status carries as decimal
// text, in code order from 1: X(name, code, who may rename a document of the
// status, who may delete it). A Current document is still being written, so
// changing it needs write access; an issued one stays. The enum and
// kStatuses below are made from it; scripts/check-vocabulary holds the
// Python module's Status to it.
#define QN_DOCUMENT_STATUSES(X)                   \
  X(Current, 1, AuthorAndWrite, AuthorAndWrite) \
  X(Submitted, 2, Author, Author)               \
  X(Checked, 3, Author, Author)                 \
  X(Issued, 4, Author, Nobody)

enum DocumentStatus : int32_t {
#define QN_STATUS_ENUMERATOR(name, code, rename, remove) Status##name = code,
  QN_DOCUMENT_STATUSES(QN_STATUS_ENUMERATOR)
#undef QN_STATUS_ENUMERATOR
};

inline constexpr int32_t kCustomSheetSize = -2;   // size given by SheetHeight/SheetWidth
inline constexpr int32_t kSameAsPrintSetup = -1;
inline constexpr int32_t kDefaultSheetSize = 31;  // "IsoA3Wide"
inline constexpr int32_t kLastSheetSize = 47;     // "IsoQuatroWide"

struct StatusInfo {
  int32_t code;
  std::string_view name;
  Permission rename;
  Permission remove;
};
inline constexpr auto kStatuses = std::to_array<StatusInfo>({
#define QN_STATUS_INFO(name, code, rename, remove) {code, #name, Permission::rename, Permission::remove},
    QN_DOCUMENT_STATUSES(QN_STATUS_INFO)
#undef QN_STATUS_INFO
});
// The row of a status code in kStatuses; 0, Current's, for a code outside
// the table (the name such a status is shown and filtered by).
constexpr size_t StatusIndex(int32_t code) {
  return code >= 1 && code <= static_cast<int32_t>(kStatuses.size()) ? static_cast<size_t>(code) - 1 : 0;
}
// What a code no status has stands for: it is shown as "Current", and its
// documents are renamed and deleted by their author.
inline constexpr StatusInfo kOtherStatus = {0, kStatuses[0].name, Permission::Author, Permission::Author};
// The status of a code; kOtherStatus for a code outside the table.
constexpr const StatusInfo& StatusOf(int32_t code) {
  for (const StatusInfo& info : kStatuses)
    if (info.code == code) return info;
  return kOtherStatus;
}

// The steps a document's status takes, each asked for by the event of the
// same name + "Document" (SubmitDocument, ...): the one table of them, with
// whom the window offers the step to when one document is selected.
enum class StatusStep : uint8_t { Submit, Check, Issue, Withdraw };
struct StatusStepInfo {
  StatusStep step;
  std::string_view name;
  std::array<int32_t, 2> from;  // the statuses it starts from (0: none)
  int32_t to;
  Permission who;
};
inline constexpr auto kStatusSteps = std::to_array<StatusStepInfo>({
    {StatusStep::Submit, "Submit", {StatusCurrent, 0}, StatusSubmitted, Permission::AuthorAndWrite},
    {StatusStep::Check, "Check", {StatusSubmitted, 0}, StatusChecked, Permission::Checker},
    {StatusStep::Issue, "Issue", {StatusChecked, 0}, StatusIssued, Permission::Issuer},
    {StatusStep::Withdraw, "Withdraw", {StatusSubmitted, StatusChecked}, StatusCurrent, Permission::Anyone},
});
// The status step leads to from status, or 0 when it does not start there.
constexpr int32_t StepTarget(StatusStep step, int32_t status) {
  for (const StatusStepInfo& info : kStatusSteps)
    if (info.step == step) return status != 0 && (info.from[0] == status || info.from[1] == status) ? info.to : 0;
  return 0;
}

// The name of a status code; "Current" for a code outside the table.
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
