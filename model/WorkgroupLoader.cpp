/*
 * Turns a workgroup message into a new workgroup by one of two routes. Text goes to ReadText,
 * which fills the model during parsing, while a document goes to the new workgroup's ReadState.
 * Load and LoadGenerally share both routes and differ only in whether text is scanned first.
 * ReadAside and Finish split the document route in two, with the kept reports carried between them
 * in the Aside.
 */
#include "model/WorkgroupLoader.h"

#include <string>

#include "model/internal/ModelBuilder.h"
#include "model/internal/TextReader.h"
#include "platform/Error.h"
#include "platform/MessageBox.h"

namespace qn::WorkgroupLoader {

std::string ParseFailure::Text() const {
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + reason;
}

namespace {
void ShowFormatBox() {
  int32_t buttons = 0;
  std::string title;
  ShowMessage("QNDocManager", "LoadWorkGroup", std::string(kBadMessagePrompt), buttons, title);
}
}  // namespace

xml::DocumentPtr MessageDocument(const Variant& vWorkgroupXML, std::optional<ParseFailure>* failure) {
  xml::DocumentPtr doc;
  // A caller may reuse its optional, so an old failure is cleared first; it then stays empty when
  // the value is refused for not being text.
  if (failure) failure->reset();
  if (vWorkgroupXML.IsObject()) {
    doc = vWorkgroupXML.ObjectAs<xml::Document>();
  } else if (vWorkgroupXML.IsText()) {
    auto parsed = xml::Document::Create();
    if (parsed->LoadXml(*vWorkgroupXML.TextIf())) {
      doc = std::move(parsed);
    } else if (failure) {
      *failure = ParseFailure{parsed->ParseErrorLine(), parsed->ParseErrorColumn(), parsed->ParseErrorReason()};
    }
  }
  // Each way of being refused arrives here with doc still null, so the box is shown once.
  if (!doc) ShowFormatBox();
  return doc;
}

namespace {

Loaded ReadMessageText(const std::string& text, std::string_view sName, bool bRecurse,
                       const std::function<void()>& accepted, bool scan) {
  Loaded loaded;
  // What the reading reports waits for the verdict on the whole text.
  model_internal::ReadingReports reports(/*kept=*/true);
  model_internal::TextRead read = model_internal::ReadText(text, sName, bRecurse, scan, reports);
  if (read.failure) {
    loaded.parse_failure = ParseFailure{read.failure->line, read.failure->column, std::move(read.failure->reason)};
    ShowFormatBox();
    return loaded;
  }
  // By now the new workgroup is complete, so on this route it exists alongside whatever the holder
  // releases in accepted.
  if (accepted) accepted();
  reports.Make();
  loaded.workgroup = std::move(read.workgroup);
  // read can be false while workgroup is set: the message was accepted but its reading did not
  // complete.
  loaded.read = read.read;
  return loaded;
}

Loaded ReadMessage(const Variant& vWorkgroupXML, std::string_view sName, bool bRecurse,
                   const std::function<void()>& accepted, bool scan) {
  // Text leaves here, so scan has no effect on what follows and parse_failure stays empty there.
  if (const std::string* text = vWorkgroupXML.TextIf()) return ReadMessageText(*text, sName, bRecurse, accepted, scan);
  Loaded loaded;
  xml::DocumentPtr doc = MessageDocument(vWorkgroupXML, &loaded.parse_failure);
  if (!doc) return loaded;
  if (accepted) accepted();
  loaded.workgroup = std::make_shared<QNWorkgroupElement>();
  loaded.workgroup->SetName(std::string(sName));
  // ReadState takes a non-const Variant reference, so the document needs a named one.
  Variant message(doc);
  loaded.read = loaded.workgroup->ReadState(message, bRecurse);
  return loaded;
}

}  // namespace

Loaded Load(const Variant& vWorkgroupXML, std::string_view sName, bool bRecurse,
            const std::function<void()>& accepted) {
  return ReadMessage(vWorkgroupXML, sName, bRecurse, accepted, /*scan=*/true);
}

Aside ReadAside(const xml::DocumentPtr& message, bool bRecurse) {
  Aside aside;
  if (!message) return aside;
  aside.workgroup = std::make_shared<QNWorkgroupElement>();
  model_internal::ReadingReports reports(/*kept=*/true);
  // As the workgroup's own ReadState traps what escapes its reading.
  try {
    aside.read = model_internal::ReadWorkgroupDocument(*aside.workgroup, *message, bRecurse, reports);
  } catch (const Error& e) {
    // The workgroup stays set with what was read before the failure, and read stays false.
    reports.Error("QNWorkGroupElements", "ReadState", e);
  } catch (const std::exception& e) {
    reports.Error("QNWorkGroupElements", "ReadState", CurrentError(e));
  }
  aside.reports = reports.Release();
  return aside;
}

Loaded Finish(Aside&& aside, std::string_view sName, const std::function<void()>& accepted) {
  Loaded loaded;
  if (!aside.workgroup) {
    ShowFormatBox();
    return loaded;
  }
  if (accepted) accepted();
  aside.workgroup->SetName(std::string(sName));
  for (auto& report : aside.reports) report();
  aside.reports.clear();
  // The move empties the Aside, so finishing it a second time would show the format box.
  loaded.workgroup = std::move(aside.workgroup);
  loaded.read = aside.read;
  return loaded;
}

Loaded LoadGenerally(const Variant& vWorkgroupXML, std::string_view sName, bool bRecurse,
                     const std::function<void()>& accepted) {
  return ReadMessage(vWorkgroupXML, sName, bRecurse, accepted, /*scan=*/false);
}

}  // namespace qn::WorkgroupLoader
