// A message as text, read as a host's text is read (the model built from
// the one-pass scan's events when the text lies in the common subset, else
// from libexpat's), against the same text read from libexpat's events only,
// and against the message parsed whole into a document and read from a walk
// over its tree.
//
// For every input the three must agree exactly: all refuse with the same
// line, column and reason (and the same format box), or all accept with
// the same read result, the same workgroup (every field of every document
// and set, the keys, the written message) and the same reports and boxes;
// the host's document is left as it was, and the acceptance hook runs
// exactly once for an accepted message and never for a refused one.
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
#include "tests/support/ModelView.h"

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

template <class LoadFn>
Outcome Read(const qn::Variant& message, Recorder& recorder, LoadFn load) {
  recorder.lines.clear();
  Outcome o;
  auto loaded = load(message, "Fuzz", true, [&] { ++o.accepted; });
  o.refused = !loaded.workgroup;
  o.failure = loaded.parse_failure;
  if (loaded.workgroup) {
    o.read = loaded.read;
    o.written = qn::testing::WorkgroupView(*loaded.workgroup);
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

  const Outcome direct = Read(qn::Variant(text), *recorder, loader::Load);
  const Outcome in_parts = Read(qn::Variant(text), *recorder, loader::LoadGenerally);
  auto same_outcome = [](const Outcome& a, const Outcome& b) {
    return a.refused == b.refused && a.accepted == b.accepted && a.read == b.read && a.written == b.written &&
           a.reports == b.reports && a.failure.has_value() == b.failure.has_value() &&
           (!a.failure || a.failure->Text() == b.failure->Text());
  };
  if (!same_outcome(direct, in_parts))
    qn::fuzz::Fail("the text read as given differs from the text read from libexpat's events",
                   text + "\n--- as given: " + Account(direct) + "\n--- libexpat: " + Account(in_parts));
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
    if (!same) qn::fuzz::Fail("the text read from libexpat's events is not refused as the whole parse refuses it",
                              text + "\n--- whole: " + whole.Text() + "\n--- libexpat: " + Account(in_parts));
    return 0;
  }
  const std::string before = doc->Xml();
  const Outcome whole = Read(qn::Variant(doc), *recorder, loader::Load);
  if (doc->Xml() != before) qn::fuzz::Fail("reading the host's document changed it", text);
  if (whole.refused || whole.failure || whole.accepted != 1)
    qn::fuzz::Fail("a parsed document was refused", text + "\n" + Account(whole));
  if (in_parts.refused || in_parts.failure || in_parts.accepted != 1 || in_parts.read != whole.read ||
      in_parts.written != whole.written || in_parts.reports != whole.reports)
    qn::fuzz::Fail("the text read from libexpat's events differs from its document read whole",
                   text + "\n--- whole: " + Account(whole) + "\n--- libexpat: " + Account(in_parts));
  return 0;
}
