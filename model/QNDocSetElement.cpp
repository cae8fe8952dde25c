#include "model/QNDocSetElement.h"

#include "model/basDocManager.h"
#include "model/internal/MessageHelpers.h"
#include "model/internal/ModelAccess.h"
#include "model/internal/ModelBuilder.h"
#include "platform/Error.h"
#include "platform/ErrorService.h"
#include "platform/xml.h"

#include <string>

namespace qn {

namespace {
constexpr std::string_view kModule = "QNDocSetElement";
}

QNDocSetElement::QNDocSetElement() : documents_(std::make_shared<QNDocElements>()) {}

bool QNDocSetElement::ReadState(Variant& vPersistState, bool bRecurse) {
  model_internal::ModelAccess::ClearForRead(*this);
  bool ok = false;
  Trap(kModule, "ReadState", [&] {
    xml::Node element = xml::AsElement(vPersistState);
    model_internal::ReadingReports reports(/*kept=*/false);
    model_internal::ModelBuilder builder(*this, bRecurse, reports);
    model_internal::ReadElement(element, 1, builder);
    ok = builder.Completed();
  });
  return ok;
}

void QNDocSetElement::Apply(const model_internal::DocumentAttributes& seen) {
  using model_internal::AssignText;
  using model_internal::DocumentAttributes;
  AssignText(server_reference_, seen.RequiredReference());
  if (DocumentAttributes::Has(seen.name)) AssignText(name_, seen.name);
  if (DocumentAttributes::Has(seen.client_id)) AssignText(client_id_, seen.client_id);
  if (DocumentAttributes::Has(seen.parent)) AssignText(parent_, seen.parent);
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
