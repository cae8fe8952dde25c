// How the window looks: captions fit their places without covering a
// neighbour, and the picture of a dialog shows it over its owner.
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QListView>
#include <QFile>
#include <QGroupBox>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>

#include "platform/controls/ImageCombo.h"
#include "platform/controls/Label.h"
#include "window_fixture.h"

namespace qn::qt::testing {
namespace {

using controls::Form;

QString Plain(QString caption) {
  caption.replace("&&", "\x01");
  caption.remove('&');
  caption.replace("\x01", "&");
  return caption;
}

// Every caption shows whole or elided with the whole caption in its tool tip
// and accessible name, and no label covers another control of its parent.
void ExpectCaptionsFit(FormWindow& w, const std::map<std::string, std::string>& captions) {
  const QList<QWidget*> widgets = w.findChildren<QWidget*>();
  for (QWidget* widget : widgets) {
    if (widget->objectName().isEmpty() || !widget->isVisible()) continue;
    const std::string name = widget->objectName().toStdString();
    const QFontMetrics metrics(widget->font());
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      EXPECT_LE(metrics.horizontalAdvance(label->text()), label->contentsRect().width()) << name;
      auto it = captions.find(name);
      if (it != captions.end()) {
        const QString whole = QString::fromStdString(it->second);
        EXPECT_EQ(label->accessibleName(), whole) << name;
        if (label->text() != whole) {
          EXPECT_EQ(label->toolTip(), whole) << name;
        }
      }
      for (QWidget* other : widgets) {
        if (other == widget || other->parentWidget() != widget->parentWidget() || !other->isVisible() ||
            other->objectName().isEmpty() || other->isAncestorOf(widget))
          continue;
        EXPECT_FALSE(widget->geometry().intersects(other->geometry()))
            << name << " covers " << other->objectName().toStdString();
      }
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_LE(metrics.horizontalAdvance(Plain(button->text())) + 8, button->width()) << name;
    } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
      EXPECT_LE(metrics.horizontalAdvance(frame->title()), frame->width()) << name;
    }
  }
}

std::map<std::string, std::string> LabelCaptions(Form& form) {
  std::map<std::string, std::string> captions;
  for (controls::Control* c : form.Controls())
    if (auto* label = dynamic_cast<controls::Label*>(c)) captions[c->Name()] = label->Caption();
  return captions;
}

TEST_F(QtWindowTest, NoCaptionCoversANeighbourOnAnyForm) {
  bool allow = true;
  manager->AllowCreate(allow);
  scripts["frmDocNew"] = [&](Form& form, FormWindow& dialog) {
    ExpectCaptionsFit(dialog, LabelCaptions(form));
    // A caption far too long for its place is elided, never spread over the
    // combo box beside it.
    auto& label = form.Get<controls::Label>("Label1");
    label.SetCaption("Document Case for the whole plant:");
    auto* shown = qobject_cast<QLabel*>(dialog.WidgetOf("Label1"));
    ASSERT_TRUE(shown);
    EXPECT_NE(shown->text().toStdString(), label.Caption());
    EXPECT_TRUE(shown->text().endsWith(QChar(0x2026)));
    ExpectCaptionsFit(dialog, LabelCaptions(form));
    label.SetCaption("Case:");
    EXPECT_EQ(shown->text(), "Case:");
    EXPECT_TRUE(shown->toolTip().isEmpty());
    form.SystemClose();
  };
  Display([&](Form& form, FormWindow& w) {
    ExpectCaptionsFit(w, LabelCaptions(form));
    QTest::mouseClick(w.WidgetOf("Toolbar1")->findChild<QToolButton*>("NewDocument"), Qt::LeftButton);
  });
  EXPECT_TRUE(scripts.empty());
}

