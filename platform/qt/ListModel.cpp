#include "platform/qt/ListModel.h"

#include <algorithm>

#include "platform/controls/ImageList.h"
#include "platform/controls/ListView.h"
#include "platform/qt/Icons.h"

namespace qn::qt {

namespace {
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

ListModel::ListModel(controls::ListView& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {
  Sync();
}

int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

bool ListModel::Sync() {
  if (!rows_dirty_ || !Alive()) return false;
  beginResetModel();
  rows_ = list_.ItemCount();
  columns_ = std::max(1, list_.ColumnCount());
  rows_dirty_ = false;
  endResetModel();
  ++resets_;
  return true;
}

void ListModel::IconsChanged() {
  if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, 0), {Qt::DecorationRole});
}

controls::ListItem* ListModel::Row(int r) const {
  if (r < 0 || r >= rows_ || !Alive() || r >= list_.ItemCount()) return nullptr;
  return list_.Items()[static_cast<size_t>(r)].get();
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= columns_) return {};
  const controls::ListItem* row = Row(index.row());
  if (!row) return {};
  const int column = index.column();
  auto cell = [&](int c) -> QString {
    if (c == 0) return Q(row->Text());
    if (c >= list_.ColumnCount()) return {};
    return Q(row->SubItems(c));
  };
  switch (role) {
    case Qt::DisplayRole:
      return cell(column);
    case Qt::DecorationRole: {
      if (column != 0) return {};
      const bool large = list_.View() == controls::kViewIcon;
      const controls::ImageList* images = large ? list_.Icons() : list_.SmallIcons();
      const std::string& key = large ? row->Icon() : row->SmallIcon();
      if (key.empty() || (images && !images->Has(key))) return {};
      return IconFor(key);
    }
    case Qt::AccessibleTextRole:
      return cell(column);
    case Qt::AccessibleDescriptionRole: {
      QStringList parts;
      for (int c = 1; c < list_.ColumnCount(); ++c) {
        // Hidden columns first: a derived sub-item is made only when read.
        if (list_.Column(c + 1).Width() <= 0) continue;
        QString value = cell(c);
        if (value.isEmpty()) continue;
        parts << Q(list_.Column(c + 1).Text()) + ": " + value;
      }
      return parts.join(", ");
    }
    case KeyRole:
      return Q(row->Key());
    default:
      return {};
  }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || !Alive() || section >= list_.ColumnCount())
    return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    return Q(list_.Column(section + 1).Text());
  return {};
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace qn::qt
