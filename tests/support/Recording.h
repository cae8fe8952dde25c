// Helpers shared by the tests: an error service that keeps every report and
// trace line, and the number of the qn::Error a body throws.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/ErrorService.h"

namespace qn::testing {

class RecordingErrorService : public ErrorService {
 public:
  void Log(const LogEntry& entry) override { logs.push_back(entry); }
  void Trace(const std::string& text) override { traces.push_back(text); }
  std::vector<LogEntry> logs;
  std::vector<std::string> traces;
};

// The number of the error body throws, or 0 when it throws none.
inline int ErrorNumberOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

}  // namespace qn::testing
