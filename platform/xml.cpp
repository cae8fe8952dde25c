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

// A NUL-terminated copy of a name, on the stack when it is short: pugixml
// takes C strings, and a name is copied for every attribute written.
class CName {
 public:
  explicit CName(std::string_view s) {
    if (s.size() < sizeof small_) {
      std::memcpy(small_, s.data(), s.size());
      small_[s.size()] = '\0';
      text_ = small_;
    } else {
      big_.assign(s);
      text_ = big_.c_str();
    }
  }
  const char* c_str() const { return text_; }

 private:
  char small_[64];
  std::string big_;
  const char* text_;
};

// Every pugixml accessor is a call into the library, so the walk below asks
// each node and each attribute as little as it can: a node's type tells a
// null node (the end of a list of siblings) too, and an attribute's name
// tells the end of the list (a parsed attribute never has an empty name).

// A 6-bit tag of a name from its first three characters, taken without the
// name's length.
inline unsigned NameTag(const char* n) {
  const unsigned c0 = static_cast<unsigned char>(n[0]);
  const unsigned c1 = c0 ? static_cast<unsigned char>(n[1]) : 0u;
  const unsigned c2 = c1 ? static_cast<unsigned char>(n[2]) : 0u;
  return (c0 * 7u + c1 * 3u + c2) & 63u;
}

// An attribute name repeated on one element of a parsed document. Only
// names whose tag was seen before are compared in full, so the common
// element costs one pass. A long list goes through a hash set, so that no
// element costs quadratic time.
bool HasRepeatedAttribute(pugi::xml_node element) {
  constexpr int kSmall = 16;
  const char* names[kSmall];
  unsigned char name_tags[kSmall];
  int count = 0;
  uint64_t tags = 0;
  for (pugi::xml_attribute a = element.first_attribute();; a = a.next_attribute()) {
    const char* name = a.name();
    if (!*name) return false;
    if (count == kSmall) {
      std::unordered_set<std::string_view> seen(names, names + kSmall);
      for (; *name; a = a.next_attribute(), name = a.name())
        if (!seen.insert(name).second) return true;
      return false;
    }
    const unsigned tag = NameTag(name);
    if (tags & (uint64_t{1} << tag)) {
      for (int i = 0; i < count; ++i)
        if (name_tags[i] == tag && std::strcmp(names[i], name) == 0) return true;
    }
    tags |= uint64_t{1} << tag;
    name_tags[count] = static_cast<unsigned char>(tag);
    names[count++] = name;
  }
}

// What pugixml accepts but a well-formed document must not have: anything but
// exactly one root element, text outside it, a repeated attribute, elements
// nested deeper than the limit. Walked without recursion.
const char* WellFormednessError(pugi::xml_node doc, int limit) {
  int roots = 0;
  pugi::xml_node root;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    switch (n.type()) {
      case pugi::node_element:
        ++roots;
        root = n;
        break;
      case pugi::node_pcdata:
      case pugi::node_cdata: return "Text is not allowed outside the root element";
      case pugi::node_doctype: return "Document type declarations are not allowed";
      default: break;
    }
  }
  if (roots == 0) return "No document element";
  if (roots > 1) return "Only one top level element is allowed in an XML document";
  if (limit < 1) return "Elements are nested too deeply";
  if (HasRepeatedAttribute(root)) return "An attribute is repeated on one element";
  // n runs through the subtree with its type in hand; parent is its parent,
  // at depth levels below the document (the root is at level 1).
  pugi::xml_node parent = root;
  int depth = 1;
  pugi::xml_node n = root.first_child();
  pugi::xml_node_type type = n.type();
  for (;;) {
    if (type == pugi::node_null) {
      if (depth == 1) return nullptr;
      n = parent.next_sibling();
      parent = parent.parent();
      --depth;
      type = n.type();
      continue;
    }
    if (type == pugi::node_element) {
      if (depth + 1 > limit) return "Elements are nested too deeply";
      if (HasRepeatedAttribute(n)) return "An attribute is repeated on one element";
      pugi::xml_node child = n.first_child();
      const pugi::xml_node_type child_type = child.type();
      if (child_type != pugi::node_null) {
        parent = n;
        n = child;
        type = child_type;
        ++depth;
        continue;
      }
    }
    n = n.next_sibling();
    type = n.type();
  }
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

bool Node::IsElementNamed(std::string_view name) const {
  if (node_.type() != pugi::node_element) return false;
  const char* n = node_.name();
  return std::strncmp(n, name.data(), name.size()) == 0 && n[name.size()] == '\0' &&
         name.find('\0') == std::string_view::npos;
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
  if (doc_->has_staging_ && node_.parent().type() == pugi::node_document) next = doc_->SkipStaging(next);
  return Node(doc_, next);
}

void Node::ToNextSibling() {
  // A null node's next sibling is null again.
  pugi::xml_node next = node_.next_sibling();
  if (doc_ && doc_->has_staging_ && node_.parent().type() == pugi::node_document)
    next = doc_->SkipStaging(next);
  node_ = next;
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
  // A null node's type is node_null: one call tells both.
  const pugi::xml_node_type type = node_.type();
  if (type == pugi::node_element) return;
  if (type == pugi::node_null) throw errors::ObjectNotSet();
  throw errors::TypeMismatch();
}

namespace {
pugi::xml_attribute FindAttribute(pugi::xml_node node, std::string_view name) {
  // pugixml compares up to the first NUL; a name holding one matches
  // nothing, as no attribute name can hold one.
  if (name.find('\0') != std::string_view::npos) return {};
  return node.attribute(CName(name).c_str());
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
  if (!a) a = node.append_attribute(CName(name).c_str());
  if (!a || !a.set_value(value.data(), value.size())) throw DomError("Out of memory.");
}

void Node::AppendAttribute(const char* name, std::string_view value) const {
  RequireElement();
  // set_value fails on the null attribute a failed append gives.
  pugi::xml_node node = node_;
  if (!node.append_attribute(name).set_value(value.data(), value.size()))
    throw DomError("Out of memory.");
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
  // What AppendChild(CreateElement(name)) does, without the detour through
  // the staging element.
  const pugi::xml_node_type type = node_.type();
  if (type == pugi::node_null) throw errors::ObjectNotSet();
  pugi::xml_node parent = node_;
  pugi::xml_node element;
  if (type == pugi::node_document) {
    if (doc_->DocumentElement())
      throw DomError("Only one top level element is allowed in an XML document.");
    const CName tag(name);
    element = doc_->has_staging_ ? parent.insert_child_before(tag.c_str(), doc_->staging_)
                                 : parent.append_child(tag.c_str());
  } else if (type == pugi::node_element) {
    element = parent.append_child(CName(name).c_str());
  } else {
    throw DomError("This operation cannot be performed with a node of this type.");
  }
  if (!element) throw DomError("Out of memory.");
  return Node(doc_, element);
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
  has_staging_ = false;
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
  if (!has_staging_) {
    staging_ = doc_->append_child(pugi::node_element);
    has_staging_ = static_cast<bool>(staging_);
  }
  return staging_;
}

Node Document::CreateElement(std::string_view name) {
  pugi::xml_node element = Staging().append_child(CName(name).c_str());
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
