// DrawingTemplates with any message, then a new document created through
// the dialog: the diagram type chosen and its sheet size looked up in the
// templates. Whatever the host is sent must be read by a conforming parser.
#include <cstdint>
#include <memory>
#include <string>

#include "browser/frmDocManager.h"
#include "component/QNDocManager.h"
#include "dialogs/frmDocNew.h"
#include "fuzz/harness.h"
#include "platform/controls/ComboBox.h"
#include "platform/controls/CommandButton.h"
#include "platform/controls/Toolbar.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/xml.h"

namespace {

// The same workgroup is loaded for every input; only the templates and the diagram type picked
// vary.
constexpr const char* kWorkgroup =
    "<Workgroup>"
    "<Document Name=\"Loose\" Status=\"1\" ServerReference=\"L1\" Privileges=\"3\" DiagramClass=\"PID\"/>"
    "<DocumentSet Name=\"Pumps\" ServerReference=\"S1\">"
    "<Document Name=\"Pump A\" Status=\"1\" ServerReference=\"D1\" Parent=\"S1\" Privileges=\"3\"/>"
    "</DocumentSet>"
    "</Workgroup>";

class Host : public qn::QNDocManagerEvents {
 public:
  void OnEvent(qn::DocManagerEvent, qn::Variant* argument) override {
    // An event without an argument, or whose argument holds no XML document, is passed over.
    if (!argument) return;
    if (auto doc = argument->ObjectAs<qn::xml::Document>()) {
      const std::string text = doc->Xml();
      if (!qn::fuzz::ExpatAccepts(text)) qn::fuzz::Fail("the host was sent what is not XML", text);
      ++messages;
    }
  }
  int messages = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto templates = qn::xml::Document::Parse(text);
  // Text the DOM refuses ends the run here, before a platform or manager exists.
  if (!templates) return 0;
  qn::ScopedErrorService quiet(std::make_shared<qn::fuzz::QuietErrorService>());
  auto platform = qn::headless::HeadlessPlatform::Create();
  auto installation = platform->Install();
  // Made outside the block below, so the manager is destroyed while the host, platform and error
  // service still exist.
  auto host = std::make_shared<Host>();
  {
    qn::QNDocManager manager(platform);
    manager.AddEventSink(host);
    std::string name = "Plant";
    manager.Name(name);
    manager.DrawingTemplates(templates);
    qn::Variant message{std::string(kWorkgroup)};
    manager.LoadWorkgroup(message);
    // The input's length also makes the choice: 47 bytes with 5 diagram types listed picks index
    // 47 % 5 = 2.
    const size_t pick = size;
    // One handler serves both windows, told apart by name: the toolbar click on the first leads to
    // the second.
    platform->SetModalHandler([&](qn::controls::Form& form) {
      if (form.Name() == "frmDocManager") {
        auto& window = static_cast<qn::frmDocManager&>(form);
        window.Get<qn::controls::Toolbar>("Toolbar1").UserClickButton("NewDocument");
      } else if (form.Name() == "frmDocNew") {
        auto& dialog = static_cast<qn::frmDocNew&>(form);
        const int count = dialog.cbDiagram.ListCount();
        // An empty list would mean a modulo by zero, so nothing is chosen then, yet OK is still
        // clicked.
        if (count > 0) dialog.cbDiagram.UserChooseIndex(static_cast<int>(pick % static_cast<size_t>(count)));
        dialog.cmdOK.UserClick();
      }
    });
    manager.Display();
    // The handler refers to pick, which ends with this block, while the platform lives on.
    platform->SetModalHandler(nullptr);
  }
  return 0;
}
