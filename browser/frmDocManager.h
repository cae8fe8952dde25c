// The document browser window, "Open Document".
//
// The component creates it, hands it the workgroup and the host's settings,
// and shows it modally. The window shows one level of the workgroup at a time
// (the current container: the workgroup or one document set), lists its
// documents and sets, filters and sorts them, and turns every command of the
// user into an event (frmDocManagerEvents) carrying an XML message. It never
// changes the host's store; the host answers with RefreshWorkgroup.
//
// The code is split by concern, one file each: lifecycle.cpp (properties,
// load, refresh), navigation.cpp (the Look-in box and the current level),
// element_list.cpp (columns, rows, sorting, views), search_filter.cpp,
// availability.cpp (gathers the selection and applies what it allows; the
// rules are CommandState.cpp, free of the window), layout.cpp (resize and
// focus), selection_messages.cpp, commands.cpp (with the toolbar dispatch),
// context_menus.cpp, creation.cpp and rename.cpp. The controls are declared
// once as data in frmDocManager_layout.cpp; wiring.cpp binds them and
// connects every control event to its handler.
//
// The selected item, which the single-item commands, the rename paths, the
// selection's get and the refresh act on, is the list's SelectedItem: the
// focused row while it is selected, else the first selected row, else none.
// Handing the window a workgroup always drops the old level and its rows:
// nothing the window shows or sends refers to a workgroup it no longer holds.
//
// Every procedure that does real work traps its failures and reports them
// (qn::Trap with module "frmDocManager" and its own name), then returns.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "browser/CommandState.h"
#include "browser/NamePattern.h"
#include "browser/frmDocManagerEvents.h"
#include "model/DocumentUtilities.h"
#include "model/QNDocElement.h"
#include "model/QNDocSetElement.h"
#include "model/QNWorkgroupElement.h"
#include "platform/Error.h"
#include "platform/Variant.h"
#include "platform/controls/ComboBox.h"
#include "platform/controls/CommandButton.h"
#include "platform/controls/Form.h"
#include "platform/controls/ImageCombo.h"
#include "platform/controls/ImageList.h"
#include "platform/controls/Label.h"
#include "platform/controls/ListView.h"
#include "platform/controls/TextBox.h"
#include "platform/controls/Toolbar.h"
#include "platform/xml.h"

namespace qn {

class frmPopUpMenus;
class ElementRows;

class frmDocManager : public controls::Form {
 public:
  // A new window object (Initialize has run; not loaded, not shown).
  static std::shared_ptr<frmDocManager> New();
  static const controls::FormDecl& Declaration();
  ~frmDocManager() override;

  // The component's listener of the window's events.
  void SetEvents(std::weak_ptr<frmDocManagerEvents> events) { events_ = std::move(events); }

  // ---- Members the component calls (lifecycle.cpp unless noted)
  void WorkGroup(const QNWorkgroupElementPtr& oNewValue);
  const QNWorkgroupElementPtr& WorkGroup() const { return workgroup_; }
  void RefreshWorkgroup(const QNWorkgroupElementPtr& oNewValue);
  void WorkSpace(const ObjectPtr& workspace) { workspace_ = workspace; }
  // Error 13 when oTemplates holds anything but an XML DOM document.
  void DrawingTemplates(const Variant& oTemplates);
  int32_t StartUpMode() const { return m_StartUpMode; }
  void StartUpMode(int32_t eNewValue) { m_StartUpMode = eNewValue; }
  bool AllowCreate() const { return m_AllowCreate; }
  void AllowCreate(bool& bAllow) { m_AllowCreate = bAllow; }
  bool AllowAllDocumentStatii() const { return m_AllowAllDocumentStatii; }
  void AllowAllDocumentStatii(bool bAllow);
  std::string DocNameFilter();    // search_filter.cpp
  std::string DocStatusFilter();  // search_filter.cpp
  void SetDocContainer(const std::string& strContainerId);  // navigation.cpp
  // The QNDocSetElement or QNDocElement whose list key sKey is in the
  // current container, or nullptr.                             navigation.cpp
  ObjectPtr FindObjectInContainer(const std::string& sKey);
  // FindObjectInContainer for many keys at once (the selection's rows).
  std::vector<ObjectPtr> FindObjectsInContainer(std::span<const std::string_view> keys);
  void SetSelectedDoc(const std::string& strDocId, const std::string& strDocStatus);  // element_list.cpp
  Variant CurrentSelection();      // selection_messages.cpp
  Variant CurrentSelectionList();  // selection_messages.cpp
  // The text of CurrentSelectionList's document as an error service takes
  // it (BoundedText), written one row at a time, never held whole.
  std::string CurrentSelectionListTrace();
  void NewDocument();              // creation.cpp

