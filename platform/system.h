// Stand-ins for the two system calls the component makes: the system's
// default locale identifier and the debugger's trace output.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qn::sys {

inline constexpr int32_t kLocaleEnglishUS = 1033;
inline constexpr int32_t kLocaleJapanese = 1041;

// The system's default locale id (1033 unless a host or test sets another).
int32_t GetSystemDefaultLCID();
void SetSystemDefaultLCID(int32_t lcid);

// Writes text to the debug output. It goes to the installed sink; by
// default it is dropped, as it is on a system without a debugger attached.
void OutputDebugString(std::string_view text);
using DebugSink = std::function<void(std::string_view)>;
// Returns the previous sink; an empty sink drops the output.
DebugSink InstallDebugSink(DebugSink sink);

}  // namespace qn::sys
