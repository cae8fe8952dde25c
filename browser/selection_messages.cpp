// The selection as XML messages: the selected item alone, or every selected
// row in list order under a Selection element. Each call builds a new
// document.
#include "browser/frmDocManager.h"
#include "platform/Error.h"
#include "platform/ErrorService.h"

namespace qn {

namespace {

constexpr std::string_view kModule = "frmDocManager";

// Appends the element's own message (without a set's documents) to target.
bool WriteElement(const ObjectPtr& element, Variant& target) {
  if (auto doc = std::dynamic_pointer_cast<QNDocElement>(element))
    return doc->WriteState(target, false);
  if (auto set = std::dynamic_pointer_cast<QNDocSetElement>(element))
    return set->WriteState(target, false);
  return false;
}

}  // namespace

Variant frmDocManager::CurrentSelection() {
  EnsureLoaded();
  Variant result = Variant::Nothing();
  Trap(kModule, "CurrentSelection", [&] {
    controls::ListItem* item = lstElements.SelectedItem();
    if (!item) return;
    ObjectPtr element = RowElementOf(item).element;
    if (!element) return;
    Variant message(xml::Document::Create());
    if (WriteElement(element, message)) result = message;
  });
  return result;
}

Variant frmDocManager::CurrentSelectionList() {
  EnsureLoaded();
  Variant result = Variant::Nothing();
  Trap(kModule, "CurrentSelection", [&] {
    xml::DocumentPtr doc = xml::Document::Create();
    Variant selection = xml::ToVariant(doc->AppendChild(doc->CreateElement("Selection")));
    // A row whose element has gone from the container is left out.
    for (const RowElement& row : RowElements(lstElements.SelectedItems()))
      if (row.element) WriteElement(row.element, selection);
    result = Variant(doc);
  });
  return result;
}

std::string frmDocManager::CurrentSelectionListTrace() {
  EnsureLoaded();
  BoundedText text;
  Trap(kModule, "CurrentSelection", [&] {
    bool any = false;
    for (const RowElement& selected : RowElements(lstElements.SelectedItems())) {
      const ObjectPtr& element = selected.element;
      if (!element) continue;
      // Each row's message in a document of its own, let go once written.
      xml::DocumentPtr row = xml::Document::Create();
      Variant selection = xml::ToVariant(row->AppendChild(row->CreateElement("Selection")));
      WriteElement(element, selection);
      for (xml::Node n = row->DocumentElement().FirstChild(); n; n.ToNextSibling()) {
        if (!any) text.Append("<Selection>");
        any = true;
        text.Append(n.Xml());
      }
    }
    text.Append(any ? "</Selection>" : "<Selection/>");
  });
  return text.Text();
}

}  // namespace qn
