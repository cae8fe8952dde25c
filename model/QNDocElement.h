// One document (a drawing) of the workgroup, as the host describes it.
#pragma once

#include "platform/Export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Variant.h"

namespace qn {

namespace model_internal {
class ModelAccess;
class TextBuffer;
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

  // The texts are views: each valid while the element is held and until
  // that text is next set (a text set lives with the element; one read
  // from a message, with the workgroup's texts).
  std::string_view Name() const { return Text(kName); }
  std::string_view Status() const { return Text(kStatus); }
  std::string_view Revision() const { return Text(kRevision); }
  std::string_view Key() const { return Text(kKey); }
  void SetName(std::string sName) { SetWrittenText(kName, std::move(sName)); }
  void SetStatus(std::string sStatus) { SetWrittenText(kStatus, std::move(sStatus)); }
  void SetRevision(std::string sRevision) { SetWrittenText(kRevision, std::move(sRevision)); }

  std::string_view ServerReference() const { return Text(kReference); }
  void SetServerReference(std::string sServerReference) {
    SetWrittenText(kReference, std::move(sServerReference));
  }
  int32_t SheetSizeOption() const { return sheet_size_option_; }
  void SetSheetSizeOption(int32_t eNewValue) { sheet_size_option_ = eNewValue; }
  int32_t ProcessCase() const { return process_case_; }
  void SetProcessCase(int32_t lProcessCase) { process_case_ = lProcessCase; }
  std::string_view CaseName() const { return Text(kCaseName); }
  void SetCaseName(std::string sCaseName) { SetText(kCaseName, std::move(sCaseName)); }
  std::string_view DiagramClass() const { return Text(kDiagramClass); }
  void SetDiagramClass(std::string sDiagramClass) { SetWrittenText(kDiagramClass, std::move(sDiagramClass)); }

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
  enum TextField : uint8_t {
    kKey,
    kName,
    kRevision,
    kStatus,
    kReference,
    kClientId,
    kParent,
    kCaseName,
    kDiagramClass,
    kTextFields
  };
  void SetKey(std::string sKey) { SetText(kKey, std::move(sKey)); }
  void SetClientId(const Variant& vClientId);
  std::string_view ClientId() const { return Text(kClientId); }
  void SetSheetHeight(double dHeight) { sheet_height_ = dHeight; }
  double SheetHeight() const { return sheet_height_; }
  void SetSheetWidth(double dWidth) { sheet_width_ = dWidth; }
  double SheetWidth() const { return sheet_width_; }
  std::string_view Parent() const { return Text(kParent); }
  void SetParent(std::string sParent) { SetWrittenText(kParent, std::move(sParent)); }

  // A text set on this element: kept in its own room for that text (what
  // the text was before, when also set, goes).
  void SetText(TextField field, std::string text);
  void SetWrittenText(TextField field, std::string text) {
    SetText(field, std::move(text));
    texts_unchecked_ = true;
  }

  // What ReadState does once it holds the element's attributes (the
  // model's builder calls it for each document it makes, which holds the
  // reset values already, with the texts of its workgroup, where its key
  // is: the reference and status are then views of the key), and what
  // WriteState does once it holds the parent node (the writers of sets and
  // of the workgroup call it for their children). Without texts, the texts
  // read are set on the element.
  bool WriteInto(const xml::ElementWriter& parent) const;
  void Apply(const model_internal::DocumentAttributes& seen, model_internal::TextBuffer* texts);
  void WriteAttributes(const xml::ElementWriter& element) const;

  bool Has(int32_t bit) const { return (privileges_ & bit) != 0; }
  void Reset();

  // Written as "Case" when ProcessCase is negative.
  static constexpr const char* kNoCaseText = "NIL";
  static constexpr std::string_view kDefaultDiagramClass = "PFD";

  std::string_view Text(TextField field) const { return {text_data_[field], text_size_[field]}; }
  // Views field of text that lives as long as the element, or longer.
  void View(TextField field, std::string_view text);

  // The texts, each a view (its start and its length apart, so that the
  // element takes no padding).
  const char* text_data_[kTextFields] = {"", "", "", "", "", "", "", "", kDefaultDiagramClass.data()};
  // The texts set on this element, made at the first.
  std::unique_ptr<std::string[]> set_texts_;
  double sheet_height_ = 0;
  double sheet_width_ = 0;
  uint32_t text_size_[kTextFields] = {0, 0, 0, 0, 0, 0, 0, 0, kDefaultDiagramClass.size()};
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
