/*
 * Wraps an XML document in a dispatch object so that C callers can read its text, load new text
 * and fetch the parse error. A static set of tables describes the members and holds a lambda for
 * each, which forwards to the wrapped document. qn_xml_document_create makes an empty document and
 * returns it through New.
 */
#include "platform/dispatch/XmlDocumentObject.h"

#include "platform/dispatch/qn_xml_document.h"

namespace qn::binary {

namespace {

struct Tables {
  const MemberTable<XmlDocumentObject> iface{
      QN_IID_XML_DOCUMENT,
      u"QNXmlDocument",
      QN_INTERFACE_DISPATCH,
      {{QN_DISPID_XML_XML, u"xml", QN_INVOKE_GET, QN_TYPE_TEXT, {},
        [](XmlDocumentObject& self, Args&) { return Variant(self.Document().Xml()); }},
       {QN_DISPID_XML_LOADXML, u"loadXML", QN_INVOKE_METHOD, QN_TYPE_BOOL, {{u"bstrXML", QN_TYPE_TEXT, QN_PARAM_IN}},
        [](XmlDocumentObject& self, Args& a) { return Variant(self.Document().LoadXml(a[0].ToText())); }},
       {QN_DISPID_XML_PARSEERROR, u"parseError", QN_INVOKE_GET, QN_TYPE_TEXT, {},
        [](XmlDocumentObject& self, Args&) { return Variant(self.Document().ParseError()); }}}};
  // Must stay declared after iface, and library after this: members are initialised in declaration
  // order and each refers to the one before.
  const qn_interface_desc* interfaces[1] = {&iface.Desc()};
  const qn_library_desc library{QN_LIBID_QNXMLDOM,
                                Name(u"QNXmlDom"),
                                Name(u"The platform's XML DOM document"),
                                1,
                                0,
                                1033,
                                1,
                                interfaces,
                                0,
                                nullptr};
};

// Built on first use, once even with several threads, and then shared by all wrappers.
const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

const qn_interface_desc& XmlDocumentObject::Description() { return GetTables().iface.Desc(); }
const qn_library_desc& XmlDocumentObject::LibraryDescription() { return GetTables().library; }

XmlDocumentObject::XmlDocumentObject(xml::DocumentPtr document)
    : DispatchObject(GetTables().iface, LibraryDescription()), document_(std::move(document)) {}

qn_dispatch* XmlDocumentObject::New(xml::DocumentPtr document) {
  // No document gives a null pointer instead of a wrapper, as Document() dereferences document_
  // unchecked.
  if (!document) return nullptr;
  return (new XmlDocumentObject(std::move(document)))->AsDispatch();
}

}  // namespace qn::binary

extern "C" qn_result qn_xml_document_create(qn_dispatch** out) {
  if (!out) return QN_E_POINTER;
  *out = nullptr;
  // No C++ exception may cross into a C caller, so failures become result codes, with *out already
  // null.
  try {
    *out = qn::binary::XmlDocumentObject::New(qn::xml::Document::Create());
    return QN_OK;
  } catch (...) {
    return qn::binary::CurrentFailure("qn_xml_document_create");
  }
}
