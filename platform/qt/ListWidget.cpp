#include "platform/qt/ListWidget.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTableView>
#include <QToolTip>
#include <QHelpEvent>
#include <algorithm>
#include <chrono>

#include "platform/controls/Form.h"
#include "platform/controls/ListView.h"
#include "platform/qt/ListModel.h"
#include "platform/qt/Twips.h"

namespace qn::qt {

using controls::ChangeKind;
using controls::ListView;

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

int ShiftOf(Qt::KeyboardModifiers m) {
  int shift = 0;
  if (m & Qt::ShiftModifier) shift |= controls::kShiftMask;
  if (m & Qt::ControlModifier) shift |= controls::kCtrlMask;
  if (m & Qt::AltModifier) shift |= controls::kAltMask;
  return shift;
}

int ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::RightButton: return controls::kRightButton;
    case Qt::MiddleButton: return controls::kMiddleButton;
    default: return controls::kLeftButton;
  }
}

// The views draw; every piece of input goes to the ListWidget.
template <class Base>
class View : public Base {
 public:
  View(ListWidget& owner, QWidget* parent) : Base(parent), owner_(owner) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override { owner_.MousePress(*this, *e); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { owner_.MouseDoubleClick(*this, *e); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
  void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
  void keyPressEvent(QKeyEvent* e) override {
    if (!owner_.KeyPress(*this, *e)) e->ignore();
  }
  // A value cut short by its column shows whole in a tool tip.
  bool viewportEvent(QEvent* e) override {
    if (e->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(e);
      const QModelIndex index = this->indexAt(help->pos());
      if (index.isValid()) {
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect cell = this->visualRect(index);
        if (this->sizeHintForIndex(index).width() > cell.width()) {
          QToolTip::showText(help->globalPos(), text, this->viewport(), cell);
          return true;
        }
      }
      QToolTip::hideText();
      e->ignore();
      return true;
    }
    return Base::viewportEvent(e);
  }
  // No editing, selecting or dragging of Qt's own.
  bool edit(const QModelIndex&, QAbstractItemView::EditTrigger, QEvent*) override { return false; }

 private:
  ListWidget& owner_;
};

}  // namespace

ListWidget::ListWidget(ListView& list, QWidget* parent, InputRunner run_input,
                       std::function<bool()> alive)
    : QWidget(parent), list_(list), run_input_(std::move(run_input)), alive_(std::move(alive)) {
  model_ = new ListModel(list, this);
  model_->SetAlive(alive_);
  selection_ = new QItemSelectionModel(model_, this);

  // A table rather than a tree: it keeps nothing per row, so a million rows
  // lay out as fast as a hundred.
  auto* report = new View<QTableView>(*this, this);
  report->setShowGrid(false);
  report->setAlternatingRowColors(true);
  report->setWordWrap(false);
  report->setCornerButtonEnabled(false);
  report->setSortingEnabled(false);
  report->setTextElideMode(Qt::ElideRight);
  report->setSelectionBehavior(QAbstractItemView::SelectRows);
  report->setEditTriggers(QAbstractItemView::NoEditTriggers);
  report->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  report->setIconSize(QSize(16, 16));
  QHeaderView* rows = report->verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setMinimumSectionSize(1);
  rows->setDefaultSectionSize(std::max(18, report->fontMetrics().height() + 4));
  report->setModel(model_);
  report->setSelectionModel(selection_);
  QHeaderView* header = report->horizontalHeader();
  header->setSectionsClickable(true);
  header->setSectionsMovable(false);
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setHighlightSections(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
    run_input_([&] { (void)list_.UserClickHeader(section + 1); });
  });
  report_ = report;

  auto* mode = new View<QListView>(*this, this);
  mode->setUniformItemSizes(true);
  mode->setSelectionBehavior(QAbstractItemView::SelectRows);
  mode->setEditTriggers(QAbstractItemView::NoEditTriggers);
  mode->setModel(model_);
  mode->setSelectionModel(selection_);
  mode->setIconSize(QSize(16, 16));
  mode->hide();
  list_mode_ = mode;

