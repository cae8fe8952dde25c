// The window as people meet it: where the keyboard focus shows, how the
// window is framed, what a screen reader is offered, and outside text shown
// as it is.
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QComboBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QStyleHints>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QScrollBar>
#include <QToolTip>
#include <set>

#include "platform/qt/QtText.h"

#include "platform/controls/ImageCombo.h"
#include "window_fixture.h"

namespace qn::qt::testing {
namespace {

using controls::Form;

// Tabs through every stop of a window: each stop must look different with
// the focus than without it (the style draws its focus frame only for a
// focus it knows the keyboard moved).
void ExpectAFocusFrameAtEveryStop(Form& form, FormWindow& w, int stops) {
  std::set<std::string> seen;
  for (int i = 0; i < stops; ++i) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    const std::string name = form.ActiveControl() ? form.ActiveControl()->Name() : "-";
    seen.insert(name);
    QTest::qWait(5);
    const QImage with = focused->grab().toImage();
    QTest::keyClick(focused, Qt::Key_Tab);
    w.Flush();
    ASSERT_NE(QApplication::focusWidget(), focused) << name << " kept the focus";
    QTest::qWait(5);
    const QImage without = focused->grab().toImage();
    EXPECT_NE(with, without) << "no focus shows on " << name;
  }
  EXPECT_EQ(static_cast<int>(seen.size()), stops);
}

TEST_F(QtWindowTest, EveryTabStopShowsTheFocusInTheWindowAndTheDialog) {
  bool allow = true;
  manager->AllowCreate(allow);
  scripts["frmDocNew"] = [&](Form& form, FormWindow& dialog) {
    ExpectAFocusFrameAtEveryStop(form, dialog, 6);
    form.Hide();
  };
  Display([&](Form& form, FormWindow& w) {
    ExpectAFocusFrameAtEveryStop(form, w, 10);  // Print waits for a selection
    QTest::mouseClick(w.WidgetOf("Toolbar1")->findChild<QToolButton*>("NewDocument"), Qt::LeftButton);
  });
  EXPECT_TRUE(scripts.empty());
}

// The frames come from what the forms declare: the browser is a window of
// its own without a control box that the user can resize; the dialog has a
// fixed border, no control box and no button in the task bar (it is a
// dialog over its owner's window).
TEST_F(QtWindowTest, TheWindowsAreFramedAsTheirFormsDeclare) {
  bool allow = true;
  manager->AllowCreate(allow);
  Qt::WindowFlags dialog_flags;
  QSize dialog_min, dialog_max;
  QWidget* dialog_parent = nullptr;
  scripts["frmDocNew"] = [&](Form& form, FormWindow& dialog) {
    dialog_flags = dialog.windowFlags();
    dialog_min = dialog.minimumSize();
    dialog_max = dialog.maximumSize();
    dialog_parent = dialog.parentWidget();
    form.Hide();
  };
  Display([&](Form&, FormWindow& w) {
    const Qt::WindowFlags f = w.windowFlags();
    EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Window);
    EXPECT_TRUE(f & Qt::CustomizeWindowHint);
    EXPECT_FALSE(f & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                      Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_LT(w.minimumSize().width(), w.maximumSize().width());  // resizable
    QTest::mouseClick(w.WidgetOf("Toolbar1")->findChild<QToolButton*>("NewDocument"), Qt::LeftButton);
    EXPECT_EQ(dialog_parent, &w);
  });
  EXPECT_EQ(dialog_flags & Qt::WindowType_Mask, Qt::Dialog);
  EXPECT_FALSE(dialog_flags & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(dialog_min, dialog_max);
  EXPECT_EQ(dialog_min, QSize(3495 / 15, 2400 / 15));
}

// A window manager may keep minimise and maximise whatever the frame asks;
// a window whose form declares neither comes back from both at once.
TEST_F(QtWindowTest, AWindowWithoutThoseButtonsDoesNotStayMinimisedOrMaximised) {
  bool allow = true;
  manager->AllowCreate(allow);
  auto expect_refused = [](FormWindow& w, const char* who) {
    for (Qt::WindowState state : {Qt::WindowMinimized, Qt::WindowMaximized, Qt::WindowFullScreen}) {
      w.setWindowState(state);
      EXPECT_TRUE(w.windowState() & state) << who << " " << state;  // the window system's change
      QTest::qWait(20);
      EXPECT_EQ(w.windowState(), Qt::WindowNoState) << who << " " << state;
      EXPECT_TRUE(w.isVisible()) << who << " " << state;
    }
  };
  scripts["frmDocNew"] = [&](Form& form, FormWindow& dialog) {
    expect_refused(dialog, "the dialog");
    form.Hide();
  };
  Display([&](Form&, FormWindow& w) {
    expect_refused(w, "the browser");
    QTest::mouseClick(w.WidgetOf("Toolbar1")->findChild<QToolButton*>("NewDocument"), Qt::LeftButton);
  });
}

// A screen reader meets the five columns a sighted user sees, in their
// order, and one view; a row selected through Qt's selection model (as
// assistive technology selects) is selected in the control, as a click.
TEST_F(QtWindowTest, AScreenReaderMeetsTheVisibleColumnsAndSelectsLikeAClick) {
  Display([&](Form&, FormWindow& w) {
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&View(w));
    ASSERT_TRUE(table && table->tableInterface());
    QAccessibleTableInterface& t = *table->tableInterface();
    QStringList headers;
    for (int c = 0; c < t.columnCount(); ++c) headers << t.columnDescription(c);
    EXPECT_EQ(headers.join(","), "Name,Diagram,Case,Revision,Status");
    for (int c = 0; c < t.columnCount(); ++c)
      EXPECT_FALSE(t.cellAt(0, c)->text(QAccessible::Name).startsWith("ACrude"));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&List(w));
    int views = 0;
    for (int i = 0; i < list->childCount(); ++i) {
      const QAccessible::Role role = list->child(i)->role();
      if (role == QAccessible::Table || role == QAccessible::List) ++views;
    }
    EXPECT_EQ(views, 1);

    // Qt's own selection path.
    ListModel& model = *List(w).Model();
    int site = -1;
    for (int r = 0; r < model.rowCount(); ++r)
      if (model.data(model.index(r, 0)).toString() == "Site layout") site = r;
    ASSERT_GE(site, 0);
    View(w).selectionModel()->select(model.index(site, 0),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    w.Flush();
    EXPECT_EQ(ControlSelection(w), "Site layout/Site layout");
    EXPECT_EQ(ViewSelection(w), ControlSelection(w));
    EXPECT_TRUE(qobject_cast<QPushButton*>(w.WidgetOf("cmdPrint"))->isEnabled());  // as a click allows
  });
}

// Names and messages come from outside: a text that looks like markup is
// shown as it is, in a message box and in a cut value's tool tip.
TEST_F(QtWindowTest, OutsideTextIsShownAsPlainText) {
  Variant message(std::string(
      "<Workgroup><Document Name=\"Flare header\" DiagramClass=\"UFD\" CaseName=\"&lt;b&gt;Start-up"
      "&lt;/b&gt; and commissioning of the flare system\" RevisionLevel=\"A\" Status=\"1\" "
      "ServerReference=\"D-1\" Privileges=\"-1\"/></Workgroup>"));
  manager->LoadWorkgroup(message);
  Display([&](Form&, FormWindow& w) {
    Qt::TextFormat format = Qt::AutoText;
    WhenModal([&](QWidget& up) {
      format = static_cast<QMessageBox&>(up).textFormat();
      QTest::keyClick(&up, Qt::Key_Escape);
    });
    platform->ShowMessageBox("<b>Tank</b> 101 <img src=/etc/passwd>", mb::kOkOnly, "T");
    EXPECT_EQ(format, Qt::PlainText);

    QAbstractItemView& view = View(w);
    const QRect cell = view.visualRect(List(w).Model()->index(0, 2));
    QHelpEvent help(QEvent::ToolTip, cell.center(), view.viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(view.viewport(), &help);
    ASSERT_TRUE(QToolTip::isVisible());
    // A rich tip whose text is the value escaped: it reads as typed.
    EXPECT_NE(QToolTip::text().indexOf("&lt;b&gt;Start-up&lt;/b&gt; and commissioning"), -1)
        << QToolTip::text().toStdString();
    QToolTip::hideText();
  });
}

// Thousands of sets: the Look-in list opens with a bounded height and scrolls.
TEST_F(QtWindowTest, TheLookInListIsBoundedAndScrollsAtThousandsOfSets) {
  Display([&](Form& form, FormWindow& w) {
    auto& look = form.Get<controls::ImageCombo>("cbHierarchy");
    for (int i = 0; i < 2000; ++i) look.Add("S" + std::to_string(i), "Set " + std::to_string(i), "", "", 1);
    auto* box = qobject_cast<QComboBox*>(w.WidgetOf("cbHierarchy"));
    ASSERT_TRUE(box);
    EXPECT_GE(box->count(), 2000);
    box->showPopup();
    QWidget* popup = box->view()->window();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_LE(popup->height(), 30 * 24);
    EXPECT_TRUE(box->view()->verticalScrollBar()->isVisible());
    box->hidePopup();
  });
}

}  // namespace
}  // namespace qn::qt::testing

