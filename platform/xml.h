// A small XML DOM over pugixml, filled only after libexpat (a conforming
// parser) has accepted the text.
//
// Ownership: a Document is reference counted (std::shared_ptr, and it is a
// qn::Object so a Variant can carry it). A Node is a small value handle that
// keeps its document alive. Attributes keep the order in which they were set.
//
// Parsing (LoadXml) accepts exactly the namespace-well-formed XML 1.0
// documents, given as UTF-8 text (a declared encoding is not consulted: the
// text is already decoded), and refuses besides any document type
// declaration (so no entity is ever expanded and nothing is fetched) and any
// element nested deeper than 256 levels. It succeeds or fails as a whole; a
// failure keeps the parser's line, column and reason. It keeps the XML
// declaration, comments and processing instructions as nodes and drops
// whitespace-only text.
//
// Text that XML cannot carry (bytes that are not UTF-8, control characters
// other than tab, line feed and carriage return, U+FFFE, U+FFFF) is refused
// where it enters: setting an attribute fails with error 5 naming the
// attribute, and a name that is not an XML name fails the same way. So
// serialisation (Xml) always gives text a conforming parser reads back to the
// same values: tab, line feed and carriage return in attribute values, and
// carriage return in text, are written as character references. It writes no
// declaration unless the document has one, and no indentation.
#pragma once

#include "platform/Export.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "platform/Variant.h"

namespace qn::xml {

class Document;

enum class NodeType { Null, Document, Element, Text, CData, Comment, ProcessingInstruction, Declaration, Other };

// A detached attribute, made by Document::CreateAttribute and put into an
// element's attribute map with NamedNodeMap::SetNamedItem.
struct Attribute {
  std::string name;
  std::string value;
};

class NamedNodeMap;

// A name written into the source as a literal, checked while compiling: a
// literal that is not a plain XML name (ASCII letters, digits, '_', '-',
// '.', starting with a letter or '_') does not compile, so the writers
// that use one pay no check at run time. Its hash is worked out while
// compiling too (a document finds the copy it keeps of a name by it).
class FixedName {
 public:
  template <size_t N>
  consteval FixedName(const char (&name)[N]) : text_(name) {  // NOLINT: a literal converts
    static_assert(N > 1, "an XML name is not empty");
    for (size_t i = 0; i + 1 < N; ++i) {
      const char c = name[i];
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
      const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
      if (!letter && !(i > 0 && other)) NotAnXmlName();
      hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    if (name[N - 1] != '\0') NotAnXmlName();
  }
  const char* c_str() const { return text_; }
  uint32_t Hash() const { return hash_; }

 private:
  // Not constexpr: reaching it while compiling is the error.
  static void NotAnXmlName() {}
  const char* text_;
  uint32_t hash_ = 2166136261u;
};

class QN_API Node {
 public:
  Node() = default;

  bool IsNull() const { return !node_; }
  explicit operator bool() const { return static_cast<bool>(node_); }
  NodeType Type() const;
  bool IsElement() const { return Type() == NodeType::Element; }
  bool IsDocument() const { return Type() == NodeType::Document; }

  // The tag name of an element (the node name for other kinds).
  std::string TagName() const;
  // Whether this is an element named name (compared exactly), without a copy.
  bool IsElementNamed(std::string_view name) const;
  // The text of a text, comment or processing instruction node.
  std::string Value() const;

  Node FirstChild() const;
  Node NextSibling() const;
  // Moves this handle to its next sibling (a null node after the last),
  // without the copy of the document handle that NextSibling makes.
  void ToNextSibling();
  Node ParentNode() const;
  std::vector<Node> ChildNodes() const;
  std::shared_ptr<Document> OwnerDocument() const { return doc_; }

