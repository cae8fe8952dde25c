#include "platform/xml.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <expat.h>

#include "platform/Error.h"
#include "platform/xml_detail.h"
#include "platform/xml_subset.h"

namespace qn::xml {

using detail::DomError;

namespace {

// Only what a conforming parser has accepted reaches pugixml, so pugixml is
// asked for nothing but the tree.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi;

Error BadArgument(std::string detail) {
  Error base = errors::InvalidArgument();
  return Error(base.Number(), base.Description() + ": " + detail, base.Source());
}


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

// ---- The conforming parse

// What libexpat makes of the text, beyond well-formedness: the refusals of
// this DOM (a document type declaration, nesting beyond the limit), and,
// when a reader is given, its events.
struct Conformance {
  XML_Parser parser = nullptr;
  int depth = 0;
  const char* refusal = nullptr;
  int64_t line = 0, column = 0;  // where the refused construct starts

  void Refuse(const char* why) {
    if (!refusal) {
      refusal = why;
      line = static_cast<int64_t>(XML_GetCurrentLineNumber(parser));
      column = static_cast<int64_t>(XML_GetCurrentColumnNumber(parser)) + 1;
    }
    XML_StopParser(parser, XML_FALSE);
  }

  detail::SubsetReader* reader = nullptr;
  // The names as written (prefix:local) of the element and its attributes,
  // from libexpat's namespace triplets; the attributes as the reader hears
  // of them.
  std::string element_name;
  std::vector<std::string> attribute_names;
  std::vector<detail::SubsetAttribute> attributes;

  // "uri\1local\1prefix" (or "uri\1local" in the default namespace, or the
  // bare name outside any) as the name in the text.
  static void WrittenName(const XML_Char* triplet, std::string& out) {
    const char* first = std::strchr(triplet, '\x01');
    if (!first) {
      out.assign(triplet);
      return;
    }
    const char* local = first + 1;
    const char* second = std::strchr(local, '\x01');
    if (!second) {
      out.assign(local);
      return;
    }
    out.assign(second + 1);
    out.push_back(':');
    out.append(local, static_cast<size_t>(second - local));
  }

  static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** atts) {
    auto* c = static_cast<Conformance*>(data);
    if (++c->depth > Document::kMaxDepth) {
      c->Refuse("Elements are nested too deeply");
      return;
    }
    if (!c->reader) return;
    WrittenName(name, c->element_name);
    size_t count = 0;
    while (atts[2 * count]) ++count;
    if (c->attribute_names.size() < count) c->attribute_names.resize(count);
    c->attributes.clear();
    for (size_t i = 0; i < count; ++i) {
      WrittenName(atts[2 * i], c->attribute_names[i]);
      c->attributes.push_back({c->attribute_names[i], atts[2 * i + 1], false});
    }
    c->reader->Start(c->depth, c->element_name, c->attributes, false);
  }
  static void XMLCALL OnEnd(void* data, const XML_Char*) {
    auto* c = static_cast<Conformance*>(data);
    if (c->reader) c->reader->End(c->depth);
    --c->depth;
  }
  static void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<Conformance*>(data)->Refuse("Document type declarations are not allowed");
  }
};