namespace qn::qt::testing {
namespace {

// The rename in place with the real mouse and keys: a double click on the
// selected row opens it; F2 starts an edit; Cancel during the edit only ends
// it; a click in the name box applies the typed name and leaves no editor on
// the rows.
TEST_F(QtWindowTest, RenamingInPlaceWithTheMouseAndTheKeys) {
  const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  Display([&](Form& form, FormWindow& w) {
    QLineEdit* editor = List(w).Editor();
    Click(w, "Site layout");
    DoubleClick(w, "Site layout");  // the row was already selected
    QTest::qWait(interval + 50);
    w.Flush();
    EXPECT_FALSE(Control(w).IsEditing());
    EXPECT_TRUE(host->Saw(DocManagerEvent::OpenDocument, "Site layout"));
    host->seen.clear();

    QTest::keyClick(&View(w), Qt::Key_F2);
    w.Flush();
    ASSERT_TRUE(Control(w).IsEditing());
    ASSERT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->hasFocus());
    QTest::keyClicks(editor, "Typed");
    QTest::mouseClick(w.WidgetOf("cmdCancel"), Qt::LeftButton);
    w.Flush();
    EXPECT_FALSE(Control(w).IsEditing());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(form.IsShown());
    EXPECT_TRUE(host->seen.empty()) << "the first Cancel only ends the rename";

    QTest::keyClick(&View(w), Qt::Key_F2);
    w.Flush();
    ASSERT_TRUE(editor->isVisible());
    QTest::keyClicks(editor, "By the name box");
    QTest::mouseClick(w.WidgetOf("txtDocName"), Qt::LeftButton);
    w.Flush();
    EXPECT_FALSE(Control(w).IsEditing());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(w.WidgetOf("txtDocName")->hasFocus());
    EXPECT_TRUE(host->Saw(DocManagerEvent::ModifyDocument, "By the name box"));
    host->seen.clear();
    QTest::mouseClick(w.WidgetOf("cmdCancel"), Qt::LeftButton);
    EXPECT_TRUE(host->Saw(DocManagerEvent::Cancel));
  });
}

// The toolbar from the keyboard: Left and Right move a visible highlight
// among the tools that can be pressed, Space presses one, Down opens the
// Commands tool's menu; Enter stays with the default button.
TEST_F(QtWindowTest, TheToolbarWorksFromTheKeyboard) {
  Display([&](Form& form, FormWindow& w) {
    QWidget& bar = *w.WidgetOf("Toolbar1");
    auto raised = [&] {
      std::string lit;
      for (QToolButton* b : bar.findChildren<QToolButton*>())
        if (b->isVisible() && !b->autoRaise()) lit += b->objectName().toStdString();
      return lit;
    };
    // The highlighted tool holds Qt's focus, so a screen reader hears each
    // tool the highlight reaches as a focus change (with its name).
    auto focused_tool = [&] {
      QWidget* f = QApplication::focusWidget();
      return f && f->parentWidget() == &bar ? f->objectName().toStdString() : std::string("-");
    };
    std::vector<std::string> focus_events;
    struct FocusSpy : QObject {
      std::vector<std::string>* seen;
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::FocusIn) seen->push_back(o->objectName().toStdString());
        return false;
      }
    } spy;
    spy.seen = &focus_events;
    for (QToolButton* b : bar.findChildren<QToolButton*>()) b->installEventFilter(&spy);
    auto key = [&](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
    auto tab_to_toolbar = [&] {
      for (int i = 0; i < 12 && form.ActiveControl()->Name() != "Toolbar1"; ++i) key(Qt::Key_Tab);
      ASSERT_EQ(form.ActiveControl()->Name(), "Toolbar1");
      ASSERT_TRUE(bar.isAncestorOf(QApplication::focusWidget()));
    };
    tab_to_toolbar();
    const std::string first = raised();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(focused_tool(), first);
    key(Qt::Key_End);
    EXPECT_EQ(raised(), "Commands");
    EXPECT_EQ(focused_tool(), "Commands");
    key(Qt::Key_Left);
    EXPECT_EQ(raised(), "Detail");
    key(Qt::Key_Left);
    EXPECT_EQ(raised(), "List");
    EXPECT_EQ(focused_tool(), "List");
    EXPECT_EQ(focus_events, (std::vector<std::string>{first, "Commands", "Detail", "List"}));
    key(Qt::Key_Space);
    EXPECT_EQ(Control(w).View(), controls::kViewList);
    // Enter is the default button's, wherever the focus is.
    tab_to_toolbar();
    key(Qt::Key_End);
    std::string menu;
    QRect shown;
    WhenModal([&](QWidget& up) {
      menu = up.objectName().toStdString();
      shown = up.geometry();
      QTest::keyClick(&up, Qt::Key_Escape);
    });
    key(Qt::Key_Down);
    EXPECT_FALSE(menu.empty());
    QToolButton* commands = bar.findChild<QToolButton*>("Commands");
    EXPECT_NEAR(shown.top(), commands->mapToGlobal(QPoint(0, commands->height())).y(), 3);
    QApplication::setActiveWindow(&w);  // the offscreen platform does not give it back
    Click(w, "Site layout");
    tab_to_toolbar();
    key(Qt::Key_Return);
    EXPECT_TRUE(host->Saw(DocManagerEvent::OpenDocument, "Site layout"));
  });
}

}  // namespace
}  // namespace qn::qt::testing

