// XML documents as a host hands them to the component (the workgroup
// message of LoadWorkgroup and Refresh, the templates of DrawingTemplates)
// and receives them in events (a document, a document set or a selection
// message): made from text, written to text, walked and edited by element
// and attribute.
//
//   qn::XmlDocument message = qn::XmlDocument::Parse(text);  // null when it does not parse
//   qn::XmlElement root = message.DocumentElement();         // <Workgroup>
//   for (qn::XmlElement e = root.FirstChild(); e; e = e.NextSibling())
//     if (e.TagName() == "Document") name = e.GetAttribute("Name").value_or("");
//
// A document is a handle: copies of an XmlDocument (and the Variant that
// holds one) are the same document, as the component's in/out arguments
// want. Elements belong to their document and keep it alive.
#pragma once

#include <docmanager/Export.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qn::api {

namespace detail {
struct Access;
}

class QN_API XmlElement {
 public:
  // A null element (no element).
  XmlElement();
  XmlElement(const XmlElement& other);
  XmlElement(XmlElement&& other) noexcept;
  XmlElement& operator=(const XmlElement& other);
  XmlElement& operator=(XmlElement&& other) noexcept;
  ~XmlElement();

  bool IsNull() const;
  explicit operator bool() const { return !IsNull(); }
  // The same element of the same document.
  bool operator==(const XmlElement& other) const;

  std::string TagName() const;
  // The attribute's value, or nothing when the element has no such attribute.
  std::optional<std::string> GetAttribute(std::string_view name) const;
  // Sets (or adds) an attribute; error 5 when name is no XML name or value
  // holds a character XML cannot carry.
  void SetAttribute(std::string_view name, std::string_view value);
  // Every attribute, in document order: (name, value).
  std::vector<std::pair<std::string, std::string>> Attributes() const;

  // The first child element, the next sibling element; null at the end.
  XmlElement FirstChild() const;
  XmlElement NextSibling() const;
  // The child elements, in order.
  std::vector<XmlElement> Children() const;
  // A new last child element; error 5 when name is no XML name.
  XmlElement AppendElement(std::string_view name);

  // The text of the element's content, its descendants' included.
  std::string Text() const;
  // The element as XML text.
  std::string Xml() const;

 private:
  friend struct detail::Access;
  struct Data;
  Data* d_;
};

class QN_API XmlDocument {
 public:
  // A null document (no document), as a Variant without one gives.
  XmlDocument();
  XmlDocument(const XmlDocument& other);
  XmlDocument(XmlDocument&& other) noexcept;
  XmlDocument& operator=(const XmlDocument& other);
  XmlDocument& operator=(XmlDocument&& other) noexcept;
  ~XmlDocument();

  // A new empty document.
  static XmlDocument Create();
  // A new document parsed from text; a null document when the text is not
  // well-formed XML (LoadXml says why).
  static XmlDocument Parse(std::string_view text);

  bool IsNull() const;
  explicit operator bool() const { return !IsNull(); }
  // The same document.
  bool operator==(const XmlDocument& other) const;

  // Replaces the content with the text parsed; false (content unchanged)
  // when it is not accepted, ParseError then says where and why. A null
  // document becomes a new one first.
  bool LoadXml(std::string_view text);
  std::string ParseError() const;

  // The document as XML text ("" for a null document).
  std::string Xml() const;
  // The root element; null when there is none.
  XmlElement DocumentElement() const;
  // Makes the root element (a null document becomes a new one first);
  // error 5 when the document has a root already or name is no XML name.
  XmlElement AppendElement(std::string_view name);

 private:
  friend struct detail::Access;
  struct Data;
  Data* d_;
};

}  // namespace qn::api

#ifndef QN_DOCMANAGER_INTERNAL
namespace qn {
using api::XmlDocument;
using api::XmlElement;
}
#endif
