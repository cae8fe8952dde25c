// Turning a workgroup message, given as a document or as text, into a
// workgroup: what LoadWorkgroup does before it takes the new workgroup.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/QNWorkgroupElement.h"
#include "platform/Variant.h"
#include "platform/xml.h"

namespace qn::WorkgroupLoader {

inline constexpr std::string_view kBadMessagePrompt =
    "XML message passed to Document Manger is not in the correct format or type";

// Why a message text did not parse: the parser's position (1-based line and
// column, in characters) and reason.
struct ParseFailure {
  int64_t line = 0;
  int64_t column = 0;
  std::string reason;
  // "line L, column C: reason"
  std::string Text() const;
};

// The message document: the document vWorkgroupXML holds (itself, not a
// copy), or a new one parsed from its text (whole or nothing). For anything
// else, and for text that does not parse, shows the format message box
// (module "QNDocManager", procedure "LoadWorkGroup") and gives nullptr; for
// text that does not parse, *failure (when given) gets the parser's account.
xml::DocumentPtr MessageDocument(const Variant& vWorkgroupXML,
                                 std::optional<ParseFailure>* failure = nullptr);

struct Loaded {
  QNWorkgroupElementPtr workgroup;  // nullptr when the message was refused
  bool read = false;                // the result of ReadState
  std::optional<ParseFailure> parse_failure;  // when the text did not parse
};

// A new workgroup named sName that has read the message with bRecurse.
// When the message is refused, the box has been shown and workgroup is null.
// Text is accepted or refused as MessageDocument does it, and no tree of the
// whole of it is ever built: what is read and reported is the same. A text
// in the common subset of XML that reads without a report is read straight
// from the text as it is checked (model_internal::ReadDirect); any other is
// checked whole and then read a child of the root at a time
// (xml::ChildReader). `accepted`, when given, runs once the message is
// accepted, before Load returns: a holder lets its old workgroup go there.
// The general way runs it before the new workgroup is made, so the two are
// never held together; the direct way knows the text is accepted only once
// the new one is read.
Loaded Load(const Variant& vWorkgroupXML, std::string_view sName, bool bRecurse = true,
            const std::function<void()>& accepted = {});
// Load without the direct way: the general way for every text (for the
// tests that hold the two against each other).
Loaded LoadGenerally(const Variant& vWorkgroupXML, std::string_view sName, bool bRecurse = true,
                     const std::function<void()>& accepted = {});

}  // namespace qn::WorkgroupLoader
