/*
 * Keeps one process-wide locale id and one replaceable sink that receives debug text.
 */
#include "platform/system.h"

namespace qn::sys {

namespace {
int32_t g_lcid = kLocaleEnglishUS;
// Built on first call, so static initializers in other files can use it.
DebugSink& Sink() {
  static DebugSink sink;
  return sink;
}
}  // namespace

int32_t GetSystemDefaultLCID() { return g_lcid; }
void SetSystemDefaultLCID(int32_t lcid) { g_lcid = lcid; }

void OutputDebugString(std::string_view text) {
  if (auto& sink = Sink()) sink(text);
}

DebugSink InstallDebugSink(DebugSink sink) {
  auto previous = std::move(Sink());
  Sink() = std::move(sink);
  return previous;
}

}  // namespace qn::sys
