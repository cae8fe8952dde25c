// One document (a drawing) of the workgroup, as the host describes it.
#pragma once

#include "platform/Export.h"

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Variant.h"

namespace qn {

namespace model_internal {
class ModelAccess;
struct DocumentAttributes;
}  // namespace model_internal
namespace xml {
class ElementWriter;
}

class QN_API QNDocElement : public Object {
 public:
  // Privilege bits read through the Can... properties.
  enum Privilege : int32_t {
    PrivilegeAuthor = 1,
    PrivilegeRead = 2,
    PrivilegeMarkup = 4,
    PrivilegePrint = 8,
    PrivilegeExport = 16,
    PrivilegeCheck = 128,
    PrivilegeIssue = 256,
  };

  QNDocElement();

  // Copies Name, DiagramClass, ServerReference, ClientId, SheetHeight,
  // SheetWidth and Parent into objDocTo; nothing else.
  void Copy(const std::shared_ptr<QNDocElement>& objDocTo) const;
  // vPersistState holds the Document element. bRecurse has no effect.
  bool ReadState(Variant& vPersistState, bool bRecurse);
  // Appends a Document element to the document or node vXML holds.
  bool WriteState(Variant& vXML, bool bRecurse) const;

  const std::string& Name() const { return name_; }
  const std::string& Status() const { return status_; }
  const std::string& Revision() const { return revision_; }
  const std::string& Key() const { return key_; }
  void SetName(std::string sName) {
    name_ = std::move(sName);
    texts_unchecked_ = true;
  }
  void SetStatus(std::string sStatus) {
    status_ = std::move(sStatus);
    texts_unchecked_ = true;
  }
  void SetRevision(std::string sRevision) {
    revision_ = std::move(sRevision);
    texts_unchecked_ = true;
  }

  const std::string& ServerReference() const { return server_reference_; }
  void SetServerReference(std::string sServerReference) {
    server_reference_ = std::move(sServerReference);
    texts_unchecked_ = true;
  }
  int32_t SheetSizeOption() const { return sheet_size_option_; }
  void SetSheetSizeOption(int32_t eNewValue) { sheet_size_option_ = eNewValue; }
  int32_t ProcessCase() const { return process_case_; }
  void SetProcessCase(int32_t lProcessCase) { process_case_ = lProcessCase; }
  const std::string& CaseName() const { return case_name_; }
  void SetCaseName(std::string sCaseName) { case_name_ = std::move(sCaseName); }
  const std::string& DiagramClass() const { return diagram_class_; }
  void SetDiagramClass(std::string sDiagramClass) {
    diagram_class_ = std::move(sDiagramClass);
    texts_unchecked_ = true;
  }

  bool CanAuthor() const { return Has(PrivilegeAuthor); }
  bool CanRead() const { return Has(PrivilegeRead); }
  bool CanMarkup() const { return Has(PrivilegeMarkup); }
  bool CanPrint() const { return Has(PrivilegePrint); }
  bool CanExport() const { return Has(PrivilegeExport); }
  bool CanCheck() const { return Has(PrivilegeCheck); }
  bool CanIssue() const { return Has(PrivilegeIssue); }
  bool CanWrite() const { return !read_only_; }

 private:
  // Members only the component reaches, through model_internal::ModelAccess.
  friend class model_internal::ModelAccess;
  void SetKey(std::string sKey) { key_ = std::move(sKey); }
  void SetClientId(const Variant& vClientId);
  const std::string& ClientId() const { return client_id_; }
  void SetSheetHeight(double dHeight) { sheet_height_ = dHeight; }
  double SheetHeight() const { return sheet_height_; }
  void SetSheetWidth(double dWidth) { sheet_width_ = dWidth; }
  double SheetWidth() const { return sheet_width_; }
  const std::string& Parent() const { return parent_; }
  void SetParent(std::string sParent) {
    parent_ = std::move(sParent);
    texts_unchecked_ = true;
  }

  // What ReadState does once it holds the element's attributes (the
  // model's builder calls it for each document it makes, which holds the
  // reset values already), and what WriteState does once it holds the
  // parent node (the writers of sets and of the workgroup call it for their
  // children).
  bool WriteInto(const xml::ElementWriter& parent) const;
  void Apply(const model_internal::DocumentAttributes& seen);
  void WriteAttributes(const xml::ElementWriter& element) const;

  bool Has(int32_t bit) const { return (privileges_ & bit) != 0; }
  void Reset();

  // Written as "Case" when ProcessCase is negative.
  static constexpr const char* kNoCaseText = "NIL";

  // The numbers go together: no padding between the texts, so a message's
  // many documents take no more than they hold.
  std::string key_;
  std::string name_;
  std::string revision_;
  std::string status_;
  std::string server_reference_;
  std::string client_id_;
  std::string parent_;
  std::string case_name_;
  std::string diagram_class_ = "PFD";
  double sheet_height_ = 0;
  double sheet_width_ = 0;
  int32_t sheet_size_option_ = 31;
  int32_t process_case_ = -1;
  int32_t privileges_ = 0;
  bool read_only_ = false;
  // Whether a text the writer stores may have been set since the writer
  // last checked them all. Texts read from a message are XML text already
  // (the parse or the DOM's setters checked them), so only the setters of
  // written texts set this; the writer checks once and clears it.
  mutable bool texts_unchecked_ = false;
};

using QNDocElementPtr = std::shared_ptr<QNDocElement>;

}  // namespace qn
