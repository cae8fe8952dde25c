// The API's Variant and XML documents: each holds the library's own value
// (qn::Variant, an xml::Document and its nodes) behind its pointer.
#include "component/internal/Access.h"

#include <utility>

#include "platform/Error.h"

namespace qn::api {

// d_ is null after a move, so code that reads or writes the value goes through Access::Value,
// which allows for that, and not through d_ directly.
struct Variant::Data {
  qn::Variant value;
};

Variant::Variant() : d_(new Data{}) {}
Variant::Variant(bool b) : d_(new Data{qn::Variant(b)}) {}
Variant::Variant(int32_t i) : d_(new Data{qn::Variant(i)}) {}
Variant::Variant(double d) : d_(new Data{qn::Variant(d)}) {}
Variant::Variant(std::string s) : d_(new Data{qn::Variant(std::move(s))}) {}
Variant::Variant(std::string_view s) : d_(new Data{qn::Variant(s)}) {}
// This overload is needed for string literals: without it a const char* would turn into bool, a
// built-in conversion that C++ prefers to building a std::string or string_view.
Variant::Variant(const char* s) : d_(new Data{qn::Variant(s)}) {}
Variant::Variant(ObjectPtr o) : d_(new Data{qn::Variant(std::move(o))}) {}
// The document goes in as an object, not as text, which is how IsXml and AsXml can find it again
// by its type.
Variant::Variant(const XmlDocument& document)
    : d_(new Data{qn::Variant(ObjectPtr(detail::Access::Document(document)))}) {}
// A moved-from Variant is empty, and stays usable.
Variant::Variant(const Variant& other) : d_(new Data{detail::Access::Value(other)}) {}
// Taking the pointer allocates nothing, so the move cannot throw. The source is left with a null
// d_.
Variant::Variant(Variant&& other) noexcept : d_(std::exchange(other.d_, nullptr)) {}
Variant& Variant::operator=(const Variant& other) {
  // The left side uses the writable Value, which gives a moved-from target new state before the
  // assignment. A moved-from source reads as empty.
  if (this != &other) detail::Access::Value(*this) = detail::Access::Value(other);
  return *this;
}
Variant& Variant::operator=(Variant&& other) noexcept {
  // After the swap the old value lives on in other until that is destroyed or assigned again.
  // Moving a Variant onto itself changes nothing.
  std::swap(d_, other.d_);
  return *this;
}
Variant::~Variant() { delete d_; }

Variant Variant::Null() { return detail::Access::Wrap(qn::Variant::Null()); }
Variant Variant::Nothing() { return detail::Access::Wrap(qn::Variant::Nothing()); }

namespace {
// One constant shared by all moved-from Variants. It is built on first use and is const, so no
// reader can alter what the others see.
const qn::Variant& EmptyValue() {
  static const qn::Variant empty;
  return empty;
}
}  // namespace

// What an API Variant holds; one whose state was moved away reads as empty.
const qn::Variant& detail::Access::Value(const api::Variant& v) { return v.d_ ? v.d_->value : EmptyValue(); }
// Callers assign through this reference, so a moved-from Variant must get state of its own here;
// the shared empty value cannot be written to.
qn::Variant& detail::Access::Value(api::Variant& v) {
  if (!v.d_) v.d_ = new api::Variant::Data{};
  return v.d_->value;
}
// Starting from a default Variant guarantees that d_ is set before the value is moved in.
api::Variant detail::Access::Wrap(qn::Variant v) {
  api::Variant out;
  out.d_->value = std::move(v);
  return out;
}

Variant::Type Variant::GetType() const {
  // The cast goes by number, which is right only while both enums list their types in the same
  // order; the static_assert below guards that.
  return static_cast<Type>(detail::Access::Value(*this).GetType());
}
bool Variant::IsEmpty() const { return detail::Access::Value(*this).IsEmpty(); }
bool Variant::IsNull() const { return detail::Access::Value(*this).IsNull(); }
bool Variant::IsText() const { return detail::Access::Value(*this).IsText(); }
bool Variant::IsObject() const { return detail::Access::Value(*this).IsObject(); }
bool Variant::IsNumber() const { return detail::Access::Value(*this).IsNumber(); }
bool Variant::IsNothing() const { return detail::Access::Value(*this).IsNothing(); }
bool Variant::IsXml() const { return detail::Access::Value(*this).ObjectAs<xml::Document>() != nullptr; }
std::string Variant::ToText() const { return detail::Access::Value(*this).ToText(); }
int32_t Variant::ToInteger() const { return detail::Access::Value(*this).ToInteger(); }
double Variant::ToDouble() const { return detail::Access::Value(*this).ToDouble(); }
bool Variant::ToBoolean() const { return detail::Access::Value(*this).ToBoolean(); }
ObjectPtr Variant::AsObject() const { return detail::Access::Value(*this).AsObject(); }
// If the value holds no document, ObjectAs gives null, and the caller gets a null XmlDocument and
// not an error. IsXml makes the same test.
XmlDocument Variant::AsXml() const {
  return detail::Access::Wrap(detail::Access::Value(*this).ObjectAs<xml::Document>());
}

// Stops the build if Object, Text or Empty differ in number between the two enums. A type added to
// one must be added at the same place in the other.
static_assert(static_cast<int>(Variant::Type::Object) == static_cast<int>(qn::Variant::Type::Object) &&
                  static_cast<int>(Variant::Type::Text) == static_cast<int>(qn::Variant::Type::Text) &&
                  static_cast<int>(Variant::Type::Empty) == static_cast<int>(qn::Variant::Type::Empty),
              "the API's Variant types are the library's, in the same order");

// ---- XML

struct XmlElement::Data {
  xml::Node node;
};

namespace {
// An element's node, or error 91 for a null element.
const xml::Node& NodeOf(const xml::Node* node) {
  // An element is null in two ways: it was moved from and has no Data, or its node is null. Both
  // end in the same error, so callers pass a null pointer for the first.
  if (!node || node->IsNull()) throw errors::ObjectNotSet();
  return *node;
}
// The first element from node on, along its siblings.
xml::Node ElementFrom(xml::Node node) {
  while (node && !node.IsElement()) node.ToNextSibling();
  // Null when no element is left, which ends the loop in Children and gives a null XmlElement from
  // FirstChild and NextSibling.
  return node;
}
// Joins text and CDATA in document order and goes down into child elements; comments and other
// nodes add nothing. An element holding the text "a", a child with the text "c" and then the text
// "d" gives "acd".
void AppendText(const xml::Node& node, std::string& out) {
  for (xml::Node child = node.FirstChild(); child; child.ToNextSibling()) {
    const xml::NodeType type = child.Type();
    if (type == xml::NodeType::Text || type == xml::NodeType::CData) {
      out += child.Value();
    } else if (type == xml::NodeType::Element) {
      AppendText(child, out);
    }
  }
}
}  // namespace

XmlElement::XmlElement() : d_(new Data{}) {}
XmlElement::XmlElement(const XmlElement& other) : d_(new Data{other.d_ ? other.d_->node : xml::Node()}) {}
XmlElement::XmlElement(XmlElement&& other) noexcept : d_(std::exchange(other.d_, nullptr)) {}
XmlElement& XmlElement::operator=(const XmlElement& other) {
  if (this != &other) {
    // A moved-from target has no Data, so it needs new state before the node can be stored.
    if (!d_) d_ = new Data{};
    d_->node = other.d_ ? other.d_->node : xml::Node();
  }
  return *this;
}
XmlElement& XmlElement::operator=(XmlElement&& other) noexcept {
  std::swap(d_, other.d_);
  return *this;
}
XmlElement::~XmlElement() { delete d_; }

api::XmlElement detail::Access::Wrap(xml::Node element) {
  api::XmlElement out;
  // A node that is not an element is dropped, so the API hands out either a real element or a null
  // one.
  if (element.IsElement()) out.d_->node = std::move(element);
  return out;
}

bool XmlElement::IsNull() const { return !d_ || d_->node.IsNull(); }
bool XmlElement::operator==(const XmlElement& other) const {
  // Two null elements are equal however they became null, and a null one never equals a real one.
  // The nodes are compared only when both exist, so neither d_ is null there.
  return IsNull() ? other.IsNull() : !other.IsNull() && d_->node == other.d_->node;
}
std::string XmlElement::TagName() const { return NodeOf(d_ ? &d_->node : nullptr).TagName(); }
std::optional<std::string> XmlElement::GetAttribute(std::string_view name) const {
  return NodeOf(d_ ? &d_->node : nullptr).GetAttribute(name);
}
void XmlElement::SetAttribute(std::string_view name, std::string_view value) {
  // The name is checked before the element, so a bad name on a null element reports an invalid
  // argument and not error 91.
  if (!xml::IsXmlName(name)) throw errors::InvalidArgument();
  NodeOf(d_ ? &d_->node : nullptr).SetAttribute(name, value);
}
std::vector<std::pair<std::string, std::string>> XmlElement::Attributes() const {
  std::vector<std::pair<std::string, std::string>> out;
  // The names and values arrive as views and are stored as strings, so the list does not depend on
  // the node afterwards.
  NodeOf(d_ ? &d_->node : nullptr).ForEachAttribute([&](std::string_view n, std::string_view v) { out.emplace_back(n, v); });
  return out;
}
XmlElement XmlElement::FirstChild() const { return detail::Access::Wrap(ElementFrom(NodeOf(d_ ? &d_->node : nullptr).FirstChild())); }
XmlElement XmlElement::NextSibling() const {
  return detail::Access::Wrap(ElementFrom(NodeOf(d_ ? &d_->node : nullptr).NextSibling()));
}
std::vector<XmlElement> XmlElement::Children() const {
  std::vector<XmlElement> out;
  // ElementFrom is applied to the first child and again at each step, so text between elements is
  // skipped. Each wrapper gets its own copy of the node, and the loop goes on from child.
  for (xml::Node child = ElementFrom(NodeOf(d_ ? &d_->node : nullptr).FirstChild()); child; child = ElementFrom(child.NextSibling()))
    out.push_back(detail::Access::Wrap(child));
  return out;
}
XmlElement XmlElement::AppendElement(std::string_view name) {
  if (!xml::IsXmlName(name)) throw errors::InvalidArgument();
  return detail::Access::Wrap(NodeOf(d_ ? &d_->node : nullptr).AppendElement(name));
}
std::string XmlElement::Text() const {
  std::string out;
  AppendText(NodeOf(d_ ? &d_->node : nullptr), out);
  return out;
}
std::string XmlElement::Xml() const { return NodeOf(d_ ? &d_->node : nullptr).Xml(); }

struct XmlDocument::Data {
  xml::DocumentPtr doc;
};

XmlDocument::XmlDocument() : d_(new Data{}) {}
// Copies the pointer, not the tree: both objects name the same document, and a change made through
// one shows in the other.
XmlDocument::XmlDocument(const XmlDocument& other) : d_(new Data{other.d_ ? other.d_->doc : nullptr}) {}
XmlDocument::XmlDocument(XmlDocument&& other) noexcept : d_(std::exchange(other.d_, nullptr)) {}
XmlDocument& XmlDocument::operator=(const XmlDocument& other) {
  if (this != &other) {
    if (!d_) d_ = new Data{};
    d_->doc = other.d_ ? other.d_->doc : nullptr;
  }
  return *this;
}
XmlDocument& XmlDocument::operator=(XmlDocument&& other) noexcept {
  std::swap(d_, other.d_);
  return *this;
}
XmlDocument::~XmlDocument() { delete d_; }

// Returns the pointer itself by reference, so that callers such as LoadXml can put a new document
// into a null XmlDocument.
xml::DocumentPtr& detail::Access::Document(api::XmlDocument& doc) {
  if (!doc.d_) doc.d_ = new api::XmlDocument::Data{};
  return doc.d_->doc;
}
const xml::DocumentPtr& detail::Access::Document(const api::XmlDocument& doc) {
  static const xml::DocumentPtr none;
  return doc.d_ ? doc.d_->doc : none;
}
api::XmlDocument detail::Access::Wrap(xml::DocumentPtr doc) {
  api::XmlDocument out;
  out.d_->doc = std::move(doc);
  return out;
}

XmlDocument XmlDocument::Create() { return detail::Access::Wrap(xml::Document::Create()); }
XmlDocument XmlDocument::Parse(std::string_view text) { return detail::Access::Wrap(xml::Document::Parse(text)); }
bool XmlDocument::IsNull() const { return !detail::Access::Document(*this); }
// Compares identity, not content: two documents with the same text differ, while two null ones are
// equal.
bool XmlDocument::operator==(const XmlDocument& other) const {
  return detail::Access::Document(*this) == detail::Access::Document(other);
}
bool XmlDocument::LoadXml(std::string_view text) {
  xml::DocumentPtr& doc = detail::Access::Document(*this);
  // A null XmlDocument gets a document before loading. It keeps it even if the load fails, so
  // ParseError has a document to ask.
  if (!doc) doc = xml::Document::Create();
  return doc->LoadXml(text);
}
std::string XmlDocument::ParseError() const {
  const xml::DocumentPtr& doc = detail::Access::Document(*this);
  return doc ? doc->ParseError() : std::string();
}
std::string XmlDocument::Xml() const {
  const xml::DocumentPtr& doc = detail::Access::Document(*this);
  return doc ? doc->Xml() : std::string();
}
XmlElement XmlDocument::DocumentElement() const {
  const xml::DocumentPtr& doc = detail::Access::Document(*this);
  return doc ? detail::Access::Wrap(doc->DocumentElement()) : XmlElement();
}
XmlElement XmlDocument::AppendElement(std::string_view name) {
  // The name is checked first, so a bad one leaves a null XmlDocument null.
  if (!xml::IsXmlName(name)) throw errors::InvalidArgument();
  xml::DocumentPtr& doc = detail::Access::Document(*this);
  if (!doc) doc = xml::Document::Create();
  // A document has one root element. On a null XmlDocument the first call creates the document and
  // its root; a second call ends here with an error.
  if (doc->DocumentElement()) throw errors::InvalidArgument();
  return detail::Access::Wrap(doc->AppendChild(doc->CreateElement(name)));
}

}  // namespace qn::api
