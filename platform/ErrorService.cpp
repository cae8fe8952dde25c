/*
 * Owns the process-wide error service and the default one that writes to stderr. Reports and
 * traces go through GetErrorService, which creates the default on first use, and the default's
 * lines are cut by BoundedLine before writing. BoundedText gathers long texts piecewise and ends
 * in the same cut.
 */
#include "platform/ErrorService.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qn {

namespace {
std::shared_ptr<ErrorService>& Installed() {
  static std::shared_ptr<ErrorService> service;
  return service;
}
// -1: as the environment says; 0 off; 1 on.
std::atomic<int> default_tracing{-1};

bool TracingFromEnvironment() {
  // The environment is read once, on the first call; later changes to the variable have no effect.
  static const bool on = [] {
    const char* v = std::getenv("QN_DOCMANAGER_TRACE");
    return v && *v && std::strcmp(v, "0") != 0;
  }();
  return on;
}

void WriteLine(const std::string& line) {
  // The newline is added after the cut, so a shortened line still ends properly.
  std::string bounded = BoundedLine(line, StderrErrorService::kMaxLineBytes);
  bounded += '\n';
  std::fwrite(bounded.data(), 1, bounded.size(), stderr);
}

}  // namespace

std::string BoundedLine(std::string_view text, size_t max) { return BoundedLine(text, text.size(), max); }

std::string BoundedLine(std::string_view head, size_t total, size_t max) {
  if (total <= max) return std::string(head.substr(0, total));
  // Forty bytes are set aside for the tail, which needs at most 38 with a 20-digit count. With max
  // 2048 and total 3000, keep is 2008 and the tail reports 992 bytes more.
  size_t keep = std::min(max > 40 ? max - 40 : 0, head.size());
  // Never cut inside a UTF-8 sequence.
  while (keep > 0 && keep < head.size() && (static_cast<unsigned char>(head[keep]) & 0xC0) == 0x80) --keep;
  char tail[64];
  std::snprintf(tail, sizeof tail, " ... (%zu bytes more)", total - keep);
  return std::string(head.substr(0, keep)) + tail;
}

void BoundedText::Append(std::string_view piece) {
  // Counts dropped bytes too, so Text can tell that a cut happened and how large it was.
  total_ += piece.size();
  if (head_.size() < max_) head_.append(piece.substr(0, max_ - head_.size()));
}

void SetDefaultTracing(int on) { default_tracing = on < 0 ? -1 : on ? 1 : 0; }

bool StderrErrorService::Tracing() const {
  int setting = default_tracing.load();
  return setting < 0 ? TracingFromEnvironment() : setting == 1;
}

void StderrErrorService::Log(const LogEntry& e) {
  WriteLine("docmanager: error " + std::to_string(e.number) + " in " + e.procedure + " (" + e.source +
            "): " + e.description);
}

void StderrErrorService::Trace(const std::string& text) {
  if (Tracing()) WriteLine("docmanager: trace: " + text);
}

ErrorService& GetErrorService() {
  auto& service = Installed();
  if (!service) service = std::make_shared<StderrErrorService>();
  return *service;
}

std::shared_ptr<ErrorService> InstallErrorService(std::shared_ptr<ErrorService> service) {
  // May be null when no service was set or used yet; installing that null later brings the default
  // back.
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