namespace qn::qt::testing {
namespace {

// An open drop-down list takes its own Enter (the entry is chosen, the list
// closes) and Escape (the list closes); only a closed box's Enter is the
// window's default button.
TEST_F(QtWindowTest, AnOpenDropDownTakesItsOwnEnterAndEscape) {
  Display([&](Form& form, FormWindow& w) {
    auto& look = form.Get<controls::ImageCombo>("cbHierarchy");
    auto* box = qobject_cast<QComboBox*>(w.WidgetOf("cbHierarchy"));
    ASSERT_TRUE(box && box->count() > 2);
    box->setFocus(Qt::TabFocusReason);
    box->showPopup();
    ASSERT_TRUE(box->view()->isVisible());
    box->view()->setCurrentIndex(box->model()->index(2, 0));
    QTest::keyClick(box->view(), Qt::Key_Return);
    w.Flush();
    EXPECT_FALSE(box->view()->isVisible());
    ASSERT_TRUE(look.SelectedItem());
    EXPECT_EQ(look.SelectedItem()->Index(), 3);
    EXPECT_TRUE(form.IsShown());
    EXPECT_FALSE(host->Saw(DocManagerEvent::OpenDocument));
    // Escape in the open list closes only the list.
    box->showPopup();
    QTest::keyClick(box->view(), Qt::Key_Escape);
    EXPECT_FALSE(box->view()->isVisible());
    EXPECT_TRUE(form.IsShown());
    EXPECT_EQ(look.SelectedItem()->Index(), 3);
    EXPECT_TRUE(host->seen.empty());
  });
}

// F2: the editor is announced as a focus change on a text field named
// Rename before it reports its text and caret (a screen reader that hears
// the text first reads the editor as the row): it takes the focus while it
// is still empty, and only then shows the name.
TEST_F(QtWindowTest, TheRenameEditorTakesTheFocusBeforeItShowsItsText) {
  Display([&](Form&, FormWindow& w) {
    QLineEdit* editor = List(w).Editor();
    Click(w, "Site layout");
    struct FocusSpy : QObject {
      std::vector<std::string> text_at_focus;
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::FocusIn)
          text_at_focus.push_back(static_cast<QLineEdit*>(o)->text().toStdString());
        return false;
      }
    } spy;
    editor->installEventFilter(&spy);
    QTest::keyClick(&View(w), Qt::Key_F2);
    w.Flush();
    editor->removeEventFilter(&spy);
    ASSERT_TRUE(editor->isVisible() && editor->hasFocus());
    EXPECT_EQ(editor->text().toStdString(), "Site layout");
    EXPECT_EQ(editor->selectedText().toStdString(), "Site layout");
    EXPECT_EQ(spy.text_at_focus, std::vector<std::string>{""});
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(editor);
    EXPECT_EQ(a->role(), QAccessible::EditableText);
    EXPECT_EQ(a->text(QAccessible::Name).toStdString(), "Rename");
    QTest::keyClick(editor, Qt::Key_Escape);
    w.Flush();
    EXPECT_TRUE(editor->text().isEmpty());  // the next edit starts empty again
  });
}

