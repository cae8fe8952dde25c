#include "model/basDocManager.h"

#include "platform/Error.h"

namespace qn::basDocManager {

bool SetXmlAttribute(const xml::Node& element, std::string_view name, std::string_view value) {
  if (value.empty()) return true;
  xml::Attribute attribute = element.OwnerDocument()->CreateAttribute(name);
  attribute.value = std::string(value);
  element.Attributes().SetNamedItem(attribute);
  return true;
}

xml::Node AppendXmlElement(const Variant& parent, std::string_view tagName) {
  xml::DocumentPtr doc;
  IgnoreFailures([&] { doc = xml::AsDocument(parent); });
  if (doc) return doc->AppendChild(doc->CreateElement(tagName));
  xml::Node node = xml::AsNode(parent);
  return node.AppendChild(node.OwnerDocument()->CreateElement(tagName));
}

}  // namespace qn::basDocManager
