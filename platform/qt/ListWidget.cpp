#include "platform/qt/ListWidget.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/controls/Form.h"
#include "platform/controls/ListView.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/ListModel.h"
#include "platform/qt/QtText.h"
#include "platform/qt/Twips.h"

namespace qn::qt {

using controls::ChangeKind;
using controls::ListView;

namespace {

// The masks add up as bits: Ctrl+Shift gives both, and 0 means no modifier, which MousePress tests
// for a plain click.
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
  // The base handler is not called, so a press does not select by itself: the selection follows
  // once the control has answered and Flush has copied it.
  void mousePressEvent(QMouseEvent* e) override { owner_.MousePress(*this, *e); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { owner_.MouseDoubleClick(*this, *e); }
  // Release and move events are accepted and dropped, so Qt starts no drag selection and the
  // parent widgets do not get them.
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
        // The size hint is the width the whole cell content needs: a hint of 140 in a cell 100
        // wide shows the tip, a hint of 90 hides one that is open.
        if (this->sizeHintForIndex(index).width() > cell.width()) {
          QToolTip::showText(help->globalPos(), PlainTip(text), this->viewport(), cell);
          return true;
        }
      }
      QToolTip::hideText();
      e->ignore();
      // Returning true without a tip keeps the base class from handling the event as well.
      return true;
    }
    return Base::viewportEvent(e);
  }
  // No editing, selecting or dragging of Qt's own.
  bool edit(const QModelIndex&, QAbstractItemView::EditTrigger, QEvent*) override { return false; }
  // A keyboard focus shows as a dotted frame round the whole focused row
  // (round the rows' area when there is none), plain enough to see on a
  // selected row too.
  void paintEvent(QPaintEvent* e) override {
    Base::paintEvent(e);
    // Qt sets this window attribute when the focus is moved by the keyboard, so a user working
    // with the mouse sees no frame.
    if (!this->hasFocus() || !this->window()->testAttribute(Qt::WA_KeyboardFocusChange)) return;
    const QModelIndex current = this->currentIndex();
    QRect frame = this->viewport()->rect();
    bool selected = false;
    if (current.isValid()) {
      const QAbstractItemModel* m = this->model();
      // The first and last cells joined span the whole row, whatever columns lie between them.
      frame = this->visualRect(m->index(current.row(), 0)) |
              this->visualRect(m->index(current.row(), m->columnCount() - 1));
      selected = this->selectionModel() && this->selectionModel()->isRowSelected(current.row(), {});
    }
    QPainter painter(this->viewport());
    QPen pen(this->palette().color(selected ? QPalette::HighlightedText : QPalette::Text), 1, Qt::DotLine);
    painter.setPen(pen);
    // A one-pixel outline drawn with drawRect reaches one pixel past the rectangle's right and
    // bottom edges; the cut keeps it inside the row.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
  }
  void focusInEvent(QFocusEvent* e) override {
    Base::focusInEvent(e);
    // The frame spans the full row or the full viewport, more than the current cell, so a focus
    // change redraws everything.
    this->viewport()->update();
  }
  void focusOutEvent(QFocusEvent* e) override {
    Base::focusOutEvent(e);
    this->viewport()->update();
  }

 private:
  ListWidget& owner_;
};

// The list view's items, as wide as the widest name (Qt's uniform item
// sizes would take the first row's width for every column of names).
class NameDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  int width = 0;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    return {std::max(s.width(), width), s.height()};
  }
};

// The rows whose names are measured for the list view's column width: past
// that many the first ones stand for all (a million names are not measured).
constexpr int kMeasuredNames = 20000;

}  // namespace

ListWidget::ListWidget(ListView& list, QWidget* parent, FormWindow& window)
    : QWidget(parent), list_(list), window_(window) {
  model_ = new ListModel(list, this);
  model_->SetAlive([this] { return Alive(); });
  selection_ = new QItemSelectionModel(model_, this);
  connect(selection_, &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            if (following_ == 0) SelectedFromOutside(selected, deselected);
          });
  editor_ = new QLineEdit(this);
  editor_->setObjectName("labelEditor");
  editor_->setAccessibleName(tr("Rename"));
  editor_->hide();
  connect(editor_, &QLineEdit::textEdited, this, [this](const QString& text) {
    RunInput([&] { (void)list_.UserTypeInEditor(text.toStdString()); });
  });
  ApplyView();
}