// The keys of every list view: Ctrl+arrows move only the focus, Ctrl+Space
// toggles the focused row, Shift extends, Ctrl+A selects all; the view shows
// what the control holds. In List view the view offers one item a row.
TEST_F(QtWindowTest, TheListsSelectionKeysAndOneItemARowInListView) {
  Display([&](Form&, FormWindow& w) {
    ListModel& model = *List(w).Model();
    ASSERT_GE(model.rowCount(), 3);
    Click(w, model.data(model.index(0, 0)).toString().toStdString());
    QAbstractItemView& view = View(w);
    const std::string start = ControlSelection(w);
    QTest::keyClick(&view, Qt::Key_Down, Qt::ControlModifier);
    w.Flush();
    const std::string moved = ControlSelection(w);
    EXPECT_EQ(moved.substr(0, moved.find('/')), start.substr(0, start.find('/')));  // selected alone
    EXPECT_NE(moved, start);                                        // the focus moved
    QTest::keyClick(&view, Qt::Key_Space, Qt::ControlModifier);
    w.Flush();
    EXPECT_EQ(Control(w).SelectedCount(), 2);
    EXPECT_EQ(ViewSelection(w), ControlSelection(w));
    QTest::keyClick(&view, Qt::Key_Space, Qt::ControlModifier);
    w.Flush();
    EXPECT_EQ(Control(w).SelectedCount(), 1);
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    w.Flush();
    EXPECT_EQ(Control(w).SelectedCount(), 2);  // from the anchor (the row toggled) one row on
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    w.Flush();
    EXPECT_EQ(Control(w).SelectedCount(), Control(w).ItemCount());
    EXPECT_EQ(ViewSelection(w), ControlSelection(w));

    Control(w).SetView(controls::kViewList);
    w.Flush();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&View(w));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->childCount(), Control(w).ItemCount());
    for (int i = 0; i < list->childCount(); ++i) {
      QAccessibleInterface* item = list->child(i);
      ASSERT_TRUE(item);
      EXPECT_FALSE(item->text(QAccessible::Name).isEmpty()) << i;
    }
  });
}

}  // namespace
}  // namespace qn::qt::testing