// A value its column cuts short shows whole in a tool tip; one that fits
// shows none.
TEST_F(QtWindowTest, ACutValueShowsWholeInATip) {
  Variant message(std::string(
      "<Workgroup><Document Name=\"Flare header\" DiagramClass=\"UFD\" CaseName=\"Start-up &amp; "
      "commissioning of the flare system\" RevisionLevel=\"A\" Status=\"1\" ServerReference=\"D-1\" "
      "Privileges=\"-1\"/></Workgroup>"));
  manager->LoadWorkgroup(message);
  Display([&](Form&, FormWindow& w) {
    QAbstractItemView& view = View(w);
    auto tip_at = [&](int column) {
      const QRect cell = view.visualRect(List(w).Model()->index(0, column));
      QHelpEvent help(QEvent::ToolTip, cell.center(), view.viewport()->mapToGlobal(cell.center()));
      QApplication::sendEvent(view.viewport(), &help);
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const int case_column = 2;
    ASSERT_EQ(List(w).Model()->headerData(case_column, Qt::Horizontal, Qt::DisplayRole).toString(), "Case");
    EXPECT_EQ(tip_at(case_column), "Start-up & commissioning of the flare system");
    (void)tip_at(0);  // the name fits: the tip goes (after Qt's fade)
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
  });
}

// The "&" of a button's caption is its accelerator, shown as Qt shows one.
TEST_F(QtWindowTest, AltAndAnAcceleratorPressTheButton) {
  Display([&](Form&, FormWindow& w) {
    auto* open = qobject_cast<QPushButton*>(w.WidgetOf("cmdOpen"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), "&Open");
    Click(w, "Site layout");
    QTest::keyClick(&w, Qt::Key_O, Qt::AltModifier);
    QTest::qWait(250);  // Qt animates the press before the click
    EXPECT_TRUE(host->Saw(DocManagerEvent::OpenDocument, "Site layout"));
  });
}

// What the user sees of --new: the dialog over the main window, centred on
// it; then both close and Display returns.
TEST_F(QtWindowTest, TheScreenshotOfANewDocumentShowsTheDialogOverItsOwner) {
  QPoint offset;
  QImage cancel;
  QRect cancel_place;
  QSize owner_size;
  platform->SetModalHook([&](Form& form, FormWindow& window) {
    if (form.Name() != "frmDocNew") return;
    auto* owner = qobject_cast<QWidget*>(window.parentWidget());
    ASSERT_TRUE(owner);
    owner_size = owner->size();
    offset = window.mapToGlobal(QPoint(0, 0)) - owner->mapToGlobal(QPoint(0, 0));
    QWidget* button = window.WidgetOf("cmdCancel");
    cancel_place = button->geometry().translated(offset);
    cancel = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
  });
  const QString path = QDir::temp().filePath("qn-new-document-shot.png");
  QFile::remove(path);
  platform->SetScreenshotPath(path.toStdString());
  bool new_document = true;
  manager->Display(new_document);
  QImage shot = QImage(path).convertToFormat(QImage::Format_RGB32);
  QFile::remove(path);
  ASSERT_FALSE(shot.isNull());
  ASSERT_FALSE(cancel.isNull()) << "the dialog did not open";
  EXPECT_EQ(shot.size(), owner_size);  // the dialog lies inside its owner
  // Centred, as the form places it.
  EXPECT_NEAR(offset.x(), (owner_size.width() - 3495 / 15) / 2, 2);
  EXPECT_NEAR(offset.y(), (owner_size.height() - 2400 / 15) / 2, 2);
  EXPECT_EQ(shot.copy(cancel_place), cancel);
  EXPECT_TRUE(!manager->Window() || !manager->Window()->IsShown());
}

// The New Document dialog's boxes read their longest entries whole while
// closed: at the designed size when every entry fits it, else the column of
// boxes (and the dialog) wider, the buttons still centred under it.
TEST_F(QtWindowTest, TheNewDocumentBoxesAreWideEnoughForTheirEntries) {
  const std::string sample = ReadFile(QN_EXAMPLES_DIR "/workgroup.xml");
  const std::string long_name = "Unité de distillation atmosphérique et sous vide, train B";
  std::string longer = sample;
  for (size_t at; (at = longer.find("Crude unit")) != std::string::npos;) longer.replace(at, 10, long_name);
  struct Case {
    std::string workgroup;
    bool grows;
  };
  for (const Case& c : {Case{sample, false}, Case{longer, true}}) {
    const bool grows = c.grows;
    SCOPED_TRACE(grows ? "a long set name" : "the sample");
    Variant message(c.workgroup);
    manager->LoadWorkgroup(message);
    bool shown = false;
    platform->SetModalHook([&](Form& form, FormWindow& window) {
      // The browser under the dialog closes once the dialog has gone.
      auto close_later = [](std::shared_ptr<Form> browser) {
        QTimer::singleShot(0, [browser] {
          if (browser && browser->IsShown()) browser->SystemClose();
        });
      };
      if (form.Name() != "frmDocNew") {
        if (shown) close_later(form.shared_from_this());
        return;
      }
      shown = true;
      if (grows) {
        EXPECT_GT(window.width(), 3495 / 15);
      } else {
        EXPECT_EQ(window.width(), 3495 / 15);
      }
      for (const char* name : {"cbHierarchy", "cbCase", "cbDiagram"}) {
        auto* box = qobject_cast<QComboBox*>(window.WidgetOf(name));
        ASSERT_TRUE(box) << name;
        int longest = 0;
        for (int i = 0; i < box->count(); ++i)
          longest = std::max(longest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
        const int picture = box->itemIcon(0).isNull() ? 0 : box->iconSize().width();
        EXPECT_GE(box->width(), longest + picture + 16) << name;
        EXPECT_EQ(box->width(), window.WidgetOf("txtName")->width()) << name;  // one column
        if (!grows) {
          EXPECT_EQ(box->width(), 2055 / 15) << name;
        }
      }
      const QRect ok = window.WidgetOf("cmdOK")->geometry(), cancel = window.WidgetOf("cmdCancel")->geometry();
      EXPECT_NEAR((ok.left() + cancel.right()) / 2.0, window.width() / 2.0, 3);
      form.Hide();
      close_later(form.Owner());
    });
    bool new_document = true;
    manager->Display(new_document);
    EXPECT_TRUE(shown);
  }
}

}  // namespace
}  // namespace qn::qt::testing

