// Real input reaches the controls, and the widgets follow the controls.
#include <QAccessible>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QStyleHints>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include "platform/controls/ComboBox.h"
#include "platform/controls/CommandButton.h"
#include "platform/controls/ImageCombo.h"
#include "platform/controls/TextBox.h"
#include "platform/controls/Toolbar.h"
#include "platform/qt/QtText.h"
#include "window_fixture.h"

namespace qn::qt::testing {
namespace {

using controls::Form;

// The name is that of the form's control. A widget of another class is reported like a missing
// one, under the same name.
QPushButton& Button(FormWindow& w, const char* name) {
  auto* b = qobject_cast<QPushButton*>(w.WidgetOf(name));
  EXPECT_TRUE(b) << name;
  return *b;
}

// The selection helpers return the selected rows, a slash, then the current row. "Crude unit,Site
// layout/Crude unit" means that two rows are selected and the focus is on Crude unit. Comparing
// the view's string with the control's therefore checks both the selection and the focus.
TEST_F(QtWindowTest, ClicksSelectInTheControlAndTheViewShowsIt) {
  Display([&](Form&, FormWindow& w) {
    Click(w, "Site layout");
    EXPECT_EQ(ControlSelection(w), "Site layout/Site layout");
    EXPECT_EQ(ViewSelection(w), "Site layout/Site layout");
    // Ctrl adds the row and moves the focus to it. The names come in the order of the rows, not of
    // the clicks, so Crude unit stands first although it was clicked second.
    Click(w, "Crude unit", Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(ControlSelection(w), "Crude unit,Site layout/Crude unit");
    EXPECT_EQ(ViewSelection(w), ControlSelection(w));
    // Taking a row out of the selection leaves the focus on it, so the current row after the slash
    // is one that is not selected.
    Click(w, "Crude unit", Qt::LeftButton, Qt::ControlModifier);  // Ctrl again: off
    EXPECT_EQ(ControlSelection(w), "Site layout/Crude unit");
    // A plain click drops the old selection and sets the start of the range. Shift then extends
    // from Tank farm to Site layout, which is the next row, so exactly these two are selected.
    Click(w, "Tank farm");
    Click(w, "Site layout", Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(ControlSelection(w), "Tank farm,Site layout/Site layout");
    EXPECT_EQ(ViewSelection(w), ControlSelection(w));
    // Empty space clears, in both.
    QTest::mouseClick(View(w).viewport(), Qt::LeftButton, {}, QPoint(20, View(w).viewport()->height() - 5));
    EXPECT_EQ(ViewSelection(w), ControlSelection(w));
    // The strings above would also agree if both sides had kept the old selection, so the count is
    // checked on its own.
    EXPECT_EQ(Control(w).SelectedCount(), 0);
    // Selection set from code shows too.
    Control(w).Item(1).SetSelected(true);
    w.Flush();
    EXPECT_EQ(ViewSelection(w), ControlSelection(w));
  });
}

TEST_F(QtWindowTest, DoubleClickOpensASetAndADocumentAndOpenIsClicked) {
  host->react = [&](DocManagerEvent id) {
    if (id == DocManagerEvent::OpenDocument) host->seen.back().second += " (seen)";
  };
  Display([&](Form&, FormWindow& w) {
    DoubleClick(w, "Tank farm");  // into the set: its documents replace the list
    auto* look = qobject_cast<QComboBox*>(w.WidgetOf("cbHierarchy"));
    ASSERT_TRUE(look);
    EXPECT_EQ(look->currentText().toStdString(), "Tank farm");
    EXPECT_EQ(Control(w).FindItem("S-20"), nullptr);
    ASSERT_GT(List(w).Model()->rowCount(), 0);
    const std::string first(Control(w).Item(1).Text());
    DoubleClick(w, first);
    EXPECT_TRUE(host->Saw(DocManagerEvent::OpenDocument, first));
    host->seen.clear();
    Click(w, first);
    QTest::mouseClick(&Button(w, "cmdOpen"), Qt::LeftButton);
    EXPECT_TRUE(host->Saw(DocManagerEvent::OpenDocument, first));
    host->seen.clear();
    // The accelerator of "&Open" presses it too.
    EXPECT_EQ(Button(w, "cmdOpen").shortcut(), QKeySequence(Qt::ALT | Qt::Key_O));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
    QTest::qWait(200);  // a shortcut presses the button visibly, for a moment
    EXPECT_TRUE(host->Saw(DocManagerEvent::OpenDocument, first));
  });
}

// The entries are gathered while the menu is up and checked after the window has closed, which is
// why they live outside the script.
TEST_F(QtWindowTest, RightClickPopsTheMenuAndItsChoiceIsTheCommand) {
  std::vector<std::string> entries;
  Display([&](Form&, FormWindow& w) {
    // The answer must be queued before the click, since the menu holds the click until it closes.
    // The helper looks for a popup every 10 ms and gives up after 200 tries, about two seconds.
    WhenModal([&](QWidget& up) {
      auto* menu = qobject_cast<QMenu*>(&up);
      ASSERT_TRUE(menu);
      for (QAction* a : menu->actions())
        if (!a->isSeparator()) entries.push_back(a->objectName().toStdString() + (a->isEnabled() ? "" : "-"));
      QAction* open = menu->findChild<QAction*>("mnuDocOpen");
      ASSERT_TRUE(open);
      // Return triggers the active entry, so the entry is made active first; no position in the
      // menu has to be known.
      menu->setActiveAction(open);
      QTest::keyClick(menu, Qt::Key_Return);
    });
    Click(w, "Site layout", Qt::RightButton);
    EXPECT_EQ(ControlSelection(w), "Site layout/Site layout");
    EXPECT_TRUE(host->Saw(DocManagerEvent::OpenDocument, "Site layout"));
    // Dismissed with Escape: nothing is sent.
    host->seen.clear();
    // The same path with a menu that is left without a choice. The events were cleared just
    // before, so anything in the list afterwards would come from this menu.
    WhenModal([](QWidget& up) { QTest::keyClick(&up, Qt::Key_Escape); });
    Click(w, "Site layout", Qt::RightButton);
    EXPECT_TRUE(host->seen.empty());
  });
  // An empty list means that the menu never came up or had no entries. This stops the test before
  // front() is called on an empty vector, which is undefined.
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front(), "mnuDocOpen");
}

TEST_F(QtWindowTest, ToolsSwitchTheViewAndPopTheirMenuRightAligned) {
  Display([&](Form&, FormWindow& w) {
    QWidget& bar = *w.WidgetOf("Toolbar1");
    auto tool = [&](const char* key) {
      auto* t = bar.findChild<QToolButton*>(key);
      EXPECT_TRUE(t) << key;
      return t;
    };
    // The tools are found by their keys, which are the object names of the buttons. The click
    // changes the control's view, and Flush brings the widgets into line before they are checked.
    QTest::mouseClick(tool("List"), Qt::LeftButton);
    w.Flush();
    EXPECT_EQ(Control(w).View(), controls::kViewList);
    // Only the view of the mode shown exists: nothing offers the other one.
    ASSERT_TRUE(List(w).ListMode());
    EXPECT_TRUE(List(w).ListMode()->isVisible());
    EXPECT_EQ(List(w).Report(), nullptr);
    Click(w, "Site layout");  // the list view takes the same input
    EXPECT_EQ(ControlSelection(w), "Site layout/Site layout");
    QTest::mouseClick(tool("Detail"), Qt::LeftButton);
    w.Flush();
    ASSERT_TRUE(List(w).Report());
    EXPECT_TRUE(List(w).Report()->isVisible());
    // A widget given to deleteLater goes only when its deferred delete event is handled. Those
    // events are delivered here, so that the list view is gone before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(List(w).ListMode(), nullptr);
    // The row was selected in the list view, which no longer exists. The new report view has to
    // take the selection over from the control.
    EXPECT_EQ(ViewSelection(w), ControlSelection(w));

    QToolButton* commands = tool("Commands");
    // Width and height name the point just past the button's last pixel, while QRect::right() is
    // the last pixel itself. With a button from x = 100 and 23 wide, the corner is 123 and a menu
    // ending there has right() 122, hence the + 1 in the comparison below.
    const QPoint corner = commands->mapToGlobal(QPoint(commands->width(), commands->height()));
    QRect shown;
    WhenModal([&](QWidget& up) {
      shown = up.geometry();
      QTest::keyClick(&up, Qt::Key_Escape);
    });
    QTest::mouseClick(commands, Qt::LeftButton);
    // The rectangle starts out invalid and is filled only by the modal answer, so this fails if no
    // menu was shown.
    ASSERT_TRUE(shown.isValid());
    EXPECT_NEAR(shown.right() + 1, corner.x(), 3);  // its right edge at the tool's corner
    EXPECT_NEAR(shown.top(), corner.y(), 3);
  });
}

// A tool's change reaches the tool's action in place: the same button
// follows it, and only a change of which tools there are makes new ones.
TEST_F(QtWindowTest, ToolsChangeInPlace) {
  Display([&](Form& form, FormWindow& w) {
    auto& bar = form.Get<controls::Toolbar>("Toolbar1");
    // A QPointer turns null when its object is destroyed. That is how the test tells a button
    // changed in place from one that was made again.
    QPointer<QToolButton> tool = w.WidgetOf("Toolbar1")->findChild<QToolButton*>("NewDocument");
    ASSERT_TRUE(tool && tool->defaultAction());
    // There is no Flush between these changes and the checks: the button has to follow the control
    // at once.
    bar.Item("NewDocument").SetEnabled(false);
    bar.Item("NewDocument").SetToolTipText("<i>Not now</i>");
    ASSERT_TRUE(tool);
    EXPECT_FALSE(tool->isEnabled());
    EXPECT_FALSE(tool->defaultAction()->isEnabled());
    // The tip holds text that looks like markup, and it must arrive in the form PlainTip gives it,
    // not as the raw string.
    EXPECT_EQ(tool->toolTip(), PlainTip("<i>Not now</i>"));
    bar.Add("Extra", "Extra tool");
    EXPECT_FALSE(tool);  // the set of tools changed: made again
    EXPECT_TRUE(w.WidgetOf("Toolbar1")->findChild<QToolButton*>("Extra"));
  });
}

TEST_F(QtWindowTest, AScreenshotIsWrittenAndTheWindowClosed) {
  // The fixture's hook closes a form that is still shown. With it in place Display would return
  // anyway, and the test could not tell whether the platform had closed the window.
  platform->SetModalHook(nullptr);
  const QString path = QDir::temp().filePath("qn-window-shot.png");
  // A picture left by an earlier run would pass the checks even if nothing were written now.
  QFile::remove(path);
  platform->SetScreenshotPath(path.toStdString());
  manager->Display();  // returns: the platform closed the window after the picture
  QImage shot(path);
  ASSERT_FALSE(shot.isNull());
  // Form units become pixels at fifteen to one, so 9195 by 5685 gives a picture of 613 by 379. The
  // picture covers the client area without a frame.
  EXPECT_EQ(shot.width(), 9195 / 15);
  EXPECT_EQ(shot.height(), 5685 / 15);
  EXPECT_TRUE(!manager->Window() || !manager->Window()->IsShown());
  QFile::remove(path);
}

// A refresh in which one document changed its status keeps where the
// user was: the rows scrolled to, the selected row (its key is new) and
// the commands it allows.
TEST_F(QtWindowTest, ARefreshOfOneChangedDocumentKeepsScrollAndSelection) {
  auto message = [](int changed_status) {
    std::string text = "<Workgroup>";
    for (int i = 0; i < 300; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "Doc %03d", i);
      const int status = i == 150 ? changed_status : 1;
      text += "<Document Name=\"" + std::string(name) + "\" ServerReference=\"D" + std::to_string(i) +
              "\" Status=\"" + std::to_string(status) + "\" Privileges=\"15\"/>";
    }
    return text + "</Workgroup>";
  };
  Variant first(message(1));
  manager->AllowAllDocumentStatii(true);
  manager->LoadWorkgroup(first);
  Display([&](Form&, FormWindow& w) {
    ASSERT_TRUE(Control(w).UserClickItem("#D150#1"));
    List(w).Flush();
    QScrollBar* bar = View(w).verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const int at = bar->value();
    auto changed = xml::Document::Create();
    changed->LoadXml(message(2));
    manager->Refresh(changed);
    List(w).Flush();
    EXPECT_EQ(bar->value(), at);
    ASSERT_NE(Control(w).SelectedItem(), nullptr);
    EXPECT_EQ(Control(w).SelectedItem()->Key(), "#D150#2");
    EXPECT_TRUE(View(w).selectionModel()->isRowSelected(Control(w).SelectedItem()->Index() - 1, {}));
    EXPECT_TRUE(w.findChild<QPushButton*>("cmdOpen")->isEnabled());
  });
}

// A refresh that adds or removes rows rebuilds the list; the rows the user
// scrolled to stay at the top of the view, and a list seen from its top
// stays at its top (where a new first row shows).
TEST_F(QtWindowTest, ARefreshThatAddsRowsKeepsTheRowsScrolledTo) {
  auto message = [](int count, const char* extra) {
    std::string text = "<Workgroup>";
    for (int i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "Doc %03d", i);
      text += "<Document Name=\"" + std::string(name) + "\" ServerReference=\"D" + std::to_string(i) +
              "\" Status=\"1\" Privileges=\"15\"/>";
    }
    return text + extra + "</Workgroup>";
  };
  Variant first(message(300, ""));
  manager->AllowAllDocumentStatii(true);
  manager->LoadWorkgroup(first);
  Display([&](Form&, FormWindow& w) {
    List(w).Flush();
    QAbstractItemView& view = View(w);
    auto top_name = [&] {
      return view.model()->data(view.indexAt(QPoint(1, 1))).toString().toStdString();
    };
    auto refresh = [&](int count, const char* extra) {
      auto changed = xml::Document::Create();
      changed->LoadXml(message(count, extra));
      manager->Refresh(changed);
      List(w).Flush();
    };
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // At the top, a new first row is seen.
    refresh(300, R"(<Document Name="A first" ServerReference="X1" Status="1" Privileges="15"/>)");
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(top_name(), "A first");
    bar->setValue(bar->maximum() / 2);
    const std::string at = top_name();
    ASSERT_NE(at, "A first");
    // Scrolled down: a row added above and one removed keep the same row on top.
    refresh(300, R"(<Document Name="A first" ServerReference="X1" Status="1" Privileges="15"/>
                    <Document Name="B second" ServerReference="X2" Status="1" Privileges="15"/>)");
    EXPECT_EQ(top_name(), at);
    refresh(299, R"(<Document Name="A first" ServerReference="X1" Status="1" Privileges="15"/>)");
    EXPECT_EQ(top_name(), at);
  });
}

// The list sorts on hidden key columns; the view is told of the new order by
// the click itself (not on the next paint that happens to read it), and the
// indicator sits on the column the user clicked, in both directions. The
// list opens sorted by name on a hidden key and shows that on Name at once.
TEST_F(QtWindowTest, HeaderClickRedrawsAtOnceWithTheIndicatorOnTheClickedColumn) {
  Display([&](Form&, FormWindow& w) {
    QHeaderView* header = List(w).Report()->horizontalHeader();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    ListModel& model = *List(w).Model();
    // Joins the texts of the first column from top to bottom, so that two orders of the rows can
    // be compared as strings.
    auto names = [&] {
      std::string s;
      for (int r = 0; r < model.rowCount(); ++r)
        s += model.data(model.index(r, 0)).toString().toStdString() + ";";
      return s;
    };
    auto click_header = [&](int section) {
      // The count of model resets is read before the click and compared straight after it, with no
      // Flush between. A redraw that only came later would not count.
      const int resets = model.Resets();
      // Ten pixels in from the section's left edge keeps the click away from the border, where a
      // header resizes the column instead of sorting.
      QPoint at(header->sectionViewportPosition(section) + 10, header->height() / 2);
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
      EXPECT_GT(model.Resets(), resets) << "the view was not told of the new order";
    };
    int status = -1;
    for (int c = 0; c < model.columnCount(); ++c)
      if (model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == "Status") status = c;
    // This rejects both a missing column, which leaves -1, and column 0, which the loop below uses
    // as its second, different column.
    ASSERT_GT(status, 0);
    const std::string by_name = names();
    // The list opens ascending on Name, so Status goes first. Coming back to Name is then a change
    // of column, and its first click gives ascending again; the second click on either column
    // reverses it.
    for (int section : {status, 0}) {
      click_header(section);
      EXPECT_TRUE(header->isSortIndicatorShown());
      EXPECT_EQ(header->sortIndicatorSection(), section);
      EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
      const std::string ascending = names();
      click_header(section);
      EXPECT_EQ(header->sortIndicatorSection(), section);
      EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
      EXPECT_EQ(Control(w).SortOrder(), controls::kSortDescending);
      if (section == 0) {
        EXPECT_NE(names(), ascending);  // the statuses are all alike
      }
    }
    EXPECT_NE(names(), by_name);  // by name, now descending
  });
}

// Both endings are tried on the same row, and Escape comes first: the second edit must start from
// the unchanged name, which start_edit checks.
TEST_F(QtWindowTest, LabelEditEndsWithEnterAndIsAbandonedWithEscape) {
  Display([&](Form&, FormWindow& w) {
    // The pointer is fetched once and used for both edits, because one editor is shown and hidden
    // again for each.
    QLineEdit* editor = List(w).Editor();
    auto start_edit = [&] {
      Click(w, "Site layout");
      Click(w, "Site layout");  // the label of the only selected row
      // No second click within the double-click interval: a slow click.
      QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
      w.Flush();
      EXPECT_TRUE(Control(w).IsEditing());
      EXPECT_TRUE(editor->isVisible());
      EXPECT_EQ(editor->text().toStdString(), "Site layout");
    };
    start_edit();
    // With the whole text selected, typing replaces it, so the result is "Plot plan" and not an
    // addition to "Site layout".
    editor->selectAll();
    QTest::keyClicks(editor, "Plot plan");
    EXPECT_EQ(Control(w).EditorText(), "Plot plan");
    QTest::keyClick(editor, Qt::Key_Escape);
    w.Flush();
    EXPECT_FALSE(Control(w).IsEditing());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(host->Saw(DocManagerEvent::ModifyDocument));
    EXPECT_TRUE(w.isVisible()) << "Escape in the editor is not the window's Escape";

    start_edit();
    editor->selectAll();
    QTest::keyClicks(editor, "Plot plan");
    QTest::keyClick(editor, Qt::Key_Return);
    // The changes made by Enter reach the widgets with this Flush; only then can the editor be
    // expected to be hidden.
    w.Flush();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(host->Saw(DocManagerEvent::ModifyDocument, "Plot plan"));
  });
}

TEST_F(QtWindowTest, TypeAheadAndArrowsMoveTheFocusedRow) {
  Display([&](Form&, FormWindow& w) {
    Click(w, "Crude unit");
    // The two letters are typed in one go and count as one prefix, so the search ends on Site
    // layout.
    QTest::keyClicks(&View(w), "si");
    w.Flush();
    EXPECT_EQ(ControlSelection(w), "Site layout/Site layout");
    EXPECT_EQ(ViewSelection(w), ControlSelection(w));
    // Home selects the first row alone and makes it the start of the range. Shift and Down then
    // add the second row, and Site layout is no longer part of the selection.
    QTest::keyClick(&View(w), Qt::Key_Home);
    QTest::keyClick(&View(w), Qt::Key_Down, Qt::ShiftModifier);
    w.Flush();
    EXPECT_EQ(ControlSelection(w), "Crude unit,Tank farm/Tank farm");
    EXPECT_EQ(ViewSelection(w), ControlSelection(w));
  });
}

// Rows: Crude unit and Tank farm (sets), Site layout and Utility overview
// (documents).
TEST_F(QtWindowTest, KeysInTheListMoveTheCommandsWithTheSelection) {
  Display([&](Form&, FormWindow& w) {
    QPushButton& print = Button(w, "cmdPrint");
    QPushButton& open = Button(w, "cmdOpen");
    // Tank farm is the last set and Site layout the first document, so one step down or up crosses
    // the border at which Print changes. A set leaves Print disabled and a document enables it.
    Click(w, "Tank farm");
    EXPECT_FALSE(print.isEnabled());
    QTest::keyClick(&View(w), Qt::Key_Down);
    w.Flush();
    EXPECT_EQ(ControlSelection(w), "Site layout/Site layout");
    EXPECT_TRUE(print.isEnabled());
    EXPECT_TRUE(open.isEnabled());
    QTest::keyClick(&View(w), Qt::Key_Up);
    w.Flush();
    EXPECT_FALSE(print.isEnabled());
    QTest::keyClicks(&View(w), "si");  // type-ahead to Site layout
    w.Flush();
    EXPECT_EQ(ControlSelection(w), "Site layout/Site layout");
    EXPECT_TRUE(print.isEnabled());
  });
}

TEST_F(QtWindowTest, TheMenuKeyAndShiftF10PopTheMenuOfTheSelection) {
  std::vector<std::string> shown;  // menu name: its enabled entries
  // Filled once the window is shown. The answers read it by reference while a menu is up.
  QRect rows;                      // the list's rows, on the screen
  // One call answers one menu, so it is repeated before each key that should open one.
  auto record = [&] {
    WhenModal([&](QWidget& up) {
      // From the keyboard the menu opens inside the list, wherever the mouse is.
      EXPECT_TRUE(rows.contains(up.geometry().topLeft()))
          << up.geometry().x() << "," << up.geometry().y();
      std::string entries = up.objectName().toStdString() + ":";
      for (QAction* a : up.actions())
        if (!a->isSeparator() && a->isEnabled()) entries += " " + a->objectName().toStdString();
      shown.push_back(entries);
      QTest::keyClick(&up, Qt::Key_Escape);
    });
  };
  Display([&](Form&, FormWindow& w) {
    QWidget& viewport = *View(w).viewport();
    rows = QRect(viewport.mapToGlobal(QPoint(0, 0)), viewport.size());
    // The mouse is parked well below and to the right of the list. A menu that opened at the
    // cursor would then lie outside the rows and fail the check.
    QCursor::setPos(rows.bottomRight() + QPoint(400, 300));
    Click(w, "Site layout");
    record();
    QTest::keyClick(&View(w), Qt::Key_Menu);
    Click(w, "Crude unit");
    record();
    QTest::keyClick(&View(w), Qt::Key_F10, Qt::ShiftModifier);
    // A mixed selection stays whole: the document menu, its entries disabled.
    Click(w, "Site layout", Qt::LeftButton, Qt::ControlModifier);
    record();
    QTest::keyClick(&View(w), Qt::Key_Menu);
    EXPECT_EQ(ControlSelection(w), "Crude unit,Site layout/Site layout");
    // Nothing selected: no menu.
    QTest::mouseClick(View(w).viewport(), Qt::LeftButton, {}, QPoint(20, View(w).viewport()->height() - 5));
    bool popped = false;
    // No menu is expected here, so a single timer takes the place of the polling helper. If a menu
    // did open, the timer would note it and close it, and the key press could return.
    QTimer::singleShot(50, [&popped] {
      if (QWidget* up = QApplication::activePopupWidget()) {
        popped = true;
        up->close();
      }
    });
    QTest::keyClick(&View(w), Qt::Key_Menu);
    // The wait outlasts the 50 ms timer, so the timer has run before its result is read and before
    // the variable it refers to goes out of scope.
    QTest::qWait(100);
    EXPECT_FALSE(popped);
  });
  // Three menus for four presses, because the last one had no selection. In the third, for a set
  // and a document together, mnuDocStatus is the only entry left enabled.
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "mnuDocCommandsPopUp: mnuDocOpen mnuDocPublish mnuDocPrint mnuDocDelete "
                       "mnuDocRename mnuDocStatus",
                       "mnuDocSetCommandsPopUp: mnuDocSetOpen mnuDocSetDelete mnuDocSetRename",
                       "mnuDocCommandsPopUp: mnuDocStatus"}));
}

