// The real window of the component on Qt's offscreen platform: a host loads
// the example workgroup, and each test plays the user with QTest inside the
// window's modal run.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTableView>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "browser/frmDocManager.h"
#include "component/QNDocManager.h"
#include "platform/ErrorService.h"
#include "platform/controls/Form.h"
#include "platform/controls/ListView.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/ListModel.h"
#include "platform/qt/ListWidget.h"
#include "platform/qt/QtPlatform.h"
#include "tests/support/Recording.h"

namespace qn::qt::testing {

struct Host : QNDocManagerEvents {
  std::vector<std::pair<DocManagerEvent, std::string>> seen;  // event, message
  std::function<void(DocManagerEvent)> react;
  void OnEvent(DocManagerEvent id, Variant* argument) override {
    std::string payload;
    if (argument)
      if (auto doc = argument->ObjectAs<xml::Document>()) payload = doc->Xml();
    seen.emplace_back(id, payload);
    if (react) react(id);
  }
  bool Saw(DocManagerEvent id, std::string_view part = {}) const {
    for (auto& [e, text] : seen)
      if (e == id && text.find(part) != std::string::npos) return true;
    return false;
  }
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class QtWindowTest : public ::testing::Test {
 protected:
  using Script = std::function<void(controls::Form&, FormWindow&)>;

  void SetUp() override {
    std::string why;
    platform = CreatePlatform(&why);
    ASSERT_TRUE(platform) << why;
    manager = std::make_unique<QNDocManager>(platform);
    manager->AddEventSink(host);
    std::string name = "Refinery";
    manager->Name(name);
    auto templates = xml::Document::Create();
    templates->LoadXml("<Templates><Template Name=\"PID\"/><Template Name=\"PFD\"/></Templates>");
    manager->DrawingTemplates(templates);
    Variant message(ReadFile(QN_EXAMPLES_DIR "/workgroup.xml"));
    manager->LoadWorkgroup(message);
    platform->SetModalHook([this](controls::Form& form, FormWindow& window) {
      auto it = scripts.find(form.Name());
      if (it != scripts.end()) {
        Script script = std::move(it->second);
        scripts.erase(it);
        window.Flush();
        // The offscreen platform has no window manager to activate a new window.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(window.isActiveWindow());
        script(form, window);
      }
      // A run the script left open is closed, so a test never hangs.
      if (form.IsShown()) QTimer::singleShot(0, [keep = form.shared_from_this()] {
        if (keep->IsShown()) keep->SystemClose();
        if (keep->IsShown()) keep->Hide();
      });
    });
  }
  void TearDown() override {
    platform->SetModalHook(nullptr);
    manager.reset();
  }

  // Displays the window and runs script inside its modal run.
  void Display(Script script) {
    scripts["frmDocManager"] = std::move(script);
    manager->Display();
    EXPECT_TRUE(scripts.empty()) << "a script did not run";
  }

  // Widgets and geometry of the shown window.
  static ListWidget& List(FormWindow& w) { return *w.ListOf("lstElements"); }
  static QAbstractItemView& View(FormWindow& w) { return *List(w).ActiveView(); }
  static controls::ListView& Control(FormWindow& w) { return List(w).Control(); }
  static QPoint RowPoint(FormWindow& w, std::string_view text, int column = 0) {
    ListWidget& list = List(w);
    list.Flush();
    ListModel& model = *list.Model();
    for (int r = 0; r < model.rowCount(); ++r) {
      QModelIndex index = model.index(r, column);
      if (model.data(model.index(r, 0)).toString().toStdString() == text) {
        QRect rect = View(w).visualRect(index);
        return QPoint(rect.left() + std::min(30, rect.width() / 2), rect.center().y());
      }
    }
    ADD_FAILURE() << "no row " << text;
    return {};
  }
  static void Click(FormWindow& w, std::string_view row, Qt::MouseButton b = Qt::LeftButton,
                    Qt::KeyboardModifiers m = {}) {
    QTest::mouseClick(View(w).viewport(), b, m, RowPoint(w, row));
    w.Flush();
  }
  static void DoubleClick(FormWindow& w, std::string_view row) {
    // As a real double click arrives: press, release, double-click, release.
    QPoint at = RowPoint(w, row);
    QTest::mouseDClick(View(w).viewport(), Qt::LeftButton, {}, at);
    w.Flush();
  }
  // Names of the selected rows as the view shows them, then the current row.
  static std::string ViewSelection(FormWindow& w) {
    ListWidget& list = List(w);
    list.Flush();
    std::string s;
    QItemSelectionModel* sel = View(w).selectionModel();
    for (int r = 0; r < list.Model()->rowCount(); ++r)
      if (sel->isRowSelected(r, {}))
        s += (s.empty() ? "" : ",") + list.Model()->data(list.Model()->index(r, 0)).toString().toStdString();
    QModelIndex cur = sel->currentIndex();
    return s + "/" + (cur.isValid() ? list.Model()->data(list.Model()->index(cur.row(), 0)).toString().toStdString() : "-");
  }
  // The same from the control.
  static std::string ControlSelection(FormWindow& w) {
    std::string s;
    for (controls::ListItem* r : Control(w).SelectedItems()) s += (s.empty() ? "" : ",") + std::string(r->Text());
    controls::ListItem* f = Control(w).FocusedItem();
    return s + "/" + (f ? std::string(f->Text()) : "-");
  }
  // Answers the next modal box or menu once it is up.
  static void WhenModal(std::function<void(QWidget&)> answer) {
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [answer, tries, poll] {
      QWidget* up = QApplication::activePopupWidget();
      if (!up) up = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (up) {
        answer(*up);
        *poll = nullptr;  // breaks the cycle
        return;
      }
      if (++*tries < 200) QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
  }

  std::shared_ptr<qn::testing::RecordingErrorService> errors =
      std::make_shared<qn::testing::RecordingErrorService>();
  ScopedErrorService scope{errors};
  std::shared_ptr<QtPlatform> platform;
  std::shared_ptr<Host> host = std::make_shared<Host>();
  std::unique_ptr<QNDocManager> manager;
  std::map<std::string, Script> scripts;
};

}  // namespace qn::qt::testing
