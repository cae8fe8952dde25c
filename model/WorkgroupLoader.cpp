#include "model/WorkgroupLoader.h"

#include <string>

#include "platform/Error.h"
#include "platform/MessageBox.h"

namespace qn::WorkgroupLoader {

xml::DocumentPtr MessageDocument(const Variant& vWorkgroupXML) {
  xml::DocumentPtr doc;
  if (vWorkgroupXML.IsObject()) {
    doc = vWorkgroupXML.ObjectAs<xml::Document>();
  } else if (vWorkgroupXML.IsText()) {
    auto parsed = xml::Document::Create();
    if (parsed->LoadXml(*vWorkgroupXML.TextIf())) doc = std::move(parsed);
  }
  if (!doc) {
    int32_t buttons = 0;
    std::string title;
    ShowMessage("QNDocManager", "LoadWorkGroup", std::string(kBadMessagePrompt), buttons, title);
  }
  return doc;
}

Loaded Load(const Variant& vWorkgroupXML, std::string_view sName, bool bRecurse) {
  Loaded loaded;
  xml::DocumentPtr doc = MessageDocument(vWorkgroupXML);
  if (!doc) return loaded;
  loaded.workgroup = std::make_shared<QNWorkgroupElement>();
  loaded.workgroup->SetName(std::string(sName));
  Variant message(doc);
  loaded.read = loaded.workgroup->ReadState(message, bRecurse);
  return loaded;
}

}  // namespace qn::WorkgroupLoader