  // ---- State, for the component, tools and tests
  // The workgroup or the QNDocSetElement the list shows, or nullptr.
  const ObjectPtr& CurrentContainer() const { return CurrentContainer_; }
  bool LabelEditActive() const { return LabelEditActive_; }
  controls::Control* LastFocusControl() const { return LastFocusControl_; }
  const std::shared_ptr<frmPopUpMenus>& PopUpMenus() const { return m_frmPopUpMenus; }

 private:
  friend class controls::Form;
  frmDocManager();
  void Wire();  // wiring.cpp
  bool AtWorkgroupLevel() const;
  QNDocSetElementPtr CurrentSet() const;
  // The held workgroup; error 91 when there is none.
  QNWorkgroupElement& RequireWorkgroup() const;
  // A Status text as a whole number: blanks around allowed, halves to even;
  // error 13 when it is no number, 6 when out of range.      element_list.cpp
  static int32_t StatusNumber(std::string_view status);
  template <class Fn>
  void RaiseEvent(Fn&& fn) {
    if (auto events = events_.lock()) fn(*events);
  }

  // ---- lifecycle.cpp
  void Form_Initialize();
  void Form_Load();
  void Form_Activate();
  void Form_QueryUnload(bool& cancel, int unload_mode);
  void Form_Terminate();
  // Forgets the current level and empties the list (a new workgroup came).
  void DropLevel();
  // The rows of the rebuilt list for keys, the keys rows had before a
  // refresh at old_level: a row whose key is gone is found by its
  // document's reference (a change of status changes a row's key).
  // nullptr for a row that went.
  std::vector<controls::ListItem*> FollowSelection(std::span<const std::string> keys,
                                                   const ObjectPtr& old_level);

  // ---- navigation.cpp
  void LoadHierarchyCombo();
  void RefillHierarchyCombo();
  void SetHierarchyLevel(const std::string& sKey);
  void ButtonUpOneLevel();
  void ChooseLevel();  // the steps of cbHierarchy_Click and cbHierarchy_Change
  void cbHierarchy_Click();
  void cbHierarchy_Change();
  void cbHierarchy_GotFocus();
  void cbHierarchy_Validate(bool& cancel);