namespace qn::qt::testing {
namespace {

// The header reaches the scroll bar, and a wider window widens every
// column (the designed widths are the narrowest); in List view the column of
// names is as wide as the widest name. A drop-down list opens as wide as its
// longest entry, in the box's font.
TEST_F(QtWindowTest, ColumnsAndListsTakeTheRoomTheirTextsNeed) {
  Display([&](Form& form, FormWindow& w) {
    QTableView* report = List(w).Report();
    ASSERT_TRUE(report);
    QHeaderView* header = report->horizontalHeader();
    auto widths = [&] {
      std::vector<int> v;
      for (int s = 0; s < header->count(); ++s) v.push_back(header->sectionSize(s));
      return v;
    };
    auto total = [&] {
      int sum = 0;
      for (int s = 0; s < header->count(); ++s) sum += header->sectionSize(s);
      return sum;
    };
    w.Flush();
    EXPECT_EQ(total(), report->viewport()->width());
    const std::vector<int> designed = widths();
    w.resize(w.width() + 400, w.height());
    QTest::qWait(1);
    w.Flush();
    const std::vector<int> wide = widths();
    EXPECT_EQ(total(), report->viewport()->width());
    for (size_t s = 0; s < wide.size(); ++s) EXPECT_GT(wide[s], designed[s]) << s;

    Control(w).SetView(controls::kViewList);
    w.Flush();
    QListView* names = List(w).ListMode();
    ASSERT_TRUE(names);
    int widest = 0;
    const QFontMetrics metrics(names->font());
    for (controls::ListItem* r : Control(w).Items())
      widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(std::string(r->Text()))));
    const QModelIndex first = names->model()->index(0, 0);
    EXPECT_GE(names->visualRect(first).width(), widest + 16);

    auto& look = form.Get<controls::ImageCombo>("cbHierarchy");
    look.Add("long", "Unité de distillation atmosphérique et sous vide, train B", "", "", 1);
    w.Flush();
    auto* box = qobject_cast<QComboBox*>(w.WidgetOf("cbHierarchy"));
    EXPECT_EQ(box->view()->font(), box->font());
    box->showPopup();
    const int need = QFontMetrics(box->view()->font())
                         .horizontalAdvance("Unité de distillation atmosphérique et sous vide, train B");
    EXPECT_GE(box->view()->viewport()->width(), need + 14);
    box->hidePopup();
  });
}

}  // namespace
}  // namespace qn::qt::testing

namespace qn::qt::testing {
namespace {

// A 16-point desktop font: the window's text and its whole layout grow with
// it (the designed twips are the layout at the default 9 points), the
// captions still fit, and a drop-down list's entries and the menus are in
// the window's font, not a larger or smaller one.
TEST_F(QtWindowTest, TheDesktopsFontScalesTheWindowAndItsText) {
  const QFont desktop = QApplication::font();
  QFont large = desktop;
  large.setPointSizeF(16);
  QApplication::setFont(large);
  bool allow = true;
  manager->AllowCreate(allow);
  QSize dialog_size;
  scripts["frmDocNew"] = [&](Form& form, FormWindow& dialog) {
    dialog_size = dialog.size();
    ExpectCaptionsFit(dialog, LabelCaptions(form));
    form.SystemClose();
  };
  Display([&](Form& form, FormWindow& w) {
    const double scale = 16.0 / 9.0;
    EXPECT_NEAR(w.width(), form.ScaleWidth() / 15 * scale, 2);
    EXPECT_GE(QFontInfo(w.WidgetOf("cmdOpen")->font()).pixelSize(), 15);
    ExpectCaptionsFit(w, LabelCaptions(form));
    auto* box = qobject_cast<QComboBox*>(w.WidgetOf("cbDocStatus"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->view()->font(), box->font());
    QTest::mouseClick(w.WidgetOf("Toolbar1")->findChild<QToolButton*>("NewDocument"), Qt::LeftButton);
  });
  QApplication::setFont(desktop);
  EXPECT_NEAR(dialog_size.width(), 3495 / 15 * 16.0 / 9.0, 2);
}

}  // namespace
}  // namespace qn::qt::testing
