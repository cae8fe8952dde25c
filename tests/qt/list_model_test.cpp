// The list's model on its own: Qt's model checker over rebuilds, sorts and
// removals, and a rebuild reaching the view as one reset.
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "window_fixture.h"

namespace qn::qt::testing {
namespace {

using controls::ControlDecl;
using controls::Kind;
using controls::ListView;

class ListModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    platform = CreatePlatform(&why);  // the application object
    ASSERT_TRUE(platform) << why;
    list.AddColumn("Name", 2000);
    list.AddColumn("Status", 1000);
    list.AddColumn("Hidden", 0);
  }
  void Fill(int n, const std::string& prefix = "row") {
    for (int i = 0; i < n; ++i) {
      std::string k = prefix + std::to_string(i);
      const std::string status = std::to_string(n - i);
      const ListView::SubItemText subs[] = {status, "x"};
      list.AddRow(k, k, "", "", subs);
    }
  }
  std::shared_ptr<QtPlatform> platform;
  ControlDecl decl{.kind = Kind::ListView, .name = "lst", .flags = controls::kMultiSelect};
  ListView list{nullptr, decl};
};

TEST_F(ListModelTest, QtsCheckerAcceptsRebuildsSortsAndRemovals) {
  ListModel model(list);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Fill(50);
  model.MarkRowsChanged();
  EXPECT_EQ(model.rowCount(), 0);  // the shape changes only in the reset
  EXPECT_TRUE(model.Sync());
  EXPECT_FALSE(model.Sync());  // nothing new: no second reset
  EXPECT_EQ(model.rowCount(), 50);
  EXPECT_EQ(model.columnCount(), 2);  // the hidden column is not in the model at all
  EXPECT_EQ(model.data(model.index(3, 0)).toString(), "row3");
  EXPECT_EQ(model.data(model.index(3, 1)).toString(), "47");
  EXPECT_EQ(model.data(model.index(3, 0), ListModel::KeyRole).toString(), "row3");
  EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Status");
  EXPECT_FALSE(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).isValid());
  EXPECT_EQ(model.ColumnOf(1), 2);
  EXPECT_EQ(model.SectionOf(3), -1);
  // Accessible texts are the cells' own; no description repeats them.
  EXPECT_EQ(model.data(model.index(3, 1), Qt::AccessibleTextRole).toString(), "47");
  EXPECT_FALSE(model.data(model.index(3, 0), Qt::AccessibleDescriptionRole).isValid());
  // The list and icon views: the name column alone.
  model.SetNameOnly(true);
  EXPECT_TRUE(model.Sync());
  EXPECT_EQ(model.columnCount(), 1);
  EXPECT_EQ(model.data(model.index(3, 0)).toString(), "row3");
  model.SetNameOnly(false);
  EXPECT_TRUE(model.Sync());
  EXPECT_EQ(model.columnCount(), 2);

  // Rows removed before the view hears of it: nothing is read past the end.
  list.ClearItems();
  Fill(10, "b");
  model.MarkRowsChanged();
  EXPECT_EQ(model.rowCount(), 50);
  EXPECT_FALSE(model.data(model.index(40, 0)).isValid());
  EXPECT_EQ(model.Row(40), nullptr);
  model.Sync();
  EXPECT_EQ(model.rowCount(), 10);

  list.SetSortKey(1);
  list.SetSorted(true);
  model.MarkRowsChanged();
  model.Sync();
  EXPECT_EQ(model.data(model.index(0, 1)).toString(), "1");
  list.RemoveItem(1);
  model.MarkRowsChanged();
  model.Sync();
  EXPECT_EQ(model.rowCount(), 9);
  list.ClearColumns();
  model.MarkColumnsChanged();
  model.Sync();
  EXPECT_EQ(model.columnCount(), 1);  // never none: the rows still show their text
}

TEST_F(ListModelTest, ARebuildOfManyRowsIsOneReset) {
  // The list on a form of its own, drawn by a window that follows it.
  auto form = controls::Form::Create<controls::Form>(controls::FormDecl{
      .name = "frmList", .caption = "List", .client_width = 6000, .client_height = 4000,
      .controls = {{.kind = Kind::ListView, .name = "lst", .place = {0, 0, 6000, 4000},
                    .flags = controls::kMultiSelect}}});
  form->EnsureLoaded();
  auto& list = form->Get<ListView>("lst");
  list.AddColumn("Name", 2000);
  list.AddColumn("Status", 1000);
  FormWindow window(*form, nullptr);
  ListWidget& widget = *window.ListOf("lst");
  ListModel& model = *widget.Model();
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QCoreApplication::processEvents();
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
  list.ClearItems();
  for (int i = 0; i < 100000; ++i) {
    std::string k = "row" + std::to_string(i);
    const ListView::SubItemText subs[] = {"x"};
    list.AddRow(k, k, "", "", subs);
  }
  list.Item(5).SetSelected(true);
  list.Item(6).SetSelected(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(inserts.count(), 0);
  EXPECT_EQ(model.rowCount(), 100000);
  // The selection shows as ranges of the same rows.
  QItemSelectionModel* sel = widget.Report()->selectionModel();
  EXPECT_TRUE(sel->isRowSelected(4, {}) && sel->isRowSelected(5, {}));
  EXPECT_EQ(sel->selection().size(), 1);
  EXPECT_EQ(sel->selectedRows().size(), 2);
}

}  // namespace
}  // namespace qn::qt::testing

namespace qn::qt::testing {
namespace {

// A form may go while the window that drew it waits for the next turn of the
// event loop: nothing reads the list after that.
TEST_F(ListModelTest, AWindowOutlivingItsFormReadsNothing) {
  auto form = controls::Form::Create<controls::Form>(controls::FormDecl{
      .name = "frmGone", .caption = "Gone", .client_width = 6000, .client_height = 4000,
      .controls = {{.kind = Kind::ListView, .name = "lst", .place = {0, 0, 6000, 4000}}}});
  form->EnsureLoaded();
  auto& gone = form->Get<ListView>("lst");
  gone.AddColumn("Name", 2000);
  auto window = std::make_unique<FormWindow>(*form, nullptr);
  window->show();
  gone.AddItem("a", "a");  // a flush is now queued
  form.reset();
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->Alive());
  EXPECT_FALSE(window->grab().isNull());  // paints without reading the list
  window.reset();
}

}  // namespace
}  // namespace qn::qt::testing