TEST_F(QtWindowTest, ResizeMovesTheControlsAndTheMinimumHolds) {
  Display([&](Form& form, FormWindow& w) {
    QPushButton& open = Button(w, "cmdOpen");
    // Measured before the resize, since the button must keep this distance from the right edge at
    // the new width.
    const int open_right_gap = w.width() - open.geometry().right();
    w.resize(w.width() + 150, w.height() + 90);
    QTest::qWait(20);
    // The form's width counts the frame, the widget's does not. A widget 763 pixels wide is 11445
    // units plus kFrameWidth, and the tolerance of 15 is one pixel.
    EXPECT_NEAR(form.Width(), (w.width()) * 15.0 + controls::kFrameWidth, 15);
    EXPECT_NEAR(w.width() - open.geometry().right(), open_right_gap, 2);  // the column keeps to the edge
    QWidget& list = *w.WidgetOf("lstElements");
    // QRect::bottom() is the last row of pixels inside, so the + 1 gives the list's lower edge.
    // The list has to end close to the search frame after growing.
    EXPECT_NEAR(list.geometry().bottom() + 1, w.WidgetOf("frameSearch")->geometry().top(), 12);
    w.resize(100, 100);  // smaller than the window allows
    QTest::qWait(20);
    // The smallest window is the designed one, where no control covers another.
    EXPECT_EQ(w.size(), QSize(9195 / 15, 5685 / 15));
    EXPECT_NEAR(form.ScaleWidth(), w.width() * 15.0, 15);
    // The frame is checked apart from the window because geometry() is relative to the parent:
    // only rectangles of siblings can be compared. The cast gives both entries of the list the
    // same type.
    for (QWidget* area : {static_cast<QWidget*>(&w), w.WidgetOf("frameSearch")}) {
      std::vector<QWidget*> shown;
      for (QWidget* c : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (c->isVisible() && !c->objectName().isEmpty()) shown.push_back(c);
      // Starting j after i compares each pair once and never a widget with itself.
      for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
          EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
              << shown[i]->objectName().toStdString() << " covers " << shown[j]->objectName().toStdString();
    }
    EXPECT_GE(View(w).viewport()->height(), 3 * View(w).sizeHintForRow(0)) << "the list shows rows";
  });
}

TEST_F(QtWindowTest, EnterAndEscapeGoToTheWindowsButtons) {
  bool cancelled = false;
  // The |= keeps the flag set when other events arrive after the cancel.
  host->react = [&](DocManagerEvent id) { cancelled |= id == DocManagerEvent::Cancel; };
  Display([&](Form& form, FormWindow& w) {
    Click(w, "Site layout");
    QTest::keyClick(&View(w), Qt::Key_Return);  // the default button: Open
    EXPECT_TRUE(host->Saw(DocManagerEvent::OpenDocument, "Site layout"));
    // Escape presses the cancel button (the filter's), which keeps the window.
    auto* name = qobject_cast<QLineEdit*>(w.WidgetOf("txtDocName"));
    ASSERT_TRUE(name);
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClicks(name, "Tank*");
    // The typed characters are in the control without a Flush; input goes from the widget to the
    // control directly.
    EXPECT_EQ(form.Get<controls::TextBox>("txtDocName").Text(), "Tank*");
    QTest::keyClick(name, Qt::Key_Escape);
    w.Flush();
    EXPECT_TRUE(form.IsShown());
    EXPECT_EQ(Control(w).FindItem("D-1001"), nullptr);  // the filter ran: Site layout is gone
    // The model must have dropped the filtered rows as well, or the view would still offer rows
    // that the control no longer has.
    EXPECT_EQ(List(w).Model()->rowCount(), Control(w).ItemCount());
    // This is a different button from the one Escape pressed: it sends the Cancel event to the
    // host.
    QTest::mouseClick(&Button(w, "cmdCancel"), Qt::LeftButton);
  });
  EXPECT_TRUE(cancelled);
}

TEST_F(QtWindowTest, TabFollowsTheFormsOrderAndClosingIsTheSystemClose) {
  Display([&](Form& form, FormWindow& w) {
    Click(w, "Site layout");
    ASSERT_EQ(form.ActiveControl()->Name(), "lstElements");
    QTest::keyClick(&View(w), Qt::Key_Tab);
    EXPECT_EQ(form.ActiveControl()->Name(), "cmdCancel");  // the next tab index
    EXPECT_TRUE(w.WidgetOf("cmdCancel")->hasFocus());
    // Qt reports Shift and Tab together as the key Backtab, so the test sends that key with the
    // modifier.
    QTest::keyClick(w.WidgetOf("cmdCancel"), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(form.ActiveControl()->Name(), "lstElements");
    EXPECT_TRUE(View(w).hasFocus());
    // The hourglass is the application's override cursor while it is up.
    platform->MousePointerChanged(form, controls::kPointerHourglass);
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    platform->MousePointerChanged(form, controls::kPointerDefault);
    // Override cursors form a stack, and null means that it is empty: the hourglass was taken off,
    // not covered by another cursor.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    w.close();  // the window's close box: the form unloads, Display returns
    // Checked inside the script, because the fixture's hook would close a form that is still shown
    // once the script returns.
    EXPECT_FALSE(form.IsShown());
  });
}

TEST_F(QtWindowTest, MessageBoxShowsItsPartsAndReturnsTheAnswer) {
  Display([&](Form&, FormWindow&) {
    // The box is gone when ShowMessageBox returns, so its parts are copied out while it is up and
    // compared afterwards.
    std::string title, text;
    QMessageBox::Icon icon{};
    QString default_button;
    WhenModal([&](QWidget& up) {
      auto& box = static_cast<QMessageBox&>(up);
      title = box.windowTitle().toStdString();
      text = box.text().toStdString();
      icon = box.icon();
      default_button = box.defaultButton() ? box.defaultButton()->text() : QString();
      // Yes is clicked although No is the default button, so the answer must come from the click
      // and not from the default.
      box.button(QMessageBox::Yes)->click();
    });
    // Buttons, icon and default button travel in one number. With 256 added the default is the
    // second button, No, as checked below.
    EXPECT_EQ(platform->ShowMessageBox("Delete it?", mb::kYesNo | mb::kQuestion | 256, "Delete"), mb::kYes);
    EXPECT_EQ(title, "Delete");
    EXPECT_EQ(text, "Delete it?");
    EXPECT_EQ(icon, QMessageBox::Question);
    // The button's text can carry the & that marks its accelerator, so it is removed before the
    // comparison.
    EXPECT_EQ(default_button.remove('&').toStdString(), "No");
    // Escape gives the cancel answer.
    WhenModal([](QWidget& up) { QTest::keyClick(&up, Qt::Key_Escape); });
    EXPECT_EQ(platform->ShowMessageBox("Go on?", mb::kYesNoCancel | mb::kExclamation, "T"), mb::kCancel);
  });
}

TEST_F(QtWindowTest, NewDocumentDialogIsAnswered) {
  bool allow = true;
  manager->AllowCreate(allow);
  std::vector<std::string> dialog_names;
  // The key is the form's name. The hook takes this script when the dialog starts its own modal
  // run, inside the browser's, and Display reports a failure if it was never taken.
  scripts["frmDocNew"] = [&](Form& form, FormWindow& dialog) {
    EXPECT_EQ(dialog.windowTitle().toStdString(), "New Document");
    EXPECT_TRUE(dialog.isModal());
    // Widgets without an object name are passed over, as are hidden ones. The names are collected
    // here while the dialog exists and checked at the end.
    for (QWidget* child : dialog.findChildren<QWidget*>())
      if (!child->objectName().isEmpty() && child->isVisible())
        dialog_names.push_back(child->accessibleName().toStdString());
    auto* name = qobject_cast<QLineEdit*>(dialog.WidgetOf("txtName"));
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->hasFocus()) << (form.ActiveControl() ? form.ActiveControl()->Name() : "-") << " qt: "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "-")
        << " active " << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "-");
    QTest::keyClicks(name, "Flare header");
    QTest::keyClick(name, Qt::Key_Return);  // OK is the default button
    // Enter has pressed OK and hidden the form before the key press returns, so the fixture has
    // nothing left to close.
    EXPECT_FALSE(form.IsShown());
  };
  Display([&](Form&, FormWindow& w) {
    auto* tool = w.WidgetOf("Toolbar1")->findChild<QToolButton*>("NewDocument");
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->toolTip().toStdString(), "Create a new document");
    QTest::mouseClick(tool, Qt::LeftButton);
  });
  EXPECT_TRUE(host->Saw(DocManagerEvent::CreateDocument, "Flare header"));
  for (const std::string& n : dialog_names) EXPECT_FALSE(n.empty());
}