namespace qn::qt::testing {
namespace {

// On a dark palette the List and Detail tools keep lines that stand out
// from the window (their normal pictures are dark grey on a light window).
TEST_F(QtWindowTest, ToolPicturesStayVisibleOnADarkPalette) {
  const QPalette light = QApplication::palette();
  QPalette dark(QColor(0x31, 0x36, 0x3b), QColor(0x2a, 0x2e, 0x32));
  QApplication::setPalette(dark);
  Display([&](Form&, FormWindow& w) {
    for (const char* key : {"List", "Detail"}) {
      auto* tool = w.WidgetOf("Toolbar1")->findChild<QToolButton*>(key);
      ASSERT_TRUE(tool) << key;
      const QImage image = tool->icon().pixmap(16, 16).toImage();
      const int background = dark.color(QPalette::Window).lightness();
      int lines = 0, visible = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const QColor c = image.pixelColor(x, y);
          if (c.alpha() < 128) continue;
          ++lines;
          if (std::abs(c.lightness() - background) >= 80) ++visible;
        }
      ASSERT_GT(lines, 0) << key;
      EXPECT_GE(visible * 2, lines) << key << ": " << visible << " of " << lines << " pixels stand out";
    }
  });
  QApplication::setPalette(light);
}

}  // namespace
}  // namespace qn::qt::testing
