#include "component/DocManagerEvents.h"

namespace qn {

namespace {

// The table is in dispatch-id order, from 1 without a gap.
constexpr bool InIdOrder() {
  for (size_t i = 0; i < kDocManagerEvents.size(); ++i)
    if (static_cast<size_t>(kDocManagerEvents[i].id) != i + 1) return false;
  return true;
}
static_assert(InIdOrder(), "QN_DOCMANAGER_EVENTS must list the events by dispatch id, from 1");

}  // namespace

std::string_view EventName(DocManagerEvent id) {
  const auto i = static_cast<size_t>(id);
  return i >= 1 && i <= kDocManagerEvents.size() ? kDocManagerEvents[i - 1].name : std::string_view();
}

// Each event's named member, by the table: an event without one, or one
// with another argument than its payload says, does not compile.
#define QN_EVENT_CALL_None(name) \
  case DocManagerEvent::name: return name();
#define QN_EVENT_CALL_Document(name) \
  case DocManagerEvent::name:        \
    if (argument) name(*argument);   \
    return;
#define QN_EVENT_CALL_DocumentSet(name) QN_EVENT_CALL_Document(name)
#define QN_EVENT_CALL(name, id, capitals, payload) QN_EVENT_CALL_##payload(name)

void QNDocManagerEvents::OnEvent(DocManagerEvent id, Variant* argument) {
  switch (id) { QN_DOCMANAGER_EVENTS(QN_EVENT_CALL) }
}

}  // namespace qn
