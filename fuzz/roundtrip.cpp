// Text -> DOM -> workgroup (ReadState) -> WriteState -> text.
//
// The DOM must take only what libexpat reads, hold what libexpat reads
// there, and write it so that it reads back the same. Whatever the model
// writes must be read by a conforming parser and by the DOM,
// and a second round trip must give the same text, except where the model
// is known to change a message on purpose:
//   - a ServerReference or DiagramClass that reads as empty is not written,
//     so the element without a reference is refused on the second read and
//     a document without a diagram class reads the default ("PFD");
//   - a Document whose Status reads as empty is written without one and on
//     the second read takes the Status of the Document before it; it may
//     then be a refused duplicate, or take the key of a later Document, which
//     is then refused;
//   - sheet dimensions are written with 15 significant digits, so a number
//     near the limits of a double may not read back.
// Any other difference stops the run.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "model/QNWorkgroupElement.h"
#include "platform/MessageBox.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace {

using qn::xml::Node;

std::string Written(const qn::xml::DocumentPtr& doc) {
  auto workgroup = std::make_shared<qn::QNWorkgroupElement>();
  workgroup->SetName("Fuzz");
  qn::Variant message(doc);
  workgroup->ReadState(message, true);
  auto out = qn::xml::Document::Create();
  qn::Variant target(out);
  workgroup->WriteState(target, true);
  return out->Xml();
}

std::vector<Node> Elements(const Node& parent) {
  std::vector<Node> out;
  for (Node c = parent.FirstChild(); c; c = c.NextSibling())
    if (c.IsElement()) out.push_back(c);
  return out;
}

// A sheet dimension written with 15 digits that does not read back as the
// finite, normal number it was.
bool NearTheDoubleRange(const std::string& text) {
  errno = 0;
  const double d = std::strtod(text.c_str(), nullptr);
  return errno == ERANGE || !std::isfinite(d) || std::fabs(d) >= 1e308 || std::fabs(d) < 1e-307;
}

// Whether second is what the model makes of first on a second read.
bool SameElement(const Node& first, const Node& second) {
  if (first.TagName() != second.TagName()) return false;
  const bool document = first.IsElementNamed("Document");
  auto a = first.AttributeList();
  auto b = second.AttributeList();
  // The attributes the first lacks and the second may have gained.
  auto allowed_new = [&](const std::string& name, const std::string& value) {
    if (!document) return false;
    if (name == "Status") return !first.GetAttribute("Status");
    if (name == "DiagramClass") return value == "PFD";
    return false;
  };
  for (const auto& [name, value] : a) {
    auto other = second.GetAttribute(name);
    if (other && *other == value) continue;
    if (document && (name == "SheetHeight" || name == "SheetWidth") && NearTheDoubleRange(value)) continue;
    return false;
  }
  for (const auto& [name, value] : b) {
    if (first.GetAttribute(name)) continue;
    if (!allowed_new(name, value)) return false;
  }
  return true;
}

// The children of the second written message against those of the first.
// The second read is simulated for the keys only: a Document's key is its
// reference and the last Status read (its own, or carried from a Document
// before it), without case; a Document whose key was taken is refused.
bool SameChildren(const Node& first, const Node& second) {
  const auto a = Elements(first);
  const auto b = Elements(second);
  std::set<std::string> keys;
  std::string status;
  size_t j = 0;
  for (const Node& e : a) {
    // Refused on the second read: no reference.
    auto reference = e.GetAttribute("ServerReference");
    if (!reference) continue;
    if (e.IsElementNamed("Document")) {
      if (auto own = e.GetAttribute("Status")) status = *own;
      if (!keys.insert(qn::text::FoldCase(*reference + "#" + status)).second) continue;
    }
    if (j < b.size() && SameElement(e, b[j]) && SameChildren(e, b[j])) {
      ++j;
      continue;
    }
    return false;
  }
  return j == b.size();
}

class FirstButton : public qn::MessageBoxService {
 public:
  int32_t ShowMessageBox(const std::string&, int32_t buttons, const std::string&) override {
    return qn::mb::FirstButton(buttons);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qn::ScopedErrorService quiet(std::make_shared<qn::fuzz::QuietErrorService>());
  static const auto boxes = qn::InstallMessageBoxService(std::make_shared<FirstButton>());

  auto doc = qn::xml::Document::Parse(text);
  if (!doc) return 0;
  // Nothing the DOM takes may be refused by the conforming parser.
  if (!qn::fuzz::ExpatAccepts(text)) qn::fuzz::Fail("the DOM took text libexpat refuses", text);
  // And it holds what libexpat reads there.
  std::vector<std::string> dom;
  qn::fuzz::DomView(doc->AsNode(), dom);
  if (dom != qn::fuzz::ExpatView(text)) qn::fuzz::Fail("the DOM holds other than libexpat reads", text);
  const std::string rewritten = doc->Xml();
  if (qn::fuzz::ExpatView(rewritten) != dom) qn::fuzz::Fail("the DOM's text reads back otherwise", rewritten);

  const std::string once = Written(doc);
  if (!qn::fuzz::ExpatAccepts(once)) qn::fuzz::Fail("libexpat refuses what was written", once);
  auto reread = qn::xml::Document::Parse(once);
  if (!reread) qn::fuzz::Fail("the DOM refuses what it wrote", once);
  const std::string twice = Written(reread);
  if (twice == once) return 0;
  auto second = qn::xml::Document::Parse(twice);
  if (!second) qn::fuzz::Fail("the DOM refuses what it wrote the second time", twice);
  const Node a = reread->DocumentElement();
  const Node b = second->DocumentElement();
  if (!SameElement(a, b) || !SameChildren(a, b))
    qn::fuzz::Fail("the second round trip differs", once + "\n" + twice);
  return 0;
}
