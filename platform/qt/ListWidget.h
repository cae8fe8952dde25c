// The widget of a list view: a QTableView (no grid, one row per line) for the report view and a QListView
// for the list and icon views, both over one ListModel and one selection
// model, and a line edit laid over the row being renamed.
//
// Following the control: changes are collected and drawn together on the
// next turn of the event loop (or at once by Flush, which the window calls
// before any input): the rows as one model reset, then the selection and the
// focused row, the sort indicator, the editor, the row to scroll into view.
// Real input goes to the control's user actions only: clicks, Ctrl and Shift
// clicks, double clicks, right clicks (the control raises the events that
// pop menus up), header clicks, the navigation keys, type-ahead, and the
// editor's text; Qt never changes the selection by itself.
// A value its column cuts short shows whole in a tool tip.
#pragma once

#include <QAbstractItemView>
#include <QWidget>
#include <functional>

#include "platform/controls/Observer.h"

class QTableView;
class QListView;
class QAbstractItemView;
class QLineEdit;
class QItemSelectionModel;

namespace qn::controls {
class ListView;
}

namespace qn::qt {

class ListModel;

class ListWidget : public QWidget {
  Q_OBJECT

 public:
  using InputRunner = std::function<void(const std::function<void()>&)>;
  // alive: whether the list's form still exists (nothing is read after it goes).
  ListWidget(controls::ListView& list, QWidget* parent, InputRunner run_input,
             std::function<bool()> alive = {});
  ~ListWidget() override;

  void Apply(controls::ChangeKind what);
  void ApplyAll();
  void Flush();
  void SetAccessible(const QString& name);
  void FocusView();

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
  void ApplyColumns();
  void ApplySelection();
  void ApplySort();
  void ApplyView();
  void ApplyEditor();
  void ApplyEnsureVisible();
  void PlaceEditor();
  QModelIndex IndexOfRow(int position) const;

  controls::ListView& list_;
  InputRunner run_input_;
  std::function<bool()> alive_;
  ListModel* model_;
  QItemSelectionModel* selection_;
  QTableView* report_;
  QListView* list_mode_;
  QLineEdit* editor_;
  unsigned pending_ = 0;
  bool scheduled_ = false;
  bool was_editing_ = false;
  int following_ = 0;
};

}  // namespace qn::qt
