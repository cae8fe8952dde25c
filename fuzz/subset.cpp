// The one-pass check of the common subset against libexpat alone.
//
// For every input: the scan settles the same whichever way it classifies
// its blocks of bytes; whatever the subset check accepts, libexpat accepts too,
// and the events the scan tells a reader are those libexpat's tell it; the
// events of libexpat for any accepted text are those of the tree built from
// it, and that tree holds what libexpat reports; and the platform's parse
// (the subset check with libexpat behind it) accepts or refuses exactly as
// libexpat alone does, with the same line, column and reason.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "platform/xml.h"
#include "platform/xml_subset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  namespace detail = qn::xml::detail;

  qn::fuzz::EventLog scanned, heard;
  const bool fast = detail::SubsetAccepts(text);
  if (fast != detail::SubsetRead(text, scanned)) qn::fuzz::Fail("the subset check depends on being read", text);
  // Every way of classifying the blocks the machine has gives the same.
  for (auto way : {detail::Classifier::kPortable, detail::Classifier::kSse2, detail::Classifier::kAvx2}) {
    if (!detail::ClassifierAvailable(way)) continue;
    qn::fuzz::EventLog other;
    if (detail::SubsetAccepts(text, way) != fast || detail::SubsetRead(text, other, way) != fast ||
        other.lines != scanned.lines)
      qn::fuzz::Fail("the ways of classifying the blocks disagree", text + "\n--- way " + std::to_string(static_cast<int>(way)));
  }
  const auto expat = detail::ExpatConformance(text);
  const auto read = detail::ExpatRead(text, heard);
  if (expat.has_value() != read.has_value() ||
      (expat && (expat->line != read->line || expat->column != read->column || expat->reason != read->reason)))
    qn::fuzz::Fail("libexpat judges otherwise when it is read", text);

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
  std::vector<std::string> tree;
  qn::fuzz::DomEvents(doc->DocumentElement(), 1, tree);
  if (heard.lines != tree) qn::fuzz::Fail("libexpat's events are not the tree of an accepted text", text);
  if (!fast) return 0;
  if (scanned.lines != heard.lines) qn::fuzz::Fail("the scan's events are not libexpat's", text);
  std::vector<std::string> dom;
  qn::fuzz::DomView(doc->AsNode(), dom);
  if (dom != qn::fuzz::ExpatView(text)) qn::fuzz::Fail("the tree of an accepted text is not what libexpat reads", text);
  return 0;
}
