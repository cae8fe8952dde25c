// The window's life and the members the component calls: the workgroup
// refresh that keeps level and selection, the layout after resizing, the
// focus after a command, the selection messages, and calls made from inside
// the modal run.
#include <cmath>

#include "tests/support/BrowserFixtures.h"

namespace qn::browser_testing {
namespace {

// kWorkgroup after the host renamed D11 and deleted D12 and D2.
constexpr const char* kAfterChanges = R"(<Workgroup>
  <DocumentSet Name="Pumps" ServerReference="S1">
    <Document Name="P-101 renamed" ServerReference="D11" Status="1" Privileges="3" Parent="S1"/>
    <Document Name="P-103" ServerReference="D13" Status="1" Privileges="3" Parent="S1"/>
  </DocumentSet>
  <DocumentSet Name="Valves" ServerReference="S2"/>
  <Document Name="Pump 01" ServerReference="D1" Status="1" Privileges="3"/>
  <Document Name="Valve" ServerReference="D3" Status="3" Privileges="3"/>
</Workgroup>)";

TEST_F(BrowserTest, ANewWindowHasItsDefaultsAndIsNotLoaded) {
  EXPECT_FALSE(w->IsLoaded());
  EXPECT_TRUE(w->AllowCreate());
  EXPECT_TRUE(w->AllowAllDocumentStatii());
  EXPECT_EQ(w->StartUpMode(), 0);
  EXPECT_EQ(w->Caption(), "Open Document");
  // The first use of a control loads it.
  EXPECT_EQ(w->DocNameFilter(), "");
  EXPECT_TRUE(w->IsLoaded());
  EXPECT_NE(w->PopUpMenus(), nullptr);
  EXPECT_EQ(TakeReports(), Strings{});
}

TEST_F(BrowserTest, DrawingTemplatesRefusesWhatIsNoDocument) {
  auto doc = xml::Document::Parse("<Templates/>");
  try {
    w->DrawingTemplates(xml::ToVariant(doc->DocumentElement()));
    ADD_FAILURE() << "an element was taken for a document";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), errors::kTypeMismatch);
  }
  EXPECT_NO_THROW(w->DrawingTemplates(Variant(doc)));
}

TEST_F(BrowserTest, RefreshKeepsLevelAndSelectionByKey) {
  Open();
  ASSERT_TRUE(lookin().UserChoose("#S1"));
  ASSERT_TRUE(list().UserClickItem("#D12#4"));
  ASSERT_TRUE(list().UserClickItem("#D11#1", controls::kLeftButton, controls::kCtrlMask));
  w->RefreshWorkgroup(Workgroup(kAfterChanges));
  EXPECT_EQ(lookin().SelectedItem()->Key(), "#S1");
  EXPECT_EQ(Rows(), (Strings{"P-101 renamed", "P-103"}));
  // The deleted row is skipped; the renamed one keeps its key.
  EXPECT_EQ(SelectedKeys(), Strings{"#D11#1"});
  EXPECT_EQ(list().SelectedItem()->Key(), "#D11#1");
  EXPECT_EQ(TakeReports(), Strings{});
}

TEST_F(BrowserTest, RefreshRestoresTheFocusedRowAmongManySelected) {
  Open();
  ASSERT_TRUE(list().UserClickItem("#D3#3"));
  ASSERT_TRUE(list().UserClickItem("#S2", controls::kLeftButton, controls::kCtrlMask));
  ASSERT_TRUE(list().UserClickItem("#D1#1", controls::kLeftButton, controls::kCtrlMask));
  w->RefreshWorkgroup(Workgroup(kWorkgroup));
  EXPECT_EQ(SelectedKeys(), (Strings{"#S2", "#D1#1", "#D3#3"}));
  EXPECT_EQ(list().SelectedItem()->Key(), "#D1#1");
}

TEST_F(BrowserTest, RefreshWithNothingSelectedSelectsNothing) {
  Open();
  ASSERT_TRUE(list().UserClickItem("#D1#1"));
  ASSERT_TRUE(list().UserClickEmpty());
  w->RefreshWorkgroup(Workgroup(kWorkgroup));
  EXPECT_EQ(list().ItemCount(), 5);
  EXPECT_EQ(SelectedKeys(), Strings{});
  EXPECT_EQ(list().SelectedItem(), nullptr);
}

