// A host testing its own event handling, in C++, with the test user: no
// display, no real window. The host is a small store of documents whose
// handlers answer the window's events; the test plays the user inside each
// modal show (the window, the New Document dialog) and checks both what the
// window shows and what the host did: rows and levels read, a document
// selected and opened, one renamed, a deletion first refused then
// confirmed in its message box, a new document made through the dialog,
// and Cancel, after which the host closes the window.
//
// Usage: cpp-test-host      (exit status 0 when every check held)
#include <docmanager/Error.h>
#include <docmanager/ErrorService.h>
#include <docmanager/QNDocManager.h>
#include <docmanager/TestUser.h>
#include <docmanager/Xml.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

int failures = 0;
#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                        \
    }                                                                    \
  } while (0)

constexpr const char* kWorkgroup =
    "<Workgroup>"
    "<DocumentSet Name=\"Pumps\" ServerReference=\"S1\">"
    "<Document Name=\"Pump A\" ServerReference=\"D10\" Status=\"1\" Privileges=\"387\" Parent=\"S1\"/>"
    "</DocumentSet>"
    "<Document Name=\"Overview\" ServerReference=\"D1\" Status=\"1\" Privileges=\"387\"/>"
    "</Workgroup>";

// The host under test: what each event did, in order.
class Host : public qn::QNDocManagerEvents {
 public:
  explicit Host(qn::QNDocManager& manager) : manager_(manager) {}
  void OpenDocument(qn::Variant& v) override { Heard("open", v); }
  void ModifyDocument(qn::Variant& v) override { Heard("modify", v); }
  void DeleteDocument(qn::Variant& v) override { Heard("delete", v); }
  void CreateDocument(qn::Variant& v) override { Heard("create", v); }
  void Cancel() override {
    done.push_back("cancel");
    manager_.UnloadForm();  // as an Open dialog closes
  }
  std::vector<std::string> done;

 private:
  void Heard(const char* what, qn::Variant& v) {
    qn::XmlDocument message = v.AsXml();
    // A selection message names its documents below the root.
    qn::XmlElement root = message.DocumentElement();
    qn::XmlElement document = root.TagName() == "Selection" ? root.FirstChild() : root;
    done.push_back(std::string(what) + " " + document.GetAttribute("Name").value_or("?"));
  }
  qn::QNDocManager& manager_;
};

class QuietErrors : public qn::ErrorService {
 public:
  void Log(const qn::LogEntry& entry) override {
    std::fprintf(stderr, "reported: %d %s (%s)\n", entry.Number(), entry.Description().c_str(), entry.Procedure().c_str());
    ++reports;
  }
  void Trace(const std::string&) override {}
  int reports = 0;
};

}  // namespace

int main() {
  auto errors = std::make_shared<QuietErrors>();
  qn::ScopedErrorService scope(errors);

  // The manager plays on the test user's headless platform.
  qn::TestUser user;
  qn::QNDocManager manager;
  user.Play(manager);
  auto host = std::make_shared<Host>(manager);
  manager.AddEventSink(host);
  std::string name = "Plant";
  manager.Name(name);
  qn::XmlDocument templates = qn::XmlDocument::Parse("<Templates><Template Name=\"PFD\"/></Templates>");
  manager.DrawingTemplates(templates);
  qn::Variant message{std::string(kWorkgroup)};
  manager.LoadWorkgroup(message);

  user.OnShown([&](const std::string& form) {
    if (form == "frmDocNew") {
      // Opened in the set: the set is chosen and its diagram class fixed.
      CHECK(user.Value("cbHierarchy") == "#S1");
      CHECK(!user.Enabled("cbDiagram"));
      user.Type("txtName", "Pump curve");
      CHECK(user.Value("txtName") == "Pump curve");
      user.Click("cmdOK");
      return;
    }
    CHECK(form == "frmDocManager");
    // The workgroup level: the set, then the loose document.
    CHECK(user.RowCount() == 2);
    CHECK(user.RowText(2) == "Overview");
    user.LookIn("#S1");
    CHECK(user.Level() == "#S1");
    CHECK(user.RowCount() == 1 && user.RowKey(1) == "#D10#1");
    // What a real user could not do is refused.
    try {
      user.ClickRow("#D99#1");
      CHECK(!"a row that is not there was clicked");
    } catch (const qn::Error& e) {
      CHECK(e.Number() == 5 && e.Source() == "QNTestUser");
    }
    user.ClickRow("#D10#1");
    CHECK(user.RowSelected(1));
    CHECK(user.Enabled("cmdOpen"));
    user.Click("cmdOpen");
    // Renaming in place: the label, a new name, Enter.
    user.StartRename("#D10#1");
    user.EndRename("Pump A1");
    // Delete from the context menu: its box answered No, then Yes.
    user.NextMenuChoice("mnuDocDelete");
    user.NextAnswer(7);
    user.ClickRow("#D10#1", 0, qn::TestUser::kRightButton);
    user.NextMenuChoice("mnuDocDelete");
    user.NextAnswer(6);
    user.ClickRow("#D10#1", 0, qn::TestUser::kRightButton);
    // The New Document dialog comes up as a nested show.
    user.Tool("NewDocument");
    CHECK(user.FormName() == "frmDocManager");
    user.Click("cmdCancel");
  });
  manager.Display();

  const std::vector<std::string> expected = {"open Pump A", "modify Pump A1", "delete Pump A1", "create Pump curve",
                                             "cancel"};
  CHECK(host->done == expected);
  for (const auto& d : host->done) std::printf("host: %s\n", d.c_str());
  // The platform's record: the two boxes with their answers among them.
  std::vector<std::string> answers;
  for (int32_t i = 1; i <= user.RecordCount(); ++i) {
    const std::string record = user.Record(i);
    if (record.rfind("msgbox\tConfirm Delete the Diagram\t", 0) == 0) answers.push_back(record.substr(record.rfind('\t') + 1));
  }
  CHECK((answers == std::vector<std::string>{"7", "6"}));
  CHECK(errors->reports == 0);
  std::printf("%s\n", failures ? "cpp test host: FAILED" : "cpp test host: every check held");
  return failures ? 1 : 0;
}
