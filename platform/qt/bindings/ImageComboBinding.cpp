// An image combo: entries with a picture and an indentation (the levels of
// the hierarchy), drawn indented in the drop-down list; the user's pick is
// the control's choice.
#include <QPainter>
#include <QStyledItemDelegate>

#include "platform/controls/ImageCombo.h"
#include "platform/qt/Binding.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/Icons.h"
#include "platform/qt/QtText.h"
#include "platform/qt/bindings/DropDown.h"

namespace qn::qt {
namespace {

using controls::ChangeKind;

// Fill stores each entry's level under this role and IndentDelegate reads it back. Qt::UserRole
// itself is taken: addItem puts the entry's key there.
constexpr int kIndentRole = Qt::UserRole + 1;
constexpr int kIndentStep = 14;

// Indents the entries of the drop-down list by their level.
class IndentDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem indented(option);
    // Only the left edge moves, so a level 2 entry starts 28 pixels further right and ends where
    // the others do. An entry without a stored level reads as 0 and is not indented.
    indented.rect.adjust(index.data(kIndentRole).toInt() * kIndentStep, 0, 0, 0);
    QStyledItemDelegate::paint(painter, indented, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // The width grows by the same indentation that paint takes away, so deep entries keep room for
    // their text.
    return {s.width() + index.data(kIndentRole).toInt() * kIndentStep, std::max(s.height(), 20)};
  }
};

// The control counts its items from 1 and the combo box its rows from 0; each crossing between
// them shifts by one.
class ImageComboBinding : public Binding {
 public:
  ImageComboBinding(FormWindow& window, controls::Control& control, QWidget* parent)
      : Binding(window, control, NewDropDown(parent)) {
    // setItemDelegate does not take ownership, so the box is made the delegate's parent and
    // deletes it.
    Box().setItemDelegate(new IndentDelegate(&Box()));
    Box().setIconSize(QSize(16, 16));
    // activated comes only from the user's pick, so rows set by ShowChoice do not return here as
    // picks.
    QObject::connect(&Box(), &QComboBox::activated, this, Forward([this](int index) {
                       (void)Combo().UserChooseIndex(index + 1);
                       // The pick may have ended the window, hence the test before the box is
                       // touched. The row shown is then the control's choice, which may differ
                       // from the pick.
                       if (window_.Alive()) ShowChoice(Box(), Chosen());
                     }));
  }

 protected:
  void Follow(ChangeKind what) override {
    switch (what) {
      case ChangeKind::Items:
      case ChangeKind::Images:
        Fill();
        break;
      case ChangeKind::SelectedItem:
        ShowChoice(Box(), Chosen());
        break;
      case ChangeKind::Font:
        FollowFont(Box());
        break;
      default:
        break;
    }
  }

 private:
  QComboBox& Box() const { return static_cast<QComboBox&>(*widget_); }
  controls::ImageCombo& Combo() const { return static_cast<controls::ImageCombo&>(control_); }
  // Item 3 gives row 2; no selected item gives -1, Qt's index for no current row.
  int Chosen() const { return Combo().SelectedItem() ? Combo().SelectedItem()->Index() - 1 : -1; }

  void Fill() {
    QComboBox& box = Box();
    // Clearing and refilling move the current row, which would otherwise be signalled. The earlier
    // blocked state is put back afterwards, so a caller's own block survives.
    const bool blocked = box.blockSignals(true);
    box.clear();
    for (int i = 1; i <= Combo().Count(); ++i) {
      const controls::ComboItem& item = Combo().Item(i);
      const std::string& image = item.Image();
      box.addItem(image.empty() ? QIcon() : IconFor(image), Q(item.Text()), Q(item.Key()));
      box.setItemData(i - 1, item.Indentation(), kIndentRole);
      box.setItemData(i - 1, Q(item.Text()), Qt::AccessibleTextRole);
    }
    box.blockSignals(blocked);
    FitPopup(box);
    // The refill lost the current row, so the control's choice is shown again.
    ShowChoice(box, Chosen());
  }
};

}  // namespace

Binding* MakeImageComboBinding(FormWindow& window, controls::Control& control, QWidget* parent) {
  return new ImageComboBinding(window, control, parent);
}

}  // namespace qn::qt
