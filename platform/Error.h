// The one error idiom of the component.
//
// A failure is a qn::Error (number, description, source, help file, help
// context; <docmanager/Error.h>, the very type a host catches). The
// standard errors of the boundary come from the factory in namespace
// qn::errors. A procedure that traps wraps its body once in
// qn::Trap(module, procedure, body): a qn::Error (or any std::exception)
// thrown by the body is handed to ReportError and the procedure returns
// normally. qn::IgnoreFailures(body) runs a body "with failures ignored".
#pragma once

#include <docmanager/Error.h>

#include "platform/Export.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace qn {

// The standard errors of the boundary, with their usual numbers and texts.
namespace errors {
inline constexpr int32_t kInvalidArgument = 5;
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kSubscriptOutOfRange = 9;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kInternal = 51;
inline constexpr int32_t kObjectNotSet = 91;
inline constexpr int32_t kInvalidUseOfNull = 94;
inline constexpr int32_t kCannotCreateObject = 429;
inline constexpr int32_t kDuplicateKey = 457;

QN_API Error Make(int32_t number);
inline Error InvalidArgument() { return Make(kInvalidArgument); }
inline Error Overflow() { return Make(kOverflow); }
inline Error SubscriptOutOfRange() { return Make(kSubscriptOutOfRange); }
inline Error TypeMismatch() { return Make(kTypeMismatch); }
inline Error ObjectNotSet() { return Make(kObjectNotSet); }
inline Error InvalidUseOfNull() { return Make(kInvalidUseOfNull); }
inline Error CannotCreateObject() { return Make(kCannotCreateObject); }
inline Error DuplicateKey() { return Make(kDuplicateKey); }
}  // namespace errors

// Turns whatever escaped a body into the error the trap reports.
QN_API Error CurrentError(const std::exception& e);

QN_API void ReportError(std::string_view module, std::string_view procedure, const Error& error,
                 int32_t value = 0, bool flag = false);

// Runs body; a failure is reported under module/procedure and swallowed.
// Returns true when the body ran to its end.
template <class Body>
bool Trap(std::string_view module, std::string_view procedure, Body&& body) {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (const Error& e) {
    ReportError(module, procedure, e);
  } catch (const std::exception& e) {
    ReportError(module, procedure, CurrentError(e));
  }
  return false;
}

// Runs body with failures ignored. Returns true when the body ran to its end.
template <class Body>
bool IgnoreFailures(Body&& body) {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Runs body; a failure is handed to on_error instead of ReportError (for the
// procedures that report a trapped error to the error service directly).
template <class Body, class OnError>
bool TrapWith(Body&& body, OnError&& on_error) {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (const Error& e) {
    on_error(e);
  } catch (const std::exception& e) {
    on_error(CurrentError(e));
  }
  return false;
}

}  // namespace qn