  for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(report_),
                               static_cast<QAbstractItemView*>(list_mode_)}) {
    v->setObjectName(objectName() + "View");
    v->setFocusPolicy(Qt::StrongFocus);
  }
  report_->setObjectName("report");
  list_mode_->setObjectName("list");

  editor_ = new QLineEdit(report_->viewport());
  editor_->setObjectName("labelEditor");
  editor_->setAccessibleName(tr("Rename"));
  editor_->setAccessibleDescription(tr("The new name of the row"));
  editor_->hide();
  connect(editor_, &QLineEdit::textEdited, this, [this](const QString& text) {
    run_input_([&] { (void)list_.UserTypeInEditor(text.toStdString()); });
  });
  setFocusProxy(report_);
}

ListWidget::~ListWidget() = default;

QAbstractItemView* ListWidget::ActiveView() const {
  if (list_.View() == controls::kViewReport) return report_;
  return list_mode_;
}

void ListWidget::SetAccessible(const QString& name) {
  for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(report_),
                               static_cast<QAbstractItemView*>(list_mode_)}) {
    v->setAccessibleName(name);
    v->setAccessibleDescription(accessibleDescription());
  }
}

void ListWidget::FocusView() {
  QWidget* target = list_.IsEditing() && editor_->isVisible() ? static_cast<QWidget*>(editor_)
                                                              : ActiveView();
  if (!target->hasFocus()) target->setFocus(Qt::OtherFocusReason);
}

void ListWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  report_->setGeometry(rect());
  list_mode_->setGeometry(rect());
  if (editor_->isVisible()) PlaceEditor();
}

void ListWidget::Schedule(unsigned what) {
  pending_ |= what;
  if (scheduled_) return;
  scheduled_ = true;
  QMetaObject::invokeMethod(this, [this] { Flush(); }, Qt::QueuedConnection);
}

void ListWidget::Apply(ChangeKind what) {
  switch (what) {
    case ChangeKind::Rows:
    case ChangeKind::Order:
      model_->MarkRowsChanged();
      Schedule(kRows | kSelection);
      break;
    case ChangeKind::Columns:
      model_->MarkColumnsChanged();
      Schedule(kRows | kColumns | kSelection | kSort);
      break;
    case ChangeKind::Selection:
      Schedule(kSelection);
      break;
    case ChangeKind::Sort:
      Schedule(kSort);
      break;
    case ChangeKind::View:
      Schedule(kView | kSelection);
      break;
    case ChangeKind::MultiSelect:
      for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(report_),
                                   static_cast<QAbstractItemView*>(list_mode_)})
        v->setSelectionMode(list_.MultiSelect() ? QAbstractItemView::ExtendedSelection
                                                : QAbstractItemView::SingleSelection);
      break;
    case ChangeKind::Editor:
      Schedule(kEditor);
      break;
    case ChangeKind::EnsureVisible:
      Schedule(kVisible);
      break;
    case ChangeKind::Images:
      model_->IconsChanged();
      break;
    case ChangeKind::Place:
      if (editor_->isVisible()) PlaceEditor();
      break;
    case ChangeKind::Refresh:
      ActiveView()->viewport()->update();
      break;
    case ChangeKind::LabelEdit:
    case ChangeKind::Enabled:
    case ChangeKind::Visible:
    case ChangeKind::TabIndex:
    case ChangeKind::TabStop:
    case ChangeKind::Font:
    case ChangeKind::Caption:
    case ChangeKind::Reset:
    case ChangeKind::Loaded:
    case ChangeKind::MousePointer:
    case ChangeKind::Focus:
    case ChangeKind::Default:
    case ChangeKind::Cancel:
    case ChangeKind::Checked:
    case ChangeKind::Text:
    case ChangeKind::Items:
    case ChangeKind::ListIndex:
    case ChangeKind::SelectedItem:
    case ChangeKind::Buttons:
    case ChangeKind::Highlight:
      break;
  }
}

void ListWidget::ApplyAll() {
  Apply(ChangeKind::MultiSelect);
  model_->MarkRowsChanged();
  pending_ |= kRows | kColumns | kSelection | kSort | kView | kEditor;
  Flush();
}

void ListWidget::Flush() {
  scheduled_ = false;
  if (alive_ && !alive_()) return;
  const unsigned what = std::exchange(pending_, 0u);
  if (what == 0) return;
  ++following_;
  if (what & kRows) model_->Sync();
  if (what & kColumns) ApplyColumns();
  if (what & kView) ApplyView();
  if (what & kSelection) ApplySelection();
  if (what & kSort) ApplySort();
  if (what & kEditor) ApplyEditor();
  if (what & kVisible) ApplyEnsureVisible();
  --following_;
}

