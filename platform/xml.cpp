#include "platform/xml.h"

#include <cstring>
#include <unordered_set>

#include "platform/Error.h"

namespace qn::xml {

namespace {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration |
                                   pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype |
                                   // so that text outside the root is kept, and refused below
                                   pugi::parse_fragment;
constexpr unsigned kFormat = pugi::format_raw;

Error DomError(const char* description) {
  return Error(static_cast<int32_t>(0x80004005u), description, "msxml6.dll");
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

// An attribute name repeated on one element. Each name gets a 6-bit tag
// (length and end characters); only names whose tag was seen before are
// compared in full, so the common element costs one pass. A long list goes
// through a hash set, so that no element costs quadratic time.
bool HasRepeatedAttribute(pugi::xml_node element) {
  constexpr int kSmall = 16;
  std::string_view names[kSmall];
  int count = 0;
  uint64_t tags = 0;
  for (auto a = element.first_attribute(); a; a = a.next_attribute()) {
    std::string_view name(a.name());
    if (count == kSmall) {
      std::unordered_set<std::string_view> seen(names, names + kSmall);
      for (; a; a = a.next_attribute())
        if (!seen.insert(a.name()).second) return true;
      return false;
    }
    unsigned tag = name.empty()
                       ? 0
                       : (name.size() * 7u + static_cast<unsigned char>(name.front()) * 3u +
                          static_cast<unsigned char>(name.back())) & 63u;
    if (tags & (uint64_t{1} << tag)) {
      for (int i = 0; i < count; ++i)
        if (names[i] == name) return true;
    }
    tags |= uint64_t{1} << tag;
    names[count++] = name;
  }
  return false;
}

// What pugixml accepts but a well-formed document must not have: anything but
// exactly one root element, text outside it, a repeated attribute, elements
// nested deeper than the limit. Walked without recursion.
const char* WellFormednessError(pugi::xml_node doc, int limit) {
  int roots = 0;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    switch (n.type()) {
      case pugi::node_element: ++roots; break;
      case pugi::node_pcdata:
      case pugi::node_cdata: return "Text is not allowed outside the root element";
      case pugi::node_doctype: return "Document type declarations are not allowed";
      default: break;
    }
  }
  if (roots == 0) return "No document element";
  if (roots > 1) return "Only one top level element is allowed in an XML document";
  int depth = 0;
  pugi::xml_node n = doc.first_child();
  while (n) {
    if (n.type() == pugi::node_element) {
      if (depth + 1 > limit) return "Elements are nested too deeply";
      if (HasRepeatedAttribute(n)) return "An attribute is repeated on one element";
      if (n.first_child()) {
        ++depth;
        n = n.first_child();
        continue;
      }
    }
    while (n && !n.next_sibling()) {
      n = n.parent();
      if (n == doc) return nullptr;
      --depth;
    }
    if (n) n = n.next_sibling();
  }
  return nullptr;
}

}  // namespace

// ---- NamedNodeMap

int32_t NamedNodeMap::Length() const {
  int32_t n = 0;
  for (auto a = node_.first_attribute(); a; a = a.next_attribute()) ++n;
  return n;
}

void NamedNodeMap::SetNamedItem(const Attribute& attribute) {
  Node(doc_, node_).SetAttribute(attribute.name, attribute.value);
}

std::optional<std::string> NamedNodeMap::GetNamedItem(std::string_view name) const {
  return Node(doc_, node_).GetAttribute(name);
}

// ---- Node

NodeType Node::Type() const {
  switch (node_.type()) {
    case pugi::node_null: return NodeType::Null;
    case pugi::node_document: return NodeType::Document;
    case pugi::node_element: return NodeType::Element;
    case pugi::node_pcdata: return NodeType::Text;
    case pugi::node_cdata: return NodeType::CData;
    case pugi::node_comment: return NodeType::Comment;
    case pugi::node_pi: return NodeType::ProcessingInstruction;
    case pugi::node_declaration: return NodeType::Declaration;
    default: return NodeType::Other;
  }
}

std::string Node::TagName() const {
  switch (Type()) {
    case NodeType::Element:
    case NodeType::ProcessingInstruction:
    case NodeType::Declaration: return node_.name();
    case NodeType::Document: return "#document";
    case NodeType::Text: return "#text";
    case NodeType::CData: return "#cdata-section";
    case NodeType::Comment: return "#comment";
    default: return {};
  }
}

std::string Node::Value() const { return node_.value(); }

Node Node::FirstChild() const {
  if (!node_) return {};
  pugi::xml_node child = node_.first_child();
  if (node_.type() == pugi::node_document) child = doc_->SkipStaging(child);
  return Node(doc_, child);
}

Node Node::NextSibling() const {
  if (!node_) return {};
  pugi::xml_node next = node_.next_sibling();
  if (node_.parent().type() == pugi::node_document) next = doc_->SkipStaging(next);
  return Node(doc_, next);
}

Node Node::ParentNode() const {
  if (!node_) return {};
  pugi::xml_node parent = node_.parent();
  if (doc_->IsStaging(parent)) return {};
  return Node(doc_, parent);
}

std::vector<Node> Node::ChildNodes() const {
  std::vector<Node> children;
  for (Node c = FirstChild(); c; c = c.NextSibling()) children.push_back(c);
  return children;
}

void Node::RequireElement() const {
  if (!node_) throw errors::ObjectNotSet();
  if (node_.type() != pugi::node_element) throw errors::TypeMismatch();
}

namespace {
pugi::xml_attribute FindAttribute(pugi::xml_node node, std::string_view name) {
  for (auto a = node.first_attribute(); a; a = a.next_attribute()) {
    const char* n = a.name();
    if (std::strncmp(n, name.data(), name.size()) == 0 && n[name.size()] == '\0') return a;
  }
  return {};
}
}  // namespace

std::optional<std::string_view> Node::AttributeView(std::string_view name) const {
  RequireElement();
  pugi::xml_attribute a = FindAttribute(node_, name);
  if (!a) return std::nullopt;
  return std::string_view(a.value());
}

std::optional<std::string> Node::GetAttribute(std::string_view name) const {
  auto view = AttributeView(name);
  if (!view) return std::nullopt;
  return std::string(*view);
}

void Node::SetAttribute(std::string_view name, std::string_view value) const {
  RequireElement();
  pugi::xml_node node = node_;
  pugi::xml_attribute a = FindAttribute(node, name);
  if (!a) a = node.append_attribute(std::string(name).c_str());
  if (!a || !a.set_value(value.data(), value.size())) throw DomError("Out of memory.");
}

NamedNodeMap Node::Attributes() const {
  RequireElement();
  return NamedNodeMap(doc_, node_);
}

std::vector<Attribute> Node::AttributeList() const {
  RequireElement();
  std::vector<Attribute> list;
  for (auto a = node_.first_attribute(); a; a = a.next_attribute())
    list.push_back({a.name(), a.value()});
  return list;
}

Node Node::AppendChild(const Node& child) const {
  if (!node_ || !child.node_) throw errors::ObjectNotSet();
  if (child.doc_ != doc_) throw DomError("The node belongs to another document.");
  if (child.node_.type() == pugi::node_document) throw DomError("A document cannot be appended.");
  pugi::xml_node parent = node_;
  pugi::xml_node moved;
  if (parent.type() == pugi::node_document) {
    if (child.node_.type() == pugi::node_element) {
      Node root = doc_->DocumentElement();
      if (root && !(root == child))
        throw DomError("Only one top level element is allowed in an XML document.");
    }
    moved = doc_->staging_ ? parent.insert_move_before(child.node_, doc_->staging_)
                           : parent.append_move(child.node_);
  } else if (parent.type() == pugi::node_element) {
    moved = parent.append_move(child.node_);
  } else {
    throw DomError("This operation cannot be performed with a node of this type.");
  }
  if (!moved) throw DomError("Insertion of this node here is not allowed.");
  return Node(doc_, moved);
}

Node Node::AppendElement(std::string_view name) const {
  if (!node_) throw errors::ObjectNotSet();
  return AppendChild(doc_->CreateElement(name));
}

std::string Node::Xml() const {
  if (!node_) return {};
  if (node_.type() == pugi::node_document) return doc_->Xml();
  StringWriter writer;
  node_.print(writer, "", kFormat);
  return std::move(writer.out);
}

// ---- Document

std::shared_ptr<Document> Document::Create() { return std::shared_ptr<Document>(new Document()); }

std::shared_ptr<Document> Document::Parse(std::string_view text) {
  auto doc = Create();
  if (!doc->LoadXml(text)) return nullptr;
  return doc;
}

bool Document::LoadXml(std::string_view text) {
  auto fresh = std::make_unique<pugi::xml_document>();
  pugi::xml_document& parsed = *fresh;
  pugi::xml_parse_result result =
      parsed.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  if (!result) {
    parse_error_ = result.description();
    return false;
  }
  if (const char* error = WellFormednessError(parsed, kMaxDepth)) {
    parse_error_ = error;
    return false;
  }
  if (doc_->first_child()) retired_.push_back(std::move(doc_));
  doc_ = std::move(fresh);
  staging_ = pugi::xml_node();
  parse_error_.clear();
  return true;
}

std::string Document::Xml() const {
  StringWriter writer;
  for (pugi::xml_node n = doc_->first_child(); n; n = n.next_sibling()) {
    if (IsStaging(n)) continue;
    n.print(writer, "", kFormat);
  }
  return std::move(writer.out);
}

Node Document::AsNode() { return Node(shared_from_this(), *doc_); }

Node Document::DocumentElement() {
  for (pugi::xml_node n = doc_->first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element && !IsStaging(n)) return Node(shared_from_this(), n);
  return {};
}

Node Document::FirstChild() { return AsNode().FirstChild(); }
std::vector<Node> Document::ChildNodes() { return AsNode().ChildNodes(); }
Node Document::AppendChild(const Node& child) { return AsNode().AppendChild(child); }

pugi::xml_node Document::Staging() {
  if (!staging_) staging_ = doc_->append_child(pugi::node_element);
  return staging_;
}

Node Document::CreateElement(std::string_view name) {
  pugi::xml_node element = Staging().append_child(std::string(name).c_str());
  if (!element) throw DomError("Out of memory.");
  return Node(shared_from_this(), element);
}

// ---- Variant views

Variant ToVariant(const Node& node) {
  if (node.IsDocument()) return Variant(node.OwnerDocument());
  return Variant(std::make_shared<NodeObject>(node));
}

Variant ToVariant(const DocumentPtr& doc) { return Variant(doc); }

DocumentPtr AsDocument(const Variant& v) {
  if (!v.IsObject()) throw errors::TypeMismatch();
  if (v.IsNothing()) throw errors::ObjectNotSet();
  auto doc = v.ObjectAs<Document>();
  if (!doc) throw errors::TypeMismatch();
  return doc;
}

Node AsNode(const Variant& v) {
  if (!v.IsObject()) throw errors::TypeMismatch();
  if (v.IsNothing()) throw errors::ObjectNotSet();
  if (auto doc = v.ObjectAs<Document>()) return doc->AsNode();
  if (auto holder = v.ObjectAs<NodeObject>()) {
    if (holder->node.IsNull()) throw errors::ObjectNotSet();
    return holder->node;
  }
  throw errors::TypeMismatch();
}

Node AsElement(const Variant& v) {
  Node node = AsNode(v);
  if (!node.IsElement()) throw errors::TypeMismatch();
  return node;
}

}  // namespace qn::xml
