#include "model/QNWorkgroupElement.h"

#include "model/basDocManager.h"
#include "model/internal/Arena.h"
#include "model/internal/MessageHelpers.h"
#include "model/internal/ModelAccess.h"
#include "model/internal/ModelBuilder.h"
#include "platform/Error.h"
#include "platform/ErrorService.h"
#include "platform/xml.h"

#include <string>

namespace qn {

namespace {
constexpr std::string_view kModule = "QNWorkGroupElements";
}  // namespace

QNWorkgroupElement::QNWorkgroupElement() {
  // One arena for the documents and texts, one over it for the sets.
  auto arena = std::make_shared<model_internal::DocumentArena>();
  documents_ = std::make_shared<QNDocElements>(arena);
  document_sets_ = std::make_shared<QNDocSetElements>(std::make_shared<model_internal::SetArena>(std::move(arena)));
}

QNWorkgroupElement::~QNWorkgroupElement() = default;

bool QNWorkgroupElement::ReadState(Variant& vPersistState, bool bRecurse) {
  bool ok = false;
  // A failure of the reading itself is the builder's to report; this trap
  // takes what comes before it.
  Trap(kModule, "ReadState", [&] {
    xml::DocumentPtr doc = xml::AsDocument(vPersistState);
    model_internal::ReadingReports reports(/*kept=*/false);
    ok = model_internal::ReadWorkgroupDocument(*this, *doc, bRecurse, reports);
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
