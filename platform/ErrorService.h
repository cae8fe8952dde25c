// The outside error service of the host product: one shared object that
// records error reports (Log, nine values) and trace lines (Trace).
//
// The default service writes one readable line per report to standard error,
// each at most kMaxLineBytes long; it writes trace lines only when asked to
// (SetDefaultTracing, or QN_DOCMANAGER_TRACE set to anything but "" or "0").
// A host or a test installs its own with InstallErrorService; a service of
// its own takes every trace line unless it answers false to Tracing.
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
  // Whether trace lines are wanted at all: code whose trace line is costly
  // to build asks first.
  virtual bool Tracing() const { return true; }
};

// Writes each report as one line to standard error.
class QN_API StderrErrorService : public ErrorService {
 public:
  static constexpr size_t kMaxLineBytes = 2048;
  void Log(const LogEntry& entry) override;
  void Trace(const std::string& text) override;
  bool Tracing() const override;
};

// The longest text the component hands to any error service, the host's
// own included: a trace line, or one text of a report. Longer ones are cut
// as BoundedLine cuts, so what a service keeps stays small whatever the
// data; the default service's line, its prefix and such a text, stays
// within kMaxLineBytes.
inline constexpr size_t kMaxServiceText = 2000;

// Turns the default service's trace lines on (1) or off (0) for the process,
// or back to what QN_DOCMANAGER_TRACE says (-1).
QN_API void SetDefaultTracing(int on);
// text cut to at most max bytes (at a UTF-8 character boundary), the cut
// part named by its size.
QN_API std::string BoundedLine(std::string_view text, size_t max);
// The same for a text of which only the beginning, head (at least max bytes
// of it when it is longer), was kept, total bytes in all.
QN_API std::string BoundedLine(std::string_view head, size_t total, size_t max);

// A text for an error service built piece by piece, keeping only what
// BoundedLine keeps of the whole: however long the whole, it holds at most
// max bytes.
class QN_API BoundedText {
 public:
  explicit BoundedText(size_t max = kMaxServiceText) : max_(max) {}
  void Append(std::string_view piece);
  size_t Total() const { return total_; }
  std::string Text() const { return BoundedLine(head_, total_, max_); }

 private:
  size_t max_;
  size_t total_ = 0;
  std::string head_;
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