TEST_F(QtWindowTest, EveryControlAndRowHasAnAccessibleName) {
  Display([&](Form& form, FormWindow& w) {
    int named = 0;
    for (controls::Control* c : form.Controls()) {
      QWidget* widget = w.WidgetOf(c->Name());
      if (!widget) continue;  // image lists and menus draw nothing of their own
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
      ASSERT_TRUE(a) << c->Name();
      EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << c->Name();
      // A screen reader says the name and the kind: a description saying
      // them again is said twice.
      EXPECT_TRUE(a->text(QAccessible::Description).isEmpty()) << c->Name();
      ++named;
    }
    EXPECT_GE(named, 15);
    EXPECT_EQ(w.WidgetOf("cbHierarchy")->accessibleName().toStdString(), "Look in");
    EXPECT_EQ(w.WidgetOf("cmdOpen")->accessibleName().toStdString(), "Open");
    // Rows: the view's cells are named by their texts, and nothing more (a
    // screen reader reads the row's cells; a description would repeat them).
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&View(w));
    ASSERT_TRUE(view && view->tableInterface());
    QAccessibleInterface* cell = view->tableInterface()->cellAt(2, 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(QAccessible::Name).toStdString(), "Site layout");
    EXPECT_TRUE(cell->text(QAccessible::Description).isEmpty());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&w)->text(QAccessible::Description).isEmpty());
    // A tool's description is its tip, which is its name: a screen reader
    // says a description only where it differs from the name.
    for (QToolButton* tool : w.WidgetOf("Toolbar1")->findChildren<QToolButton*>()) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(tool);
      EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
      const QString description = a->text(QAccessible::Description);
      EXPECT_TRUE(description.isEmpty() || description == a->text(QAccessible::Name))
          << description.toStdString();
    }
  });
}

