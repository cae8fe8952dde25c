// The fast way through the conformance check: one pass over a narrow subset
// of XML that is read the same by every conforming parser, with libexpat
// behind it for everything else.
//
// SubsetAccepts(text) is true only when the text lies wholly inside the
// subset and is well-formed there; it is then exactly what libexpat accepts
// under this DOM's rules (namespaces checked, no document type declaration,
// nesting at most Document::kMaxDepth). It is false for anything else,
// well-formed or not, and says nothing about why: the caller hands such text
// to libexpat, whose account of a refusal is the only one ever given.
//
// The subset: an optional declaration at the very start (version 1.0; an
// encoding of UTF-8; standalone yes or no), then elements, blanks and
// comments; names of ASCII letters, digits, '_', '-' and '.' that start with
// a letter or '_', hold no colon and do not start with "xml"; attribute
// values and text of UTF-8 characters XML allows, with the five predefined
// entities and character references of at most eight digits; no CDATA
// section, processing instruction, byte order mark or "]]>"; at most 64
// attributes on an element. Time and memory are linear in the text (the
// open tags are kept as offsets, at most kMaxDepth of them).
//
// ExpatConformance is the check without the fast way: what libexpat alone
// makes of the text. SubsetRead and ExpatRead are the two ways telling a
// reader what they meet, with the same events for the same text.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/xml.h"

namespace qn::xml::detail {

// The length of the UTF-8 sequence at s (n bytes left) when it encodes a
// character XML allows, else 0.
size_t XmlCharLengthOf(const unsigned char* s, size_t n);

struct ParseFailure {
  int64_t line = 0;
  int64_t column = 0;
  std::string reason;
};

// How the scan classifies its blocks of bytes: the fastest way the machine
// has (AVX2, else SSE2, else byte by byte), or one asked for, for the
// tests that hold the ways against each other. A way the machine lacks
// settles nothing.
enum class Classifier { kFastest, kPortable, kSse2, kAvx2 };
bool ClassifierAvailable(Classifier classifier);

bool SubsetAccepts(std::string_view text, Classifier classifier = Classifier::kFastest);

// The most attributes an element of the subset has.
inline constexpr int kSubsetMaxAttributes = 64;

// The same pass telling a reader what it meets, for a reader that builds
// what it needs as the text goes by instead of reading a tree afterwards.
// An attribute is its name and its value as spans of the text; `raw` says
// the span still holds a reference or a blank a parser changes (tab, line
// feed, carriage return), so the value is DecodeValue of it, else the span
// itself. The events of an element come once its start tag is known to be
// well-formed in the subset, so they come before the verdict on the rest:
// a reader must drop what it built when SubsetRead gives false.
struct SubsetAttribute {
  std::string_view name;
  std::string_view value;
  bool raw;
};

class SubsetReader {
 public:
  // An element at depth (1 for the root) with its attributes, in order.
  // as_before: the names of the attributes are those of the start tag met
  // just before (whatever its depth), in the same order.
  virtual void Start(int depth, std::string_view name, std::span<const SubsetAttribute> attributes,
                     bool as_before) = 0;
  // The end of the element last started at depth.
  virtual void End(int depth) = 0;

 protected:
  ~SubsetReader() = default;
};

bool SubsetRead(std::string_view text, SubsetReader& reader, Classifier classifier = Classifier::kFastest);

// The value a parser gives for the raw span of an attribute value the
// subset accepted: references replaced, tab, line feed, carriage return and
// each carriage return and line feed pair made one space.
void DecodeValue(std::string_view raw, std::string& out);

// nullopt when libexpat accepts the text under this DOM's rules.
std::optional<ParseFailure> ExpatConformance(std::string_view text);
// The same, telling reader what libexpat meets, as SubsetRead tells it for
// the text of the subset: the names as written (prefix and local name),
// the values as the parser gives them (never raw), as_before always false;
// the declarations of namespaces are not attributes. The events before a
// refusal come too: a reader drops what it built when this gives a
// failure.
std::optional<ParseFailure> ExpatRead(std::string_view text, SubsetReader& reader);

}  // namespace qn::xml::detail
