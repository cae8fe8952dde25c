#include "model/QNDocSetElement.h"

#include "model/basDocManager.h"
#include "model/internal/MessageHelpers.h"
#include "model/internal/ModelAccess.h"
#include "platform/Error.h"
#include "platform/ErrorService.h"
#include "platform/MessageBox.h"
#include "platform/xml.h"

#include <optional>
#include <string>

namespace qn {

namespace {
constexpr std::string_view kModule = "QNDocSetElement";
}

QNDocSetElement::QNDocSetElement() : documents_(std::make_shared<QNDocElements>()) {}

bool QNDocSetElement::ReadState(Variant& vPersistState, bool bRecurse) {
  return Read(vPersistState, bRecurse, /*consume=*/false);
}

bool QNDocSetElement::Read(Variant& vPersistState, bool bRecurse, bool consume) {
  server_reference_.clear();
  name_.clear();
  diagram_class_.clear();
  bool ok = false;
  Trap(kModule, "ReadState", [&] {
    xml::Node element = xml::AsElement(vPersistState);
    server_reference_ = model_internal::RequiredReference(element);
    IgnoreFailures([&] {
      if (auto v = element.GetAttribute("Name")) name_ = std::move(*v);
    });
    IgnoreFailures([&] {
      if (auto v = element.GetAttribute("ClientId")) client_id_ = std::move(*v);
    });
    IgnoreFailures([&] {
      if (auto v = element.GetAttribute("Parent")) parent_ = std::move(*v);
    });
    if (!bRecurse) {
      ok = true;
      return;
    }
    std::string status;  // carried over from the previous Document child
    auto read_child = [&](const xml::Node& child) {
      // Comments, processing instructions and text between the documents
      // carry nothing for us.
      if (!child.IsElement()) return;
      if (!child.IsElementNamed("Document")) {
        ShowMessage(kModule, "ReadState", "Failed to interpret XML message");
        return;
      }
      // A document without its reference is reported and skipped; it must
      // not cost the documents after it. Its attributes are gathered once,
      // for the key here and for the document's own read.
      std::optional<model_internal::DocumentAttributes> seen;
      if (!Trap(kModule, "ReadState", [&] { seen.emplace(child).RequiredReference(); })) return;
      const std::string_view reference = seen->server_reference;
      if (seen->Has(seen->status)) model_internal::AssignText(status, seen->status);
      QNDocElementPtr doc = documents_->Add(reference, status);
      if (!doc) {
        LogDirect("", "Failed to Add Document " + std::string(reference) + "#" + status,
                  "QNDocSetElement::ReadState");
        return;
      }
      model_internal::ModelAccess::ReadAttributes(*doc, *seen);
      diagram_class_ = doc->DiagramClass();
    };
    xml::Node child = element.FirstChild();
    while (!child.IsNull()) {
      read_child(child);
      if (!consume) {
        child.ToNextSibling();
        continue;
      }
      // Each child read goes at once, so the document's memory is reused
      // by the documents made from it.
      xml::Node read = child;
      child.ToNextSibling();
      element.RemoveChild(read);
    }
    ok = true;
  });
  return ok;
}

bool QNDocSetElement::WriteState(Variant& thing, bool bRecurse) const {
  bool ok = false;
  Trap(kModule, "WriteState", [&] {
    if (!model_internal::DocumentView(thing) && !model_internal::NodeView(thing)) {
      LogDirect(kModule, "illegal parameter type given", "WriteState", 0, "0");
      return;
    }
    // The node keeps the document alive while the writer fills it.
    const xml::Node element = basDocManager::AppendXmlElement(thing, "DocumentSet");
    WriteElement(xml::ElementWriter(element), bRecurse);
    ok = true;
  });
  return ok;
}

bool QNDocSetElement::WriteInto(const xml::ElementWriter& parent, bool bRecurse) const {
  bool ok = false;
  Trap(kModule, "WriteState", [&] {
    WriteElement(parent.AppendElement("DocumentSet"), bRecurse);
    ok = true;
  });
  return ok;
}

void QNDocSetElement::WriteElement(const xml::ElementWriter& element, bool bRecurse) const {
  using basDocManager::AppendXmlAttribute;
  const bool known = !texts_unchecked_;
  AppendXmlAttribute(element, "Name", name_, known);
  AppendXmlAttribute(element, "ServerReference", server_reference_, known);
  AppendXmlAttribute(element, "ClientId", client_id_, known);
  AppendXmlAttribute(element, "Parent", parent_, known);
  texts_unchecked_ = false;
  if (bRecurse)
    for (const auto& doc : *documents_) model_internal::ModelAccess::WriteInto(*doc, element);
}

}  // namespace qn