ListWidget::~ListWidget() = default;

bool ListWidget::Alive() const { return window_.Alive(); }

void ListWidget::RunInput(const std::function<void()>& action) { window_.RunInput(action); }

// Outside ApplyView one of the two pointers is set and the other is null; both are null only
// before its first run.
QAbstractItemView* ListWidget::ActiveView() const {
  if (report_) return report_;
  return list_mode_;
}

QWidget* ListWidget::FocusTarget() const {
  // Both tests are needed: the control can begin or end editing before the Flush that shows or
  // hides the editor has run.
  if (list_.IsEditing() && editor_->isVisible()) return editor_;
  return ActiveView();
}

void ListWidget::Adopt(QAbstractItemView& view) {
  view.setModel(model_);
  view.setSelectionModel(selection_);
  view.setFocusPolicy(Qt::StrongFocus);
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.setSelectionMode(list_.MultiSelect() ? QAbstractItemView::ExtendedSelection
                                            : QAbstractItemView::SingleSelection);
  view.setAccessibleName(accessible_name_);
  view.setGeometry(rect());
  view.installEventFilter(&window_);
  view.viewport()->installEventFilter(&window_);
  connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, [this, v = &view] { NoteTopRow(*v); });
}

void ListWidget::NoteTopRow(QAbstractItemView& view) {
  top_key_.clear();
  if (&view != ActiveView() || view.verticalScrollBar()->value() == 0) return;
  const QModelIndex top = view.indexAt(QPoint(1, 1));
  if (const controls::ListItem* row = top.isValid() ? model_->Row(top.row()) : nullptr) top_key_ = row->Key();
}

void ListWidget::KeepTopRow(const std::string& key) {
  QAbstractItemView* view = ActiveView();
  const controls::ListItem* row = key.empty() || !view ? nullptr : list_.FindItem(key);
  if (QModelIndex index = row ? IndexOfRow(row->Index()) : QModelIndex(); index.isValid())
    view->scrollTo(index, QAbstractItemView::PositionAtTop);
}

QTableView* ListWidget::MakeReport() {
  // A table rather than a tree: it keeps nothing per row, so a million rows
  // lay out as fast as a hundred.
  auto* report = new View<QTableView>(*this, this);
  report->setObjectName("report");
  report->setShowGrid(false);
  report->setAlternatingRowColors(true);
  report->setWordWrap(false);
  report->setCornerButtonEnabled(false);
  report->setSortingEnabled(false);
  report->setTextElideMode(Qt::ElideRight);
  report->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  report->setIconSize(QSize(16, 16));
  QHeaderView* rows = report->verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setMinimumSectionSize(1);
  // One height serves all rows: a font 15 pixels high gives 19, one 12 high gives the lower limit
  // of 18, which still holds the 16-pixel icon.
  rows->setDefaultSectionSize(std::max(18, report->fontMetrics().height() + 4));
  Adopt(*report);
  QHeaderView* header = report->horizontalHeader();
  header->setSectionsClickable(true);
  header->setSectionsMovable(false);
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setHighlightSections(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
    const int column = model_->ColumnOf(section);
    if (column < 1) return;
    // Set only during the call, so that a Sort change reported from within it can be tied to this
    // header. If a click on column 2 makes the sort key 4 (column 5, perhaps hidden), Apply stores
    // sorted_from_[4] = 2 and ApplySort can draw the arrow on column 2.
    clicked_column_ = column;
    RunInput([&] { (void)list_.UserClickHeader(column); });
    clicked_column_ = 0;
  });
  return report;
}

QListView* ListWidget::MakeListMode() {
  auto* mode = new View<QListView>(*this, this);
  mode->setObjectName("list");
  mode->setUniformItemSizes(true);
  mode->setIconSize(QSize(16, 16));
  names_ = new NameDelegate(mode);
  mode->setItemDelegate(names_);
  Adopt(*mode);
  return mode;
}

void ListWidget::SetAccessible(const QString& name) {
  accessible_name_ = name;
  if (QAbstractItemView* v = ActiveView()) {
    v->setAccessibleName(name);
  }
}

void ListWidget::FocusView(Qt::FocusReason reason) {
  QWidget* target = FocusTarget();
  if (target && !target->hasFocus()) target->setFocus(reason);
}

void ListWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (QAbstractItemView* v = ActiveView()) v->setGeometry(rect());
  FitColumns();
  if (editor_->isVisible()) PlaceEditor();
}

// The columns take the view's width: at their designed widths when the view
// is no wider, else each widened in proportion; the last one reaches the
// scroll bar whatever the others are. (Done here rather than by the header's
// stretching of its last section, which costs a pass over the rows after
// every reset.) The room is the view's less its frame and, when the rows
// need one, the vertical scroll bar.
void ListWidget::FitColumns() {
  if (!report_) return;
  QHeaderView* header = report_->horizontalHeader();
  const int n = model_->columnCount();
  if (n == 0 || !Alive()) return;
  std::vector<int> designed(static_cast<size_t>(n), 8);
  int total = 0;
  for (int s = 0; s < n; ++s) {
    const int c = model_->ColumnOf(s);
    if (c >= 1 && c <= list_.ColumnCount()) designed[static_cast<size_t>(s)] = std::max(8, ToPixels(list_.Column(c).Width()));
    total += designed[static_cast<size_t>(s)];
  }
  const int frame = report_->frameWidth() * 2;
  const int rows_height = model_->rowCount() * std::max(1, report_->verticalHeader()->defaultSectionSize());
  const int header_height = header->isVisible() ? header->sizeHint().height() : 0;
  const bool scrolls = rows_height > report_->height() - frame - header_height;
  const int bar = scrolls ? report_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, report_) : 0;
  const int room = report_->width() - frame - bar;
  const double scale = room > total ? static_cast<double>(room) / total : 1.0;
  // A section already at its width is left alone (a resize lays the view out
  // again).
  auto fit = [&](int s, int w) {
    if (header->sectionSize(s) != w) header->resizeSection(s, w);
  };
  int used = 0;
  for (int s = 0; s + 1 < n; ++s) {
    const int w = static_cast<int>(designed[static_cast<size_t>(s)] * scale);
    fit(s, w);
    used += w;
  }
  fit(n - 1, std::max(designed[static_cast<size_t>(n - 1)], room - used));
}

void ListWidget::MeasureNames() {
  if (!list_mode_ || !names_) return;
  const int rows = std::min(model_->rowCount(), kMeasuredNames);
  const QFontMetrics metrics(list_mode_->font());
  int widest = -1, at = -1;
  for (int r = 0; r < rows; ++r) {
    const controls::ListItem* row = model_->Row(r);
    if (!row) break;
    const int w = metrics.horizontalAdvance(Q(row->Text()));
    if (w > widest) {
      widest = w;
      at = r;
    }
  }
  auto* names = static_cast<NameDelegate*>(names_);
  names->width = 0;
  if (at >= 0) {
    QStyleOptionViewItem option;
    option.initFrom(list_mode_);
    option.decorationSize = list_mode_->iconSize();
    option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    names->width = names->sizeHint(option, model_->index(at, 0)).width();
    // Never wider than the view: a name longer than that is cut there.
    names->width = std::min(names->width, std::max(40, list_mode_->viewport()->width() - 8));
  }
  list_mode_->doItemsLayout();
}

// Bits add up while one Flush is queued, so a hundred row changes in one turn of the event loop
// cost one update. The widget is the queued call's context object: if it is deleted first, Qt
// drops the call.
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
      // The model reset clears the shared selection model, so the selection has to be copied again
      // after it.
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
      // The key the user's click led to is drawn on the column clicked.
      if (clicked_column_ > 0) sorted_from_[list_.SortKey()] = clicked_column_;
      Schedule(kSort);
      break;
    case ChangeKind::View:
      // A newly made view has neither the list's column widths nor its sort arrow, so these are
      // applied again. The rows are not marked: the model is shared and keeps its shape.
      Schedule(kView | kSelection | kColumns | kSort);
      break;
    case ChangeKind::MultiSelect:
      if (QAbstractItemView* v = ActiveView())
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
      if (QAbstractItemView* v = ActiveView()) v->viewport()->update();
      break;
    default:
      break;
  }
}

// Brings the whole widget up to date at once, without a turn of the event loop. A Flush queued
// earlier still runs, but returns early if nothing has been marked since.
void ListWidget::ApplyAll() {
  Apply(ChangeKind::MultiSelect);
  model_->MarkRowsChanged();
  pending_ |= kRows | kColumns | kSelection | kSort | kView | kEditor;
  Flush();
}

