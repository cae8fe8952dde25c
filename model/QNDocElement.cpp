#include "model/QNDocElement.h"

#include "model/DocumentUtilities.h"
#include "model/StringUtilities.h"
#include "model/basDocManager.h"
#include "model/internal/MessageHelpers.h"
#include "platform/Error.h"
#include "platform/ErrorService.h"
#include "platform/xml.h"

#include <charconv>
#include <string_view>

namespace qn {

namespace {
constexpr std::string_view kModule = "QNDocElement";
}

// The member initialisers are the values Reset gives.
QNDocElement::QNDocElement() = default;

void QNDocElement::Reset() {
  server_reference_.clear();
  name_.clear();
  client_id_.clear();
  sheet_height_ = 0;
  sheet_width_ = 0;
  parent_.clear();
  sheet_size_option_ = DocumentUtilities::kDefaultSheetSize;
  process_case_ = -1;
  case_name_.clear();
  diagram_class_ = "PFD";
  privileges_ = 0;
  read_only_ = false;
}

void QNDocElement::SetClientId(const Variant& vClientId) {
  Trap(kModule, "Property Let ClientId", [&] {
    client_id_ = vClientId.ToText();
    texts_unchecked_ = true;
  });
}

void QNDocElement::Copy(const std::shared_ptr<QNDocElement>& objDocTo) const {
  Trap(kModule, "Copy", [&] {
    if (!objDocTo) throw errors::ObjectNotSet();
    objDocTo->SetName(name_);
    objDocTo->SetDiagramClass(diagram_class_);
    objDocTo->SetServerReference(server_reference_);
    objDocTo->SetClientId(Variant(client_id_));
    objDocTo->SetSheetHeight(sheet_height_);
    objDocTo->SetSheetWidth(sheet_width_);
    objDocTo->SetParent(parent_);
  });
}

bool QNDocElement::ReadState(Variant& vPersistState, bool /*bRecurse*/) {
  Reset();
  bool ok = false;
  Trap(kModule, "ReadState", [&] {
    xml::Node element = xml::AsElement(vPersistState);
    Apply(model_internal::DocumentAttributes(element));
    ok = true;
  });
  return ok;
}

void QNDocElement::Apply(const model_internal::DocumentAttributes& seen) {
  model_internal::AssignText(server_reference_, seen.RequiredReference());

  // From here on an absent or unreadable attribute leaves its field alone,
  // and the fields are taken in this order.
  using model_internal::DocumentAttributes;
  auto text = [](std::string_view value, std::string& field) {
    if (DocumentAttributes::Has(value)) model_internal::AssignText(field, value);
  };
  auto integer = [](std::string_view value, int32_t& field) {
    IgnoreFailures([&] {
      if (DocumentAttributes::Has(value)) model_internal::TextToInteger(value, field);
    });
  };
  auto number = [](std::string_view value, double& field) {
    IgnoreFailures([&] {
      if (DocumentAttributes::Has(value)) model_internal::TextToDouble(value, field);
    });
  };
  text(seen.name, name_);
  text(seen.diagram_class, diagram_class_);
  text(seen.revision, revision_);
  text(seen.status, status_);
  text(seen.client_id, client_id_);
  if (DocumentAttributes::Has(seen.sheet_size)) sheet_size_option_ = DocumentUtilities::SheetSizeFromName(seen.sheet_size);
  if (sheet_size_option_ == DocumentUtilities::kCustomSheetSize) {
    number(seen.sheet_height, sheet_height_);
    number(seen.sheet_width, sheet_width_);
  }
  text(seen.parent, parent_);
  integer(seen.process_case, process_case_);
  text(seen.case_name, case_name_);
  // An absent "ReadOnly" would read as null, which gives false: the reset value.
  IgnoreFailures([&] {
    if (DocumentAttributes::Has(seen.read_only)) read_only_ = model_internal::TextToBoolean(seen.read_only);
  });
  integer(seen.privileges, privileges_);
}

bool QNDocElement::WriteState(Variant& vXML, bool /*bRecurse*/) const {
  bool ok = false;
  Trap(kModule, "WriteState", [&] {
    if (!model_internal::DocumentView(vXML) && !model_internal::NodeView(vXML)) {
      LogDirect(kModule, "illegal parameter type given", "WriteState");
      return;
    }
    // The node keeps the document alive while the writer fills it.
    const xml::Node element = basDocManager::AppendXmlElement(vXML, "Document");
    WriteAttributes(xml::ElementWriter(element));
    ok = true;
  });
  return ok;
}

bool QNDocElement::WriteInto(const xml::ElementWriter& parent) const {
  bool ok = false;
  Trap(kModule, "WriteState", [&] {
    WriteAttributes(parent.AppendElement("Document"));
    ok = true;
  });
  return ok;
}

void QNDocElement::WriteAttributes(const xml::ElementWriter& element) const {
  // The element is new: every attribute goes after the others. The texts
  // are checked only when a setter may have changed one since they last
  // passed; the numbers and names made here are ASCII.
  using basDocManager::AppendXmlAttribute;
  const bool known = !texts_unchecked_;
  char number[16];
  auto decimal = [&number](int32_t value) {
    auto end = std::to_chars(number, number + sizeof number, value).ptr;
    return std::string_view(number, static_cast<size_t>(end - number));
  };
  AppendXmlAttribute(element, "Name", name_, known);
  AppendXmlAttribute(element, "RevisionLevel", revision_, known);
  AppendXmlAttribute(element, "Status", status_, known);
  AppendXmlAttribute(element, "ServerReference", server_reference_, known);
  AppendXmlAttribute(element, "ClientId", client_id_, known);
  AppendXmlAttribute(element, "Privileges", decimal(privileges_), true);
  AppendXmlAttribute(element, "DiagramClass", diagram_class_, known);
  AppendXmlAttribute(element, "Case",
                     process_case_ >= 0 ? decimal(process_case_) : std::string_view(kNoCaseText), true);
  if (!parent_.empty()) AppendXmlAttribute(element, "Parent", parent_, known);
  AppendXmlAttribute(element, "SheetSizeOption", DocumentUtilities::SheetSizeName(sheet_size_option_), true);
  if (sheet_size_option_ == DocumentUtilities::kCustomSheetSize) {
    if (sheet_height_ > 0)
      AppendXmlAttribute(element, "SheetHeight", convert::DoubleToText(sheet_height_), true);
    if (sheet_width_ > 0)
      AppendXmlAttribute(element, "SheetWidth", convert::DoubleToText(sheet_width_), true);
  }
  // Every text passed: the next write stores them as they are.
  texts_unchecked_ = false;
}

}  // namespace qn
