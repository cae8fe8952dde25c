#include "platform/ErrorService.h"

#include <cstdio>

namespace qn {

namespace {
std::shared_ptr<ErrorService>& Installed() {
  static std::shared_ptr<ErrorService> service;
  return service;
}
}  // namespace

void StderrErrorService::Log(const LogEntry& e) {
  std::fprintf(stderr, "docmanager: error %d in %s (%s): %s\n", e.number, e.procedure.c_str(),
               e.source.c_str(), e.description.c_str());
}

void StderrErrorService::Trace(const std::string& text) {
  std::fprintf(stderr, "docmanager: trace: %s\n", text.c_str());
}

ErrorService& GetErrorService() {
  auto& service = Installed();
  if (!service) service = std::make_shared<StderrErrorService>();
  return *service;
}

std::shared_ptr<ErrorService> InstallErrorService(std::shared_ptr<ErrorService> service) {
  auto previous = std::move(Installed());
  Installed() = std::move(service);
  return previous;
}

void LogDirect(std::string_view source, std::string_view description, std::string_view procedure,
               int32_t number, std::string_view help_file) {
  LogEntry entry;
  entry.source = std::string(source);
  entry.description = std::string(description);
  entry.help_file = std::string(help_file);
  entry.number = number;
  entry.procedure = std::string(procedure);
  GetErrorService().Log(entry);
}

}  // namespace qn
