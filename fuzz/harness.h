// What the fuzz harnesses share: libexpat as the oracle of well-formedness,
// a quiet error service, and a failure that stops the run with a reason.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <expat.h>

#include "platform/ErrorService.h"

namespace qn::fuzz {

// Whether a conforming, namespace-aware parser reads text as UTF-8.
inline bool ExpatAccepts(std::string_view text) {
  XML_Parser parser = XML_ParserCreateNS("UTF-8", '\x01');
  if (!parser) std::abort();
  bool ok = true;
  constexpr size_t kPiece = size_t{1} << 30;
  const char* data = text.data();
  size_t left = text.size();
  do {
    const size_t n = left < kPiece ? left : kPiece;
    left -= n;
    ok = XML_Parse(parser, data, static_cast<int>(n), left == 0) == XML_STATUS_OK;
    data += n;
  } while (ok && left > 0);
  XML_ParserFree(parser);
  return ok;
}

[[noreturn]] inline void Fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "harness: %s\n%.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

class QuietErrorService : public ErrorService {
 public:
  void Log(const LogEntry&) override { ++logs; }
  void Trace(const std::string&) override { ++traces; }
  int logs = 0;
  int traces = 0;
};

}  // namespace qn::fuzz
