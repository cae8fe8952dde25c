// The error service of the host product: one object for the process that
// records the component's error reports (Log: source, description, help
// file, help context, number, procedure, style, value, flag) and its trace
// lines (Trace). Until a host installs its own, each report is one line on
// standard error.
#pragma once

#include <docmanager/Export.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qn::api {

namespace detail {
struct Access;
}

// One report, as the component made it.
class QN_API LogEntry {
 public:
  LogEntry(const LogEntry& other);
  LogEntry& operator=(const LogEntry& other);
  ~LogEntry();

  const std::string& Source() const;
  const std::string& Description() const;
  const std::string& HelpFile() const;
  int32_t HelpContext() const;
  int32_t Number() const;
  // Where it happened: "QNDocManager::Display", "QNDocManagerEvents.OpenDocument", ...
  const std::string& Procedure() const;
  // The message-box code of its icon (48, a warning, unless said otherwise).
  int32_t Style() const;
  int32_t Value() const;
  bool Flag() const;

 private:
  friend struct detail::Access;
  LogEntry();
  struct Data;
  Data* d_;
};

class QN_API ErrorService {
 public:
  virtual ~ErrorService();
  virtual void Log(const LogEntry& entry) = 0;
  virtual void Trace(const std::string& text) = 0;
  // Whether trace lines are wanted at all (the component asks before it
  // builds a costly one). Every one is, unless this answers false.
  virtual bool Tracing() const;
};

// Installs the process's error service; nullptr brings back the default.
QN_API void InstallErrorService(std::shared_ptr<ErrorService> service);

// Installs a service for the lifetime of this object, then puts back the
// one before.
class QN_API ScopedErrorService {
 public:
  explicit ScopedErrorService(std::shared_ptr<ErrorService> service);
  ~ScopedErrorService();
  ScopedErrorService(const ScopedErrorService&) = delete;
  ScopedErrorService& operator=(const ScopedErrorService&) = delete;

 private:
  struct Data;
  Data* d_;
};

}  // namespace qn::api

#ifndef QN_DOCMANAGER_INTERNAL
namespace qn {
using api::ErrorService;
using api::InstallErrorService;
using api::LogEntry;
using api::ScopedErrorService;
}
#endif
