// The binary face of the platform's XML DOM document (interface
// QNXmlDocument): what a host needs to hand documents to the component and
// read the messages it gets back.
//   xml       (id 1, get)    the document as text
//   loadXML   (id 2, method) replaces the content with parsed text; the
//                            result tells whether the text was accepted
//   parseError(id 3, get)    why the last loadXML refused its text
// Every crossing makes a new face over the same document: the component
// sees the host's document itself, and the host the component's.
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
  Variant Call(const qn_member_desc& member, std::vector<Variant>& args) override;

 private:
  explicit XmlDocumentObject(xml::DocumentPtr document);
  xml::DocumentPtr document_;
};

}  // namespace qn::binary
