// The name pattern matcher on any pattern and any name: no crash, and time
// per match that grows no faster than name length times pattern length.
//
// The input is the pattern, a NUL, then the name (a missing NUL: the whole
// input is the pattern and the name is empty).
#include <chrono>
#include <cstdint>
#include <string_view>

#include "browser/NamePattern.h"
#include "fuzz/harness.h"
#include "platform/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string_view pattern = input.substr(0, cut);
  const std::string_view name = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  qn::NamePattern compiled;
  try {
    compiled = qn::NamePattern::Compile(pattern);
  } catch (const qn::Error& e) {
    if (e.Number() != 93) qn::fuzz::Fail("Compile failed with an unexpected error", e.Description());
    return 0;
  }
  // Several calls, so one slow call of the machine does not decide.
  constexpr int kCalls = 4;
  const auto start = std::chrono::steady_clock::now();
  bool first = compiled.Matches(name);
  for (int i = 1; i < kCalls; ++i)
    if (compiled.Matches(name) != first) qn::fuzz::Fail("Matches changed its answer");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A generous bound of the work of name x pattern steps, even instrumented.
  const double steps = static_cast<double>(name.size() + 1) * static_cast<double>(pattern.size() + 1);
  if (seconds / kCalls > 0.05 + steps * 2e-7) qn::fuzz::Fail("Matches is slower than name x pattern");
  return 0;
}
