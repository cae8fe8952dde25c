// The file engine's own cases: the files it cannot use, left untouched,
// the schema versions it knows, and the text it mends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>

#include "platform/Error.h"
#include "tests/tools/demo/demo_fixture.h"
#include "tools/demo/SqliteStore.h"

namespace qn::demo::testing {
namespace {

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
    auto [n, t] = Thrown([&] { store->ChangeStatus(StatusStep::Submit, {Now(*store, ref)}); });
    EXPECT_EQ(n, kStoreUnavailable);
    EXPECT_NE(t.find("locked by another program"), std::string::npos) << t;
  }
  EXPECT_EQ(store->FindDocument(ref)->status, 1);
  store->ChangeStatus(StatusStep::Submit, {Now(*store, ref)});  // works once the other is done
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