void Shot(QWidget& w, const char* name) {
  // Creates the folder with any missing parents, and succeeds as well when it is already there.
  QDir().mkpath(QN_SHOTS_DIR);
  QPixmap p = w.grab();
  ASSERT_FALSE(p.isNull());
  EXPECT_TRUE(p.save(QString(QN_SHOTS_DIR "/") + name + ".png"));
}

// Pictures of the window, its dialog and a menu (for people to look at).
TEST_F(QtWindowTest, Screenshots) {
  bool allow = true;
  manager->AllowCreate(allow);
  // This script leaves the dialog open. The fixture's hook closes it afterwards, and the browser's
  // script goes on from its click on the tool.
  scripts["frmDocNew"] = [&](Form&, FormWindow& dialog) {
    QTest::qWait(30);
    Shot(dialog, "new-document");
  };
  Display([&](Form&, FormWindow& w) {
    Click(w, "Site layout");
    QTest::qWait(30);
    Shot(w, "main");
    // Offscreen, the menu opens at the (unmoved) cursor; the picture puts it
    // where the user right-clicked.
    const QPoint clicked = View(w).viewport()->mapTo(&w, RowPoint(w, "Site layout")) + QPoint(40, 4);
    WhenModal([&](QWidget& up) {
      QTest::qWait(30);
      // A menu is a window of its own and is missing from a grab of the browser, so the two
      // pictures are combined here.
      QPixmap both = w.grab();
      {
        // The inner block ends the painter before the pixmap is saved.
        QPainter p(&both);
        p.drawPixmap(clicked, up.grab());
      }
      both.save(QN_SHOTS_DIR "/context-menu.png");
      QTest::keyClick(&up, Qt::Key_Escape);
    });
    Click(w, "Site layout", Qt::RightButton);
    QTest::mouseClick(w.WidgetOf("Toolbar1")->findChild<QToolButton*>("NewDocument"), Qt::LeftButton);
    // The set is entered first, so the list-view picture shows the documents of Tank farm and not
    // the top level.
    DoubleClick(w, "Tank farm");
    QTest::mouseClick(w.WidgetOf("Toolbar1")->findChild<QToolButton*>("List"), Qt::LeftButton);
    QTest::qWait(30);
    Shot(w, "list-view");
  });
}