  // ---- element_list.cpp
  void CreateListColumns();
  void UpdateElementList();
  // The name of a document's status as its row shows it (a status that is
  // no whole number is reported and shown as "Current").
  std::string_view StatusNameOf(const QNDocElement& doc);
  // The rows of the current level under the filter, in the order a
  // rebuild adds them: the list's source (element_list.cpp). Each failure
  // of a document's status is reported as its row is made.
  std::shared_ptr<ElementRows> LevelRows();
  // Empties the list (ClearRows); ShowRows gives it the rows, which know
  // their elements from then on; RowsAdded selects the first and weighs
  // the commands.
  void ClearRows();
  void ShowRows(std::shared_ptr<ElementRows> rows);
  void RowsAdded();
  // The refresh's rebuild: when the level's rows to come are the shown
  // rows' elements in the same order, only the rows whose texts differ
  // change (in place: selection, focus and scroll stay) and the answer is
  // true; otherwise the list is rebuilt as UpdateElementList does.
  bool RefreshRows();
  // Where the element a row the last rebuild added shows is: its place in
  // the level's sets (is_set) or documents, from 1.
  struct ShownElement {
    int32_t position = 0;
    bool is_set = false;
  };
  // The element a row shows, as the commands take it: the one at the
  // row's place in the level while its key is the row's (a host may change
  // the workgroup it handed over), else the one found by the row's key;
  // nullptr when none has it. is_set: the row is a set's. RowElements does
  // it for many rows at once, in their order.
  struct RowElement {
    bool is_set = false;
    ObjectPtr element;
  };
  RowElement RowElementOf(controls::ListItem* row);
  std::vector<RowElement> RowElements(std::span<controls::ListItem* const> rows);
  void ButtonList();
  void ButtonDetail();
  void lstElements_ColumnClick(controls::ColumnHeader& header);
  void lstElements_ItemClick(controls::ListItem& item);
  void lstElements_DblClick();
  void lstElements_MouseDown(int button, int shift, double x, double y);
  // A key the list handled (a move or type-ahead) was released: the commands
  // follow the rows now selected, as after a mouse button.
  void lstElements_KeyUp(int key_code, int shift);
  // F2 renames the selected row, Delete deletes, Backspace and Alt+Up go up
  // one level, each when its command is enabled (commands.cpp).
  void lstElements_KeyDown(int key_code, int shift);
  void lstElements_GotFocus();
  void lstElements_LostFocus();

  // ---- search_filter.cpp
  // The three criteria as the filter controls hold them. A rebuild reads
  // them once: nothing changes the controls while it runs.
  struct FilterCriteria {
    bool any_status = true;
    // By status (its row in kStatuses): its name, upper-cased, is the box's text.
    std::array<bool, DocumentUtilities::kStatuses.size()> status_matches{};
    bool any_name = true;      // the pattern is "*"
    std::optional<NamePattern> pattern;
    std::optional<Error> pattern_error;  // the pattern could not be read
    bool any_diagram = true;
    std::string diagram;
  };
  FilterCriteria ReadFilter() const;
  void LoadStatusList();
  void LoadDiagramClassList();
  // Whether doc passes criteria (a status that is no number, or a pattern
  // that could not be read, is reported and fails it).
  bool MatchesFilter(const QNDocElement& doc, const FilterCriteria& criteria);
  void GotFocus(controls::Control& control);
  void cmdFilter_Click();
  void cmdClearFilter_Click();
  void cbDocStatus_Click();
  void cbDiagramClass_Click();
  void txtDocName_GotFocus();
  void cmdFilter_GotFocus();
  void txtDocName_LostFocus();

  // ---- availability.cpp
  bool IsDocumentSetItem(const controls::ListItem* item) const;
  // What the selection (and, with_tools, the level) allows now.
  CommandState CommandStateNow(bool with_tools);
  // Sets every control the state covers; then throws its failure, if any.
  void ApplyCommandState(const CommandState& state);
  // Both of the above; answers the selection summary.
  int32_t UpdateCommands(bool with_tools);

  // ---- layout.cpp
  void Form_Resize();
  void RestoreFocus();
  void cmdOpen_GotFocus();
  void cmdCancel_GotFocus();

  // ---- commands.cpp
  bool DocumentSetCreate(QNDocSetElement& set);
  bool DocumentSetModify(QNDocSetElement& set);
  bool DocumentSetDelete(QNDocSetElement& set);
  bool DocumentCreate(QNDocElement& doc);
  bool DocumentModify(QNDocElement& doc);
  bool DocumentOpen(QNDocElement& doc);
  void cmdOpen_Click();
  void cmdPrint_Click();
  void cmdCancel_Click();
  void Toolbar1_ButtonClick(controls::ToolButton& button);
  void m_frmPopUpMenus_DocOpen();
  void m_frmPopUpMenus_DocSetOpen();
  void m_frmPopUpMenus_DocPrint();
  void m_frmPopUpMenus_DocPublish();
  void m_frmPopUpMenus_DocDelete();
  void m_frmPopUpMenus_DocSetDelete();
  void m_frmPopUpMenus_DocSubmit();
  void m_frmPopUpMenus_DocCheck();
  void m_frmPopUpMenus_DocIssue();
  void m_frmPopUpMenus_DocWithdraw();
  // Writes element into a new message and raises event with it; false when
  // the element did not write itself. Reports under procedure.
  template <class Element>
  bool RaiseElementEvent(std::string_view procedure, Element& element,
                         void (frmDocManagerEvents::*event)(Variant&));
  // The steps of a command on the selection (no trap of its own).
  void SelectionCommand(void (frmDocManagerEvents::*event)(Variant&));

