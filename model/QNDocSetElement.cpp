#include "model/QNDocSetElement.h"

#include "model/basDocManager.h"
#include "model/internal/MessageHelpers.h"
#include "platform/Error.h"
#include "platform/ErrorService.h"
#include "platform/MessageBox.h"
#include "platform/xml.h"

namespace qn {

namespace {
constexpr std::string_view kModule = "QNDocSetElement";
}

QNDocSetElement::QNDocSetElement() : documents_(std::make_shared<QNDocElements>()) {}

bool QNDocSetElement::ReadState(Variant& vPersistState, bool bRecurse) {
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
    // One carrier for every child: the readers never keep it.
    auto carrier = std::make_shared<xml::NodeObject>(xml::Node());
    Variant v(carrier);
    for (xml::Node child = element.FirstChild(); child; child = child.NextSibling()) {
      // Comments, processing instructions and text between the documents
      // carry nothing for us.
      if (!child.IsElement()) continue;
      if (child.TagName() != "Document") {
        ShowMessage(kModule, "ReadState", "Failed to interpret XML message");
        continue;
      }
      // A document without its reference is reported and skipped; it must
      // not cost the documents after it.
      std::string reference;
      if (!Trap(kModule, "ReadState",
                [&] { reference = model_internal::RequiredReference(child); }))
        continue;
      model_internal::ReadStatus(child, status);
      QNDocElementPtr doc = documents_->Add(reference, status);
      if (!doc) {
        LogDirect("", "Failed to Add Document " + reference + "#" + status,
                  "QNDocSetElement::ReadState");
        continue;
      }
      carrier->node = child;
      doc->ReadState(v, bRecurse);
      diagram_class_ = doc->DiagramClass();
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
    using basDocManager::SetXmlAttribute;
    xml::Node element = basDocManager::AppendXmlElement(thing, "DocumentSet");
    SetXmlAttribute(element, "Name", name_);
    SetXmlAttribute(element, "ServerReference", server_reference_);
    SetXmlAttribute(element, "ClientId", client_id_);
    SetXmlAttribute(element, "Parent", parent_);
    if (bRecurse) {
      Variant v = xml::ToVariant(element);
      for (const auto& doc : *documents_) doc->WriteState(v, true);
    }
    ok = true;
  });
  return ok;
}

}  // namespace qn
