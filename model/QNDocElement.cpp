#include "model/QNDocElement.h"

#include "model/DocumentUtilities.h"
#include "model/StringUtilities.h"
#include "model/basDocManager.h"
#include "model/internal/Arena.h"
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
  for (TextField f : {kReference, kName, kClientId, kParent, kCaseName}) View(f, "");
  View(kDiagramClass, kDefaultDiagramClass);
  sheet_height_ = 0;
  sheet_width_ = 0;
  sheet_size_option_ = DocumentUtilities::kDefaultSheetSize;
  process_case_ = -1;
  privileges_ = 0;
  read_only_ = false;
}

void QNDocElement::SetText(TextField field, std::string text) {
  if (!set_texts_) set_texts_ = std::make_unique<std::string[]>(kTextFields);
  std::string& room = set_texts_[field];
  room = std::move(text);
  View(field, room);
}

void QNDocElement::View(TextField field, std::string_view text) {
  if (text.size() > UINT32_MAX) throw errors::InvalidArgument();
  text_data_[field] = text.data();
  text_size_[field] = static_cast<uint32_t>(text.size());
}

void QNDocElement::SetClientId(const Variant& vClientId) {
  Trap(kModule, "Property Let ClientId", [&] { SetWrittenText(kClientId, vClientId.ToText()); });
}

void QNDocElement::Copy(const std::shared_ptr<QNDocElement>& objDocTo) const {
  Trap(kModule, "Copy", [&] {
    if (!objDocTo) throw errors::ObjectNotSet();
    // Each text is taken before it is set: the target may be this element.
    objDocTo->SetName(std::string(Name()));
    objDocTo->SetDiagramClass(std::string(DiagramClass()));
    objDocTo->SetServerReference(std::string(ServerReference()));
    objDocTo->SetClientId(Variant(ClientId()));
    objDocTo->SetSheetHeight(sheet_height_);
    objDocTo->SetSheetWidth(sheet_width_);
    objDocTo->SetParent(std::string(Parent()));
  });
}

bool QNDocElement::ReadState(Variant& vPersistState, bool /*bRecurse*/) {
  Reset();
  bool ok = false;
  Trap(kModule, "ReadState", [&] {
    xml::Node element = xml::AsElement(vPersistState);
    Apply(model_internal::DocumentAttributes(element), nullptr);
    ok = true;
  });
  return ok;
}

void QNDocElement::Apply(const model_internal::DocumentAttributes& seen, model_internal::TextBuffer* texts) {
  using model_internal::DocumentAttributes;
  auto store = [&](TextField field, std::string_view value) {
    if (texts)
      View(field, texts->Store(value));
    else
      SetText(field, std::string(value));
  };
  const std::string_view reference = seen.RequiredReference();
  // A key "#reference#status" read with the texts holds the reference and
  // the status: the fields view it.
  const std::string_view key = Text(kKey);
  const bool in_key = texts && !set_texts_ && key.size() >= reference.size() + 2 && key[0] == '#' &&
                      key[reference.size() + 1] == '#' && key.substr(1, reference.size()) == reference;
  if (in_key)
    View(kReference, key.substr(1, reference.size()));
  else
    store(kReference, reference);

  // From here on an absent or unreadable attribute leaves its field alone,
  // and the fields are taken in this order.
  auto text = [&](std::string_view value, TextField field) {
    if (DocumentAttributes::Has(value)) store(field, value);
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
  text(seen.name, kName);
  // "PFD" is the default and the common class: it takes no room.
  if (DocumentAttributes::Has(seen.diagram_class)) {
    if (seen.diagram_class == kDefaultDiagramClass)
      View(kDiagramClass, kDefaultDiagramClass);
    else
      store(kDiagramClass, seen.diagram_class);
  }
  text(seen.revision, kRevision);
  if (DocumentAttributes::Has(seen.status)) {
    const std::string_view status = seen.status;
    if (in_key && key.size() == reference.size() + 2 + status.size() && key.substr(reference.size() + 2) == status)
      View(kStatus, key.substr(reference.size() + 2));
    else
      store(kStatus, status);
  }
  text(seen.client_id, kClientId);
  if (DocumentAttributes::Has(seen.sheet_size)) sheet_size_option_ = DocumentUtilities::SheetSizeFromName(seen.sheet_size);
  if (sheet_size_option_ == DocumentUtilities::kCustomSheetSize) {
    number(seen.sheet_height, sheet_height_);
    number(seen.sheet_width, sheet_width_);
  }
  text(seen.parent, kParent);
  integer(seen.process_case, process_case_);
  text(seen.case_name, kCaseName);
  // An absent "ReadOnly" would read as null, which gives false: the reset value.
  IgnoreFailures([&] {
    if (DocumentAttributes::Has(seen.read_only)) read_only_ = model_internal::TextToBoolean(seen.read_only);
  });
  integer(seen.privileges, privileges_);
}

bool QNDocElement::WriteState(Variant& vXML, bool /*bRecurse*/) const {
  bool ok = false;
  Trap(kModule, "WriteState", [&] {
    // Tested before anything is appended, so an unsuitable Variant gets no element and the result
    // is false.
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
  AppendXmlAttribute(element, "Name", Name(), known);
  AppendXmlAttribute(element, "RevisionLevel", Revision(), known);
  AppendXmlAttribute(element, "Status", Status(), known);
  AppendXmlAttribute(element, "ServerReference", ServerReference(), known);
  AppendXmlAttribute(element, "ClientId", ClientId(), known);
  AppendXmlAttribute(element, "Privileges", decimal(privileges_), true);
  AppendXmlAttribute(element, "DiagramClass", DiagramClass(), known);
  AppendXmlAttribute(element, "Case",
                     process_case_ >= 0 ? decimal(process_case_) : std::string_view(kNoCaseText), true);
  if (!Parent().empty()) AppendXmlAttribute(element, "Parent", Parent(), known);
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
