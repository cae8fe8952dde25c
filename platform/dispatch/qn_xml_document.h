/* The XML document object of the platform (interface QNXmlDocument of the
 * library QNXmlDom 1.0), as a host reaches it: made by qn_xml_document_create
 * (qn_binary.h), handed to the component (LoadWorkgroup, Refresh,
 * DrawingTemplates, CurrentSelectionXML put) and received in its events.
 * It answers query for QN_IID_UNKNOWN, QN_IID_DISPATCH and
 * QN_IID_XML_DOCUMENT, and its type information through get_type_info.
 *
 *   QN_DISPID_XML_XML         get    -> text: the document as text
 *   QN_DISPID_XML_LOADXML     method (text bstrXML) -> Boolean: replaces the
 *                             content with the parsed text; false (and the
 *                             document left as it was) when it is refused
 *   QN_DISPID_XML_PARSEERROR  get    -> text: why the last loadXML refused
 *                             its text (line, column and reason), "" after
 *                             an accepted one
 *
 * Every crossing makes a new face over the same document, so two faces
 * compare unequal while they stand for one document. */
#ifndef QN_XML_DOCUMENT_H
#define QN_XML_DOCUMENT_H

#define QN_LIBID_QNXMLDOM {0x6B1C3F51u, 0x0E7A, 0x4C1D, {0x9A, 0x41, 0x2F, 0x8D, 0x55, 0x10, 0xC3, 0x7E}}
#define QN_IID_XML_DOCUMENT {0x6B1C3F52u, 0x0E7A, 0x4C1D, {0x9A, 0x41, 0x2F, 0x8D, 0x55, 0x10, 0xC3, 0x7E}}

#define QN_DISPID_XML_XML 1
#define QN_DISPID_XML_LOADXML 2
#define QN_DISPID_XML_PARSEERROR 3

#endif
