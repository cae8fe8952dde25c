// The API's error service: a host's service sits behind the library's as an
// adapter, and each report reaches it as an API LogEntry.
#include "component/internal/Access.h"

#include <utility>

namespace qn::api {

// Holds the library's entry by value, so each API entry owns its own copy and copies never share
// state.
struct LogEntry::Data {
  qn::LogEntry entry;
};

LogEntry::LogEntry() : d_(new Data{}) {}
LogEntry::LogEntry(const LogEntry& other) : d_(new Data(*other.d_)) {}
LogEntry& LogEntry::operator=(const LogEntry& other) {
  if (this != &other) d_->entry = other.d_->entry;
  return *this;
}
LogEntry::~LogEntry() { delete d_; }

// Copies the entry, so a host may keep what it was given after Log returns.
api::LogEntry detail::Access::Wrap(const qn::LogEntry& entry) {
  api::LogEntry out;
  out.d_->entry = entry;
  return out;
}

const std::string& LogEntry::Source() const { return d_->entry.source; }
const std::string& LogEntry::Description() const { return d_->entry.description; }
const std::string& LogEntry::HelpFile() const { return d_->entry.help_file; }
int32_t LogEntry::HelpContext() const { return d_->entry.help_context; }
int32_t LogEntry::Number() const { return d_->entry.number; }
const std::string& LogEntry::Procedure() const { return d_->entry.procedure; }
int32_t LogEntry::Style() const { return d_->entry.style; }
int32_t LogEntry::Value() const { return d_->entry.value; }
bool LogEntry::Flag() const { return d_->entry.flag; }

ErrorService::~ErrorService() = default;
// The default for a host that does not override it: traces are wanted.
bool ErrorService::Tracing() const { return true; }

namespace {

// Shares ownership of the host's service, which therefore lives at least as long as this adapter.
class HostErrorService : public qn::ErrorService {
 public:
  explicit HostErrorService(std::shared_ptr<api::ErrorService> host) : host_(std::move(host)) {}
  void Log(const qn::LogEntry& entry) override { host_->Log(detail::Access::Wrap(entry)); }
  void Trace(const std::string& text) override { host_->Trace(text); }
  bool Tracing() const override { return host_->Tracing(); }

 private:
  std::shared_ptr<api::ErrorService> host_;
};

std::shared_ptr<qn::ErrorService> Adapt(std::shared_ptr<api::ErrorService> service) {
  // Null stays null; an adapter around it would pass the library's own null check and then call
  // through a null pointer.
  if (!service) return nullptr;
  return std::make_shared<HostErrorService>(std::move(service));
}

}  // namespace

void InstallErrorService(std::shared_ptr<api::ErrorService> service) {
  // The qn:: is needed: the function of the same name in this namespace would otherwise be found
  // instead. The previous service it returns is dropped here.
  qn::InstallErrorService(Adapt(std::move(service)));
}

struct ScopedErrorService::Data {
  std::shared_ptr<qn::ErrorService> previous;
};

ScopedErrorService::ScopedErrorService(std::shared_ptr<api::ErrorService> service)
    : d_(new Data{qn::InstallErrorService(Adapt(std::move(service)))}) {}
// Puts back what was installed at construction, so scopes must end in reverse order. If A is
// opened before B but ends first, B's end reinstalls A's service.
ScopedErrorService::~ScopedErrorService() {
  qn::InstallErrorService(std::move(d_->previous));
  delete d_;
}

}  // namespace qn::api
