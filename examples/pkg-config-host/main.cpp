// A host that uses the component's model and messages without showing the
// window: it loads a workgroup message, lists what the component read,
// writes one set back as its message, and shows how failures reach a host
// (reports to its error service; a thrown qn::Error from the members that
// forward to the window). With no user at hand, it answers the component's
// message boxes itself.
//
// Usage: pkg-config-host WORKGROUP.xml
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <docmanager/component/DocManagerVersion.h>
#include <docmanager/component/QNDocManager.h>
#include <docmanager/model/DocumentUtilities.h>
#include <docmanager/model/QNWorkgroupElement.h>
#include <docmanager/platform/Error.h>
#include <docmanager/platform/ErrorService.h>
#include <docmanager/platform/MessageBox.h>
#include <docmanager/platform/xml.h>

namespace {

class CountingErrorService : public qn::ErrorService {
 public:
  void Log(const qn::LogEntry& entry) override {
    ++reports;
    std::printf("reported: %d %s (%s)\n", entry.number, entry.description.c_str(), entry.procedure.c_str());
  }
  void Trace(const std::string&) override {}
  int reports = 0;
};

// Answers every box with its first button, as a batch host would.
class AnsweringBoxes : public qn::MessageBoxService {
 public:
  int32_t ShowMessageBox(const std::string& prompt, int32_t buttons, const std::string& title) override {
    std::printf("box \"%s\": %s\n", title.c_str(), prompt.c_str());
    ++shown;
    return qn::mb::FirstButton(buttons);
  }
  int shown = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pkg-config-host WORKGROUP.xml\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "pkg-config-host: cannot read %s\n", argv[1]);
    return 2;
  }
  // The library it runs with, and the headers it was built against.
  std::printf("docmanager %s (built against %s)\n", qn_docmanager_version(), QN_DOCMANAGER_VERSION);
  if (qn_docmanager_version_number() / 10000 != QN_DOCMANAGER_VERSION_MAJOR) return 1;
  auto errors = std::make_shared<CountingErrorService>();
  qn::ScopedErrorService scope(errors);
  int failures = 0;

  qn::QNDocManager manager;
  // After the component: it installs its window platform's boxes.
  auto boxes = std::make_shared<AnsweringBoxes>();
  qn::InstallMessageBoxService(boxes);
  std::string name = "Plant";
  manager.Name(name);
  qn::Variant message(text.str());
  manager.LoadWorkgroup(message);
  auto workgroup = manager.Workgroup();
  if (!workgroup) return 1;

  for (const auto& doc : *workgroup->Documents())
    std::printf("document %s rev %s: %s\n", doc->Name().c_str(), doc->Revision().c_str(),
                std::string(qn::DocumentUtilities::StatusName(std::stoi(doc->Status()))).c_str());
  for (const auto& set : *workgroup->DocumentSets()) {
    std::printf("set %s: %d documents\n", set->Name().c_str(), set->Documents()->Count());
    for (const auto& doc : *set->Documents()) std::printf("  %s (%s)\n", doc->Name().c_str(), doc->Key().c_str());
  }

  // Keys compare without regard to case.
  if (auto first = workgroup->DocumentSets()->Item(qn::Variant(1))) {
    std::string key = first->Key();
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!workgroup->DocumentSets()->Find(key)) ++failures;
    qn::Variant out(qn::xml::Document::Create());
    first->WriteState(out, true);
    std::printf("message: %s\n", out.ObjectAs<qn::xml::Document>()->Xml().c_str());
  }

  // Expected conditions, such as a key already present, go to the error
  // service.
  if (workgroup->Documents()->Add("D-1001", "1") || errors->reports != 1) ++failures;

  // A message that does not parse is told to the user; the workgroup stays.
  qn::Variant broken(std::string("<Workgroup><Document"));
  manager.LoadWorkgroup(broken);
  if (boxes->shown != 1 || manager.Workgroup() != workgroup) ++failures;

  // Without a window the forwarding members throw.
  manager.UnloadForm();
  try {
    manager.DocNameFilter();
    ++failures;
  } catch (const qn::Error& e) {
    std::printf("thrown: %d %s\n", e.Number(), e.Description().c_str());
  }
  return failures == 0 ? 0 : 1;
}
