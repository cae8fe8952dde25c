#include "component/server/TypeLibrary.h"

#include <array>

#include "component/DocManagerEvents.h"
#include "component/server/QN380DocumentManager.h"
#include "platform/dispatch/Dispatch.h"

namespace qn::server {

namespace {

using binary::kNoName;
using binary::Name;

qn_param_desc Param(const char16_t* name, uint16_t type, uint16_t flags, const char16_t* type_name = nullptr,
                    const char16_t* default_text = nullptr) {
  return qn_param_desc{Name(name), type, flags, type_name ? Name(type_name) : kNoName,
                       default_text ? Name(default_text) : kNoName};
}

qn_member_desc Member(int32_t id, const char16_t* name, uint16_t invoke, uint16_t result,
                      const qn_param_desc* params = nullptr, uint16_t count = 0, uint16_t flags = 0,
                      const char16_t* result_name = nullptr) {
  return qn_member_desc{id, Name(name), invoke, flags, result, count,
                        result_name ? Name(result_name) : kNoName, params};
}

constexpr uint16_t kIn = QN_PARAM_IN;
constexpr uint16_t kInOut = QN_PARAM_IN | QN_PARAM_OUT | QN_PARAM_BYREF;

struct Tables {
  // _QNDocManager
  qn_param_desc selection_put[1], allow_all_put[1], templates[1], display[1], name_put[1], workspace_put[1],
      load[1], refresh[1], allow_create_put[1];
  qn_member_desc manager[15];
  // __QNDocManager
  qn_param_desc set_event[1], doc_event[1];
  qn_member_desc events[14];
  // _QNDocTypes and _QNDocType
  qn_param_desc add[1], index[1], description_put[1], extension_put[1], type_id_put[1];
  qn_member_desc types[5];
  qn_member_desc type[6];

  qn_interface_desc manager_iface, events_iface, types_iface, type_iface;
  qn_class_desc manager_class, types_class, type_class;
  const qn_interface_desc* interfaces[4];
  const qn_class_desc* classes[3];
  qn_library_desc library;

