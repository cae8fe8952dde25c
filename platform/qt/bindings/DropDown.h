// What the two drop-down bindings (combo, image combo) share: a QComboBox
// whose list opens below the box with a bounded height and a scroll bar (a
// style that opens the list over the box, centred on the current entry,
// would otherwise grow it to the screen's height with thousands of entries),
// and the box put back to the control's choice after the user picked.
#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QListView>
#include <QStyle>
#include <algorithm>

namespace qn::qt {

inline constexpr int kDropDownRows = 20;

inline QComboBox* NewDropDown(QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setStyleSheet("QComboBox { combobox-popup: 0; }");
  box->setMaxVisibleItems(kDropDownRows);
  auto* view = new QListView(box);
  view->setUniformItemSizes(true);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  box->setView(view);
  return box;
}

// The open list is a window of its own, which Qt's font inheritance does
// not reach: it takes the box's font, so entries read as the box does.
inline void FitPopup(QComboBox& box);
inline void FollowFont(QComboBox& box) {
  box.view()->setFont(box.font());
  if (QWidget* popup = box.view()->window(); popup && popup != box.window()) popup->setFont(box.font());
  FitPopup(box);
}

// The open list is as wide as its longest entry (never narrower than the
// box), so no entry is cut short there.
inline void FitPopup(QComboBox& box) {
  QAbstractItemView* view = box.view();
  const int entries = view->sizeHintForColumn(0);
  const int bar = box.count() > box.maxVisibleItems()
                      ? view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view)
                      : 0;
  const int wanted = std::max(box.width(), entries + bar + 2 * view->frameWidth() + 4);
  view->setMinimumWidth(wanted);
  if (QWidget* popup = view->window(); popup && popup != box.window()) popup->setMinimumWidth(wanted);
}

// Shows index as the box's choice without raising the box's own signals.
inline void ShowChoice(QComboBox& box, int index) {
  if (box.currentIndex() == index) return;
  const bool blocked = box.blockSignals(true);
  box.setCurrentIndex(index);
  box.blockSignals(blocked);
}

}  // namespace qn::qt
