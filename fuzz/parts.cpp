// A message as text, read a child of the root at a time, against the same
// message parsed whole into a document and read from there.
//
// For every input the two must agree exactly: both refuse with the same
// line, column and reason (and the same format box), or both accept with
// the same read result, the same written message and the same reports and
// boxes; the host's document is left as it was, and the acceptance hook
// runs exactly once for an accepted message and never for a refused one.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "model/WorkgroupLoader.h"
#include "platform/ErrorService.h"
#include "platform/MessageBox.h"
#include "platform/Variant.h"
#include "platform/xml.h"

namespace {

namespace loader = qn::WorkgroupLoader;

// Every report, trace line and box, in the order they came.
class Recorder : public qn::ErrorService, public qn::MessageBoxService {
 public:
  void Log(const qn::LogEntry& e) override {
    lines.push_back("log:" + e.source + "|" + e.description + "|" + e.help_file + "|" +
                    std::to_string(e.help_context) + "|" + std::to_string(e.number) + "|" + e.procedure +
                    "|" + std::to_string(e.style) + "|" + std::to_string(e.value) + "|" +
                    std::to_string(e.flag));
  }
  void Trace(const std::string& text) override { lines.push_back("trace:" + text); }
  int32_t ShowMessageBox(const std::string& prompt, int32_t buttons, const std::string& title) override {
    lines.push_back("box:" + prompt + "|" + std::to_string(buttons) + "|" + title);
    return qn::mb::FirstButton(buttons);
  }
  std::vector<std::string> lines;
};

struct Outcome {
  bool refused = false;
  std::optional<loader::ParseFailure> failure;
  bool read = false;
  std::string written;
  std::vector<std::string> reports;
  int accepted = 0;
};

Outcome Read(const qn::Variant& message, Recorder& recorder) {
  recorder.lines.clear();
  Outcome o;
  auto loaded = loader::Load(message, "Fuzz", true, [&] { ++o.accepted; });
  o.refused = !loaded.workgroup;
  o.failure = loaded.parse_failure;
  if (loaded.workgroup) {
    o.read = loaded.read;
    auto out = qn::xml::Document::Create();
    qn::Variant target(out);
    loaded.workgroup->WriteState(target, true);
    o.written = out->Xml();
  }
  o.reports = recorder.lines;
  return o;
}

std::string Account(const Outcome& o) {
  std::string s = o.refused ? "refused" : "accepted";
  if (o.failure) s += " at " + o.failure->Text();
  s += "\nread " + std::to_string(o.read) + ", accepted hook " + std::to_string(o.accepted) + "\n" + o.written;
  for (const auto& r : o.reports) s += "\n" + r;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  static const auto recorder = std::make_shared<Recorder>();
  qn::ScopedErrorService errors(recorder);
  static const auto boxes = qn::InstallMessageBoxService(recorder);

  const Outcome in_parts = Read(qn::Variant(text), *recorder);
  auto doc = qn::xml::Document::Create();
  if (!doc->LoadXml(text)) {
    // Refused as the whole parse refuses it, at the same place, with the format box.
    const loader::ParseFailure whole{doc->ParseErrorLine(), doc->ParseErrorColumn(), doc->ParseErrorReason()};
    recorder->lines.clear();
    std::optional<loader::ParseFailure> failure;
    if (loader::MessageDocument(qn::Variant(text), &failure)) qn::fuzz::Fail("MessageDocument took what LoadXml refuses", text);
    const bool same = in_parts.refused && in_parts.accepted == 0 && in_parts.failure && failure &&
                      in_parts.failure->Text() == whole.Text() && failure->Text() == whole.Text() &&
                      in_parts.reports == recorder->lines && !in_parts.reports.empty();
    if (!same) qn::fuzz::Fail("the text read in parts is not refused as the whole parse refuses it",
                              text + "\n--- whole: " + whole.Text() + "\n--- in parts: " + Account(in_parts));
    return 0;
  }
  const std::string before = doc->Xml();
  const Outcome whole = Read(qn::Variant(doc), *recorder);
  if (doc->Xml() != before) qn::fuzz::Fail("reading the host's document changed it", text);
  if (whole.refused || whole.failure || whole.accepted != 1)
    qn::fuzz::Fail("a parsed document was refused", text + "\n" + Account(whole));
  if (in_parts.refused || in_parts.failure || in_parts.accepted != 1 || in_parts.read != whole.read ||
      in_parts.written != whole.written || in_parts.reports != whole.reports)
    qn::fuzz::Fail("the text read in parts differs from its document read whole",
                   text + "\n--- whole: " + Account(whole) + "\n--- in parts: " + Account(in_parts));
  return 0;
}
