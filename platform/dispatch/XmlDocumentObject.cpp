#include "platform/dispatch/XmlDocumentObject.h"

namespace qn::binary {

namespace {

struct Tables {
  qn_param_desc load_params[1];
  qn_member_desc members[3];
  qn_interface_desc iface;
  const qn_interface_desc* interfaces[1];
  qn_library_desc library;

  Tables() {
    load_params[0] = qn_param_desc{Name(u"bstrXML"), QN_TYPE_TEXT, QN_PARAM_IN, kNoName, kNoName};
    members[0] = qn_member_desc{1, Name(u"xml"), QN_INVOKE_GET, 0, QN_TYPE_TEXT, 0, kNoName, nullptr};
    members[1] = qn_member_desc{2, Name(u"loadXML"), QN_INVOKE_METHOD, 0, QN_TYPE_BOOL, 1, kNoName, load_params};
    members[2] = qn_member_desc{3, Name(u"parseError"), QN_INVOKE_GET, 0, QN_TYPE_TEXT, 0, kNoName, nullptr};
    iface = qn_interface_desc{{0x6B1C3F52u, 0x0E7A, 0x4C1D, {0x9A, 0x41, 0x2F, 0x8D, 0x55, 0x10, 0xC3, 0x7E}},
                              Name(u"QNXmlDocument"),
                              QN_INTERFACE_DISPATCH,
                              3,
                              members};
    interfaces[0] = &iface;
    library = qn_library_desc{{0x6B1C3F51u, 0x0E7A, 0x4C1D, {0x9A, 0x41, 0x2F, 0x8D, 0x55, 0x10, 0xC3, 0x7E}},
                              Name(u"QNXmlDom"),
                              Name(u"The platform's XML DOM document"),
                              1,
                              0,
                              1033,
                              1,
                              interfaces,
                              0,
                              nullptr};
  }
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

const qn_interface_desc& XmlDocumentObject::Description() { return GetTables().iface; }
const qn_library_desc& XmlDocumentObject::LibraryDescription() { return GetTables().library; }

XmlDocumentObject::XmlDocumentObject(xml::DocumentPtr document)
    : DispatchObject(Description(), LibraryDescription()), document_(std::move(document)) {}

qn_dispatch* XmlDocumentObject::New(xml::DocumentPtr document) {
  if (!document) return nullptr;
  return (new XmlDocumentObject(std::move(document)))->AsDispatch();
}

Variant XmlDocumentObject::Call(const qn_member_desc& member, std::vector<Variant>& args) {
  switch (member.id) {
    case 1: return Variant(document_->Xml());
    case 2: return Variant(document_->LoadXml(args[0].ToText()));
    case 3: return Variant(document_->ParseError());
    default: throw errors::InvalidArgument();
  }
}

}  // namespace qn::binary

extern "C" qn_result qn_xml_document_create(qn_dispatch** out) {
  if (!out) return QN_E_POINTER;
  *out = nullptr;
  try {
    *out = qn::binary::XmlDocumentObject::New(qn::xml::Document::Create());
    return QN_OK;
  } catch (...) {
    return qn::binary::CurrentFailure("qn_xml_document_create");
  }
}
