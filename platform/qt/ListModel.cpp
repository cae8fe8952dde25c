/*
 * Answers the view from two sources: row count, column count and column map are cached at the last
 * reset, while texts, keys and icons are read from the control when asked for. Sync alone rewrites
 * the cached part, between beginResetModel and endResetModel, so the view's indexes keep their
 * meaning until then. Because the two can disagree meanwhile, data goes through Row and headerData
 * checks the list's present column count.
 */
#include "platform/qt/ListModel.h"

#include <algorithm>

#include "platform/controls/ImageList.h"
#include "platform/controls/ListView.h"
#include "platform/qt/Icons.h"
#include "platform/qt/QtText.h"

namespace qn::qt {


ListModel::ListModel(controls::ListView& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {
  // The dirty flag starts true and no alive check is set yet, so this fills the shape before a
  // view asks.
  Sync();
}

int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

bool ListModel::Sync() {
  // With the list gone the flag stays set and the old counts stand.
  if (!rows_dirty_ || !Alive()) return false;
  beginResetModel();
  rows_ = list_.ItemCount();
  shown_.clear();
  // With widths 900, 0 and 600, shown_ becomes {1, 3}: model column 1 is then the list's column 3.
  for (int c = 1; c <= (name_only_ ? std::min(1, list_.ColumnCount()) : list_.ColumnCount()); ++c)
    if (list_.Column(c).Width() > 0) shown_.push_back(c);
  // A list without columns (or with none shown) still shows its rows' texts.
  if (shown_.empty()) shown_.push_back(1);
  columns_ = static_cast<int>(shown_.size());
  rows_dirty_ = false;
  endResetModel();
  ++resets_;
  return true;
}

void ListModel::IconsChanged() {
  // Without rows the bottom index would be invalid.
  if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, 0), {Qt::DecorationRole});
}

int ListModel::ColumnOf(int section) const {
  return section >= 0 && section < columns_ ? shown_[static_cast<size_t>(section)] : 0;
}

int ListModel::SectionOf(int column) const {
  for (int s = 0; s < columns_; ++s)
    if (shown_[static_cast<size_t>(s)] == column) return s;
  return -1;
}

controls::ListItem* ListModel::Row(int r) const {
  // Both bounds matter: if rows_ is 10 and the list has shrunk to 7, rows 7 to 9 give nullptr.
  if (r < 0 || r >= rows_ || !Alive() || r >= list_.ItemCount()) return nullptr;
  return list_.Items()[static_cast<size_t>(r)];
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= columns_) return {};
  const controls::ListItem* row = Row(index.row());
  if (!row) return {};
  const int column = ColumnOf(index.column());
  // c: the list's column, from 1.
  auto cell = [&](int c) -> QString {
    // Taken before the column count check, so a list without columns still gives its text.
    if (c == 1) return Q(row->Text());
    if (c < 1 || c > list_.ColumnCount()) return {};
    return Q(row->SubItems(c - 1));
  };
  switch (role) {
    case Qt::DisplayRole:
      return cell(column);
    case Qt::DecorationRole: {
      if (column != 1) return {};
      const bool large = list_.View() == controls::kViewIcon;
      const controls::ImageList* images = large ? list_.Icons() : list_.SmallIcons();
      const std::string& key = large ? row->Icon() : row->SmallIcon();
      // A key its image list lacks draws nothing; without an image list the key goes straight to
      // IconFor.
      if (key.empty() || (images && !images->Has(key))) return {};
      return IconFor(key);
    }
    case Qt::AccessibleTextRole:
      return cell(column);
    case KeyRole:
      return Q(row->Key());
    default:
      return {};
  }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  const int column = ColumnOf(section);
  // The fallback column 1 of a list without columns has no header text, hence the last test.
  if (orientation != Qt::Horizontal || column < 1 || !Alive() || column > list_.ColumnCount())
    return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    return Q(list_.Column(column).Text());
  return {};
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace qn::qt
