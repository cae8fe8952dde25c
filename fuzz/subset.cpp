// The one-pass check of the common subset against libexpat alone.
//
// For every input: whatever the subset check accepts, libexpat accepts too,
// with the same ranges of the root's content and of each of its element
// children, and the tree built from it holds what libexpat reports; and the
// platform's parse (the subset check with libexpat behind it) accepts or
// refuses exactly as libexpat alone does, with the same line, column and
// reason; and the child-at-a-time reader, whatever the size of its batches,
// gives the children of those ranges, each as it parses alone.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "platform/xml.h"
#include "platform/xml_subset.h"

namespace {

std::string Ranges(const qn::xml::ChildReader::Parts& p) {
  std::string s = std::to_string(p.content_begin) + "-" + std::to_string(p.content_end) + ":";
  for (const auto& [b, e] : p.children) s += " " + std::to_string(b) + "-" + std::to_string(e);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  namespace detail = qn::xml::detail;

  qn::xml::ChildReader::Parts fast_parts, expat_parts;
  const bool fast = detail::SubsetAccepts(text, &fast_parts);
  const auto expat = detail::ExpatConformance(text, &expat_parts);
  if (fast != detail::SubsetAccepts(text)) qn::fuzz::Fail("the subset check depends on being asked for the ranges", text);

  auto doc = qn::xml::Document::Create();
  const bool loaded = doc->LoadXml(text);
  if (loaded != !expat)
    qn::fuzz::Fail(loaded ? "the parse accepts what libexpat refuses" : "the parse refuses what libexpat accepts",
                   text + "\n--- parse: " + doc->ParseError());
  if (expat) {
    const std::string account = "line " + std::to_string(expat->line) + ", column " + std::to_string(expat->column) +
                                ": " + expat->reason;
    if (fast) qn::fuzz::Fail("the subset check accepts what libexpat refuses", text + "\n--- libexpat: " + account);
    if (doc->ParseError() != account)
      qn::fuzz::Fail("a refusal is not libexpat's", text + "\n--- parse: " + doc->ParseError() + "\n--- libexpat: " + account);
    return 0;
  }
  if (!fast) return 0;
  if (Ranges(fast_parts) != Ranges(expat_parts))
    qn::fuzz::Fail("the subset check finds other ranges than libexpat",
                   text + "\n--- subset: " + Ranges(fast_parts) + "\n--- libexpat: " + Ranges(expat_parts));
  std::vector<std::string> dom;
  qn::fuzz::DomView(doc->AsNode(), dom);
  if (dom != qn::fuzz::ExpatView(text)) qn::fuzz::Fail("the tree of an accepted text is not what libexpat reads", text);

  // Read a child of the root at a time, in batches of any size, the
  // children are those of the ranges, each parsed alone.
  std::vector<std::string> alone;
  for (const auto& [b, e] : fast_parts.children) {
    auto child = qn::xml::Document::Parse(text.substr(b, e - b));
    if (!child) qn::fuzz::Fail("a child of an accepted text does not parse alone", text);
    alone.push_back(child->DocumentElement().Xml());
  }
  for (size_t batch : {size_t{0}, size_t{1} + size % 61, size_t{1} << 16}) {
    qn::xml::ChildReader reader(batch);
    if (!reader.Load(text)) qn::fuzz::Fail("the child reader refuses an accepted text", text);
    std::vector<std::string> read;
    for (qn::xml::Node c = reader.NextChild(); c; c = reader.NextChild()) read.push_back(c.Xml());
    if (read != alone)
      qn::fuzz::Fail("the children read in batches differ from the children parsed alone",
                     text + "\n--- batch " + std::to_string(batch));
  }
  return 0;
}
