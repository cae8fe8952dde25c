/*
 * Assembles the constant tables that describe the component's type library: interfaces, classes
 * and the library record that ties them together. The event interface is generated here from the
 * component's event list, after a compile-time check of its ids against the C header; the other
 * interface descriptions are fetched from their own functions. The tables are built on first use
 * in function-local statics, and callers get references into that storage.
 */
#include "component/server/TypeLibrary.h"

#include <array>
#include <string>

#include "component/DocManagerEvents.h"
#include "component/server/QN380DocumentManager.h"
#include "platform/dispatch/Dispatch.h"

namespace qn::server {

namespace {

// The C header's dispatch id of every event is the table's (a missing macro
// fails here too; scripts/check-vocabulary finds one the table lacks).
#define QN_CHECK_EVENT_DISPID(name, id, capitals, payload) \
  static_assert(QN_DISPID_EVENT_##capitals == (id), "QN_DISPID_EVENT_" #capitals " is not the table's");
QN_DOCMANAGER_EVENTS(QN_CHECK_EVENT_DISPID)
#undef QN_CHECK_EVENT_DISPID

using binary::Name;

constexpr uint16_t kHiddenDispatch = QN_INTERFACE_HIDDEN | QN_INTERFACE_DISPATCH;

// The events are raised, never called: a table without code, made from the
// component's own list of events.
const binary::MemberTable<binary::DispatchObject>& EventTable() {
  using Table = binary::MemberTable<binary::DispatchObject>;
  // Static, so that the array behind the list lasts: copying an initializer_list copies no
  // elements, it shares this array.
  static const std::initializer_list<binary::ParamDef> set_param = {
      {u"vDocSetXML", QN_TYPE_VALUE, QN_PARAM_IN | QN_PARAM_OUT | QN_PARAM_BYREF}};
  static const std::initializer_list<binary::ParamDef> doc_param = {
      {u"vDocXML", QN_TYPE_VALUE, QN_PARAM_IN | QN_PARAM_OUT | QN_PARAM_BYREF}};
  // The rows below are given c_str() pointers, so the strings need a fixed home that outlasts the
  // table. Constructed before table, names is also destroyed after it.
  static const std::array<std::u16string, kDocManagerEvents.size()> names = [] {
    std::array<std::u16string, kDocManagerEvents.size()> n;
    for (size_t i = 0; i < n.size(); ++i)
      n[i] = std::u16string(kDocManagerEvents[i].name.begin(), kDocManagerEvents[i].name.end());  // ASCII
    return n;
  }();
  static const Table table = [] {
    std::vector<Table::Member> members;
    for (size_t i = 0; i < kDocManagerEvents.size(); ++i) {
      const auto id = kDocManagerEvents[i].id;
      const EventPayload payload = kDocManagerEvents[i].payload;
      // Any payload other than None and DocumentSet gets vDocXML, so a new kind of payload needs
      // its own branch here.
      const auto& params = payload == EventPayload::None          ? std::initializer_list<binary::ParamDef>{}
                           : payload == EventPayload::DocumentSet ? set_param
                                                                  : doc_param;
      members.push_back(Table::Member{static_cast<int32_t>(id), names[i].c_str(), QN_INVOKE_METHOD, QN_TYPE_NONE,
                                      params, nullptr});
    }
    return Table(QN_IID___QNDOCMANAGER, u"__QNDocManager", kHiddenDispatch | QN_INTERFACE_SOURCE, members);
  }();
  return table;
}

struct Tables {
  qn_class_desc manager_class{QN_CLSID_QNDOCMANAGER, Name(u"QNDocManager"), QN_CLASS_CREATABLE,
                              &DocManagerInterface(), &DocManagerEvents()};
  qn_class_desc types_class{QN_CLSID_QNDOCTYPES, Name(u"QNDocTypes"), 0, &DocTypesInterface(), nullptr};
  qn_class_desc type_class{QN_CLSID_QNDOCTYPE, Name(u"QNDocType"), 0, &DocTypeInterface(), nullptr};
  const qn_interface_desc* interfaces[4] = {&DocManagerInterface(), &DocManagerEvents(), &DocTypesInterface(),
                                            &DocTypeInterface()};
  const qn_class_desc* classes[3] = {&manager_class, &types_class, &type_class};
  // The 4 and the 3 are the lengths of interfaces and classes and must change with them.
  qn_library_desc library{QN_LIBID_QN380DOCMANAGER,
                          Name(u"QN380DocManager"),
                          Name(u"QN380 Quinode Document Management "),
                          1,
                          0,
                          1033,
                          4,
                          interfaces,
                          3,
                          classes};
};

const Tables& Get() {
  static const Tables tables;
  return tables;
}

}  // namespace

const qn_library_desc& Library() { return Get().library; }
// Goes to EventTable and not through Get(), because Tables calls this function while it is being
// constructed; entering Get() again at that point would re-enter an unfinished static
// initialization, which is undefined.
const qn_interface_desc& DocManagerEvents() { return EventTable().Desc(); }
const qn_class_desc& DocManagerClass() { return Get().manager_class; }

}  // namespace qn::server
