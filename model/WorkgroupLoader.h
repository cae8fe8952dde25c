// Turning a workgroup message, given as a document or as text, into a
// workgroup: what LoadWorkgroup does before it takes the new workgroup.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// Text is accepted or refused as MessageDocument does it, and no tree of it
// is ever built: the model's builder hears of each element as the text is
// checked (model_internal::ReadText), by the one-pass scan of the common
// subset or, for any other text, by libexpat. What the reading reports is
// made once the text is known to be accepted (and never for a refused one),
// after `accepted`: a holder lets its old workgroup go there. For text,
// `accepted` runs once the new workgroup is read, since only the end of the
// text says it is accepted; for a document, before it is made.
Loaded Load(const Variant& vWorkgroupXML, std::string_view sName, bool bRecurse = true,
            const std::function<void()>& accepted = {});
// Load without the scan: libexpat's events for every text (for the tests
// that hold the ways against each other).
Loaded LoadGenerally(const Variant& vWorkgroupXML, std::string_view sName, bool bRecurse = true,
                     const std::function<void()>& accepted = {});

// Load in two steps, for a holder that reads a long message off its own
// thread. ReadAside may run on any thread: it touches no process-wide
// service, and what the reading reports (the format box for no document
// included) is kept in the Aside. Finish, on the holder's thread, names the
// workgroup, runs `accepted`, makes what was kept in the order it came, and
// gives what Load would have given for the same document.
struct Aside {
  QNWorkgroupElementPtr workgroup;  // nullptr when there was no document
  bool read = false;
  std::vector<std::function<void()>> reports;
};
Aside ReadAside(const xml::DocumentPtr& message, bool bRecurse = true);
Loaded Finish(Aside&& aside, std::string_view sName, const std::function<void()>& accepted = {});

}  // namespace qn::WorkgroupLoader
