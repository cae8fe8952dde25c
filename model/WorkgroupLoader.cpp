/*
 * Turns a workgroup message into a new, named workgroup. Load first tries text in one direct pass;
 * when that gives nothing, LoadGenerally starts again from the same message, reading text a child
 * at a time and a document through MessageDocument and ReadState. A refused message shows the box
 * once and leaves workgroup null, and accepted then never runs.
 */
#include "model/WorkgroupLoader.h"

#include <string>

#include "model/internal/DirectReader.h"
#include "model/internal/ModelAccess.h"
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
  if (failure) failure->reset();
  if (vWorkgroupXML.IsObject()) {
    // An object of another kind gives nullptr here and so ends at the box below, with no parse
    // failure set.
    doc = vWorkgroupXML.ObjectAs<xml::Document>();
  } else if (vWorkgroupXML.IsText()) {
    auto parsed = xml::Document::Create();
    if (parsed->LoadXml(*vWorkgroupXML.TextIf())) {
      doc = std::move(parsed);
    } else if (failure) {
      *failure = ParseFailure{parsed->ParseErrorLine(), parsed->ParseErrorColumn(), parsed->ParseErrorReason()};
    }
  }
  if (!doc) ShowFormatBox();
  return doc;
}

Loaded Load(const Variant& vWorkgroupXML, std::string_view sName, bool bRecurse,
            const std::function<void()>& accepted) {
  // ReadDirect takes no bRecurse and reads the children, so a call without bRecurse must go the
  // general way.
  if (const std::string* text = vWorkgroupXML.TextIf(); text && bRecurse) {
    if (auto workgroup = model_internal::ReadDirect(*text, sName)) {
      if (accepted) accepted();
      Loaded loaded;
      loaded.workgroup = std::move(workgroup);
      loaded.read = true;
      return loaded;
    }
  }
  return LoadGenerally(vWorkgroupXML, sName, bRecurse, accepted);
}

Loaded LoadGenerally(const Variant& vWorkgroupXML, std::string_view sName, bool bRecurse,
                     const std::function<void()>& accepted) {
  Loaded loaded;
  if (const std::string* text = vWorkgroupXML.TextIf()) {
    // Text is read a child of the root at a time: the tree of the whole
    // message and the model made of it are never held together.
    xml::ChildReader parts;
    if (!parts.Load(*text)) {
      loaded.parse_failure = ParseFailure{parts.ParseErrorLine(), parts.ParseErrorColumn(), parts.ParseErrorReason()};
      ShowFormatBox();
      return loaded;
    }
    if (accepted) accepted();
    loaded.workgroup = std::make_shared<QNWorkgroupElement>();
    loaded.workgroup->SetName(std::string(sName));
    // A failure during the read gives false but keeps the workgroup, with the children added
    // before it; callers must check read as well as workgroup.
    loaded.read = model_internal::ModelAccess::ReadInParts(*loaded.workgroup, parts, bRecurse);
    return loaded;
  }
  // Text has already returned above, so a refusal here leaves parse_failure empty.
  xml::DocumentPtr doc = MessageDocument(vWorkgroupXML, &loaded.parse_failure);
  if (!doc) return loaded;
  if (accepted) accepted();
  loaded.workgroup = std::make_shared<QNWorkgroupElement>();
  loaded.workgroup->SetName(std::string(sName));
  Variant message(doc);
  loaded.read = loaded.workgroup->ReadState(message, bRecurse);
  return loaded;
}

}  // namespace qn::WorkgroupLoader