// The picture of the window for people: a workgroup of a few sets and a
// dozen drawings.
TEST_F(QtWindowTest, ScreenshotOfAFullerWorkgroup) {
  // The texts are joined into the XML without escaping, so the tables below must hold no quotes,
  // ampersands or angle brackets.
  std::string xml = "<Workgroup>";
  const char* sets[][2] = {{"Crude unit", "S-1"}, {"Tank farm", "S-2"}, {"Utilities", "S-3"}};
  for (auto& set : sets)
    xml += std::string("<DocumentSet Name=\"") + set[0] + "\" ServerReference=\"" + set[1] + "\"/>";
  const char* docs[][5] = {
      {"Site layout", "PFD", "Design case", "C", "1"},
      {"Feed preheat train", "PFD", "Design case", "B", "2"},
      {"Atmospheric column", "PID", "Design case", "D", "1"},
      {"Overhead condenser", "PID", "Turndown", "A", "3"},
      {"Desalter package", "PID", "Design case", "2", "1"},
      {"Flare header", "UFD", "Start-up", "A", "2"},
      {"Cooling water network", "UFD", "Design case", "E", "1"},
      {"Steam and condensate", "UFD", "Turndown", "B", "3"},
      {"Relief valve summary", "PID", "Design case", "1", "2"},
  };
  int n = 0;
  for (auto& d : docs)
    xml += std::string("<Document Name=\"") + d[0] + "\" DiagramClass=\"" + d[1] + "\" CaseName=\"" + d[2] +
           "\" RevisionLevel=\"" + d[3] + "\" Status=\"" + d[4] + "\" ServerReference=\"D-" +
           std::to_string(++n) + "\" Privileges=\"-1\"/>";
  xml += "</Workgroup>";
  Variant message(xml);
  // SetUp has already loaded the example workgroup. This load has to come before Display, so that
  // the window opens with these rows.
  manager->LoadWorkgroup(message);
  manager->AllowAllDocumentStatii(true);
  Display([&](Form& form, FormWindow& w) {
    auto& status = form.Get<controls::ComboBox>("cbDocStatus");
    std::string all;
    // The entry is found by its text, so its place in the list does not matter. If none contains
    // "All", the string stays empty and the status choice is left as it was.
    for (int i = 0; i < status.ListCount(); ++i)
      if (status.List(i).find("All") != std::string::npos) all = status.List(i);
    if (!all.empty()) {
      status.UserChoose(all);
    }
    // The row is found by its name, so the sort order does not matter; the click fails the test if
    // the status choice has hidden it.
    Click(w, "Atmospheric column");
    QTest::qWait(30);
    Shot(w, "main-fuller");
  });
}

}  // namespace
}  // namespace qn::qt::testing
