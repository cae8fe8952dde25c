// The list view's rows as a Qt table model, read straight from the control:
// no copy of the rows and no item objects, so a million rows cost what the
// visible ones cost. The model's shape (row and column counts) changes only
// in a model reset, which Sync() makes once for any number of row changes
// since the last one: a rebuild of 100,000 rows reaches the view as one
// reset. Between a change and the next Sync() the model keeps its old shape
// and answers nothing for rows that are gone.
//
// Columns: only those a sighted user sees (a width above zero), in their
// order; a list's hidden columns (sort keys) are not in the model at all, so
// neither the view nor a screen reader offers them. In the list and icon
// views (SetNameOnly) only the name is shown, so the model has that one
// column: a screen reader meets one item a row. ColumnOf and SectionOf
// translate between the model's columns and the list's (from 1).
//
// Roles: the display text (the row's text in the list's column 1, its
// sub-item k in column k + 1), the small icon (or the large one in icon view) from the list's image
// lists, the accessible text (the cell's text: a screen reader reads a row
// by its cells, so a description would say them twice), and the row's key
// (KeyRole).
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <vector>

namespace qn::controls {
class ListView;
class ListItem;
}  // namespace qn::controls

namespace qn::qt {

class ListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int KeyRole = Qt::UserRole + 10;

  explicit ListModel(controls::ListView& list, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Rows or their order changed: the next Sync resets the model.
  void MarkRowsChanged() { rows_dirty_ = true; }
  // Columns changed.
  void MarkColumnsChanged() { rows_dirty_ = true; }
  // Only the name column (the list and icon views), from the next Sync.
  void SetNameOnly(bool name_only) {
    if (name_only != name_only_) rows_dirty_ = true;
    name_only_ = name_only;
  }
  bool Pending() const { return rows_dirty_; }
  // Brings the model's shape up to date (one reset); true when it reset.
  bool Sync();
  // Icons changed: every row redraws.
  void IconsChanged();
  // The list's column (from 1) shown as model column section, or 0.
  int ColumnOf(int section) const;
  // The model column showing the list's column (from 1), or -1 when hidden.
  int SectionOf(int column) const;
  // The row at model row r (nullptr when the list has fewer rows now).
  controls::ListItem* Row(int r) const;
  int Resets() const { return resets_; }
  // Whether the list still exists (its form may go before the window that
  // drew it); the model reads nothing once it answers false.
  void SetAlive(std::function<bool()> alive) { alive_ = std::move(alive); }

 private:
  bool Alive() const { return !alive_ || alive_(); }
  controls::ListView& list_;
  std::function<bool()> alive_;
  int rows_ = 0;
  int columns_ = 1;
  std::vector<int> shown_;  // the list's column of each model column
  bool rows_dirty_ = true;
  bool name_only_ = false;
  int resets_ = 0;
};

}  // namespace qn::qt
