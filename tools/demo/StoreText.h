// Texts and rules both store engines share: status names, quoting, the
// words of a refusal and of a conflict.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"
#include "tools/demo/DemoStore.h"

namespace qn::demo::text {

std::string StatusName(int32_t status);
inline std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

[[noreturn]] inline void Refuse(std::string text) {
  throw Error(kStepRefused, std::move(text), std::string(kStoreSource));
}

// A moment as the store keeps it (UTC, 2027-01-04T09:18:41Z) in the user's
// local time and format (LC_TIME); other text as it is.
std::string LocalTime(std::string_view stamp);
// message with every " at " + stamp in it so (a server's refusals and
// conflicts carry the stamps the store keeps).
std::string WithLocalTimes(std::string_view message);

// what (a quoted name) changed since the window showed it.
[[noreturn]] void Conflict(std::string_view what, std::string_view deed, std::string_view who, std::string_view when);

// A request naming more than kMaxRequestRows rows.
inline std::string TooManyRows() {
  return "A request can name at most " + std::to_string(kMaxRequestRows) + " documents. Nothing was changed.";
}

// The status a step leads to from status, or 0 when it does not apply.
int32_t StepTarget(StatusStep step, int32_t status);

// The sample workgroup a new store is seeded with, in the order its rows
// are made (so both engines hand out the same references).
struct SampleDocument {
  std::string name;
  std::string revision;
  int32_t status = 1;
  std::string diagram_class;
  std::string sheet_size;
  double sheet_height = 0;
  double sheet_width = 0;
  int32_t case_id = -1;
  bool read_only = false;
};
struct SampleSet {
  std::string name;  // empty: the documents directly in the workgroup
  std::vector<SampleDocument> documents;
};
struct Sample {
  std::string workgroup;
  std::vector<DiagramType> types;
  std::vector<ProcessCase> cases;
  std::vector<SampleSet> sets;  // the loose documents last
};
const Sample& SampleWorkgroup();

}  // namespace qn::demo::text
