// The demo's SQLite store: the sample it seeds, the status steps and the
// requests it refuses, and the stores it cannot use, with nothing lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>

#include "platform/Error.h"
#include "tests/tools/demo/demo_fixture.h"
#include "tools/demo/DemoStore.h"

namespace qn::demo::testing {
namespace {

using Strings = std::vector<std::string>;

// The number and text of what body throws (0 when nothing).
std::pair<int, std::string> Thrown(const std::function<void()>& body) {
  try {
    body();
  } catch (const Error& e) {
    return {e.Number(), e.Description()};
  }
  return {0, ""};
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { store_ = DemoStore::Open(path_, {.busy_timeout_ms = 100}); }
  // The first seeded document with the status.
  std::string WithStatus(int32_t status, bool read_only = false) {
    for (const auto& d : store_->Documents())
      if (d.status == status && d.read_only == read_only) return d.server_ref;
    ADD_FAILURE() << "no document of status " << status;
    return "";
  }
  int32_t StatusOf(const std::string& ref) { return store_->FindDocument(ref)->status; }

  ScratchFolder folder_;
  std::string path_ = folder_.File("store.sqlite");
  std::unique_ptr<DemoStore> store_;
};

TEST_F(StoreTest, ANewStoreHoldsTheSampleWorkgroupOnceWithEveryStatus) {
  EXPECT_EQ(store_->WorkgroupName(), "Northfield Works");
  EXPECT_GE(store_->DocumentSets().size(), 4u);
  auto docs = store_->Documents();
  EXPECT_GE(docs.size(), 30u);
  std::set<int32_t> statuses;
  std::set<std::string> refs;
  bool loose = false, in_set = false, read_only = false, custom = false;
  for (const auto& d : docs) {
    statuses.insert(d.status);
    refs.insert(d.server_ref);
    (d.set_ref.empty() ? loose : in_set) = true;
    read_only |= d.read_only;
    custom |= d.sheet_size == "CustomSheetSize" && d.sheet_height > 0 && d.sheet_width > 0;
  }
  EXPECT_EQ(statuses, (std::set<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(refs.size(), docs.size());  // references are unique
  EXPECT_TRUE(loose && in_set && read_only && custom);
  EXPECT_GE(store_->DiagramTypes().size(), 3u);
  EXPECT_GE(store_->ProcessCases().size(), 3u);

  // Opening it again neither seeds again nor loses anything.
  store_.reset();
  store_ = DemoStore::Open(path_);
  EXPECT_EQ(store_->Documents().size(), docs.size());
  EXPECT_EQ(store_->History().size(), 1u);
}

TEST_F(StoreTest, StatusStepsMoveOnlyFromTheirOwnStatus) {
  struct Case {
    StatusStep step;
    int32_t from;
    int32_t to;  // 0: refused
  };
  const Case cases[] = {
      {StatusStep::Submit, 1, 2},   {StatusStep::Submit, 2, 0},   {StatusStep::Submit, 4, 0},
      {StatusStep::Check, 2, 3},    {StatusStep::Check, 1, 0},    {StatusStep::Check, 3, 0},
      {StatusStep::Issue, 3, 4},    {StatusStep::Issue, 2, 0},    {StatusStep::Withdraw, 2, 1},
      {StatusStep::Withdraw, 3, 1}, {StatusStep::Withdraw, 1, 0}, {StatusStep::Withdraw, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(StepName(c.step)) + " from " + std::to_string(c.from));
    store_ = DemoStore::Open(folder_.File((std::string(StepName(c.step)) + std::to_string(c.from)).c_str()));
    std::string ref = WithStatus(c.from);
    size_t history = store_->History().size();
    auto [number, text] = Thrown([&] { store_->ChangeStatus(c.step, {ref}); });
    if (c.to) {
      EXPECT_EQ(number, 0) << text;
      EXPECT_EQ(StatusOf(ref), c.to);
      ASSERT_EQ(store_->History().size(), history + 1);
      EXPECT_EQ(store_->History().back().action, StepName(c.step));
      EXPECT_EQ(store_->History().back().server_ref, ref);
    } else {
      EXPECT_EQ(number, kStepRefused);
      EXPECT_NE(text.find("does not apply"), std::string::npos) << text;
      EXPECT_EQ(StatusOf(ref), c.from);
      EXPECT_EQ(store_->History().size(), history);
    }
  }
}

TEST_F(StoreTest, ARequestOnSeveralDocumentsIsMadeWholeOrNotAtAll) {
  std::string current = WithStatus(1), submitted = WithStatus(2), issued = WithStatus(4);
  EXPECT_EQ(Thrown([&] { store_->ChangeStatus(StatusStep::Submit, {current, submitted}); }).first, kStepRefused);
  EXPECT_EQ(StatusOf(current), 1);
  EXPECT_EQ(Thrown([&] { store_->DeleteDocuments({current, issued}); }).first, kStepRefused);
  EXPECT_TRUE(store_->FindDocument(current));
  EXPECT_EQ(Thrown([&] { store_->ChangeStatus(StatusStep::Submit, {current, "D-nowhere"}); }).first, kStepRefused);
  EXPECT_EQ(StatusOf(current), 1);
  EXPECT_EQ(store_->History().size(), 1u);

  store_->DeleteDocuments({current, submitted});
  EXPECT_FALSE(store_->FindDocument(current));
  EXPECT_FALSE(store_->FindDocument(submitted));
  EXPECT_EQ(store_->History().size(), 3u);
}

TEST_F(StoreTest, ReadOnlyDocumentsAreNotRenamedDeletedOrSubmitted) {
  std::string ref;
  for (const auto& d : store_->Documents())
    if (d.read_only && d.status == 1) ref = d.server_ref;
  if (ref.empty()) {  // make one: the sample's read-only documents may hold another status
    ref = WithStatus(1);
    sqlite3* db;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s;
    sqlite3_prepare_v2(db, "UPDATE documents SET read_only = 1 WHERE server_ref = ?", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, ref.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_finalize(s);
    sqlite3_close(db);
  }
  EXPECT_EQ(Thrown([&] { store_->RenameDocument(ref, "Other"); }).first, kStepRefused);
  EXPECT_EQ(Thrown([&] { store_->DeleteDocuments({ref}); }).first, kStepRefused);
  EXPECT_EQ(Thrown([&] { store_->ChangeStatus(StatusStep::Submit, {ref}); }).first, kStepRefused);
  EXPECT_EQ(StatusOf(ref), 1);
}

TEST_F(StoreTest, NamesAreCheckedAndClashesRefusedWithinTheirContainer) {
  auto sets = store_->DocumentSets();
  auto docs = store_->Documents();
  const DocumentRow* a = nullptr;
  const DocumentRow* b = nullptr;  // a sibling of a
  const DocumentRow* elsewhere = nullptr;
  for (const auto& d : docs) {
    if (d.read_only) continue;
    if (!a && !d.set_ref.empty()) a = &d;
    else if (a && !b && d.set_ref == a->set_ref) b = &d;
    else if (a && !elsewhere && d.set_ref != a->set_ref) elsewhere = &d;
  }
  ASSERT_TRUE(a && b && elsewhere);
  std::string upper = b->name;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  const std::pair<std::string, bool> renames[] = {
      {b->name, false},
      {upper, false},  // letter case does not make another name
      {"", false},
      {"   ", false},
      {"Tab\there", false},
      {"bad \xC3", false},
      {std::string(201, 'x'), false},
      {elsewhere->name, true},  // another container may hold the same name
      {"Pumps & <valves> \"A\"", true},
      {a->name, true},  // its own name again
  };
  for (const auto& [listed_name, ok] : renames) {
    const std::string& name = listed_name;  // a lambda below captures it
    SCOPED_TRACE(name);
    EXPECT_EQ(Thrown([&] { store_->RenameDocument(a->server_ref, name); }).first, ok ? 0 : kStepRefused);
    if (ok) {
      EXPECT_EQ(store_->FindDocument(a->server_ref)->name, name);
    }
  }
  EXPECT_EQ(Thrown([&] { store_->RenameDocumentSet(sets[1].server_ref, sets[0].name); }).first, kStepRefused);
  EXPECT_EQ(Thrown([&] { store_->CreateDocumentSet(sets[0].name); }).first, kStepRefused);
  EXPECT_EQ(Thrown([&] { store_->RenameDocument("D-nowhere", "X"); }).first, kStepRefused);
}

TEST_F(StoreTest, CreatedItemsGetNewReferencesNeverReused) {
  std::string set = store_->CreateDocumentSet("Pumps");
  NewDocument doc{.name = "P-101", .set_ref = set, .diagram_class = "PID", .sheet_size = "IsoA1Wide", .case_id = 2, .client_id = {}};
  std::string first = store_->CreateDocument(doc);
  auto row = store_->FindDocument(first);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, 1);
  EXPECT_EQ(row->set_ref, set);
  EXPECT_EQ(row->case_id, 2);
  EXPECT_FALSE(row->case_name.empty());
  store_->DeleteDocuments({first});
  doc.name = "P-102";
  std::string second = store_->CreateDocument(doc);
  EXPECT_NE(second, first);

  // Refused: an unknown set, diagram type or case, a set that is not empty.
  NewDocument bad = doc;
  bad.name = "Q";
  bad.set_ref = "S-nowhere";
  EXPECT_EQ(Thrown([&] { store_->CreateDocument(bad); }).first, kStepRefused);
  bad.set_ref = set;
  bad.diagram_class = "Nonsense";
  EXPECT_EQ(Thrown([&] { store_->CreateDocument(bad); }).first, kStepRefused);
  bad.diagram_class = "PID";
  bad.case_id = 999;
  EXPECT_EQ(Thrown([&] { store_->CreateDocument(bad); }).first, kStepRefused);
  auto [number, text] = Thrown([&] { store_->DeleteDocumentSet(set); });
  EXPECT_EQ(number, kStepRefused);
  EXPECT_NE(text.find("still holds 1 document"), std::string::npos) << text;
  store_->DeleteDocuments({second});
  store_->DeleteDocumentSet(set);
  for (const auto& s : store_->DocumentSets()) EXPECT_NE(s.server_ref, set);
}

TEST(SafeTextTest, KeepsTextAndMendsWhatXmlCannotCarry) {
  EXPECT_EQ(SafeText("Flare & relief <north> \"ö\""), "Flare & relief <north> \"ö\"");
  EXPECT_EQ(SafeText("a\tb\x01"), "a b ");
  EXPECT_EQ(SafeText("x\xC3"), "x\xEF\xBF\xBD");
  EXPECT_EQ(SafeText("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
}

// The stores that cannot be used: each gives kStoreUnavailable with a clear
// text, and leaves the file as it was.
class UnusableStoreTest : public ::testing::Test {
 protected:
  std::pair<int, std::string> OpenFails(const std::string& path) {
    return Thrown([&] { DemoStore::Open(path, {.busy_timeout_ms = 100}); });
  }
  void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  ScratchFolder folder_;
};

TEST_F(UnusableStoreTest, MissingFolderNotADatabaseAndForeignDatabasesAreRefusedUntouched) {
  auto [n1, t1] = OpenFails(folder_.File("no/such/folder/store.sqlite"));
  EXPECT_EQ(n1, kStoreUnavailable);
  EXPECT_NE(t1.find("does not exist"), std::string::npos) << t1;
  EXPECT_FALSE(std::filesystem::exists(folder_.File("no")));

  const std::string junk = folder_.File("junk.sqlite");
  std::string bytes(4096, 'x');
  Write(junk, bytes);
  auto [n2, t2] = OpenFails(junk);
  EXPECT_EQ(n2, kStoreUnavailable);
  EXPECT_NE(t2.find("not a database"), std::string::npos) << t2;
  EXPECT_EQ(ReadAll(junk), bytes);

  const std::string foreign = folder_.File("foreign.sqlite");
  sqlite3* db;
  ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "CREATE TABLE accounts (x); INSERT INTO accounts VALUES (1)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::string before = ReadAll(foreign);
  auto [n3, t3] = OpenFails(foreign);
  EXPECT_EQ(n3, kStoreUnavailable);
  EXPECT_NE(t3.find("another program"), std::string::npos) << t3;
  EXPECT_EQ(ReadAll(foreign), before);

  auto [n4, t4] = OpenFails(folder_.Path().string());
  EXPECT_EQ(n4, kStoreUnavailable);
}

TEST_F(UnusableStoreTest, AStoreOfANewerSchemaIsRefusedUntouchedAnOlderOneIsOpened) {
  const std::string path = folder_.File("store.sqlite");
  DemoStore::Open(path);
  sqlite3* db;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::string before = ReadAll(path);
  auto [n, t] = OpenFails(path);
  EXPECT_EQ(n, kStoreUnavailable);
  EXPECT_NE(t.find("newer version"), std::string::npos) << t;
  EXPECT_EQ(ReadAll(path), before);

  // A store of the current schema opens as it is (no second seed).
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(DemoStore::Open(path)->History().size(), 1u);
}

TEST_F(UnusableStoreTest, AStoreLockedByAnotherWriterFailsAfterTheTimeoutAndLosesNothing) {
  const std::string path = folder_.File("store.sqlite");
  auto store = DemoStore::Open(path, {.busy_timeout_ms = 100});
  auto docs = store->Documents();
  std::string ref;
  for (const auto& d : docs)
    if (d.status == 1 && !d.read_only) ref = d.server_ref;
  {
    OtherWriter other(path, "BEGIN IMMEDIATE");  // a writer mid-change; reading still works
    EXPECT_EQ(store->Documents().size(), docs.size());
    auto [n, t] = Thrown([&] { store->ChangeStatus(StatusStep::Submit, {ref}); });
    EXPECT_EQ(n, kStoreUnavailable);
    EXPECT_NE(t.find("locked by another program"), std::string::npos) << t;
  }
  EXPECT_EQ(store->FindDocument(ref)->status, 1);
  store->ChangeStatus(StatusStep::Submit, {ref});  // works once the other is done
  EXPECT_EQ(store->FindDocument(ref)->status, 2);

  store.reset();
  OtherWriter other(path, "BEGIN EXCLUSIVE");
  auto [n, t] = OpenFails(path);
  EXPECT_EQ(n, kStoreUnavailable);
  EXPECT_NE(t.find("locked"), std::string::npos) << t;
}

// Run as an unprivileged user when we are root, for whom no file is
// read-only; body's result is the child's exit status.
void AsUnprivileged(const std::function<bool()>& body) {
  if (geteuid() != 0) {
    EXPECT_TRUE(body());
    return;
  }
  EXPECT_EXIT(
      {
        if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(3);
        std::_Exit(body() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(UnusableStoreTest, AReadOnlyStoreIsRefusedAndKeptIntact) {
  const std::string path = folder_.File("store.sqlite");
  size_t count = DemoStore::Open(path)->Documents().size();
  std::string before = ReadAll(path);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(chmod(folder_.Path().c_str(), 0755), 0);
  AsUnprivileged([&] {
    auto [n, t] = OpenFails(path);
    return n == kStoreUnavailable && t.find("read-only") != std::string::npos;
  });
  EXPECT_EQ(ReadAll(path), before);
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(DemoStore::Open(path)->Documents().size(), count);
}

}  // namespace
}  // namespace qn::demo::testing