  // The value of an attribute; nullopt when absent (absent and empty differ).
  std::optional<std::string> GetAttribute(std::string_view name) const;
  // The same without a copy: a view into the document, valid until the
  // attribute changes.
  std::optional<std::string_view> AttributeView(std::string_view name) const;
  // Calls f(name, value) for each attribute, in order.
  template <class F>
  void ForEachAttribute(F&& f) const {
    ForEachAttributeText([&](const char* n, const char* v) { f(std::string_view(n), std::string_view(v)); });
  }
  // The same with name and value as NUL-terminated text of the document
  // (valid until the attribute changes): a reader that wants only some of
  // the attributes takes no length it does not need.
  template <class F>
  void ForEachAttributeText(F&& f) const {
    RequireElement();
    for (auto a = node_.first_attribute();; a = a.next_attribute()) {
      const char* n = a.name();
      // A missing attribute has the empty name; an empty name is rare
      // enough to be told apart from the end only when it occurs.
      if (!*n && !a) break;
      f(n, a.value());
    }
  }
  // Replaces or adds (after the others) an attribute.
  void SetAttribute(std::string_view name, std::string_view value) const;
  // Adds an attribute after the others without looking for one of the same
  // name: only for an element whose attributes are all set with distinct
  // names (a writer filling an element it has just created).
  void AppendAttribute(FixedName name, std::string_view value) const;
  NamedNodeMap Attributes() const;
  // Name and value of each attribute, in order.
  std::vector<Attribute> AttributeList() const;

  // Appends child (a node of the same document, detached or elsewhere in the
  // tree) as the last child and returns it. A document takes a single root
  // element; appending a second one fails.
  Node AppendChild(const Node& child) const;
  // Creates an element named name and appends it as the last child.
  Node AppendElement(std::string_view name) const;
  // Creates an element named name as a child of this element, just before
  // before (a child of this element), or as the last child when before is a
  // null node.
  Node InsertElementBefore(std::string_view name, const Node& before) const;
  // The same for a name checked while compiling (no check at run time).
  Node AppendFixedElement(FixedName name) const { return Append(name.c_str()); }
  // Removes child (a child of this node) with its subtree and frees them;
  // child becomes a null node. Any other handle to a node of that subtree
  // is left dangling: only for a caller that holds every handle to the
  // document (a reader consuming a document it parsed itself).
  void RemoveChild(Node& child) const;

  // The node and its subtree as text.
  std::string Xml() const;

  bool operator==(const Node& other) const { return node_ == other.node_; }

 private:
  friend class Document;
  friend class NamedNodeMap;
  friend class ElementWriter;
  Node(std::shared_ptr<Document> doc, std::shared_ptr<pugi::xml_document> tree, pugi::xml_node node)
      : doc_(std::move(doc)), tree_(std::move(tree)), node_(node) {}
  void RequireElement() const;
  // AppendElement of a name known to be an XML name.
  Node Append(const char* name) const;

  std::shared_ptr<Document> doc_;
  // The content the node belongs to: content a document has replaced stays
  // while a handle to it does.
  std::shared_ptr<pugi::xml_document> tree_;
  pugi::xml_node node_;
};

// A writer's hold on an element it has just made and goes on filling: a
// bare position in the tree that keeps nothing alive and counts no
// reference, for a writer that holds a Node of the same document while it
// writes (and leaves the document's content in place meanwhile).
//
// A value goes in either checked, as SetAttribute checks it (error 5 naming
// the attribute, nothing stored), or as known text: text that came out of
// this DOM (which holds nothing else), that the writer made of ASCII itself
// (numbers, names from a table), or that passed IsXmlText since it last
// changed. Known text is stored as it is; it is the writer's promise that
// the text reads back, so only such text may go that way.
class QN_API ElementWriter {
 public:
  // element must be an element: error 91 for a null node, 13 for another
  // kind.
  explicit ElementWriter(const Node& element);

  // Creates an element named name and appends it as the last child.
  ElementWriter AppendElement(FixedName name) const;
  // Adds an attribute after the others without looking for one of the same
  // name (see Node::AppendAttribute).
  void AppendAttribute(FixedName name, std::string_view value) const;
  void AppendKnownAttribute(FixedName name, std::string_view value) const;

 private:
  ElementWriter(pugi::xml_node element, Document* doc) : node_(element), doc_(doc) {}
  pugi::xml_node node_;
  Document* doc_;  // where the names are kept
};

// The attributes of one element.
class QN_API NamedNodeMap {
 public:
  int32_t Length() const;
  // Replaces the attribute of the same name, or adds it after the others.
  void SetNamedItem(const Attribute& attribute);
  std::optional<std::string> GetNamedItem(std::string_view name) const;

 private:
  friend class Node;
  explicit NamedNodeMap(Node element) : element_(std::move(element)) {}
  Node element_;
};

class QN_API Document : public Object, public std::enable_shared_from_this<Document> {
 public:
  static constexpr int kMaxDepth = 256;