// What libexpat makes of the text under this DOM's rules, telling reader
// (when given) what it meets. The text is handed over already decoded, so
// the parser is told it is UTF-8 and a declared encoding is not consulted
// (bytes that are not UTF-8 are refused).
std::optional<detail::ParseFailure> ExpatParse(std::string_view text, detail::SubsetReader* reader) {
  // The separator only joins namespace and local name in the events; the
  // namespace checks are what is wanted.
  XML_Parser parser = XML_ParserCreateNS("UTF-8", '\x01');
  if (!parser) throw std::bad_alloc();
  struct Free {
    XML_Parser p;
    ~Free() { XML_ParserFree(p); }
  } free_parser{parser};
  Conformance c;
  c.parser = parser;
  c.reader = reader;
  XML_SetUserData(parser, &c);
  XML_SetElementHandler(parser, &Conformance::OnStart, &Conformance::OnEnd);
  XML_SetStartDoctypeDeclHandler(parser, &Conformance::OnDoctype);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  if (reader) XML_SetReturnNSTriplet(parser, XML_TRUE);

  // XML_Parse takes an int length: long text goes in pieces.
  constexpr size_t kPiece = size_t{1} << 30;
  const char* data = text.data();
  size_t left = text.size();
  XML_Status status;
  do {
    const size_t n = left < kPiece ? left : kPiece;
    left -= n;
    status = XML_Parse(parser, data, static_cast<int>(n), left == 0 ? XML_TRUE : XML_FALSE);
    data += n;
  } while (status == XML_STATUS_OK && left > 0);
  if (status == XML_STATUS_OK && !c.refusal) return std::nullopt;

  detail::ParseFailure failure;
  if (c.refusal) {
    failure.line = c.line;
    failure.column = c.column;
    failure.reason = c.refusal;
  } else {
    failure.line = static_cast<int64_t>(XML_GetCurrentLineNumber(parser));
    failure.column = static_cast<int64_t>(XML_GetCurrentColumnNumber(parser)) + 1;
    const XML_LChar* reason = XML_ErrorString(XML_GetErrorCode(parser));
    failure.reason = reason ? reason : "not well-formed";
  }
  return failure;
}

}  // namespace

std::optional<detail::ParseFailure> detail::ExpatConformance(std::string_view text) {
  return ExpatParse(text, nullptr);
}

std::optional<detail::ParseFailure> detail::ExpatRead(std::string_view text, SubsetReader& reader) {
  return ExpatParse(text, &reader);
}

