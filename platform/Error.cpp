/*
 * Turns error numbers and caught exceptions into Error values and passes them to the installed
 * error service as log entries. The trap templates call CurrentError for exceptions of other
 * types, then ReportError.
 */
#include "platform/Error.h"

#include <new>

#include "platform/ErrorService.h"

namespace qn {

namespace errors {
Error Make(int32_t number) {
  // A number without a case below keeps this text but still carries its own number.
  const char* text = "Application-defined or object-defined error";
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
  // Tested first, so an Error caught through its base keeps its number and help data instead of
  // becoming an internal error.
  if (auto* error = dynamic_cast<const Error*>(&e)) return *error;
  if (dynamic_cast<const std::bad_alloc*>(&e)) return Error(7, "Out of memory");
  return Error(errors::kInternal, e.what());
}

void ReportError(std::string_view module, std::string_view procedure, const Error& error,
                 int32_t value, bool flag) {
  LogEntry entry;
  // The logged source is built from module; the error's own Source() is not used here.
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