void ListWidget::Flush() {
  scheduled_ = false;
  if (!Alive()) return;
  if (pending_ == 0) return;
  // A sort the list owes is done now, so the new order is drawn with
  // whatever asked for it (the list sorts lazily, when its order is read).
  ++following_;
  (void)list_.Items();
  const unsigned what = std::exchange(pending_, 0u);
  // The rows the user looked at, before a rebuild of the model scrolls the
  // view back to the top (a change of view starts at the top).
  const std::string top_key = (what & kView) ? std::string() : top_key_;
  bool rebuilt = false;
  if (what & kView) ApplyView();
  if (what & kRows) rebuilt = model_->Sync();
  if (what & (kRows | kView)) MeasureNames();
  if ((what & kRows) && !(what & kColumns)) FitColumns();  // a scroll bar may come or go
  if (what & kColumns) ApplyColumns();
  if (what & kSelection) ApplySelection();
  if (what & kSort) ApplySort();
  if (what & kEditor) ApplyEditor();
  if (rebuilt) KeepTopRow(top_key);
  if (what & kVisible) ApplyEnsureVisible();
  --following_;
  if (QAbstractItemView* v = ActiveView()) NoteTopRow(*v);
  // The new state is painted on the next turn, whatever the pointer does.
  if (QAbstractItemView* v = ActiveView(); v && (what & (kRows | kSort | kSelection)))
    v->viewport()->update();
}

void ListWidget::ApplyColumns() {
  if (!report_) return;
  QHeaderView* header = report_->horizontalHeader();
  for (int s = 0; s < model_->columnCount(); ++s) {
    const int c = model_->ColumnOf(s);
    if (c >= 1 && c <= list_.ColumnCount())
      header->resizeSection(s, std::max(8, ToPixels(list_.Column(c).Width())));
  }
  header->setVisible(list_.ColumnCount() > 0);
  FitColumns();
}

void ListWidget::ApplyView() {
  const int view = list_.View();
  const bool report = view == controls::kViewReport;
  QAbstractItemView* old = ActiveView();
  const bool had_focus = old && old->hasFocus();
  // The list and icon views show the names alone: one item a row.
  model_->SetNameOnly(!report);
  if (Alive()) model_->Sync();
  if (report && !report_) report_ = MakeReport();
  if (!report && !list_mode_) list_mode_ = MakeListMode();
  // The view of the other mode goes (later: its own input may be on the stack).
  auto drop = [&](QAbstractItemView* v) {
    if (!v) return;
    v->hide();
    v->deleteLater();
  };
  if (report) {
    drop(list_mode_);
    list_mode_ = nullptr;
    names_ = nullptr;  // the view's own, going with it
  } else {
    drop(report_);
    report_ = nullptr;
    list_mode_->setViewMode(view == controls::kViewIcon ? QListView::IconMode : QListView::ListMode);
    list_mode_->setIconSize(view == controls::kViewIcon ? QSize(32, 32) : QSize(16, 16));
    list_mode_->setFlow(view == controls::kViewList || view == controls::kViewIcon
                            ? (view == controls::kViewList ? QListView::TopToBottom
                                                           : QListView::LeftToRight)
                            : QListView::LeftToRight);
    list_mode_->setWrapping(true);
    list_mode_->setResizeMode(QListView::Adjust);
  }
  QAbstractItemView* active = ActiveView();
  active->show();
  editor_->setParent(active->viewport());
  editor_->installEventFilter(&window_);
  setFocusProxy(active);
  if (active != old) window_.ApplyTabOrder();
  if (had_focus || list_.HasFocus()) FocusView();
}

// Positions count from 1 as in the control: 1 is model row 0. Position 0, or one beyond the rows
// the model had at its last Sync, gives an invalid index, which callers take as no row.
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
  controls::ListItem* focused = list_.FocusedItem();
  QModelIndex current = focused ? IndexOfRow(focused->Index()) : QModelIndex();
  // As Qt's own views do, so that a screen reader says "selected" where a
  // person extends or toggles a selection and not on a plain move: a row
  // selected alone is selected before the focus reaches it; otherwise the
  // focus moves first and the selection changes under it.
  const bool alone = wanted == 0 || (wanted == 1 && focused && focused->Selected());
  if (!alone) selection_->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  selection_->select(selection, QItemSelectionModel::ClearAndSelect);
  if (alone) selection_->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

