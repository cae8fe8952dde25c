/*
 * Reads and writes one document set as an XML element. A read clears the set and lets a builder
 * walk the element; Apply keeps the attribute texts in the arena of the set's documents, while the
 * setters keep theirs in strings of the set's own. Both ways of writing end in WriteElement, which
 * puts down the attributes and then, when asked, the documents.
 */
#include "model/QNDocSetElement.h"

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
constexpr std::string_view kModule = "QNDocSetElement";
}

QNDocSetElement::QNDocSetElement() : documents_(std::make_shared<QNDocElements>()) {}

QNDocSetElement::QNDocSetElement(std::shared_ptr<model_internal::DocumentArena> arena)
    : documents_(std::make_shared<QNDocElements>(std::move(arena))) {}

QNDocSetElement::~QNDocSetElement() = default;

// The view is taken again after each move, because the string's buffer may have changed. The array
// never grows, so setting one field leaves the views of the others valid.
void QNDocSetElement::SetText(TextField field, std::string text) {
  if (!set_texts_) set_texts_ = std::make_unique<std::string[]>(kTextFields);
  std::string& room = set_texts_[field];
  room = std::move(text);
  texts_[field] = room;
}

bool QNDocSetElement::ReadState(Variant& vPersistState, bool bRecurse) {
  // Runs before the trap, so a failed read gives false and does not bring back the earlier
  // contents.
  model_internal::ModelAccess::ClearForRead(*this);
  bool ok = false;
  Trap(kModule, "ReadState", [&] {
    xml::Node element = xml::AsElement(vPersistState);
    model_internal::ReadingReports reports(/*kept=*/false);
    model_internal::ModelBuilder builder(*this, bRecurse, reports);
    model_internal::ReadElement(element, 1, builder);
    // Success is what the builder reports, not merely the absence of an error.
    ok = builder.Completed();
  });
  return ok;
}

void QNDocSetElement::Apply(const model_internal::DocumentAttributes& seen) {
  using model_internal::DocumentAttributes;
  // These texts outlive the views because documents_ keeps their arena alive.
  model_internal::TextBuffer& texts = model_internal::ModelAccess::Texts(*documents_);
  const std::string_view reference = seen.RequiredReference();
  // The key "#reference" a read put together holds the reference.
  const std::string_view key = texts_[kKey];
  // With key "#77" and reference "77" the sizes are 3 and 2 + 1, so the reference views the key
  // from index 1 and takes no room. Once a setter has run, the key may sit in a string that the
  // next SetKey replaces, so the reference is stored apart.
  if (key.size() == reference.size() + 1 && key[0] == '#' && key.substr(1) == reference && !set_texts_)
    texts_[kReference] = key.substr(1);
  else
    texts_[kReference] = texts.Store(reference);
  if (DocumentAttributes::Has(seen.name)) texts_[kName] = texts.Store(seen.name);
  if (DocumentAttributes::Has(seen.client_id)) texts_[kClientId] = texts.Store(seen.client_id);
  if (DocumentAttributes::Has(seen.parent)) texts_[kParent] = texts.Store(seen.parent);
}

bool QNDocSetElement::WriteState(Variant& thing, bool bRecurse) const {
  bool ok = false;
  Trap(kModule, "WriteState", [&] {
    // Checked before anything is appended, so a wrong type leaves the caller's value without a new
    // element.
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
  // Read before the flag is cleared below; it tells the appends whether the texts have already
  // passed the check.
  const bool known = !texts_unchecked_;
  AppendXmlAttribute(element, "Name", Name(), known);
  AppendXmlAttribute(element, "ServerReference", ServerReference(), known);
  AppendXmlAttribute(element, "ClientId", texts_[kClientId], known);
  AppendXmlAttribute(element, "Parent", Parent(), known);
  // Reached only when all four appends succeed; after a failure the flag stays as it was. It
  // covers the set's own texts, as each document has its own flag.
  texts_unchecked_ = false;
  if (bRecurse)
    for (const auto& doc : *documents_) model_internal::ModelAccess::WriteInto(*doc, element);
}

}  // namespace qn
