// The memory the selection's trace line costs: reading CurrentSelectionXML
// with 100,000 documents selected under an error service that takes trace
// lines, against the baseline of building the whole selection message and
// its text (what a trace line of all of it holds). A reading under a service
// that takes no trace lines is printed beside them. Each runs in a fresh
// process: the peak resident memory is reset once the documents are
// selected, and its growth over the read is measured. The ratio is printed
// with its goal.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/support/ProcStatus.h"
#include "browser/frmDocManager.h"
#include "component/QNDocManager.h"
#include "platform/ErrorService.h"
#include "platform/controls/Form.h"
#include "platform/controls/ListView.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/xml.h"

namespace {

constexpr int kDocuments = 100000;

// Takes trace lines (or not) and keeps only how long they were.
class Service : public qn::ErrorService {
 public:
  explicit Service(bool tracing) : tracing_(tracing) {}
  void Log(const qn::LogEntry&) override {}
  void Trace(const std::string& text) override { traced += text.size(); }
  bool Tracing() const override { return tracing_; }
  size_t traced = 0;

 private:
  bool tracing_;
};

std::string Workgroup() {
  std::string text = "<Workgroup>";
  for (int i = 1; i <= kDocuments; ++i) {
    const std::string n = std::to_string(i);
    text += "<Document Name=\"Pump station drawing " + n + "\" ServerReference=\"D" + n +
            "\" Status=\"1\" Privileges=\"15\" DiagramClass=\"PFD\"/>";
  }
  return text + "</Workgroup>";
}

enum class Side { kQuiet, kTracing, kWholeText };

// Prints the growth of the peak over the read, in kB, and the bytes traced.
int Measure(Side side) {
  auto service = std::make_shared<Service>(side == Side::kTracing);
  qn::ScopedErrorService installed(service);
  auto platform = qn::headless::HeadlessPlatform::Create();
  auto installation = platform->Install();
  qn::QNDocManager manager(platform);
  std::string name = "Bench";
  manager.Name(name);
  {
    qn::Variant message(Workgroup());
    manager.LoadWorkgroup(message);
  }
  long grown = -1;
  platform->SetModalHandler([&](qn::controls::Form& form) {
    auto& list = form.Get<qn::controls::ListView>("lstElements");
    // The first row, then the last with Shift: every row.
    const auto& rows = list.Items();
    if (rows.size() != kDocuments) return;
    if (!list.UserClickItem(rows.front()->Key()) || !list.UserClickItem(rows.back()->Key(), 1, 1)) return;
    malloc_trim(0);
    {
      std::ofstream reset("/proc/self/clear_refs");
      reset << "5";
    }
    const long before = qn::bench::StatusKb("VmRSS");
    if (side == Side::kWholeText) {
      std::string text = qn::xml::AsDocument(manager.Window()->CurrentSelectionList())->Xml();
      service->traced = text.size();
    } else {
      qn::Variant selection = manager.CurrentSelectionXML();
    }
    const long peak = qn::bench::StatusKb("VmHWM");
    if (before >= 0 && peak >= 0) grown = peak - before;
  });
  manager.Display();
  if (grown < 0) return 1;
  std::printf("%ld %zu\n", grown, service->traced);
  return 0;
}

// Runs one side in a process of its own: its growth in kB, or -1.
long Run(const std::string& self, const char* side, size_t& traced) {
  FILE* p = ::popen(("'" + self + "' --side " + side).c_str(), "r");
  if (!p) return -1;
  long grown = -1;
  if (std::fscanf(p, "%ld %zu", &grown, &traced) != 2) grown = -1;
  return ::pclose(p) == 0 ? grown : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--side") == 0) {
    const std::string side = argv[2];
    return Measure(side == "tracing" ? Side::kTracing : side == "whole" ? Side::kWholeText : Side::kQuiet);
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  size_t quiet_traced = 0, traced = 0, whole_bytes = 0;
  const long quiet = Run(self, "quiet", quiet_traced);
  const long tracing = Run(self, "tracing", traced);
  const long whole = Run(self, "whole", whole_bytes);
  if (quiet < 0 || tracing < 0 || whole <= 0) {
    std::printf("selection trace memory: not measured\n");
    return 1;
  }
  const double ratio = static_cast<double>(tracing) / static_cast<double>(whole);
  constexpr double kGoal = 0.1;
  std::printf("selection read, %d selected: peak grew %.1f MB with trace lines (%zu bytes traced), %.1f MB without;\n"
              "  the whole selection message and its text (%zu bytes): %.1f MB\n",
              kDocuments, tracing / 1024.0, traced, quiet / 1024.0, whole_bytes, whole / 1024.0);
  std::printf("%-36s %-26s / %-26s = %5.3f  (goal <= %.1f)%s\n", "selection read, tracing", "tracing service",
              "whole message and text", ratio, kGoal, ratio <= kGoal ? "" : "  MISSED");
  return 0;
}
