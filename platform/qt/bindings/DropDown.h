// What the two drop-down bindings (combo, image combo) share: a QComboBox
// whose list opens below the box with a bounded height and a scroll bar (a
// style that opens the list over the box, centred on the current entry,
// would otherwise grow it to the screen's height with thousands of entries),
// and the box put back to the control's choice after the user picked.
#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QListView>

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

// Shows index as the box's choice without raising the box's own signals.
inline void ShowChoice(QComboBox& box, int index) {
  if (box.currentIndex() == index) return;
  const bool blocked = box.blockSignals(true);
  box.setCurrentIndex(index);
  box.blockSignals(blocked);
}

}  // namespace qn::qt
