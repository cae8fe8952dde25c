#include "model/basDocManager.h"

#include "model/internal/MessageHelpers.h"
#include "platform/Error.h"

namespace qn::basDocManager {

bool SetXmlAttribute(const xml::Node& element, std::string_view name, std::string_view value) {
  if (value.empty()) return true;
  // The element's SetAttribute is its attribute map's set-by-name (replace,
  // or add after the others) without a detached attribute made first for
  // every value.
  xml::Node(element).SetAttribute(name, value);
  return true;
}

xml::Node AppendXmlElement(const Variant& parent, std::string_view tagName) {
  // AppendElement is the document's create element and the parent's append
  // child in one step.
  if (xml::DocumentPtr doc = model_internal::DocumentView(parent)) return doc->AsNode().AppendElement(tagName);
  return xml::AsNode(parent).AppendElement(tagName);
}

}  // namespace qn::basDocManager
