// The binary face of the platform's XML DOM document (interface
// QNXmlDocument, its GUID and members in qn_xml_document.h): what a host
// needs to hand documents to the component and read the messages it gets
// back. Every crossing makes a new face over the same document: the
// component sees the host's document itself, and the host the component's.
#pragma once

#include "platform/dispatch/Dispatch.h"
#include "platform/xml.h"

namespace qn::binary {

class XmlDocumentObject : public DispatchObject {
 public:
  // A new face with one reference for the caller.
  static qn_dispatch* New(xml::DocumentPtr document);
  static const qn_interface_desc& Description();
  static const qn_library_desc& LibraryDescription();

  ObjectPtr Native() const override { return document_; }
  xml::Document& Document() const { return *document_; }

 private:
  explicit XmlDocumentObject(xml::DocumentPtr document);
  xml::DocumentPtr document_;
};

}  // namespace qn::binary
