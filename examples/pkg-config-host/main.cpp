// A host that uses the component's messages without showing the window: it
// reads a workgroup message as the component will (the API's XML
// documents), writes one set of it as a message of its own, hands the
// workgroup to the component, and shows how failures reach a host (reports
// to its error service, boxes to its message-box service, a thrown
// qn::Error from the members that forward to the window). With no user at
// hand, it answers the component's message boxes itself.
//
// Usage: pkg-config-host WORKGROUP.xml
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <docmanager/Error.h>
#include <docmanager/ErrorService.h>
#include <docmanager/MessageBox.h>
#include <docmanager/QNDocManager.h>
#include <docmanager/Version.h>
#include <docmanager/Xml.h>

namespace {

class CountingErrorService : public qn::ErrorService {
 public:
  void Log(const qn::LogEntry& entry) override {
    ++reports;
    std::printf("reported: %d %s (%s)\n", entry.Number(), entry.Description().c_str(), entry.Procedure().c_str());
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
  // The message, read as the component reads it: sets hold their documents.
  qn::XmlDocument message = qn::XmlDocument::Parse(text.str());
  if (!message) return 1;
  qn::XmlElement first_set;
  for (qn::XmlElement e = message.DocumentElement().FirstChild(); e; e = e.NextSibling()) {
    if (e.TagName() == "Document") {
      std::printf("document %s rev %s: status %s\n", e.GetAttribute("Name").value_or("").c_str(),
                  e.GetAttribute("RevisionLevel").value_or("").c_str(), e.GetAttribute("Status").value_or("").c_str());
    } else if (e.TagName() == "DocumentSet") {
      if (!first_set) first_set = e;
      const auto documents = e.Children();
      std::printf("set %s: %zu documents\n", e.GetAttribute("Name").value_or("").c_str(), documents.size());
      for (const auto& doc : documents)
        std::printf("  %s (#%s#%s)\n", doc.GetAttribute("Name").value_or("").c_str(),
                    doc.GetAttribute("ServerReference").value_or("").c_str(),
                    doc.GetAttribute("Status").value_or("").c_str());
    }
  }
  // A document-set message of the host's own, as the component's events carry.
  if (first_set) {
    qn::XmlDocument out = qn::XmlDocument::Create();
    qn::XmlElement set = out.AppendElement("DocumentSet");
    for (const auto& [attribute, value] : first_set.Attributes()) set.SetAttribute(attribute, value);
    std::printf("message: %s\n", out.Xml().c_str());
  }

  std::string name = "Plant";
  manager.Name(name);
  qn::Variant workgroup(message);
  manager.LoadWorkgroup(workgroup);
  if (errors->reports != 0) ++failures;

  // A message that does not parse, or a number, is told to the user; the
  // workgroup stays.
  qn::Variant broken(std::string("<Workgroup><Document"));
  manager.LoadWorkgroup(broken);
  qn::Variant number(7);
  manager.LoadWorkgroup(number);
  if (boxes->shown != 2) ++failures;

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
