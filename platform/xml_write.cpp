// The writing half of the DOM: the serialiser, and the bare way of filling
// elements a writer has just made.
#include "platform/xml.h"

#include <cstring>
#include <string>

#include "platform/xml_detail.h"

namespace qn::xml {

using detail::DomError;

namespace {

// How each byte is written: as it is (0), or replaced in text (bit 1), in
// attribute values (bit 2). Tab and line feed need a reference only in
// attribute values, where a raw one reads back as a blank. Other control
// characters never enter the tree; should one appear it is left out (8).
struct EscapeTable {
  unsigned char kind[256] = {};
  constexpr EscapeTable() {
    for (int c = 0; c < 0x20; ++c) kind[c] = 8;
    kind[static_cast<unsigned char>('\t')] = 2;
    kind[static_cast<unsigned char>('\n')] = 2;
    kind[static_cast<unsigned char>('\r')] = 3;
    kind[static_cast<unsigned char>('&')] = 3;
    kind[static_cast<unsigned char>('<')] = 3;
    kind[static_cast<unsigned char>('>')] = 1;
    kind[static_cast<unsigned char>('"')] = 2;
  }
};
constexpr EscapeTable kEscapes;

void AppendEscaped(std::string& out, const char* s, bool attribute) {
  const unsigned mask = attribute ? 2u | 8u : 1u | 8u;
  const char* run = s;
  for (;; ++s) {
    const unsigned char c = static_cast<unsigned char>(*s);
    if (!(kEscapes.kind[c] & mask)) continue;
    out.append(run, s);
    run = s + 1;
    switch (c) {
      case '\0': return;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#09;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: break;
    }
  }
}

// The attributes of an element or a declaration, each after a blank.
void AppendAttributes(std::string& out, pugi::xml_node n) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    out += ' ';
    out += a.name();
    out += "=\"";
    AppendEscaped(out, a.value(), true);
    out += '"';
  }
}

void AppendOpening(std::string& out, pugi::xml_node n, bool& open) {
  open = false;
  switch (n.type()) {
    case pugi::node_element: {
      out += '<';
      out += n.name();
      AppendAttributes(out, n);
      if (n.first_child()) {
        out += '>';
        open = true;
      } else {
        out += "/>";
      }
      break;
    }
    case pugi::node_pcdata: AppendEscaped(out, n.value(), false); break;
    case pugi::node_cdata: {
      // "]]>" cannot stand in a section: it ends one and starts the next.
      std::string_view v = n.value();
      out += "<![CDATA[";
      for (size_t at; (at = v.find("]]>")) != std::string_view::npos; v.remove_prefix(at + 2)) {
        out.append(v.substr(0, at + 2));
        out += "]]><![CDATA[";
      }
      out.append(v);
      out += "]]>";
      break;
    }
    case pugi::node_comment:
      out += "<!--";
      out += n.value();
      out += "-->";
      break;
    case pugi::node_pi:
      out += "<?";
      out += n.name();
      if (*n.value()) {
        out += ' ';
        out += n.value();
      }
      out += "?>";
      break;
    case pugi::node_declaration:
      out += "<?xml";
      AppendAttributes(out, n);
      out += "?>";
      break;
    default: break;
  }
}

// Writes a node and its subtree, without recursion.
void AppendNode(std::string& out, pugi::xml_node top) {
  pugi::xml_node n = top;
  for (;;) {
    bool open;
    AppendOpening(out, n, open);
    if (open) {
      n = n.first_child();
      continue;
    }
    for (;;) {
      if (n == top) return;
      if (pugi::xml_node next = n.next_sibling()) {
        n = next;
        break;
      }
      n = n.parent();
      out += "</";
      out += n.name();
      out += '>';
    }
  }
}

}  // namespace

std::string Node::Xml() const {
  if (!node_) return {};
  if (node_.type() == pugi::node_document) return doc_->Xml();
  std::string out;
  AppendNode(out, node_);
  return out;
}

std::string Document::Xml() const {
  std::string out;
  for (pugi::xml_node n = doc_->first_child(); n; n = n.next_sibling()) {
    if (IsStaging(n)) continue;
    AppendNode(out, n);
  }
  return out;
}

// ---- ElementWriter

ElementWriter::ElementWriter(const Node& element) : node_(element.node_), doc_(element.doc_.get()) {
  element.RequireElement();
}

ElementWriter ElementWriter::AppendElement(FixedName name) const {
  pugi::xml_node parent = node_;
  const Document::SharedName* shared = doc_->Shared(name);
  pugi::xml_node element = shared ? parent.append_copy(shared->element) : parent.append_child(name.c_str());
  if (!element) throw DomError("Out of memory.");
  return ElementWriter(element, doc_);
}

void ElementWriter::AppendAttribute(FixedName name, std::string_view value) const {
  RequireAttributeText(name.c_str(), value);
  AppendKnownAttribute(name, value);
}

void ElementWriter::AppendKnownAttribute(FixedName name, std::string_view value) const {
  pugi::xml_node node = node_;
  const Document::SharedName* shared = doc_->Shared(name);
  pugi::xml_attribute a = shared ? node.append_copy(shared->attribute) : node.append_attribute(name.c_str());
  // set_value fails on the null attribute a failed append gives.
  if (!a.set_value(value.data(), value.size())) throw DomError("Out of memory.");
}

const Document::SharedName* Document::Shared(FixedName name) {
  if (!shared_names_) shared_names_ = std::make_unique<SharedNames>();
  SharedNames& names = *shared_names_;
  const char* text = name.c_str();
  const uint32_t hash = name.Hash();
  for (size_t n = 0, i = (hash ^ (hash >> 16)) % SharedNames::kSlots; n < SharedNames::kSlots;
       ++n, i = (i + 1) % SharedNames::kSlots) {
    SharedName& slot = names.entries[i];
    if (slot.text) {
      // The same name may be written as another literal.
      if (slot.hash == hash && (slot.text == text || std::strcmp(slot.text, text) == 0)) return &slot;
      continue;
    }
    // The holder goes first in the staging element, so that it is no
    // element's next sibling there.
    if (!names.holder) names.holder = Staging().prepend_child(pugi::node_element);
    // "<N/><N N=""/>": parsed in place, both names stay in the parsed text.
    std::string source = "<";
    source.append(text).append("/><").append(text).append(" ").append(text).append("=\"\"/>");
    if (!names.holder || !names.holder.append_buffer(source.data(), source.size(), pugi::parse_minimal,
                                                      pugi::encoding_utf8))
      return nullptr;
    slot.attribute = names.holder.last_child().first_attribute();
    slot.element = names.holder.last_child().previous_sibling();
    if (!slot.attribute || !slot.element) return nullptr;
    slot.text = text;
    slot.hash = hash;
    return &slot;
  }
  return nullptr;
}

}  // namespace qn::xml
