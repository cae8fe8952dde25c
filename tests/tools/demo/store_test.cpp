// The file engine's own cases: the files it cannot use, left untouched,
// the schema versions it knows, and the text it mends.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

#include "platform/Error.h"
#include "tests/tools/demo/demo_fixture.h"
#include "tools/demo/SqliteStore.h"

namespace qn::demo::testing {
namespace {

// Checks the store at its edges: which names count as files, how bytes are mended for XML, and
// what an open or a write does when the file is foreign, locked, replaced, read-only or out of
// room. The cases that need a store let a first DemoStore::Open create a seeded file in a scratch
// folder, then disturb it from outside through plain SQLite, the file system or a second writer. A
// call expected to fail runs inside Thrown, whose number and text are compared with
// kStoreUnavailable and a telling phrase. Survival is checked by comparing the file's bytes or by
// opening it again.
TEST(StoreNameTest, ConnectionStringsGoToPostgreSqlEverythingElseIsAFile) {
  // An equals sign alone does not make a connection string. In the true cases a plain keyword such
  // as service or host stands before it; in the false ones that part is empty or holds a slash,
  // dot or colon.
  const std::pair<const char*, bool> cases[] = {
      {"postgresql://team@db.example/docs", true}, {"postgres://db/docs", true}, {"service=team", true},
      {"host=/run/postgresql dbname=docs", true},  {"store.sqlite", false},      {"/data/a=b.sqlite", false},
      {"./key=value", false},                      {"file:u.sqlite?mode=memory", false},
      {"=x", false},                               {"C:=x", false},
  };
  for (const auto& [where, pg] : cases) EXPECT_EQ(DemoStore::IsConnectionString(where), pg) << where;
}

TEST(SafeTextTest, KeepsTextAndMendsWhatXmlCannotCarry) {
  EXPECT_EQ(SafeText("Flare & relief <north> \"ö\""), "Flare & relief <north> \"ö\"");
  // The tab is mended too, although XML allows it. Each of the two characters becomes one space,
  // so four bytes stay four.
  EXPECT_EQ(SafeText("a\tb\x01"), "a b ");
  // 0xC3 opens a two-byte UTF-8 sequence that never ends, so it is replaced by U+FFFD, the bytes
  // EF BF BD.
  EXPECT_EQ(SafeText("x\xC3"), "x\xEF\xBF\xBD");
  // The three bytes would encode U+D800. Each is replaced on its own, hence three marks and not
  // one.
  EXPECT_EQ(SafeText("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
}

// The stores that cannot be used: each gives kStoreUnavailable with a clear
// text, and leaves the file as it was.
class UnusableStoreTest : public ::testing::Test {
 protected:
  // The 100 ms timeout keeps the cases with a held lock short. An open that succeeds gives the
  // number 0, which fails the callers' comparison.
  std::pair<int, std::string> OpenFails(const std::string& path) {
    return Thrown([&] { DemoStore::Open(path, {.busy_timeout_ms = 100}); });
  }
  // The temporary stream is flushed and closed at the end of the statement, so the bytes are on
  // file before the next line opens it.
  void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  ScratchFolder folder_;
};

TEST_F(UnusableStoreTest, MissingFolderNotADatabaseAndForeignDatabasesAreRefusedUntouched) {
  auto [n1, t1] = OpenFails(folder_.File("no/such/folder/store.sqlite"));
  EXPECT_EQ(n1, kStoreUnavailable);
  EXPECT_NE(t1.find("does not exist"), std::string::npos) << t1;
  // Looks at the topmost missing folder, so a failed open that created even part of the path is
  // noticed.
  EXPECT_FALSE(std::filesystem::exists(folder_.File("no")));

  const std::string junk = folder_.File("junk.sqlite");
  // The junk needs content: SQLite takes an empty file for a new database, while these bytes fail
  // its header check.
  std::string bytes(4096, 'x');
  Write(junk, bytes);
  auto [n2, t2] = OpenFails(junk);
  EXPECT_EQ(n2, kStoreUnavailable);
  EXPECT_NE(t2.find("not a database"), std::string::npos) << t2;
  EXPECT_EQ(ReadAll(junk), bytes);

  const std::string foreign = folder_.File("foreign.sqlite");
  sqlite3* db;
  ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
  // This is a valid SQLite file, so the refusal has to come from what it contains and not from its
  // format.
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

TEST_F(UnusableStoreTest, OnlyKnownSchemaVersionsAreOpenedAnOlderOneIsBroughtUp) {
  const std::string path = folder_.File("store.sqlite");
  size_t count = DemoStore::Open(path)->Documents().size();
  auto run = [&](const std::string& sql) {
    sqlite3* db;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  };
  for (auto [version, says] : {std::pair{99, "newer version"}, {-1, "unknown schema version"},
                               {-2147483647 - 1, "unknown schema version"}}) {
    SCOPED_TRACE(version);
    run("PRAGMA user_version = " + std::to_string(version));
    std::string before = ReadAll(path);
    auto [n, t] = OpenFails(path);
    EXPECT_EQ(n, kStoreUnavailable);
    EXPECT_TRUE(Has(t, says)) << t;
    EXPECT_EQ(ReadAll(path), before);
  }
  // A store of the first schema, without row versions, gains them and
  // keeps every row (no second seed).
  std::string drop = "DROP INDEX history_of_row; DROP INDEX document_name_keys; DROP INDEX document_set_name_keys;";
  for (const char* table : {"documents", "document_sets", "diagram_types", "process_cases"})
    for (const char* deed : {"added", "changed", "removed"})
      drop += std::string("DROP TRIGGER IF EXISTS ") + table + "_" + deed + ";";
  drop += "DROP TRIGGER workgroup_changed; DROP TRIGGER changes_kept; DROP TABLE changes;";
  for (const char* table : {"documents", "document_sets"})
    for (const char* column : {"version", "changed_by", "changed_at", "name_key"})
      drop += std::string("ALTER TABLE ") + table + " DROP COLUMN " + column + ";";
  // Names the first schema let clash only in letters beyond ASCII.
  run(drop +
      "INSERT INTO document_sets (server_ref, name) VALUES ('S-90', '\xC3\x84pfel'), ('S-91', '\xC3\xA4pfel');"
      "PRAGMA user_version = 1");
  auto store = DemoStore::Open(path);
  auto docs = store->Documents();
  EXPECT_EQ(docs.size(), count);
  for (const auto& d : docs) EXPECT_EQ(d.version, 1);
  // Both kept, the second renamed, and the history says so.
  std::set<std::string> names;
  for (const auto& s : store->DocumentSets()) names.insert(s.name);
  EXPECT_TRUE(names.count("\xC3\x84pfel") && names.count("\xC3\xA4pfel (2)")) << ::testing::PrintToString(names);
  ASSERT_EQ(store->History().size(), 2u);
  EXPECT_EQ(store->History()[1].detail, "\xC3\xA4pfel -> \xC3\xA4pfel (2)");
  store->RenameDocument(Now(*store, docs[0].server_ref), "Migrated");
  EXPECT_EQ(store->FindDocument(docs[0].server_ref)->version, 2);
  // The rule holds from now on.
  EXPECT_EQ(Thrown([&] { store->CreateDocumentSet("\xC3\x84PFEL"); }).first, kStepRefused);
}

TEST_F(UnusableStoreTest, DemosStartedTogetherOnANewFileCreateItOnce) {
  const std::string path = folder_.File("together.sqlite");
  // The long timeout lets the openers that find the file locked wait for the one creating it
  // instead of failing.
  auto results = AllAtOnce(8, [&](int) { DemoStore::Open(path, {.busy_timeout_ms = 20000}); });
  for (const auto& [number, text] : results) EXPECT_EQ(number, 0) << text;
  EXPECT_EQ(DemoStore::Open(path)->History().size(), 1u);
}

// A name is only ever a file's name: what SQLite would read as a URI (an
// in-memory store, locking turned off) is a file of that name, and what is
// written there stays.
TEST_F(UnusableStoreTest, AStoreNameIsAlwaysAPathNeverAURI) {
  std::error_code ec;
  auto saved = std::filesystem::current_path();
  std::filesystem::current_path(folder_.Path());
  for (const char* name : {"file:u.sqlite?mode=memory", "file:v.sqlite?nolock=1"}) {
    SCOPED_TRACE(name);
    std::string ref;
    {
      auto store = DemoStore::Open(name);
      ref = store->CreateDocumentSet("Kept");
    }
    EXPECT_TRUE(std::filesystem::exists(folder_.Path() / name));
    auto store = DemoStore::Open(name, {.busy_timeout_ms = 100});
    bool kept = false;
    for (const auto& s : store->DocumentSets()) kept |= s.server_ref == ref;
    EXPECT_TRUE(kept);
    // Another program's lock holds.
    OtherWriter other((folder_.Path() / name).string(), "BEGIN IMMEDIATE");
    EXPECT_EQ(Thrown([&] { store->CreateDocumentSet("Blocked"); }).first, kStoreInterrupted);
  }
  std::filesystem::current_path(saved, ec);
}

TEST_F(UnusableStoreTest, AStoreReplacedWhileOpenIsReportedAsSuch) {
  const std::string path = folder_.File("store.sqlite");
  auto store = DemoStore::Open(path);
  std::string ref = store->Documents()[0].server_ref;
  // Taken before the swap, so that the rename below fails because of the replaced file and not
  // while finding its target.
  Target shown = Now(*store, ref);
  DemoStore::Open(folder_.File("other.sqlite"));
  // On POSIX systems the open store still holds the old file, which no longer has a name. A write
  // accepted there would be lost.
  std::filesystem::rename(folder_.File("other.sqlite"), path);
  auto [n, t] = Thrown([&] { store->RenameDocument(shown, "Lost?"); });
  EXPECT_EQ(n, kStoreUnavailable);
  EXPECT_TRUE(Has(t, "was moved, replaced or deleted by another program")) << t;
  // Looks ref up in the replacement, which relies on every new store being seeded with the same
  // first reference.
  EXPECT_NE(DemoStore::Open(path)->FindDocument(ref)->name, "Lost?");
}

// Under a file-size limit just above the store's size, adds sets until the
// store refuses; the exit status says whether it explained the limit.
[[noreturn]] void WriteUntilTheLimit(const std::string& path) {
  // As the demo does: the limit is an error to explain, not a signal that
  // ends the process.
  signal(SIGXFSZ, SIG_IGN);
  auto store = DemoStore::Open(path);
  // The soft limit is the file's present size: writes within it still work and growth fails. If
  // the hard limit cannot be set, the exit status is 3.
  rlimit limit{static_cast<rlim_t>(std::filesystem::file_size(path)), RLIM_INFINITY};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
  std::string big(190, 'x');
  // A thousand names of at least 191 bytes add over 190,000 bytes. Getting through them all
  // without a refusal ends in status 2.
  for (int i = 0; i < 1000; ++i) {
    auto [n, t] = Thrown([&] { store->CreateDocumentSet(big + std::to_string(i)); });
    if (n == 0) continue;
    std::fprintf(stderr, "%s\n", t.c_str());
    std::_Exit(n == kStoreUnavailable && Has(t, "file-size limit") ? 0 : 1);
  }
  std::_Exit(2);
}

TEST_F(UnusableStoreTest, AFileSizeLimitIsExplainedAndLosesNothing) {
  const std::string path = folder_.File("store.sqlite");
  size_t sets = DemoStore::Open(path)->DocumentSets().size();
  // The limit and the ignored signal stay in the child process. The last argument is matched
  // against what the child wrote to stderr.
  EXPECT_EXIT(WriteUntilTheLimit(path), ::testing::ExitedWithCode(0), "file-size limit");
  // Sets added before the refusal may stay, so the count can grow but must not shrink.
  EXPECT_GE(DemoStore::Open(path)->DocumentSets().size(), sets);
}

// Another process in the middle of a change on the file: it holds the write
// lock until it is killed.
class OtherProcessWriter {
 public:
  explicit OtherProcessWriter(const std::string& path) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_ = fork();
    if (pid_ == 0) {
      sqlite3* db = nullptr;
      bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
      char c = ok ? 'y' : 'n';
      if (write(ready[1], &c, 1) != 1) std::_Exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char c = 0;
    EXPECT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    close(ready[0]);
  }
  ~OtherProcessWriter() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// The file in WAL mode: readers go on beside another program's change; a
// change waits for its write lock, then gives up naming who holds it, the
// session going on; once it is free the change works.
TEST_F(UnusableStoreTest, AStoreLockedByAnotherWriterWaitsNamesItAndLosesNothing) {
  const std::string path = folder_.File("store.sqlite");
  auto store = DemoStore::Open(path, {.busy_timeout_ms = 100});
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* mode = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr);
    ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
    sqlite3_finalize(mode);
    sqlite3_close(db);
  }
  auto docs = store->Documents();
  std::string ref;
  for (const auto& d : docs)
    if (d.status == 1 && !d.read_only) ref = d.server_ref;
  {
    OtherProcessWriter other(path);
    EXPECT_EQ(store->Documents().size(), docs.size());
    EXPECT_EQ(DemoStore::Open(path, {.busy_timeout_ms = 100})->Documents().size(), docs.size());
    auto [n, t] = Thrown([&] { store->ChangeStatus(StatusStep::Submit, {Now(*store, ref)}); });
    EXPECT_EQ(n, kStoreInterrupted);
    EXPECT_TRUE(Has(t, "locked by another program: demo_test (process " + std::to_string(other.Pid()) + ")") &&
                Has(t, "nothing was changed"))
        << t;
  }
  {
    OtherWriter same(path, "BEGIN IMMEDIATE");  // another connection of this very process
    auto [n, t] = Thrown([&] { store->ChangeStatus(StatusStep::Submit, {Now(*store, ref)}); });
    EXPECT_EQ(n, kStoreInterrupted);
    EXPECT_TRUE(Has(t, "another connection of this program")) << t;
  }
  EXPECT_EQ(store->FindDocument(ref)->status, 1);
  store->ChangeStatus(StatusStep::Submit, {Now(*store, ref)});  // works once the other is done
  EXPECT_EQ(store->FindDocument(ref)->status, 2);
}

// Run as an unprivileged user when we are root, for whom no file is
// read-only; body's result is the child's exit status.
void AsUnprivileged(const std::function<bool()>& body) {
  if (geteuid() != 0) {
    EXPECT_TRUE(body());
    return;
  }
  // Giving up root cannot be undone, so it happens in a child. The group goes first, because
  // setgid would be refused once the user has changed. The body returns a bool because failed
  // expectations in the child would not reach the parent.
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
  // The other user must be able to enter the folder, or the open would fail before it reached the
  // read-only file.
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