  // ---- context_menus.cpp
  void lstElements_MouseUp(int button, int shift, double x, double y);
  void ButtonCommands();
  // Points the menu holder's events at this window's handlers.
  void ConnectPopUpMenus();
  // The document menu when the selection holds a document, else the set
  // menu when it holds a set, else none.
  controls::Menu* MenuForSelection(int32_t flags) const;

  // ---- creation.cpp
  void ButtonNewDocumentSet();
  std::string DefaultDiagramClass(const QNDocSetElement& container) const;
  std::string UniqueDocumentName(const QNDocElements& documents) const;
  std::string UniqueDocumentSetName(const QNWorkgroupElement& workgroup) const;

  // ---- rename.cpp
  void m_frmPopUpMenus_DocRename();
  void m_frmPopUpMenus_DocSetRename();
  // F2: the Rename entry of the selection's menu, when it is enabled.
  void RenameFromKey();
  void lstElements_BeforeLabelEdit(bool& cancel);
  void lstElements_AfterLabelEdit(bool& cancel, std::string& newString);

  // ---- State
  QNWorkgroupElementPtr workgroup_;
  ObjectPtr workspace_;
  xml::DocumentPtr templates_;
  int32_t m_StartUpMode = 0;
  bool m_AllowAllDocumentStatii = true;
  bool m_AllowCreate = true;
  std::shared_ptr<frmPopUpMenus> m_frmPopUpMenus;
  ObjectPtr CurrentContainer_;
  std::shared_ptr<controls::ListItem> ClickedItem_;
  // The rows the last rebuild added, in the order it added them (the
  // level's order), while shown_valid_; they are still the list's while
  // its Removals() count is shown_removals_. A row's Data() is its place
  // here, from 1.
  std::vector<controls::ListItem*> shown_rows_;
  std::vector<ShownElement> shown_elements_;  // by the place in shown_rows_
  std::shared_ptr<ElementRows> shown_source_;  // what the rows read
  const Object* shown_level_ = nullptr;       // the container they were added for
  uint64_t shown_removals_ = 0;
  bool shown_valid_ = false;
  bool LabelEditActive_ = false;
  // The row the user renamed and its new name, until a refresh shows it:
  // the row, which the sort may have moved out of sight, is then scrolled
  // into view (a colleague's rename leaves the scroll where it is).
  struct OwnRename {
    std::string key, name;
  };
  std::optional<OwnRename> own_rename_;
  void ShowOwnRename();
  controls::Control* LastFocusControl_ = nullptr;
  // While RefreshWorkgroup re-selects the level it sets the level and
  // rebuilds the list itself; the Look-in box's change event then does not
  // rebuild a second time.
  bool refreshing_level_ = false;
  std::weak_ptr<frmDocManagerEvents> events_;

  // ---- Controls (bound once in wiring.cpp)
  controls::ImageList& ImageList1;
  controls::ImageList& ImagesToolbar;
  controls::ImageList& ImagesToolbarDisabled;
  controls::ImageCombo& cbHierarchy;
  controls::ListView& lstElements;
  controls::CommandButton& cmdCancel;
  controls::CommandButton& cmdOpen;
  controls::CommandButton& cmdPrint;
  controls::Toolbar& Toolbar1;
  controls::Control& frameSearch;
  controls::TextBox& txtDocName;
  controls::ComboBox& cbDocStatus;
  controls::ComboBox& cbDiagramClass;
  controls::CommandButton& cmdFilter;
  controls::CommandButton& cmdClearFilter;
};

}  // namespace qn