TEST_F(BrowserTest, RefreshAfterTheCurrentSetWasDeletedLeavesNoLevel) {
  Open();
  ASSERT_TRUE(lookin().UserChoose("#S2"));
  w->RefreshWorkgroup(Workgroup(R"(<Workgroup><DocumentSet Name="Pumps" ServerReference="S1"/>
    <Document Name="Loose" ServerReference="L" Status="1"/></Workgroup>)"));
  EXPECT_EQ(lookin().Count(), 2);
  EXPECT_EQ(lookin().SelectedItem(), nullptr);
  EXPECT_EQ(w->CurrentContainer(), nullptr);
  EXPECT_EQ(list().ItemCount(), 0);
  EXPECT_EQ(TakeReports(), Strings{});
  ASSERT_TRUE(lookin().UserChooseIndex(1));
  EXPECT_EQ(Rows(), (Strings{"Pumps", "Loose"}));
}

TEST_F(BrowserTest, RefreshFollowsASetWhoseReferenceChangedOnlyInCase) {
  Open();
  ASSERT_TRUE(lookin().UserChoose("#S2"));
  // Set keys ignore case: the set is found again under its new spelling, and
  // the Look-in box shows that entry, so the next refresh keeps the level.
  const char* renamed = R"(<Workgroup><DocumentSet Name="Valves" ServerReference="s2">
    <Document Name="V-1" ServerReference="V1" Status="1" Parent="s2"/></DocumentSet></Workgroup>)";
  w->RefreshWorkgroup(Workgroup(renamed));
  ASSERT_NE(lookin().SelectedItem(), nullptr);
  EXPECT_EQ(lookin().SelectedItem()->Key(), "#s2");
  w->RefreshWorkgroup(Workgroup(renamed));
  auto set = std::dynamic_pointer_cast<QNDocSetElement>(w->CurrentContainer());
  ASSERT_TRUE(set);
  EXPECT_EQ(set, w->WorkGroup()->DocumentSets()->Item(Variant(std::string("#s2"))));
  EXPECT_EQ(Rows(), (Strings{"V-1"}));
}

TEST_F(BrowserTest, RefreshWithoutALevelRebuildsFromTheCurrentContainer) {
  Open(kWorkgroup, true, "");  // no entry selected, no level
  w->SetDocContainer("S1");
  lookin().SetSelectedItem(nullptr);
  w->RefreshWorkgroup(Workgroup(kAfterChanges, ""));
  // The level stays the set the window had, found again in the new
  // workgroup: the rows are the new ones.
  EXPECT_EQ(Rows(), (Strings{"P-101 renamed", "P-103"}));
  EXPECT_EQ(w->CurrentContainer(), w->WorkGroup()->DocumentSets()->Find("#S1"));
  EXPECT_EQ(TakeReports(), Strings{});
}

TEST_F(BrowserTest, RefreshRestoresMoreThanSixteenBitsOfSelectedRows) {
  std::string message = "<Workgroup>";
  constexpr int kRows = 33000;
  for (int i = 0; i < kRows; ++i)
    message += "<Document Name=\"N" + std::to_string(i) + "\" ServerReference=\"" +
               std::to_string(i) + "\" Status=\"1\"/>";
  Open(message + "</Workgroup>");
  for (const auto& row : list().Items()) row->SetSelected(true);
  ASSERT_EQ(list().SelectedCount(), kRows);
  // A document more: the list is rebuilt and the selection found again.
  w->RefreshWorkgroup(Workgroup(message + "<Document Name=\"New\" ServerReference=\"X\" Status=\"1\"/></Workgroup>"));
  EXPECT_EQ(list().ItemCount(), kRows + 1);
  EXPECT_EQ(list().SelectedCount(), kRows);
  EXPECT_EQ(TakeReports(), Strings{});
}