  static std::shared_ptr<Document> Create();
  // Parses a new document from text; nullptr when the text is not accepted.
  static std::shared_ptr<Document> Parse(std::string_view text);

  // Replaces the content with the parsed text; on failure nothing changes
  // and the parser's account is kept: ParseError() is "line L, column C:
  // reason" (both 1-based, the column counted in characters), and each part
  // on its own.
  bool LoadXml(std::string_view text);
  const std::string& ParseError() const { return parse_error_; }
  int64_t ParseErrorLine() const { return parse_line_; }
  int64_t ParseErrorColumn() const { return parse_column_; }
  const std::string& ParseErrorReason() const { return parse_reason_; }

  std::string Xml() const;

  Node AsNode();
  Node DocumentElement();
  Node FirstChild();
  std::vector<Node> ChildNodes();
  Node AppendChild(const Node& child);

  // A new element or attribute of this document, not yet in the tree.
  Node CreateElement(std::string_view name);
  Attribute CreateAttribute(std::string_view name) { return Attribute{std::string(name), {}}; }

 private:
  friend class Node;
  friend class NamedNodeMap;
  friend class ElementWriter;
  Document() = default;
  // The parse of text already accepted, and the account of a refusal.
  bool LoadChecked(std::string_view text);
  void Refused(int64_t line, int64_t column, std::string reason);
  pugi::xml_node Staging();
  bool IsStaging(pugi::xml_node n) const { return has_staging_ && n == staging_; }
  pugi::xml_node SkipStaging(pugi::xml_node n) const { return IsStaging(n) ? n.next_sibling() : n; }

  // The content; nodes share it, so content LoadXml replaces lives on only
  // while a handle to it does.
  std::shared_ptr<pugi::xml_document> doc_ = std::make_shared<pugi::xml_document>();
  // Holder of nodes created but not yet appended; never part of the content.
  pugi::xml_node staging_;
  bool has_staging_ = false;  // asked on every step along the top level
  // A writer names element after element alike (ElementWriter): the
  // content keeps each such name once, as an element and an attribute of
  // that name, parsed in place into a holder in the staging element, and an
  // element or attribute made as a copy of one of them points at that text
  // instead of a copy of its own. Found by the name's hash; a name that
  // finds no room is copied as usual.
  struct SharedName {
    const char* text = nullptr;  // the literal it was first asked for with
    uint32_t hash = 0;
    pugi::xml_node element;
    pugi::xml_attribute attribute;
  };
  struct SharedNames {
    static constexpr size_t kSlots = 64;
    pugi::xml_node holder;
    SharedName entries[kSlots];
  };
  // The name kept for name in the current content (made when first asked
  // for), or nullptr. LoadXml lets them go with the content they were in.
  const SharedName* Shared(FixedName name);
  std::unique_ptr<SharedNames> shared_names_;
  std::string parse_error_;
  std::string parse_reason_;
  int64_t parse_line_ = 0;
  int64_t parse_column_ = 0;
};

// Whether text can be carried by XML 1.0: well-formed UTF-8 of characters
// XML allows (tab, line feed, carriage return, U+0020-U+D7FF, U+E000-U+FFFD,
// U+10000-U+10FFFF).
QN_API bool IsXmlText(std::string_view text);
// Whether name is an XML 1.0 name.
QN_API bool IsXmlName(std::string_view name);
// Fails with error 5 naming the attribute when value is not IsXmlText: the
// refusal of SetAttribute, for a caller that checks before it changes
// anything.
QN_API void RequireAttributeText(std::string_view attribute, std::string_view value);

using DocumentPtr = std::shared_ptr<Document>;

// Keeps a node in a Variant.
class QN_API NodeObject : public Object {
 public:
  explicit NodeObject(Node node) : node(std::move(node)) {}
  Node node;
};

QN_API Variant ToVariant(const Node& node);
QN_API Variant ToVariant(const DocumentPtr& doc);
// The views of a Variant: a document, or a node (a document is a node too).
// They fail with error 13 (type mismatch) for anything else, and with error
// 91 for an object Variant holding nothing.
QN_API DocumentPtr AsDocument(const Variant& v);
QN_API Node AsNode(const Variant& v);
// A node that must be an element; error 13 otherwise.
QN_API Node AsElement(const Variant& v);

}  // namespace qn::xml