namespace {

// nullopt when the text is a namespace-well-formed document none of our own
// refusals applies to. Text inside the fast subset is settled in one pass;
// everything else, and every refusal, is libexpat's.
std::optional<detail::ParseFailure> CheckConformance(std::string_view text) {
  if (detail::SubsetAccepts(text)) return std::nullopt;
  return detail::ExpatConformance(text);
}

// pugixml drops blank text as written; text that is blank only once its
// references are read (" &#9; ") is blank too, and goes the same way.
void DropBlankText(pugi::xml_node root) {
  pugi::xml_node n = root.first_child();
  while (n && n != root) {
    const pugi::xml_node_type type = n.type();
    if (type == pugi::node_pcdata) {
      const char* v = n.value();
      while (*v == ' ' || *v == '\t' || *v == '\n' || *v == '\r') ++v;
      if (!*v) {
        pugi::xml_node next = n.next_sibling();
        pugi::xml_node parent = n.parent();
        parent.remove_child(n);
        if (next) {
          n = next;
          continue;
        }
        n = parent;
        while (n != root && !n.next_sibling()) n = n.parent();
        if (n == root) break;
        n = n.next_sibling();
        continue;
      }
    }
    if (type == pugi::node_element && n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n != root && !n.next_sibling()) n = n.parent();
    if (n == root) break;
    n = n.next_sibling();
  }
}

// ---- What may enter the tree

// The length of the UTF-8 sequence at s (n bytes left) when it encodes a
// character XML allows, else 0.
size_t XmlCharLength(const unsigned char* s, size_t n, uint32_t* code = nullptr) {
  const unsigned c = s[0];
  uint32_t cp;
  size_t len;
  if (c < 0x80) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return 0;
    if (code) *code = c;
    return 1;
  }
  if (c < 0xC2) return 0;  // a continuation byte, or an overlong lead
  if (c < 0xE0) {
    len = 2;
    cp = c & 0x1Fu;
  } else if (c < 0xF0) {
    len = 3;
    cp = c & 0x0Fu;
  } else if (c < 0xF5) {
    len = 4;
    cp = c & 0x07u;
  } else {
    return 0;
  }
  if (n < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((s[i] & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (s[i] & 0x3Fu);
  }
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return 0;
  if (code) *code = cp;
  return len;
}

bool IsNameStart(uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
         (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(uint32_t c) {
  return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

void RequireName(std::string_view name, const char* what) {
  if (!IsXmlName(name)) throw BadArgument(std::string("the ") + what + " is not an XML name");
}

}  // namespace

size_t detail::XmlCharLengthOf(const unsigned char* s, size_t n) { return XmlCharLength(s, n); }

namespace {

void RequireValue(std::string_view name, std::string_view value) {
  if (!IsXmlText(value))
    throw BadArgument("the value of attribute " + std::string(name) +
                      " holds a character that XML cannot carry");
}

}  // namespace

// ---- NamedNodeMap

int32_t NamedNodeMap::Length() const {
  int32_t n = 0;
  for (auto a = element_.node_.first_attribute(); a; a = a.next_attribute()) ++n;
  return n;
}

void NamedNodeMap::SetNamedItem(const Attribute& attribute) {
  element_.SetAttribute(attribute.name, attribute.value);
}

std::optional<std::string> NamedNodeMap::GetNamedItem(std::string_view name) const {
  return element_.GetAttribute(name);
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
  return Node(doc_, tree_, child);
}

Node Node::NextSibling() const {
  if (!node_) return {};
  pugi::xml_node next = node_.next_sibling();
  if (doc_->has_staging_ && node_.parent().type() == pugi::node_document) next = doc_->SkipStaging(next);
  return Node(doc_, tree_, next);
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
  return Node(doc_, tree_, parent);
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
  // Checked before anything changes: a refused value leaves no attribute.
  const CName c_name(name);
  if (!a) RequireName(name, "attribute name");
  RequireValue(c_name.c_str(), value);
  if (!a) a = node.append_attribute(c_name.c_str());
  if (!a || !a.set_value(value.data(), value.size())) throw DomError("Out of memory.");
}

void Node::AppendAttribute(FixedName name, std::string_view value) const {
  RequireElement();
  RequireValue(name.c_str(), value);
  // set_value fails on the null attribute a failed append gives.
  pugi::xml_node node = node_;
  if (!node.append_attribute(name.c_str()).set_value(value.data(), value.size()))
    throw DomError("Out of memory.");
}

NamedNodeMap Node::Attributes() const {
  RequireElement();
  return NamedNodeMap(*this);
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
  return Node(doc_, tree_, moved);
}

Node Node::AppendElement(std::string_view name) const {
  if (node_.type() == pugi::node_null) throw errors::ObjectNotSet();
  RequireName(name, "element name");
  return Append(CName(name).c_str());
}

Node Node::Append(const char* name) const {
  // What AppendChild(CreateElement(name)) does, without the detour through
  // the staging element.
  const pugi::xml_node_type type = node_.type();
  if (type == pugi::node_null) throw errors::ObjectNotSet();
  pugi::xml_node parent = node_;
  pugi::xml_node element;
  if (type == pugi::node_document) {
    if (doc_->DocumentElement())
      throw DomError("Only one top level element is allowed in an XML document.");
    element = doc_->has_staging_ ? parent.insert_child_before(name, doc_->staging_) : parent.append_child(name);
  } else if (type == pugi::node_element) {
    element = parent.append_child(name);
  } else {
    throw DomError("This operation cannot be performed with a node of this type.");
  }
  if (!element) throw DomError("Out of memory.");
  return Node(doc_, tree_, element);
}

Node Node::InsertElementBefore(std::string_view name, const Node& before) const {
  if (!before) return AppendElement(name);
  if (node_.type() != pugi::node_element) throw DomError("Only an element takes an element before a child.");
  if (before.doc_ != doc_ || before.node_.parent() != node_)
    throw DomError("The node is not a child of this node.");
  RequireName(name, "element name");
  pugi::xml_node parent = node_;
  pugi::xml_node element = parent.insert_child_before(CName(name).c_str(), before.node_);
  if (!element) throw DomError("Out of memory.");
  return Node(doc_, tree_, element);
}

void Node::RemoveChild(Node& child) const {
  if (!node_ || !child.node_) throw errors::ObjectNotSet();
  if (child.doc_ != doc_ || child.node_.parent() != node_ || doc_->IsStaging(child.node_))
    throw DomError("The node is not a child of this node.");
  pugi::xml_node parent = node_;
  parent.remove_child(child.node_);
  child.node_ = pugi::xml_node();
}

// ---- Document

std::shared_ptr<Document> Document::Create() { return std::shared_ptr<Document>(new Document()); }

std::shared_ptr<Document> Document::Parse(std::string_view text) {
  auto doc = Create();
  if (!doc->LoadXml(text)) return nullptr;
  return doc;
}

bool Document::LoadXml(std::string_view text) {
  if (auto failure = CheckConformance(text)) {
    Refused(failure->line, failure->column, std::move(failure->reason));
    return false;
  }
  return LoadChecked(text);
}

void Document::Refused(int64_t line, int64_t column, std::string reason) {
  parse_line_ = line;
  parse_column_ = column;
  parse_reason_ = std::move(reason);
  parse_error_ = "line " + std::to_string(parse_line_) + ", column " + std::to_string(parse_column_) +
                 ": " + parse_reason_;
}

bool Document::LoadChecked(std::string_view text) {
  auto fresh = std::make_shared<pugi::xml_document>();
  pugi::xml_parse_result result = fresh->load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  if (!result) {
    // Only when memory runs out: pugixml reads every conforming document.
    parse_line_ = 0;
    parse_column_ = 0;
    parse_reason_ = result.description();
    parse_error_ = parse_reason_;
    return false;
  }
  DropBlankText(*fresh);
  // The replaced content goes with the last handle to it.
  doc_ = std::move(fresh);
  shared_names_.reset();  // they were kept in the replaced content
  staging_ = pugi::xml_node();
  has_staging_ = false;
  parse_error_.clear();
  parse_reason_.clear();
  parse_line_ = parse_column_ = 0;
  return true;
}

Node Document::AsNode() { return Node(shared_from_this(), doc_, *doc_); }

Node Document::DocumentElement() {
  for (pugi::xml_node n = doc_->first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element && !IsStaging(n)) return Node(shared_from_this(), doc_, n);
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
  RequireName(name, "element name");
  pugi::xml_node element = Staging().append_child(CName(name).c_str());
  if (!element) throw DomError("Out of memory.");
  return Node(shared_from_this(), doc_, element);
}

// ---- Checks of text and names

bool IsXmlText(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  while (n) {
    // Printable ASCII, the common case, goes eight bytes at a time: a word
    // passes when no byte is below 0x20 or above 0x7F.
    while (n >= 8) {
      uint64_t w;
      std::memcpy(&w, s, 8);
      constexpr uint64_t kHigh = 0x8080808080808080ull;
      if (((w - 0x2020202020202020ull) | w) & kHigh) break;
      s += 8;
      n -= 8;
    }
    if (!n) break;
    if (*s >= 0x20 && *s < 0x80) {
      ++s;
      --n;
      continue;
    }
    const size_t len = XmlCharLength(s, n);
    if (!len) return false;
    s += len;
    n -= len;
  }
  return true;
}

bool IsXmlName(std::string_view name) {
  const auto* s = reinterpret_cast<const unsigned char*>(name.data());
  size_t n = name.size();
  if (!n) return false;
  bool first = true;
  // The names of messages are ASCII: letters first, then digits and marks.
  if (*s < 0x80) {
    const unsigned c = *s;
    if (!((c | 0x20u) - 'a' < 26u || c == '_' || c == ':')) return false;
    ++s;
    --n;
    first = false;
    while (n && *s < 0x80) {
      const unsigned d = *s;
      if (!((d | 0x20u) - 'a' < 26u || d - '0' < 10u || d == '_' || d == ':' || d == '-' || d == '.'))
        return false;
      ++s;
      --n;
    }
  }
  while (n) {
    uint32_t c;
    const size_t len = XmlCharLength(s, n, &c);
    if (!len || !(first ? IsNameStart(c) : IsNameChar(c))) return false;
    first = false;
    s += len;
    n -= len;
  }
  return true;
}

void RequireAttributeText(std::string_view attribute, std::string_view value) {
  RequireValue(attribute, value);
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
