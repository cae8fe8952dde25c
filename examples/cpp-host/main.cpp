// A host with a Qt user interface of its own: it hands the component a
// workgroup message, shows the "Open Document" window and handles the event
// of the command given in it. Here the "user" is a timer: once the window is
// up, it asks the component to select a document (as a host may) and presses
// Open, and the host's handler opens that document and closes the window.
//
// Usage: cpp-host WORKGROUP.xml SERVER-REFERENCE STATUS
// Runs without a display too: QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <docmanager/ErrorService.h>
#include <docmanager/QNDocManager.h>
#include <docmanager/Xml.h>

namespace {

// The host product's error service: every report of the component comes here.
class HostErrorService : public qn::ErrorService {
 public:
  void Log(const qn::LogEntry& entry) override {
    std::printf("error service: %d %s (%s)\n", entry.Number(), entry.Description().c_str(), entry.Procedure().c_str());
  }
  void Trace(const std::string& text) override { std::printf("trace: %s\n", text.c_str()); }
};

class Host : public qn::QNDocManagerEvents {
 public:
  explicit Host(qn::QNDocManager& manager) : manager_(manager) {}

  void OpenDocument(qn::Variant& vDocXML) override {
    qn::XmlDocument doc = vDocXML.AsXml();
    opened = doc.DocumentElement().GetAttribute("Name").value_or("");
    std::printf("OpenDocument: %s\n", doc.Xml().c_str());
    manager_.UnloadForm();
  }
  void Cancel() override {
    std::printf("Cancel\n");
    manager_.UnloadForm();
  }

  std::string opened;

 private:
  qn::QNDocManager& manager_;
};

QWidget* ShownWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == "Open Document") return w;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: cpp-host WORKGROUP.xml SERVER-REFERENCE STATUS\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "cpp-host: cannot read %s\n", argv[1]);
    return 2;
  }
  qn::ScopedErrorService errors(std::make_shared<HostErrorService>());

  qn::QNDocManager manager;
  auto host = std::make_shared<Host>(manager);
  manager.AddEventSink(host);
  std::string name = "Plant";
  manager.Name(name);
  // The message as a document: the host may read it as the component will.
  qn::XmlDocument message = qn::XmlDocument::Parse(text.str());
  if (!message) {
    std::fprintf(stderr, "cpp-host: %s is not XML\n", argv[1]);
    return 1;
  }
  int documents = 0, sets = 0;
  for (qn::XmlElement e = message.DocumentElement().FirstChild(); e; e = e.NextSibling()) {
    if (e.TagName() == "Document") ++documents;
    if (e.TagName() == "DocumentSet") ++sets;
  }
  std::printf("workgroup %s: %d documents, %d document sets at the top\n", name.c_str(), documents, sets);
  qn::Variant workgroup(message);
  manager.LoadWorkgroup(workgroup);

  // The user, once the window is shown: select the document, press Open.
  const std::string selection = std::string("<Document ServerReference=\"") + argv[2] + "\" Status=\"" +
                                argv[3] + "\"/>";
  int tries = 0;
  auto* user = new QTimer(&app);
  QObject::connect(user, &QTimer::timeout, [&] {
    QWidget* window = ShownWindow();
    if (!window) {
      if (++tries > 200) {
        std::fprintf(stderr, "cpp-host: the window did not appear\n");
        manager.UnloadForm();
      }
      return;
    }
    user->stop();
    manager.CurrentSelectionXML(qn::Variant(selection));
    auto* open = window->findChild<QPushButton*>("cmdOpen");
    if (open && open->isEnabled()) {
      open->click();
    } else {
      std::fprintf(stderr, "cpp-host: Open is not offered\n");
      manager.UnloadForm();
    }
  });
  user->start(20);
  manager.Display();

  if (host->opened.empty()) return 1;
  std::printf("opened %s\n", host->opened.c_str());
  return 0;
}
