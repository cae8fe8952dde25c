// A small form with one control of each kind, and a log of the events it
// raises, shared by the control tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/controls/CommandButton.h"
#include "platform/controls/ComboBox.h"
#include "platform/controls/Form.h"
#include "platform/controls/ImageCombo.h"
#include "platform/controls/ImageList.h"
#include "platform/controls/Label.h"
#include "platform/controls/ListView.h"
#include "platform/controls/Menu.h"
#include "platform/controls/TextBox.h"
#include "platform/controls/Toolbar.h"
#include "platform/headless/HeadlessPlatform.h"

namespace qn::controls::testing {

// Builds a sample form out of declaration data and turns the events it raises into lines of text
// that tests can compare. The table goes to Form's constructor, then SampleForm binds references
// by control name and sets handlers that append to one shared log. ControlsTest puts a headless
// platform in place before a test makes its form, and ShownSample hands over a form already on
// show. Tests act on the controls and read TakeLog, which empties the log, so a read covers only
// what happened since the one before.
inline FormDecl SampleDecl() {
  // Tab order deliberately differs from the order of declaration: cbLook stands third but has
  // tab_index 0, and in the frame txtName (9) comes before cbStatus (7) and cmdFilter (8).
  // Children name their parent by its .name, and a parent stands ahead of its children.
  return FormDecl{
      .name = "frmSample",
      .caption = "Sample",
      .client_width = 9195,
      .client_height = 5685,
      .controls = {
          {.kind = Kind::ImageList, .name = "Images", .items = {{.key = "Doc"}, {.key = "Set"}}},
          {.kind = Kind::Label, .name = "lblLook", .caption = "Look in:",
           .place = {240, 160, 735, 200}, .tab_index = 4},
          {.kind = Kind::ImageCombo, .name = "cbLook", .place = {1200, 120, 3255, 330},
           .tab_index = 0},
          {.kind = Kind::ListView, .name = "lstRows", .place = {120, 480, 7695, 3015},
           .tab_index = 1, .flags = kMultiSelect},
          {.kind = Kind::CommandButton, .name = "cmdCancel", .caption = "Cancel",
           .place = {7920, 1440, 1215, 375}, .tab_index = 2},
          {.kind = Kind::CommandButton, .name = "cmdOpen", .caption = "&Open",
           .place = {7920, 480, 1215, 375}, .tab_index = 3, .flags = kDefault},
          {.kind = Kind::Toolbar, .name = "Tools", .place = {4680, 80, 2460, 390}, .tab_index = 5,
           .items = {{.key = "Up", .text = "Up one level"},
                     {.key = "Gap", .style = kToolSeparator},
                     {.key = "Commands", .text = "Commands", .enabled = false}}},
          {.kind = Kind::Frame, .name = "frameFind", .caption = "Find",
           .place = {120, 3600, 6975, 1905}, .tab_index = 6},
          {.kind = Kind::TextBox, .name = "txtName", .place = {1560, 360, 3615, 315},
           .tab_index = 9, .parent = "frameFind"},
          {.kind = Kind::ComboBox, .name = "cbStatus", .place = {1560, 810, 3615, 315},
           .tab_index = 7, .parent = "frameFind",
           .items = {{.text = "<All>"}, {.text = "Current", .data = 1}}},
          {.kind = Kind::CommandButton, .name = "cmdFilter", .caption = "&Filter",
           .place = {5640, 360, 1215, 375}, .tab_index = 8, .parent = "frameFind",
           .flags = kCancel},
          {.kind = Kind::CommandButton, .name = "cmdPrint", .caption = "Print...",
           .place = {7920, 960, 1215, 375}, .tab_index = 16, .flags = kDisabled},
          {.kind = Kind::Menu, .name = "mnuPopUp", .caption = "Commands", .flags = kHidden},
          {.kind = Kind::Menu, .name = "mnuOpen", .caption = "Open", .parent = "mnuPopUp"},
          {.kind = Kind::Menu, .name = "mnuPrint", .caption = "Print...", .parent = "mnuPopUp",
           .flags = kDisabled},
          {.kind = Kind::Menu, .name = "mnuSep", .caption = "-", .parent = "mnuPopUp"},
          {.kind = Kind::Menu, .name = "mnuStatus", .caption = "Status", .parent = "mnuPopUp"},
          {.kind = Kind::Menu, .name = "mnuSubmit", .caption = "Submit", .parent = "mnuStatus"},
      }};
}

// The form's code: typed references found once, every event logged.
class SampleForm : public Form {
 public:
  // The base is built first, so the controls exist by the time Bind looks them up. The names and
  // types given to Bind must match SampleDecl; rename a control there and its line here has to
  // follow.
  SampleForm()
      : Form(SampleDecl()),
        cbLook(Bind<ImageCombo>("cbLook")),
        lstRows(Bind<ListView>("lstRows")),
        cmdOpen(Bind<CommandButton>("cmdOpen")),
        cmdCancel(Bind<CommandButton>("cmdCancel")),
        cmdFilter(Bind<CommandButton>("cmdFilter")),
        cmdPrint(Bind<CommandButton>("cmdPrint")),
        txtName(Bind<TextBox>("txtName")),
        cbStatus(Bind<ComboBox>("cbStatus")),
        Tools(Bind<Toolbar>("Tools")),
        frameFind(Bind<Frame>("frameFind")),
        mnuPopUp(Bind<Menu>("mnuPopUp")) {
    // The handlers capture this as a plain pointer, so the form must stay at one address while
    // they are set. A test that assigns its own handler replaces the logging one, and that event's
    // line then no longer appears.
    OnInitialize = [this] { Log("Initialize"); };
    OnLoad = [this] { Log("Load"); };
    OnActivate = [this] { Log("Activate"); };
    OnResize = [this] { Log("Resize"); };
    // The bool& is left as it came, here and in OnUnload, so logging does not alter the outcome.
    // The mode goes into the line: 0 gives "QueryUnload 0".
    OnQueryUnload = [this](bool&, int mode) { Log("QueryUnload " + std::to_string(mode)); };
    OnUnload = [this](bool&) { Log("Unload"); };
    // c is captured by value because the loop variable changes on each pass; a reference to it
    // would dangle once the loop ends.
    for (Control* c : Controls()) {
      c->OnGotFocus = [this, c] { Log("GotFocus " + c->Name()); };
      c->OnLostFocus = [this, c] { Log("LostFocus " + c->Name()); };
    }
    cmdOpen.OnClick = [this] { Log("cmdOpen_Click"); };
    cmdCancel.OnClick = [this] { Log("cmdCancel_Click"); };
    cmdFilter.OnClick = [this] { Log("cmdFilter_Click"); };
    // Button and shift state are logged, the coordinates are dropped: a plain left click gives
    // "MouseDown 1 0". The MouseUp line carries the button alone, "MouseUp 1".
    lstRows.OnMouseDown = [this](int b, int s, double, double) {
      Log("MouseDown " + std::to_string(b) + " " + std::to_string(s));
    };
    lstRows.OnMouseUp = [this](int b, int, double, double) { Log("MouseUp " + std::to_string(b)); };
    lstRows.OnItemClick = [this](ListItem& item) { Log("ItemClick " + std::string(item.Key())); };
    lstRows.OnDblClick = [this] { Log("DblClick"); };
    // Key code first, then shift state: End with Shift held gives "KeyDown 35 1".
    lstRows.OnKeyDown = [this](int key, int s) {
      Log("KeyDown " + std::to_string(key) + " " + std::to_string(s));
    };
    lstRows.OnKeyUp = [this](int key, int s) {
      Log("KeyUp " + std::to_string(key) + " " + std::to_string(s));
    };
    lstRows.OnColumnClick = [this](ColumnHeader& h) { Log("ColumnClick " + h.Text()); };
  }

