#include "model/QNWorkgroupElement.h"

#include "model/basDocManager.h"
#include "model/internal/MessageHelpers.h"
#include "model/internal/ModelAccess.h"
#include "platform/Error.h"
#include "platform/ErrorService.h"
#include "platform/xml.h"

#include <optional>
#include <string>

namespace qn {

namespace {
constexpr std::string_view kModule = "QNWorkGroupElements";
constexpr std::string_view kReader = "QNWorkgroupElement::ReadState";
}  // namespace

QNWorkgroupElement::QNWorkgroupElement()
    : documents_(std::make_shared<QNDocElements>()),
      document_sets_(std::make_shared<QNDocSetElements>()) {}

QNWorkgroupElement::~QNWorkgroupElement() = default;

bool QNWorkgroupElement::ReadState(Variant& vPersistState, bool bRecurse) {
  return Read(vPersistState, bRecurse, nullptr);
}

bool QNWorkgroupElement::Read(Variant& vPersistState, bool bRecurse, xml::ChildReader* parts) {
  bool ok = false;
  Trap(kModule, "ReadState", [&] {
    xml::DocumentPtr doc = xml::AsDocument(vPersistState);
    if (!bRecurse) {
      ok = true;
      return;
    }
    // The root is the document element, whether or not a declaration or
    // anything else comes ahead of it.
    xml::Node root = doc->DocumentElement();
    if (!root) throw errors::ObjectNotSet();
    std::string status;  // carried over from the previous Document child
    // One carrier for every set: the readers never keep it.
    auto carrier = std::make_shared<xml::NodeObject>(xml::Node());
    Variant v(carrier);
    auto read_child = [&](const xml::Node& child) {
      if (!child.IsElement()) return;
      // Every child must carry its reference, whatever its tag; one that
      // does not is reported and skipped, and the others are still read.
      // The attributes are gathered once, for the key here and for a
      // document's own read.
      std::optional<model_internal::DocumentAttributes> seen;
      if (!Trap(kModule, "ReadState", [&] { seen.emplace(child).RequiredReference(); })) return;
      const std::string_view reference = seen->server_reference;
      if (child.IsElementNamed("Document")) {
        if (seen->Has(seen->status)) model_internal::AssignText(status, seen->status);
        QNDocElementPtr added = documents_->Add(reference, status);
        if (!added) {
          LogDirect("", "Failed to Add Document " + std::string(reference) + "#" + status, kReader);
          return;
        }
        model_internal::ModelAccess::ReadAttributes(*added, *seen);
      } else if (child.IsElementNamed("DocumentSet")) {
        QNDocSetElementPtr added = document_sets_->Add(reference);
        if (!added) {
          LogDirect("", "Failed to Add DocumentSet " + std::string(reference), kReader);
          return;
        }
        carrier->node = child;
        // A set given on its own is the reader's alone, and goes while it
        // is read.
        model_internal::ModelAccess::Read(*added, v, bRecurse, /*consume=*/parts != nullptr);
        carrier->node = xml::Node();
      }
    };
    if (!parts) {
      for (xml::Node child = root.FirstChild(); !child.IsNull(); child.ToNextSibling()) read_child(child);
    } else {
      // The root's content comes a child at a time; one is let go before
      // the next is parsed.
      for (xml::Node child = parts->NextChild(); !child.IsNull(); child = parts->NextChild()) {
        read_child(child);
        child = xml::Node();
      }
    }
    ok = true;
  });
  return ok;
}

bool QNWorkgroupElement::WriteState(Variant& vXML, bool bRecurse) const {
  bool ok = false;
  Trap(kModule, "WriteState", [&] {
    if (!model_internal::DocumentView(vXML) && !model_internal::NodeView(vXML)) {
      LogDirect(kModule, "illegal parameter type given", "WriteState");
      return;
    }
    // The node keeps the document alive while the writer fills it.
    const xml::Node root = basDocManager::AppendXmlElement(vXML, "Workgroup");
    const xml::ElementWriter element(root);
    basDocManager::AppendXmlAttribute(element, "Name", name_, !name_unchecked_);
    name_unchecked_ = false;
    if (bRecurse) {
      for (const auto& doc : *documents_) model_internal::ModelAccess::WriteInto(*doc, element);
      for (const auto& set : *document_sets_) model_internal::ModelAccess::WriteInto(*set, element);
    }
    ok = true;
  });
  return ok;
}

}  // namespace qn