void ListWidget::ApplySort() {
  if (!report_) return;
  QHeaderView* header = report_->horizontalHeader();
  // The sorted column when it is shown, else the one its key column names,
  // else the one the user clicked for this key; none when nothing is known.
  int section = -1;
  // Sort keys count from 0 and columns from 1, so key 0 is column 1. SectionOf gives -1 for a
  // hidden column, which leads on to the next choice.
  const int key_column = list_.SortKey() + 1;
  if (list_.Sorted() && key_column >= 1 && key_column <= list_.ColumnCount()) {
    section = model_->SectionOf(key_column);
    if (section < 0) section = model_->SectionOf(list_.Column(key_column).SortShownOn());
    if (section < 0)
      if (auto it = sorted_from_.find(list_.SortKey()); it != sorted_from_.end())
        section = model_->SectionOf(it->second);
  }
  // This draws the arrow and nothing more: sorting is switched off in the table, and the rows
  // already come in the control's order.
  header->setSortIndicatorShown(section >= 0);
  if (section >= 0)
    header->setSortIndicator(section, list_.SortOrder() == controls::kSortDescending
                                          ? Qt::DescendingOrder
                                          : Qt::AscendingOrder);
}

void ListWidget::PlaceEditor() {
  controls::ListItem* item = list_.EditItem();
  QAbstractItemView* view = ActiveView();
  QModelIndex index = item ? IndexOfRow(item->Index()) : QModelIndex();
  if (!index.isValid() || !view) return;
  QRect rect = view->visualRect(index);
  // A narrow name column still gets a usable editor: a cell 50 wide counts as 80, which leaves 62
  // pixels after the icon's 18.
  if (view == report_) rect.setWidth(std::max(rect.width(), 80));
  rect.adjust(18, 0, 0, 0);  // after the icon
  editor_->setGeometry(rect.adjusted(0, -1, 0, 1));
}

void ListWidget::ApplyEditor() {
  const bool editing = list_.IsEditing();
  QAbstractItemView* view = ActiveView();
  if (editing && view) {
    if (controls::ListItem* item = list_.EditItem())
      if (QModelIndex index = IndexOfRow(item->Index()); index.isValid()) view->scrollTo(index);
    const QString text = Q(list_.EditorText());
    PlaceEditor();
    if (!was_editing_ || !editor_->isVisible()) {
      // A screen reader hears the editor arrive as a focus change first (a
      // text field named Rename), then its text and caret: an editor that
      // reported its text before its focus would be read as the row.
      editor_->show();
      editor_->raise();
      if (list_.HasFocus()) editor_->setFocus(Qt::OtherFocusReason);
      editor_->setText(text);
      editor_->selectAll();
    } else if (editor_->text() != text) {
      editor_->setText(text);
    }
  } else if (editor_->isVisible()) {
    const bool had_focus = editor_->hasFocus();
    editor_->hide();
    editor_->clear();
    if (had_focus && list_.HasFocus() && view) view->setFocus(Qt::OtherFocusReason);
    // No trace of the editor stays on the rows.
    if (view) view->viewport()->update();
  }
  was_editing_ = editing;
}

void ListWidget::ApplyEnsureVisible() {
  // Looked up here rather than when the request came, so the row's position is the one after any
  // sort and model reset.
  controls::ListItem* item = list_.FindItem(list_.LastEnsuredVisible());
  if (!item || !ActiveView()) return;
  if (QModelIndex index = IndexOfRow(item->Index()); index.isValid()) ActiveView()->scrollTo(index);
}

// ---- Input

void ListWidget::SelectedFromOutside(const QItemSelection& selected,
                                     const QItemSelection& deselected) {
  // What the click would be: on a newly selected row (with Ctrl when rows
  // stay selected beside it in a multiple selection), or a Ctrl+click that
  // takes a row out of the selection.
  int row = -1;
  int shift = 0;
  if (!selected.isEmpty()) {
    row = selected.indexes().first().row();
    if (list_.MultiSelect() && selection_->selectedRows().size() > 1) shift = controls::kCtrlMask;
  } else if (!deselected.isEmpty()) {
    row = deselected.indexes().first().row();
    shift = controls::kCtrlMask;
  }
  controls::ListItem* item = row >= 0 ? model_->Row(row) : nullptr;
  if (!item) return;
  const std::string key(item->Key());
  // The view shows what the control kept, whatever Qt selected.
  pending_ |= kSelection;
  RunInput([&] { (void)list_.UserClickItem(key, controls::kLeftButton, shift); });
  Schedule(kSelection);
}

