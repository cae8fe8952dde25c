#include "model/QNDocElement.h"

#include "model/DocumentUtilities.h"
#include "model/StringUtilities.h"
#include "model/basDocManager.h"
#include "model/internal/MessageHelpers.h"
#include "platform/Error.h"
#include "platform/ErrorService.h"
#include "platform/xml.h"

#include <optional>
#include <string_view>

namespace qn {

namespace {
constexpr std::string_view kModule = "QNDocElement";
}

QNDocElement::QNDocElement() { Reset(); }

void QNDocElement::Reset() {
  server_reference_.clear();
  name_.clear();
  client_id_.clear();
  sheet_height_ = 0;
  sheet_width_ = 0;
  parent_.clear();
  sheet_size_option_ = DocumentUtilities::kDefaultSheetSize;
  process_case_ = -1;
  no_case_text_ = "NIL";
  case_name_.clear();
  diagram_class_ = "PFD";
  privileges_ = 0;
  read_only_ = false;
}

void QNDocElement::SetClientId(const Variant& vClientId) {
  Trap(kModule, "Property Let ClientId", [&] { client_id_ = vClientId.ToText(); });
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

namespace {
// The attributes a Document element may carry, gathered in one pass over the
// element (views into the message, valid while ReadState runs).
struct DocumentAttributes {
  std::optional<std::string_view> server_reference, name, diagram_class, revision, status,
      client_id, sheet_size, sheet_height, sheet_width, parent, process_case, case_name,
      read_only, privileges;

  std::optional<std::string_view>* Slot(std::string_view n) {
    switch (n.size()) {
      case 4:
        if (n == "Name") return &name;
        if (n == "Case") return &process_case;
        break;
      case 6:
        if (n == "Status") return &status;
        if (n == "Parent") return &parent;
        break;
      case 8:
        if (n == "ClientId") return &client_id;
        if (n == "CaseName") return &case_name;
        if (n == "ReadOnly") return &read_only;
        break;
      case 10:
        if (n == "SheetWidth") return &sheet_width;
        if (n == "Privileges") return &privileges;
        break;
      case 11:
        if (n == "SheetHeight") return &sheet_height;
        break;
      case 12:
        if (n == "DiagramClass") return &diagram_class;
        break;
      case 13:
        if (n == "RevisionLevel") return &revision;
        break;
      case 15:
        if (n == "ServerReference") return &server_reference;
        if (n == "SheetSizeOption") return &sheet_size;
        break;
      default: break;
    }
    return nullptr;
  }
};
}  // namespace

bool QNDocElement::ReadState(Variant& vPersistState, bool /*bRecurse*/) {
  Reset();
  bool ok = false;
  Trap(kModule, "ReadState", [&] {
    xml::Node element = xml::AsElement(vPersistState);
    DocumentAttributes seen;
    element.ForEachAttribute([&](std::string_view n, std::string_view v) {
      if (auto* slot = seen.Slot(n); slot && !*slot) *slot = v;
    });
    if (!seen.server_reference) throw errors::ObjectNotSet();
    server_reference_ = *seen.server_reference;

    // From here on an absent or unreadable attribute leaves its field alone,
    // and the fields are taken in this order.
    auto text = [](const std::optional<std::string_view>& value, std::string& field) {
      if (value) field = *value;
    };
    auto integer = [](const std::optional<std::string_view>& value, int32_t& field) {
      IgnoreFailures([&] {
        if (value) model_internal::TextToInteger(*value, field);
      });
    };
    auto number = [](const std::optional<std::string_view>& value, double& field) {
      IgnoreFailures([&] {
        if (value) model_internal::TextToDouble(*value, field);
      });
    };
    text(seen.name, name_);
    text(seen.diagram_class, diagram_class_);
    text(seen.revision, revision_);
    text(seen.status, status_);
    text(seen.client_id, client_id_);
    if (seen.sheet_size) sheet_size_option_ = DocumentUtilities::SheetSizeFromName(*seen.sheet_size);
    if (sheet_size_option_ == DocumentUtilities::kCustomSheetSize) {
      number(seen.sheet_height, sheet_height_);
      number(seen.sheet_width, sheet_width_);
    }
    text(seen.parent, parent_);
    integer(seen.process_case, process_case_);
    text(seen.case_name, case_name_);
    // An absent "ReadOnly" would read as null, which gives false: the reset value.
    IgnoreFailures([&] {
      if (seen.read_only) {
        Variant read_only{std::string(*seen.read_only)};
        read_only_ = StringUtilities::StringToBoolean(read_only);
      }
    });
    integer(seen.privileges, privileges_);
    ok = true;
  });
  return ok;
}

bool QNDocElement::WriteState(Variant& vXML, bool /*bRecurse*/) const {
  bool ok = false;
  Trap(kModule, "WriteState", [&] {
    if (!model_internal::DocumentView(vXML) && !model_internal::NodeView(vXML)) {
      LogDirect(kModule, "illegal parameter type given", "WriteState");
      return;
    }
    using basDocManager::SetXmlAttribute;
    xml::Node element = basDocManager::AppendXmlElement(vXML, "Document");
    SetXmlAttribute(element, "Name", name_);
    SetXmlAttribute(element, "RevisionLevel", revision_);
    SetXmlAttribute(element, "Status", status_);
    SetXmlAttribute(element, "ServerReference", server_reference_);
    SetXmlAttribute(element, "ClientId", client_id_);
    SetXmlAttribute(element, "Privileges", std::to_string(privileges_));
    SetXmlAttribute(element, "DiagramClass", diagram_class_);
    SetXmlAttribute(element, "Case",
                    process_case_ >= 0 ? std::to_string(process_case_) : no_case_text_);
    if (!parent_.empty()) SetXmlAttribute(element, "Parent", parent_);
    SetXmlAttribute(element, "SheetSizeOption",
                    DocumentUtilities::SheetSizeName(sheet_size_option_));
    if (sheet_size_option_ == DocumentUtilities::kCustomSheetSize) {
      if (sheet_height_ > 0)
        SetXmlAttribute(element, "SheetHeight", convert::DoubleToText(sheet_height_));
      if (sheet_width_ > 0)
        SetXmlAttribute(element, "SheetWidth", convert::DoubleToText(sheet_width_));
    }
    ok = true;
  });
  return ok;
}

}  // namespace qn
