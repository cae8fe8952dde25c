// The two XML procedures every writer of the model uses.
#pragma once

#include <string_view>

#include "platform/Variant.h"
#include "platform/xml.h"

namespace qn::basDocManager {

// Sets an attribute through the element's attribute map; an empty value
// writes nothing. An existing attribute is replaced, a new one goes after
// the others. Always returns true; a DOM failure reaches the caller.
bool SetXmlAttribute(const xml::Node& element, std::string_view name, std::string_view value);

// SetXmlAttribute for an element just created whose attributes are all set
// with distinct names: the same result (an empty value writes nothing, a new
// attribute goes after the others) without looking for one to replace.
inline void AppendXmlAttribute(const xml::Node& element, xml::FixedName name, std::string_view value) {
  if (!value.empty()) element.AppendAttribute(name, value);
}

// The same for an element a writer is filling: checked, or stored as it is
// when the writer knows the value is XML text (see xml::ElementWriter).
inline void AppendXmlAttribute(const xml::ElementWriter& element, xml::FixedName name, std::string_view value,
                               bool known) {
  if (value.empty()) return;
  if (known)
    element.AppendKnownAttribute(name, value);
  else
    element.AppendAttribute(name, value);
}

// Creates an element named tagName in the document of parent (a document or
// a node held by the Variant) and appends it as parent's last child.
// A DOM failure reaches the caller.
xml::Node AppendXmlElement(const Variant& parent, std::string_view tagName);

}  // namespace qn::basDocManager
