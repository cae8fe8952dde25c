/*
 * Carries a failure as a number with its texts, from the throw to the log. Make builds an error
 * from a number and its standard text, CurrentError turns a caught exception into such an error,
 * and ReportError copies one into a LogEntry for the error service. An Error owns its Data through
 * one pointer; a null pointer, as move construction leaves behind, reads as number 0 with empty
 * texts.
 */
#include "platform/Error.h"

#include <new>
#include <string>
#include <utility>

#include "platform/ErrorService.h"

namespace qn {

// The error's texts live apart from it, so that its layout is one pointer
// whatever it carries. A moved-from error reads as empty.
struct Error::Data {
  int32_t number;
  std::string description;
  std::string source;
  std::string help_file;
  int32_t help_context;
};

namespace {
// The accessors return references, so an error without Data needs a string that outlives the call.
const std::string& Empty() {
  static const std::string empty;
  return empty;
}
}  // namespace

Error::Error(int32_t number, std::string description, std::string source, std::string help_file,
             int32_t help_context)
    : d_(new Data{number, std::move(description), std::move(source), std::move(help_file), help_context}) {}
Error::Error(const Error& other) : std::exception(other), d_(other.d_ ? new Data(*other.d_) : nullptr) {}
Error::Error(Error&& other) noexcept : std::exception(other), d_(std::exchange(other.d_, nullptr)) {}
Error& Error::operator=(const Error& other) {
  if (this != &other) {
    // Copied before the old Data is deleted: if the allocation throws, this error keeps what it
    // had.
    Data* copy = other.d_ ? new Data(*other.d_) : nullptr;
    delete d_;
    d_ = copy;
  }
  return *this;
}
Error& Error::operator=(Error&& other) noexcept {
  // The old Data goes to other, which frees it when destroyed; nothing is allocated, so noexcept
  // holds.
  std::swap(d_, other.d_);
  return *this;
}
Error::~Error() { delete d_; }

int32_t Error::Number() const noexcept { return d_ ? d_->number : 0; }
const std::string& Error::Description() const noexcept { return d_ ? d_->description : Empty(); }
const std::string& Error::Source() const noexcept { return d_ ? d_->source : Empty(); }
const std::string& Error::HelpFile() const noexcept { return d_ ? d_->help_file : Empty(); }
int32_t Error::HelpContext() const noexcept { return d_ ? d_->help_context : 0; }
const char* Error::what() const noexcept { return Description().c_str(); }

namespace errors {
Error Make(int32_t number) {
  const char* text = "Application-defined or object-defined error";
  // A number with no case here is kept and gets the general text above.
  switch (number) {
    case kInvalidArgument: text = "Invalid procedure call or argument"; break;
    case kOverflow: text = "Overflow"; break;
    case kSubscriptOutOfRange: text = "Subscript out of range"; break;
    case kTypeMismatch: text = "Type mismatch"; break;
    case kInternal: text = "Internal error"; break;
    case kObjectNotSet: text = "Object variable or With block variable not set"; break;
    case kInvalidUseOfNull: text = "Invalid use of Null"; break;
    case kCannotCreateObject: text = "ActiveX component can't create object"; break;
    case kDuplicateKey: text = "This key is already associated with an element of this collection"; break;
    default: break;
  }
  return Error(number, text);
}
}  // namespace errors

Error CurrentError(const std::exception& e) {
  if (auto* error = dynamic_cast<const Error*>(&e)) return *error;
  // Tested before the fallback, which would report exhausted memory as kInternal.
  if (dynamic_cast<const std::bad_alloc*>(&e)) return Error(7, "Out of memory");
  return Error(errors::kInternal, e.what());
}

void ReportError(std::string_view module, std::string_view procedure, const Error& error,
                 int32_t value, bool flag) {
  LogEntry entry;
  // error.Source() is not logged; the entry names the module instead: module "Forms" gives
  // "projDocManager.Forms".
  entry.source = "projDocManager." + std::string(module);
  entry.description = error.Description();
  entry.help_file = error.HelpFile();
  entry.help_context = error.HelpContext();
  entry.number = error.Number();
  entry.procedure = std::string(procedure);
  entry.style = 48;
  entry.value = value;
  entry.flag = flag;
  GetErrorService().Log(entry);
}

}  // namespace qn