void ListWidget::ApplyColumns() {
  QHeaderView* header = report_->horizontalHeader();
  for (int c = 1; c <= list_.ColumnCount(); ++c) {
    const double width = list_.Column(c).Width();
    report_->setColumnHidden(c - 1, width <= 0);
    if (width > 0) header->resizeSection(c - 1, std::max(8, ToPixels(width)));
  }
  header->setVisible(list_.ColumnCount() > 0);
}

void ListWidget::ApplyView() {
  const int view = list_.View();
  report_->setVisible(view == controls::kViewReport);
  list_mode_->setVisible(view != controls::kViewReport);
  if (view == controls::kViewIcon) {
    list_mode_->setViewMode(QListView::IconMode);
    list_mode_->setIconSize(QSize(32, 32));
    list_mode_->setFlow(QListView::LeftToRight);
  } else {
    list_mode_->setViewMode(QListView::ListMode);
    list_mode_->setIconSize(QSize(16, 16));
    list_mode_->setFlow(view == controls::kViewList ? QListView::TopToBottom : QListView::LeftToRight);
  }
  list_mode_->setWrapping(true);
  list_mode_->setResizeMode(QListView::Adjust);
  editor_->setParent(ActiveView()->viewport());
  setFocusProxy(ActiveView());
  if (list_.HasFocus()) FocusView();
}

QModelIndex ListWidget::IndexOfRow(int position) const {
  if (position < 1 || position > model_->rowCount()) return {};
  return model_->index(position - 1, 0);
}

