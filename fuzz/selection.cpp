// The put of CurrentSelectionXML, with any text, on a shown window of the
// headless platform.
//
// A text the DOM refuses must leave the selection as it was; whatever the
// window then answers for its selection must be read by a conforming parser.
#include <cstdint>
#include <memory>
#include <string>

#include "browser/frmDocManager.h"
#include "component/QNDocManager.h"
#include "fuzz/harness.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/xml.h"

namespace {

constexpr const char* kWorkgroup =
    "<Workgroup>"
    "<Document Name=\"Loose\" Status=\"1\" ServerReference=\"L1\" Privileges=\"3\"/>"
    "<Document Name=\"Tab\tbed\" Status=\"2\" ServerReference=\"L&amp;2\" Privileges=\"3\"/>"
    "<DocumentSet Name=\"Pumps\" ServerReference=\"S1\">"
    "<Document Name=\"Pump A\" Status=\"1\" ServerReference=\"D1\" Parent=\"S1\" Privileges=\"3\"/>"
    "<Document Name=\"Pump B\" Status=\"2\" ServerReference=\"D2\" Parent=\"S1\" Privileges=\"3\"/>"
    "</DocumentSet>"
    "<DocumentSet Name=\"Empty\" ServerReference=\"S2\"/>"
    "</Workgroup>";

// Records the last trace line: the selection list the get writes there.
class TraceKeeper : public qn::fuzz::QuietErrorService {
 public:
  void Trace(const std::string& text) override { last = text; }
  std::string last;
};

std::string SelectionText(qn::QNDocManager& manager, TraceKeeper& traces) {
  qn::Variant answer = manager.CurrentSelectionXML();
  std::string text = traces.last;
  if (auto doc = answer.ObjectAs<qn::xml::Document>()) text += doc->Xml();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto traces = std::make_shared<TraceKeeper>();
  qn::ScopedErrorService scope(traces);
  auto platform = qn::headless::HeadlessPlatform::Create();
  auto installation = platform->Install();
  qn::QNDocManager manager(platform);
  std::string name = "Plant";
  manager.Name(name);
  qn::Variant message{std::string(kWorkgroup)};
  manager.LoadWorkgroup(message);

  platform->SetModalHandler([&](qn::controls::Form& form) {
    if (form.Name() != "frmDocManager") return;
    const std::string before = SelectionText(manager, *traces);
    manager.CurrentSelectionXML(qn::Variant(text));
    const std::string after = SelectionText(manager, *traces);
    auto parsed = qn::xml::Document::Parse(text);
    if (!parsed && after != before) qn::fuzz::Fail("a refused message changed the selection", text);
    if (!qn::fuzz::ExpatAccepts(traces->last)) qn::fuzz::Fail("the selection list is not XML", traces->last);
    if (parsed && parsed->DocumentElement()) {
      // The same message as an element of a document the host holds.
      manager.CurrentSelectionXML(qn::xml::ToVariant(parsed->DocumentElement()));
      SelectionText(manager, *traces);
      if (!qn::fuzz::ExpatAccepts(traces->last)) qn::fuzz::Fail("the selection list is not XML", traces->last);
    }
  });
  manager.Display();
  platform->SetModalHandler(nullptr);
  return 0;
}
