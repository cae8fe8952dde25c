// A host for tests: a sink that records every event of the component, with
// its message and the window's mouse pointer while it ran, and may react to
// an event (as a host's handler would, from inside the window's own code).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "browser/frmDocManager.h"
#include "component/DocManagerEvents.h"
#include "platform/xml.h"

namespace qn::testing {

// One event as the host saw it.
struct Received {
  DocManagerEvent id;
  std::string name;
  bool has_argument = false;
  xml::DocumentPtr message;  // the document the argument held, if any
  int pointer = -1;          // the window's mouse pointer while it ran

  xml::Node Root() const { return message ? message->DocumentElement() : xml::Node(); }
  // The message as text ("" without one).
  std::string Xml() const { return message ? message->Xml() : std::string(); }
  std::string Attr(const char* name) const { return Root().GetAttribute(name).value_or("<none>"); }
  // ServerReference of each child of a Selection message, in order.
  std::vector<std::string> SelectionRefs() const {
    std::vector<std::string> refs;
    for (const xml::Node& child : Root().ChildNodes())
      refs.push_back(child.TagName() + ":" + child.GetAttribute("ServerReference").value_or(""));
    return refs;
  }
};

class RecordingHost : public QNDocManagerEvents {
 public:
  void OnEvent(DocManagerEvent id, Variant* argument) override {
    Received r{id, std::string(EventName(id)), argument != nullptr, nullptr, -1};
    if (argument) r.message = argument->ObjectAs<xml::Document>();
    if (window) r.pointer = window->MousePointer();
    events.push_back(r);
    if (on_event) {
      auto handler = on_event;
      handler(id);
    }
  }
  std::vector<Received> events;
  std::function<void(DocManagerEvent)> on_event;
  frmDocManager* window = nullptr;
};

}  // namespace qn::testing