void ListWidget::ApplySelection() {
  // Runs of selected rows become ranges: a selection of a million rows is
  // one range, not a million.
  QItemSelection selection;
  const int rows = std::min(model_->rowCount(), list_.ItemCount());
  const int last_column = model_->columnCount() - 1;
  const int wanted = list_.SelectedCount();
  controls::ListItem* focused_row = list_.SelectedItem();
  if (wanted == 1 && focused_row && focused_row->Selected()) {
    // The usual case, without a scan of every row.
    const int r = focused_row->Index() - 1;
    if (r >= 0 && r < rows) selection.select(model_->index(r, 0), model_->index(r, last_column));
  } else if (wanted > 0) {
    const auto& items = list_.Items();
    int run = -1, found = 0;
    for (int r = 0; r <= rows; ++r) {
      const bool selected = r < rows && found < wanted && items[static_cast<size_t>(r)]->Selected();
      if (selected) ++found;
      if (selected && run < 0) run = r;
      if (!selected && run >= 0) {
        selection.select(model_->index(run, 0), model_->index(r - 1, last_column));
        run = -1;
        if (found == wanted) break;
      }
    }
  }
  selection_->select(selection, QItemSelectionModel::ClearAndSelect);
  controls::ListItem* focused = list_.FocusedItem();
  QModelIndex current = focused ? IndexOfRow(focused->Index()) : QModelIndex();
  selection_->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

void ListWidget::ApplySort() {
  QHeaderView* header = report_->horizontalHeader();
  header->setSortIndicatorShown(list_.Sorted());
  if (list_.Sorted())
    header->setSortIndicator(list_.SortKey(), list_.SortOrder() == controls::kSortDescending
                                                  ? Qt::DescendingOrder
                                                  : Qt::AscendingOrder);
}

void ListWidget::PlaceEditor() {
  controls::ListItem* item = list_.EditItem();
  QAbstractItemView* view = ActiveView();
  QModelIndex index = item ? IndexOfRow(item->Index()) : QModelIndex();
  if (!index.isValid()) return;
  QRect rect = view->visualRect(index);
  if (view == report_) rect.setWidth(std::max(rect.width(), 80));
  rect.adjust(18, 0, 0, 0);  // after the icon
  editor_->setGeometry(rect.adjusted(0, -1, 0, 1));
}

void ListWidget::ApplyEditor() {
  const bool editing = list_.IsEditing();
  if (editing) {
    QAbstractItemView* view = ActiveView();
    if (controls::ListItem* item = list_.EditItem())
      if (QModelIndex index = IndexOfRow(item->Index()); index.isValid()) view->scrollTo(index);
    const QString text = Q(list_.EditorText());
    if (editor_->text() != text) editor_->setText(text);
    PlaceEditor();
    if (!was_editing_) editor_->selectAll();
    editor_->show();
    editor_->raise();
    if (list_.HasFocus()) editor_->setFocus(Qt::OtherFocusReason);
  } else if (editor_->isVisible()) {
    const bool had_focus = editor_->hasFocus();
    editor_->hide();
    if (had_focus && list_.HasFocus()) ActiveView()->setFocus(Qt::OtherFocusReason);
  }
  was_editing_ = editing;
}

void ListWidget::ApplyEnsureVisible() {
  controls::ListItem* item = list_.FindItem(list_.LastEnsuredVisible());
  if (!item) return;
  if (QModelIndex index = IndexOfRow(item->Index()); index.isValid()) ActiveView()->scrollTo(index);
}

// ---- Input

void ListWidget::MousePress(QAbstractItemView& view, QMouseEvent& event) {
  event.accept();
  const QPoint at = event.position().toPoint();
  const int button = ButtonOf(event.button());
  const int shift = ShiftOf(event.modifiers());
  run_input_([&] {
    QModelIndex index = view.indexAt(at);
    controls::ListItem* row = index.isValid() ? model_->Row(index.row()) : nullptr;
    if (!row) {
      (void)list_.UserClickEmpty(button, shift);
      return;
    }
    const std::string key = row->Key();
    // A plain click on the name itself is the label click that may start a rename.
    if (button == controls::kLeftButton && shift == 0 && index.column() == 0)
      (void)list_.UserClickLabel(key);
    else
      (void)list_.UserClickItem(key, button, shift);
  });
}

void ListWidget::MouseDoubleClick(QAbstractItemView& view, QMouseEvent& event) {
  event.accept();
  const QPoint at = event.position().toPoint();
  if (event.button() != Qt::LeftButton) {
    MousePress(view, event);
    return;
  }
  run_input_([&] {
    QModelIndex index = view.indexAt(at);
    controls::ListItem* row = index.isValid() ? model_->Row(index.row()) : nullptr;
    if (row)
      (void)list_.UserDoubleClickItem(std::string(row->Key()));
    else
      (void)list_.UserClickEmpty(controls::kLeftButton, 0);
  });
}

bool ListWidget::KeyPress(QAbstractItemView& view, QKeyEvent& event) {
  const int shift = ShiftOf(event.modifiers());
  std::optional<ListView::NavKey> nav;
  switch (event.key()) {
    case Qt::Key_Up: nav = ListView::NavKey::Up; break;
    case Qt::Key_Down: nav = ListView::NavKey::Down; break;
    case Qt::Key_PageUp: nav = ListView::NavKey::PageUp; break;
    case Qt::Key_PageDown: nav = ListView::NavKey::PageDown; break;
    case Qt::Key_Home: nav = ListView::NavKey::Home; break;
    case Qt::Key_End: nav = ListView::NavKey::End; break;
    case Qt::Key_Left:
      if (&view == list_mode_) nav = ListView::NavKey::Up;
      break;
    case Qt::Key_Right:
      if (&view == list_mode_) nav = ListView::NavKey::Down;
      break;
    default:
      break;
  }
  if (nav) {
    const int row_height = std::max(1, view.sizeHintForRow(0));
    const int page = std::max(1, view.viewport()->height() / row_height - 1);
    run_input_([&] { (void)list_.UserNavigate(*nav, shift, page); });
    return true;
  }
  // The context-menu key and Shift+F10 are the right click on the selected
  // row (its menu, for the whole selection), or on empty space when no row
  // is selected.
  if (event.key() == Qt::Key_Menu ||
      (event.key() == Qt::Key_F10 && shift == controls::kShiftMask)) {
    run_input_([&] {
      if (controls::ListItem* row = list_.SelectedItem())
        (void)list_.UserClickItem(std::string(row->Key()), controls::kRightButton, 0);
      else
        (void)list_.UserClickEmpty(controls::kRightButton, 0);
    });
    return true;
  }
  const QString text = event.text();
  if (!text.isEmpty() && text[0].isPrint() && !(shift & (controls::kCtrlMask | controls::kAltMask))) {
    const auto at = std::chrono::milliseconds(event.timestamp());
    run_input_([&] { (void)list_.UserTypeAhead(text.toStdString(), at); });
    return true;
  }
  return false;
}

}  // namespace qn::qt