  Tables() {
    selection_put[0] = Param(u"vXML", QN_TYPE_VALUE, kIn);
    allow_all_put[0] = Param(u"bAllowAll", QN_TYPE_BOOL, kIn);
    templates[0] = Param(u"oTemplates", QN_TYPE_INTERFACE, kInOut, u"QNXmlDocument");
    display[0] = Param(u"bNewDoc", QN_TYPE_BOOL, kInOut | QN_PARAM_OPTIONAL | QN_PARAM_HAS_DEFAULT, nullptr,
                       u"False");
    name_put[0] = Param(u"sName", QN_TYPE_TEXT, kInOut);
    workspace_put[0] = Param(u"oWorkSpace", QN_TYPE_OBJECT, kInOut);
    load[0] = Param(u"vWorkgroupXML", QN_TYPE_VALUE, kInOut);
    refresh[0] = Param(u"objXML", QN_TYPE_INTERFACE, kInOut, u"QNXmlDocument");
    allow_create_put[0] = Param(u"bAllow", QN_TYPE_BOOL, kInOut);

    const uint16_t get = QN_INVOKE_GET, put = QN_INVOKE_PUT, method = QN_INVOKE_METHOD;
    manager[0] = Member(QN_DISPID_CURRENTFILTER, u"CurrentFilter", get, QN_TYPE_TEXT);
    manager[1] = Member(QN_DISPID_DOCNAMEFILTER, u"DocNameFilter", get, QN_TYPE_TEXT);
    manager[2] = Member(QN_DISPID_DOCSTATUSFILTER, u"DocStatusFilter", get, QN_TYPE_TEXT);
    manager[3] = Member(QN_DISPID_CURRENTSELECTIONXML, u"CurrentSelectionXML", get, QN_TYPE_VALUE);
    manager[4] = Member(QN_DISPID_CURRENTSELECTIONXML, u"CurrentSelectionXML", put, QN_TYPE_NONE, selection_put, 1);
    manager[5] = Member(QN_DISPID_ALLOWALLDOCUMENTSTATII, u"AllowAllDocumentStatii", put, QN_TYPE_NONE,
                        allow_all_put, 1);
    manager[6] = Member(QN_DISPID_DRAWINGTEMPLATES, u"DrawingTemplates", method, QN_TYPE_NONE, templates, 1);
    manager[7] = Member(QN_DISPID_DISPLAY, u"Display", method, QN_TYPE_NONE, display, 1);
    manager[8] = Member(QN_DISPID_NAME, u"Name", put, QN_TYPE_NONE, name_put, 1);
    manager[9] = Member(QN_DISPID_WORKSPACE, u"WorkSpace", put, QN_TYPE_NONE, workspace_put, 1);
    manager[10] = Member(QN_DISPID_LOADWORKGROUP, u"LoadWorkgroup", method, QN_TYPE_NONE, load, 1);
    manager[11] = Member(QN_DISPID_REFRESH, u"Refresh", method, QN_TYPE_NONE, refresh, 1);
    manager[12] = Member(QN_DISPID_UNLOADFORM, u"UnloadForm", method, QN_TYPE_NONE);
    manager[13] = Member(QN_DISPID_ALLOWCREATE, u"AllowCreate", get, QN_TYPE_BOOL);
    manager[14] = Member(QN_DISPID_ALLOWCREATE, u"AllowCreate", put, QN_TYPE_NONE, allow_create_put, 1);

    set_event[0] = Param(u"vDocSetXML", QN_TYPE_VALUE, kInOut);
    doc_event[0] = Param(u"vDocXML", QN_TYPE_VALUE, kInOut);
    static std::array<std::u16string, 14> names;
    for (size_t i = 0; i < kDocManagerEvents.size(); ++i) {
      const auto& info = kDocManagerEvents[i];
      names[i] = std::u16string(info.name.begin(), info.name.end());  // ASCII
      const int32_t id = static_cast<int32_t>(info.id);
      if (info.id == DocManagerEvent::Cancel)
        events[i] = Member(id, names[i].c_str(), method, QN_TYPE_NONE);
      else
        events[i] = Member(id, names[i].c_str(), method, QN_TYPE_NONE, id <= 3 ? set_event : doc_event, 1);
    }

    add[0] = Param(u"sKey", QN_TYPE_TEXT, kInOut | QN_PARAM_OPTIONAL);
    index[0] = Param(u"vntIndexKey", QN_TYPE_VALUE, kInOut);
    types[0] = Member(QN_DISPID_DOCTYPES_ADD, u"Add", method, QN_TYPE_INTERFACE, add, 1, 0, u"QNDocType");
    types[1] = Member(QN_DISPID_DOCTYPES_ITEM, u"Item", get, QN_TYPE_INTERFACE, index, 1, 0, u"QNDocType");
    types[2] = Member(QN_DISPID_DOCTYPES_COUNT, u"Count", get, QN_TYPE_I4);
    types[3] = Member(QN_DISPID_DOCTYPES_REMOVE, u"Remove", method, QN_TYPE_NONE, index, 1);
    types[4] = Member(QN_DISPID_NEW_ENUM, u"NewEnum", get, QN_TYPE_ENUMERATOR, nullptr, 0, QN_MEMBER_HIDDEN);

    description_put[0] = Param(u"sDescription", QN_TYPE_TEXT, kIn);
    extension_put[0] = Param(u"sDocExtension", QN_TYPE_TEXT, kIn);
    type_id_put[0] = Param(u"sTypeId", QN_TYPE_TEXT, kIn);
    type[0] = Member(QN_DISPID_DOCTYPE_DESCRIPTION, u"Description", get, QN_TYPE_TEXT);
    type[1] = Member(QN_DISPID_DOCTYPE_DESCRIPTION, u"Description", put, QN_TYPE_NONE, description_put, 1);
    type[2] = Member(QN_DISPID_DOCTYPE_DOCEXTENSION, u"DocExtension", get, QN_TYPE_TEXT);
    type[3] = Member(QN_DISPID_DOCTYPE_DOCEXTENSION, u"DocExtension", put, QN_TYPE_NONE, extension_put, 1);
    type[4] = Member(QN_DISPID_DOCTYPE_TYPEID, u"TypeId", get, QN_TYPE_TEXT);
    type[5] = Member(QN_DISPID_DOCTYPE_TYPEID, u"TypeId", put, QN_TYPE_NONE, type_id_put, 1);

    const uint16_t hidden_dispatch = QN_INTERFACE_HIDDEN | QN_INTERFACE_DISPATCH;
    manager_iface = qn_interface_desc{QN_IID__QNDOCMANAGER, Name(u"_QNDocManager"), hidden_dispatch, 15, manager};
    events_iface = qn_interface_desc{QN_IID___QNDOCMANAGER, Name(u"__QNDocManager"),
                                     uint16_t(hidden_dispatch | QN_INTERFACE_SOURCE), 14, events};
    types_iface = qn_interface_desc{QN_IID__QNDOCTYPES, Name(u"_QNDocTypes"), hidden_dispatch, 5, types};
    type_iface = qn_interface_desc{QN_IID__QNDOCTYPE, Name(u"_QNDocType"), hidden_dispatch, 6, type};

    manager_class = qn_class_desc{QN_CLSID_QNDOCMANAGER, Name(u"QNDocManager"), QN_CLASS_CREATABLE, &manager_iface,
                                  &events_iface};
    types_class = qn_class_desc{QN_CLSID_QNDOCTYPES, Name(u"QNDocTypes"), 0, &types_iface, nullptr};
    type_class = qn_class_desc{QN_CLSID_QNDOCTYPE, Name(u"QNDocType"), 0, &type_iface, nullptr};

    interfaces[0] = &manager_iface;
    interfaces[1] = &events_iface;
    interfaces[2] = &types_iface;
    interfaces[3] = &type_iface;
    classes[0] = &manager_class;
    classes[1] = &types_class;
    classes[2] = &type_class;
    library = qn_library_desc{QN_LIBID_QN380DOCMANAGER,
                              Name(u"QN380DocManager"),
                              Name(u"QN380 Quinode Document Management "),
                              1,
                              0,
                              1033,
                              4,
                              interfaces,
                              3,
                              classes};
  }
};

const Tables& Get() {
  static const Tables tables;
  return tables;
}

}  // namespace

const qn_library_desc& Library() { return Get().library; }
const qn_interface_desc& DocManagerInterface() { return Get().manager_iface; }
const qn_interface_desc& DocManagerEvents() { return Get().events_iface; }
const qn_interface_desc& DocTypesInterface() { return Get().types_iface; }
const qn_interface_desc& DocTypeInterface() { return Get().type_iface; }
const qn_class_desc& DocManagerClass() { return Get().manager_class; }

}  // namespace qn::server