void ListWidget::MousePress(QAbstractItemView& view, QMouseEvent& event) {
  event.accept();
  const QPoint at = event.position().toPoint();
  const int button = ButtonOf(event.button());
  const int shift = ShiftOf(event.modifiers());
  RunInput([&] {
    QModelIndex index = view.indexAt(at);
    controls::ListItem* row = index.isValid() ? model_->Row(index.row()) : nullptr;
    if (!row) {
      (void)list_.UserClickEmpty(button, shift);
      return;
    }
    const std::string key(row->Key());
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
  // Qt reports the second press of a quick pair as a double click instead of a press, so for other
  // buttons it is handed on as an ordinary press.
  if (event.button() != Qt::LeftButton) {
    MousePress(view, event);
    return;
  }
  RunInput([&] {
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
  // Alt with a navigation key moves nothing: the list only reports it (the
  // window goes up a level on Alt+Up).
  if (nav && (shift & controls::kAltMask)) {
    const int code = event.key() == Qt::Key_Up ? controls::kKeyUp : controls::kKeyOther;
    RunInput([&] { (void)list_.UserKeyPress(code, shift); });
    return true;
  }
  if (nav) {
    const int row_height = std::max(1, view.sizeHintForRow(0));
    const int page = std::max(1, view.viewport()->height() / row_height - 1);
    RunInput([&] { (void)list_.UserNavigate(*nav, shift, page); });
    return true;
  }
  // Ctrl+Space toggles the focused row, Ctrl+A selects every row.
  if (shift == controls::kCtrlMask && (event.key() == Qt::Key_Space || event.key() == Qt::Key_A)) {
    RunInput([&] {
      (void)list_.UserSelectKey(event.key() == Qt::Key_A ? ListView::SelectKey::All
                                                          : ListView::SelectKey::ToggleFocused);
    });
    return true;
  }
  // F2, Delete and Backspace are the list's to report (the window renames,
  // deletes or goes up a level).
  std::optional<int> reported;
  switch (event.key()) {
    case Qt::Key_F2: reported = controls::kKeyF2; break;
    case Qt::Key_Delete: reported = controls::kKeyDelete; break;
    case Qt::Key_Backspace: reported = controls::kKeyBack; break;
    default: break;
  }
  if (reported) {
    RunInput([&] { (void)list_.UserKeyPress(*reported, shift); });
    return true;
  }
  // The context-menu key and Shift+F10 are the right click on the selected
  // row (its menu, for the whole selection), or on empty space when no row
  // is selected; the menu opens at that row, inside the list.
  if (event.key() == Qt::Key_Menu ||
      (event.key() == Qt::Key_F10 && shift == controls::kShiftMask)) {
    controls::ListItem* row = list_.SelectedItem();
    const QRect inside = view.viewport()->rect();
    QPoint at = inside.topLeft() + QPoint(4, 4);
    if (QModelIndex index = row ? IndexOfRow(row->Index()) : QModelIndex(); index.isValid()) {
      view.scrollTo(index);
      const QRect cell = view.visualRect(index).intersected(inside);
      if (!cell.isEmpty()) at = QPoint(cell.left() + std::min(24, cell.width() / 2), cell.bottom());
    }
    window_.SetKeyboardMenuPoint(view.viewport()->mapToGlobal(at));
    RunInput([&] {
      if (row)
        (void)list_.UserClickItem(std::string(row->Key()), controls::kRightButton, 0);
      else
        (void)list_.UserClickEmpty(controls::kRightButton, 0);
    });
    window_.SetKeyboardMenuPoint(std::nullopt);
    return true;
  }
  const QString text = event.text();
  if (!text.isEmpty() && text[0].isPrint() && !(shift & (controls::kCtrlMask | controls::kAltMask))) {
    const auto at = std::chrono::milliseconds(event.timestamp());
    RunInput([&] { (void)list_.UserTypeAhead(text.toStdString(), at); });
    return true;
  }
  return false;
}

}  // namespace qn::qt