// Every row's key and texts in display order.
Strings Dump(controls::ListView& list) {
  Strings out;
  for (const auto* row : list.Items()) {
    std::string line = std::string(row->Key()) + "|" + std::string(row->Text());
    for (int c = 1; c <= 5; ++c) line += "|" + std::string(row->SubItems(c));
    out.push_back(line);
  }
  return out;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A refresh whose elements are the shown ones in the same order changes
// only the rows that differ (the rows stay, with selection, focus and the
// Shift anchor); any other refresh rebuilds. Either way the rows and
// their order are those a rebuild of the new message gives, equal rows
// in the message's order, whatever sort the user chose before.
TEST_F(BrowserTest, RefreshChangesRowsInPlaceOnlyWhenTheElementsStayAndMatchesARebuild) {
  struct Case {
    const char* what;
    std::string message;
    bool in_place;
  };
  const std::string all_current = Replaced(Replaced(kWorkgroup, "\"D2\" Status=\"2\"", "\"D2\" Status=\"1\""),
                                           "\"D3\" Status=\"3\"", "\"D3\" Status=\"1\"");
  const std::vector<Case> cases = {
      {"nothing changed", kWorkgroup, true},
      {"statuses changed: new keys, equal rows in the sort", all_current, true},
      {"a name changed: the row moves", Replaced(kWorkgroup, "Main pump", "Zulu pump"), true},
      {"a set renamed", Replaced(kWorkgroup, "Name=\"Valves\"", "Name=\"Aardvark\""), true},
      {"a document more", Replaced(kWorkgroup, "</Workgroup>", "<Document Name=\"New\" ServerReference=\"D9\" Status=\"1\"/></Workgroup>"), false},
      {"a document less", Replaced(kWorkgroup, "<Document Name=\"Valve\" ServerReference=\"D3\" Status=\"3\" Privileges=\"3\" DiagramClass=\"pid\" RevisionLevel=\"2\"/>", ""), false},
      {"another document in a row's place", Replaced(kWorkgroup, "\"D3\"", "\"D4\""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w = frmDocManager::New();
    Open();
    // Sorted by Name descending, then by Status: equal statuses stand in
    // the order of the names, not of the message.
    ASSERT_TRUE(list().UserClickHeader(1));
    ASSERT_TRUE(list().UserClickHeader(5));
    ASSERT_TRUE(list().UserClickItem("#D2#2"));
    ASSERT_TRUE(list().UserClickItem("#D1#1", controls::kLeftButton, controls::kCtrlMask));
    const std::shared_ptr<controls::ListItem> before = list().Item("#D2#2").Share();
    const QNWorkgroupElementPtr next = Workgroup(c.message);
    w->RefreshWorkgroup(next);
    EXPECT_EQ(before->Owner() == &list(), c.in_place);
    // The selected rows stand for the new workgroup's documents.
    for (const xml::Node& doc : xml::AsDocument(w->CurrentSelectionList())->DocumentElement().ChildNodes()) {
      const std::string reference = doc.GetAttribute("ServerReference").value_or("");
      QNDocElementPtr now;
      for (const auto& d : *next->Documents())
        if (d->ServerReference() == reference) now = d;
      ASSERT_TRUE(now) << reference;
      EXPECT_EQ(doc.GetAttribute("Status").value_or(""), now->Status()) << reference;
      EXPECT_EQ(doc.GetAttribute("Name").value_or(""), now->Name()) << reference;
    }
    const Strings refreshed = Dump(list());
    const std::string d1 = list().FindItem("#D1#1") ? "#D1#1" : "#D1#2";
    const std::string d2 = list().FindItem("#D2#2") ? "#D2#2" : "#D2#1";
    EXPECT_EQ(SelectedKeys().size(), 2u);
    EXPECT_TRUE(list().Item(d1).Selected());
    EXPECT_TRUE(list().Item(d2).Selected());
    EXPECT_EQ(list().SelectedItem(), &list().Item(d1));
    ASSERT_TRUE(button("cmdFilter").UserClick());
    EXPECT_EQ(refreshed, Dump(list()));
    EXPECT_EQ(TakeReports(), Strings{});
  }
}

// A row stands for the element at its place in the level while that has
// the row's key, else for the one its key finds: a host that changes the
// workgroup it handed over (without a refresh) is followed as before.
TEST_F(BrowserTest, RowsStandForTheElementTheirKeyNamesWhenTheHostChangesTheWorkgroup) {
  Open();
  ASSERT_TRUE(list().UserClickItem("#D3#3"));
  ASSERT_TRUE(list().UserClickItem("#D2#2", controls::kLeftButton, controls::kCtrlMask));
  auto names = [&] {
    Strings out;
    for (const xml::Node& doc : xml::AsDocument(w->CurrentSelectionList())->DocumentElement().ChildNodes())
      out.push_back(doc.GetAttribute("Name").value_or(""));
    return out;
  };
  EXPECT_EQ(names(), (Strings{"Main pump", "Valve"}));
  // A document before them goes: they move up one place and are found by key.
  w->WorkGroup()->Documents()->Remove(Variant("#D1#1"));
  EXPECT_EQ(names(), (Strings{"Main pump", "Valve"}));
  // Another document under a row's key: the row stands for it.
  w->WorkGroup()->Documents()->Remove(Variant("#D3#3"));
  auto other = w->WorkGroup()->Documents()->Add("D3", "3");
  other->SetName("Other valve");
  EXPECT_EQ(names(), (Strings{"Main pump", "Other valve"}));
  EXPECT_EQ(TakeReports(), Strings{});
}

TEST_F(BrowserTest, ResizingMovesTheButtonColumnAndTheFrameAndSnapsToTheMinimum) {
  Open();
  auto& cancel = button("cmdCancel");
  auto& open = button("cmdOpen");
  auto& print = button("cmdPrint");
  auto& frame = w->Get<controls::Control>("frameSearch");
  const double w0 = w->Width(), h0 = w->Height();
  ASSERT_EQ(w0, 9195 + 120);
  ASSERT_EQ(h0, 5685 + 405);
  EXPECT_EQ(cancel.Left(), w0 - 1215 - 200);
  const double list_width = list().Width(), list_height = list().Height();
  const double frame_top = frame.Top();

  ASSERT_TRUE(w->UserResize(w0 + 1000, h0 + 600));
  for (auto* b : {&cancel, &open, &print}) EXPECT_EQ(b->Left(), w0 + 1000 - 1215 - 200);
  EXPECT_EQ(cancel.Top(), 1440);
  EXPECT_EQ(print.Top(), 960);
  EXPECT_NEAR(list().Width(), list_width + 1000, 0.01);
  EXPECT_NEAR(frame.Top(), frame_top + 600, 0.01);
  EXPECT_NEAR(frame.Top(), h0 + 600 - 405 - 1905 - 200.0 / 3, 0.01);
  EXPECT_NEAR(list().Height(), list_height + 600, 0.01);
  EXPECT_EQ(frame.Width(), 6975);
  EXPECT_EQ(frame.Left(), 120);
  EXPECT_EQ(name_box().Left(), 1560);

  ASSERT_TRUE(w->UserResize(5000, h0));
  EXPECT_EQ(w->Width(), 4680 + 2460 + 200);
  EXPECT_EQ(cancel.Left(), 4680 + 2460 + 200 - 1215 - 200);
  ASSERT_TRUE(w->UserResize(w0, 1000));
  EXPECT_EQ(w->Height(), 3300);
  EXPECT_NEAR(frame.Top(), 3300 - 405 - 1905 - 200.0 / 3, 0.01);
}

TEST_F(BrowserTest, TabFollowsTheDesignedOrderEnterOpensAndEscapeFilters) {
  Open();
  ASSERT_TRUE(list().UserClickItem("#D1#1"));  // Open and Print enabled, focus on the list
  const Strings order = {"cmdCancel", "cmdOpen", "Toolbar1", "cbDocStatus", "cmdFilter",
                         "txtDocName", "cmdClearFilter", "cbDiagramClass", "cmdPrint",
                         "cbHierarchy", "lstElements"};
  Strings walked;
  for (size_t i = 0; i < order.size(); ++i) {
    ASSERT_TRUE(w->UserKey(controls::Key::Tab));
    walked.push_back(w->ActiveControl()->Name());
  }
  EXPECT_EQ(walked, order);

  // Escape presses Filter, never Cancel: the typed pattern takes effect.
  ASSERT_TRUE(name_box().UserSetText("Valve"));
  ASSERT_TRUE(w->UserKey(controls::Key::Escape));
  EXPECT_EQ(Rows(), (Strings{"Pumps", "Valves", "Valve"}));

  // Enter presses Open, the default button: a set row opens its level.
  ASSERT_TRUE(name_box().UserSetText(""));
  ASSERT_TRUE(list().UserClickItem("#S1"));
  ASSERT_TRUE(w->UserKey(controls::Key::Enter));
  EXPECT_EQ(lookin().SelectedItem()->Key(), "#S1");
  EXPECT_EQ(Rows(), (Strings{"P-101", "P-102"}));
  EXPECT_EQ(TakeReports(), Strings{});
}

TEST_F(BrowserTest, TheLookInBoxAndTheToolbarTakeTheirPicturesFromTheImageLists) {
  for (int shown = 0; shown < 2; ++shown) {
    SCOPED_TRACE(shown ? "loaded again after a close" : "first load");
    Open();
    auto images = [&](const char* name) -> controls::ImageList& {
      return w->Get<controls::ImageList>(name);
    };
    EXPECT_EQ(lookin().ImageListRef(), &images("ImageList1"));
    EXPECT_EQ(toolbar().ImageListRef(), &images("ImagesToolbar"));
    EXPECT_EQ(toolbar().DisabledImageList(), &images("ImagesToolbarDisabled"));
    EXPECT_EQ(list().SmallIcons(), &images("ImageList1"));
    EXPECT_EQ(list().Icons(), &images("ImageList1"));
    ASSERT_TRUE(w->UserClose());
  }
  EXPECT_EQ(TakeReports(), Strings{});
}

TEST_F(BrowserTest, ACommandGivesTheFocusBackToTheLastRecordedControl) {
  Open();
  ASSERT_TRUE(list().UserFocus());
  ASSERT_TRUE(toolbar().UserClickButton("UpOneLevel"));
  EXPECT_TRUE(list().HasFocus());
  EXPECT_EQ(w->LastFocusControl(), &list());
  // The status box is not one of the recorded controls: the list stays the
  // last.
  ASSERT_TRUE(status_box().UserFocus());
  ASSERT_TRUE(toolbar().UserClickButton("Detail"));
  EXPECT_TRUE(list().HasFocus());
  for (const char* name : {"cmdFilter", "cmdOpen", "cmdCancel"}) {
    ASSERT_TRUE(button(name).UserFocus());
    EXPECT_EQ(w->LastFocusControl(), &button(name)) << name;
  }
  // The last one disabled: the focus stays where it is, quietly.
  ASSERT_TRUE(name_box().UserFocus());
  ASSERT_TRUE(button("cmdOpen").UserFocus());
  button("cmdOpen").SetEnabled(false);
  ASSERT_TRUE(status_box().UserFocus());
  ASSERT_TRUE(toolbar().UserClickButton("List"));
  EXPECT_TRUE(status_box().HasFocus());
  EXPECT_EQ(TakeReports(), Strings{});
}

TEST_F(BrowserTest, SelectionMessagesWriteTheSelectedRowsInListOrder) {
  Open();
  // Nothing selected (an empty set).
  ASSERT_TRUE(lookin().UserChoose("#S2"));
  EXPECT_TRUE(w->CurrentSelection().IsNothing());
  EXPECT_EQ(xml::AsDocument(w->CurrentSelectionList())->Xml(), "<Selection/>");
  EXPECT_EQ(w->CurrentSelectionListTrace(), "<Selection/>");
  ASSERT_TRUE(lookin().UserChooseIndex(1));

  // A set alone: its element without documents.
  ASSERT_TRUE(list().UserClickItem("#S1"));
  auto one = xml::AsDocument(w->CurrentSelection());
  EXPECT_EQ(one->DocumentElement().TagName(), "DocumentSet");
  EXPECT_EQ(one->DocumentElement().GetAttribute("ServerReference"), "S1");
  EXPECT_TRUE(one->DocumentElement().ChildNodes().empty());

  // Three rows, one of whose documents left the container since.
  ASSERT_TRUE(list().UserClickItem("#D3#3"));
  ASSERT_TRUE(list().UserClickItem("#D2#2", controls::kLeftButton, controls::kCtrlMask));
  ASSERT_TRUE(list().UserClickItem("#S1", controls::kLeftButton, controls::kCtrlMask));
  w->WorkGroup()->Documents()->Remove(Variant("#D3#3"));
  xml::DocumentPtr list_doc = xml::AsDocument(w->CurrentSelectionList());
  // The trace line, written a row at a time, is the same text.
  EXPECT_EQ(w->CurrentSelectionListTrace(), list_doc->Xml());
  xml::Node root = list_doc->DocumentElement();
  EXPECT_EQ(root.TagName(), "Selection");
  EXPECT_TRUE(root.AttributeList().empty());
  Strings children;
  for (const xml::Node& child : root.ChildNodes())
    children.push_back(child.TagName() + ":" + child.GetAttribute("ServerReference").value_or(""));
  EXPECT_EQ(children, (Strings{"DocumentSet:S1", "Document:D2"}));
  EXPECT_EQ(xml::AsDocument(w->CurrentSelection())->DocumentElement().TagName(), "DocumentSet");
  EXPECT_EQ(TakeReports(), Strings{});
}

TEST_F(BrowserTest, StartUpModeOpensTheNewDocumentDialogOnTheFirstActivationOnly) {
  int dialogs = 0;
  platform->SetModalHandler([&](controls::Form& form) {
    if (form.Name() != "frmDocManager") {
      ++dialogs;
      return;  // the dialog is closed by the platform: cancelled
    }
    EXPECT_EQ(w->StartUpMode(), 0);
  });
  w->DrawingTemplates(Variant(xml::Document::Parse("<T><Template Name=\"PID\"/></T>")));
  w->AllowAllDocumentStatii(false);
  w->WorkGroup(Workgroup(kWorkgroup));
  w->StartUpMode(1);
  w->Show(true);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(w->StartUpMode(), 0);
  EXPECT_EQ(TakeReports(), Strings{});
}

// Every member the component calls, from inside the modal run, ending with
// the unload and the host letting go of the window while it is shown.
TEST_F(BrowserTest, EveryComponentMemberIsSafeInsideTheModalRun) {
  w->AllowAllDocumentStatii(false);
  w->WorkGroup(Workgroup(kWorkgroup));
  bool ran = false;
  platform->SetModalHandler([&](controls::Form& form) {
    if (form.Name() != "frmDocManager") return;
    ran = true;
    ASSERT_TRUE(list().UserClickItem("#S1"));
    w->AllowAllDocumentStatii(true);
    w->DrawingTemplates(Variant(xml::Document::Parse("<T><Template Name=\"PID\"/></T>")));
    bool no = false;
    w->AllowCreate(no);
    w->StartUpMode(0);
    w->SetDocContainer("S1");
    w->SetSelectedDoc("D12", "4");
    EXPECT_EQ(w->DocStatusFilter(), "");
    EXPECT_EQ(w->DocNameFilter(), "");
    EXPECT_FALSE(w->CurrentSelection().IsNothing());
    EXPECT_FALSE(w->CurrentSelectionList().IsNothing());
    EXPECT_TRUE(w->FindObjectInContainer("#D12#4"));
    w->RefreshWorkgroup(Workgroup(kAfterChanges));
    EXPECT_EQ(Rows(), (Strings{"P-101 renamed", "P-103"}));
    w->WorkGroup(Workgroup(kWorkgroup));
    EXPECT_EQ(w->CurrentContainer(), w->WorkGroup());
    ASSERT_TRUE(list().UserClickHeader(2));
    w->Unload();
    w.reset();  // the modal show still holds the window
  });
  auto shown = w;
  shown->Show(true);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(shown->IsShown());
  EXPECT_EQ(TakeReports(), Strings{});
}

TEST_F(BrowserTest, TheSystemCloseUnloadsAndALaterShowLoadsAgain) {
  Open();
  ASSERT_TRUE(w->UserClose());
  EXPECT_FALSE(w->IsLoaded());
  w->AllowAllDocumentStatii(true);
  w->WorkGroup(Workgroup(kWorkgroup));
  w->Show();
  EXPECT_EQ(list().ColumnCount(), 18);
  EXPECT_EQ(Rows().size(), 5u);
  EXPECT_EQ(TakeReports(), Strings{});
}

}  // namespace
}  // namespace qn::browser_testing
