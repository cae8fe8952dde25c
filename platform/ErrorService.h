// The outside error service of the host product: one shared object that
// records error reports (Log, nine values) and trace lines (Trace).
//
// The default service writes one readable line per report to standard error.
// A host or a test installs its own with InstallErrorService.
#pragma once

#include "platform/Export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qn {

struct LogEntry {
  std::string source;
  std::string description;
  std::string help_file;
  int32_t help_context = 0;
  int32_t number = 0;
  std::string procedure;
  int32_t style = 48;  // the message-box code of a warning icon
  int32_t value = 0;
  bool flag = false;
};

class QN_API ErrorService {
 public:
  virtual ~ErrorService() = default;
  virtual void Log(const LogEntry& entry) = 0;
  virtual void Trace(const std::string& text) = 0;
};

// Writes each report as one line to standard error.
class QN_API StderrErrorService : public ErrorService {
 public:
  void Log(const LogEntry& entry) override;
  void Trace(const std::string& text) override;
};

// The installed service (the stderr one until something else is installed).
QN_API ErrorService& GetErrorService();
// Installs a service; nullptr brings back the default. Returns the previous one.
QN_API std::shared_ptr<ErrorService> InstallErrorService(std::shared_ptr<ErrorService> service);

// Installs a service for the lifetime of this object (tests, tools).
class QN_API ScopedErrorService {
 public:
  explicit ScopedErrorService(std::shared_ptr<ErrorService> service)
      : previous_(InstallErrorService(std::move(service))) {}
  ~ScopedErrorService() { InstallErrorService(std::move(previous_)); }
  ScopedErrorService(const ScopedErrorService&) = delete;
  ScopedErrorService& operator=(const ScopedErrorService&) = delete;

 private:
  std::shared_ptr<ErrorService> previous_;
};

// A report made directly (not through a trap): help file empty, help context
// 0, style 48, value 0, flag false unless given.
QN_API void LogDirect(std::string_view source, std::string_view description, std::string_view procedure,
               int32_t number = 0, std::string_view help_file = {});

}  // namespace qn