  void Log(std::string line) { log.push_back(std::move(line)); }
  // Hands the lines to the caller and leaves an empty log in one step. Call it before the action
  // under test to drop earlier lines, and after it to read the result.
  std::vector<std::string> TakeLog() { return std::exchange(log, {}); }

  // A loaded list with three columns and rows a, b, c.
  void FillList() {
    // Whatever this call and the additions below raise stays in the log, so a test that compares
    // whole logs takes the log after FillList.
    EnsureLoaded();
    lstRows.AddColumn("Name", 2000);
    lstRows.AddColumn("Status", 1000);
    // Width 0 keeps this column out of the user's sight: a click on its header, number 3, is
    // refused.
    lstRows.AddColumn("Hidden", 0);
    // Key "a" gets the text "Row a". Keys must be unique in a list, so a second FillList on the
    // same form would fail at the first row.
    for (const char* k : {"a", "b", "c"}) lstRows.AddItem(k, std::string("Row ") + k);
  }

  // Members are initialised in the order they are declared here, so keep it in step with the
  // constructor's list.
  ImageCombo& cbLook;
  ListView& lstRows;
  CommandButton& cmdOpen;
  CommandButton& cmdCancel;
  CommandButton& cmdFilter;
  CommandButton& cmdPrint;
  TextBox& txtName;
  ComboBox& cbStatus;
  Toolbar& Tools;
  Frame& frameFind;
  Menu& mnuPopUp;
  // Exists only after Form's constructor has finished and is gone before Form's destructor starts,
  // so the handlers may run only between the two.
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// Every test runs on a fresh headless platform.
class ControlsTest : public ::testing::Test {
 protected:
  // Must stay above installed, which is initialised from it and destroyed before it. A form held
  // by a derived fixture is released earlier still, while both are in place.
  std::shared_ptr<headless::HeadlessPlatform> platform = headless::HeadlessPlatform::Create();
  headless::HeadlessPlatform::Installation installed = platform->Install();
};

// A form shown modelessly, its log emptied.
inline std::shared_ptr<SampleForm> ShownSample() {
  auto f = Form::Create<SampleForm>();
  f->Show();
  // Drops the lines of creating and showing the form. The focus is by then on cbLook, so a first
  // click on the list logs "LostFocus cbLook" before "GotFocus lstRows".
  f->TakeLog();
  return f;
}

}  // namespace qn::controls::testing
