// The widget of a list view: a QTableView (no grid, one row per line) for the
// report view or a QListView for the list and icon views, over one ListModel
// and one selection model, and a line edit laid over the row being renamed.
// Only the view of the current mode exists, so nothing (a screen reader
// least of all) meets a view nobody sees.
//
// Following the control: changes are collected and drawn together on the
// next turn of the event loop (or at once by Flush, which the window calls
// before and after any input): a sort the list owes is done first, then the
// rows as one model reset, the selection and the focused row, the sort
// indicator, the editor, the row to scroll into view. The sort indicator
// sits on the visible column the user clicked for the sort, in its
// direction (the list may sort on a hidden key column of that one).
// Real input goes to the control's user actions only: clicks, Ctrl and Shift
// clicks, double clicks, right clicks (the control raises the events that
// pop menus up; from the keyboard the menu opens at the selected row),
// header clicks, the navigation keys, type-ahead, and the editor's text. Qt
// never changes the selection by itself; a selection made through Qt's own
// selection model (assistive technology) is forwarded as the click it means.
// A value its column cuts short shows whole, as plain text, in a tool tip.
// Widths: the report view's columns keep their designed widths while the
// view is no wider, else grow in proportion to fill it, and the last one
// always reaches the scroll bar; the list view's columns of names are as
// wide as the widest name (of the first 20,000 rows), up to the view's width.
#pragma once

#include <QAbstractItemView>
#include <QListView>
#include <QTableView>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <unordered_map>

#include "platform/controls/Observer.h"

class QAbstractItemView;
class QLineEdit;
class QItemSelection;
class QItemSelectionModel;

namespace qn::controls {
class ListView;
}

namespace qn::qt {

class FormWindow;
class ListModel;

class ListWidget : public QWidget {
  Q_OBJECT

 public:
  ListWidget(controls::ListView& list, QWidget* parent, FormWindow& window);
  ~ListWidget() override;

  void Apply(controls::ChangeKind what);
  void ApplyAll();
  void Flush();
  void SetAccessible(const QString& name);
  // Gives the focus to the view (or the editor, while one is open).
  void FocusView(Qt::FocusReason reason = Qt::OtherFocusReason);
  QWidget* FocusTarget() const;

  // The view of each mode, nullptr while the list is in the other mode.
  QTableView* Report() const { return report_; }
  QListView* ListMode() const { return list_mode_; }
  QAbstractItemView* ActiveView() const;
  ListModel* Model() const { return model_; }
  QLineEdit* Editor() const { return editor_; }
  controls::ListView& Control() const { return list_; }

  // Input from the views (public for the views' event handlers).
  void MousePress(QAbstractItemView& view, QMouseEvent& event);
  void MouseDoubleClick(QAbstractItemView& view, QMouseEvent& event);
  bool KeyPress(QAbstractItemView& view, QKeyEvent& event);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum Pending : unsigned {
    kRows = 1, kSelection = 2, kSort = 4, kEditor = 8, kVisible = 16, kColumns = 32, kView = 64,
  };
  void Schedule(unsigned what);
  void RunInput(const std::function<void()>& action);
  bool Alive() const;
  QTableView* MakeReport();
  QListView* MakeListMode();
  void Adopt(QAbstractItemView& view);
  void ApplyColumns();
  void FitColumns();
  void MeasureNames();
  void ApplySelection();
  void ApplySort();
  void ApplyView();
  void ApplyEditor();
  void ApplyEnsureVisible();
  // The row at the top of view, kept while the user scrolls, so that a
  // rebuild of the rows (a refresh that added or removed some) shows the
  // same rows where they were rather than the top of the list.
  void NoteTopRow(QAbstractItemView& view);
  void KeepTopRow(const std::string& key);
  void PlaceEditor();
  void SelectedFromOutside(const QItemSelection& selected, const QItemSelection& deselected);
  QModelIndex IndexOfRow(int position) const;

  controls::ListView& list_;
  FormWindow& window_;
  ListModel* model_;
  QItemSelectionModel* selection_;
  QPointer<QTableView> report_;
  QPointer<QListView> list_mode_;
  QLineEdit* editor_;
  std::string top_key_;  // the row at the top of the view; empty at the list's top
  QAbstractItemDelegate* names_ = nullptr;  // the list view's, sized to the widest name
  QString accessible_name_;
  // The visible column (from 1) the user clicked for each sort key the list
  // went to, so the indicator shows where the user sorted.
  std::unordered_map<int, int> sorted_from_;
  int clicked_column_ = 0;
  unsigned pending_ = 0;
  bool scheduled_ = false;
  bool was_editing_ = false;
  int following_ = 0;
};

}  // namespace qn::qt
