// The team store beyond one server, on the topology scripts/with-pg-cluster
// makes (run as the ctest demo_test_topology: a primary, a synchronous
// standby, a pooler in transaction mode): every request through the
// pooler, a pooler restarted under an open store, and a failover to the
// standby with nothing acknowledged lost. Skipped without that topology.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/tools/demo/store_engines.h"
#include "tools/demo/PgStore.h"

namespace qn::demo::testing {
namespace {

class PgTopologyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("QN_TEST_PG_POOLER") || !std::getenv("QN_TEST_PG_FAILOVER"))
      GTEST_SKIP() << "no pooler and standby (run under scripts/with-pg-cluster --standbys 1 --sync --pooler)";
    if (auto why = engine_.Unavailable(); !why.empty()) GTEST_SKIP() << why;
    engine_.Open({})->Grant("alice", Role::Author);
  }
  std::string Pooled(const std::string& login) const {
    return std::string(std::getenv("QN_TEST_PG_POOLER")) + " dbname=" + engine_.Db() + " user=" + login;
  }
  static void Run(const char* variable) {
    ASSERT_EQ(std::system((std::string(std::getenv(variable)) + " >/dev/null 2>&1").c_str()), 0) << variable;
  }
  static std::string Loose(DemoStore& store) {
    for (const auto& d : store.Documents())
      if (d.status == 1 && !d.read_only) return d.server_ref;
    return "";
  }
  // Whether store sees another connection's change within a few seconds
  // (polled as the demo's timer would).
  static bool Notices(DemoStore& store) {
    for (int i = 0; i < 100; ++i) {
      if (store.ConsumeChanges()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Reads ref until the standby serves a read, as it does once it has
  // replayed what the read must see; false when it never did in 20 s. (A
  // commit waits for the standby to have the change written, not replayed:
  // a store just made, or a change just made, may not be there yet, and the
  // primary serves the read meanwhile.) Every read shows name.
  static bool StandbyServes(DemoStore& store, const PgStore& pg, const std::string& ref, const std::string& name) {
    for (int i = 0; i < 400; ++i) {
      const int64_t before = pg.StandbyReads();
      if (store.FindDocument(ref)->name != name) return false;
      if (pg.StandbyReads() > before) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  PgEngine engine_;
};

// Through the pooler: changes, conflicts, others' changes seen by polling,
// a held row named, and a pooler restarted costs no request.
TEST_F(PgTopologyTest, ThroughThePoolerEachRequestIsATransactionOfItsOwn) {
  auto mine = DemoStore::Open(Pooled("steward"), {.statement_timeout_ms = 3000, .lock_timeout_ms = 400});
  auto theirs = DemoStore::Open(Pooled("alice"));
  std::string ref = Loose(*mine);
  Target shown = Now(*mine, ref);
  mine->ConsumeChanges();
  theirs->RenameDocument(Now(*theirs, ref), "Theirs");
  EXPECT_TRUE(Notices(*mine));
  EXPECT_EQ(Thrown([&] { mine->RenameDocument(shown, "Mine"); }).first, kConflict);
  mine->RenameDocument(Now(*mine, ref), "Mine");
  EXPECT_EQ(theirs->FindDocument(ref)->name, "Mine");
  // A window's own change is its own whichever server process of the pool
  // wrote it; the colleague's window finds it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(mine->ConsumeChanges());
  EXPECT_TRUE(Notices(*theirs));

  // The session settings of one client never reach another through the
  // pool: a held row is waited for up to this store's own lock timeout.
  PgConnection other(engine_.Super(engine_.Db()) + " application_name=colleague");
  ASSERT_EQ(other.Run("BEGIN; SELECT 1 FROM docmanager.documents WHERE server_ref = '" + ref + "' FOR UPDATE"), "");
  auto [number, text] = Thrown([&] { mine->RenameDocument(Now(*mine, ref), "Held"); });
  other.Run("ROLLBACK");
  EXPECT_EQ(number, kStoreInterrupted);
  EXPECT_TRUE(Has(text, "colleague) holds") && Has(text, "othing was changed")) << text;

  Run("QN_TEST_PG_POOLER_RESTART");
  mine->RenameDocument(Now(*mine, ref), "After the pooler");
  EXPECT_EQ(theirs->FindDocument(ref)->name, "After the pooler");
  int renames = 0;
  for (const auto& h : mine->History()) renames += h.action == "Rename" && h.server_ref == ref;
  EXPECT_EQ(renames, 3);
}

// Reads from the standby, writes to the primary, the reads straight from
// the standby or through the pooler in front of it (where the replay check
// and the read go in one transaction, so both meet the same server). While
// the standby lags (its replay paused), a window still sees its own change
// at once (that read goes to the primary), a colleague reading the standby
// sees the row as it was and a request on it is refused as a conflict,
// never a lost update; once replayed, the standby serves the reads again.
TEST_F(PgTopologyTest, ALaggingStandbyNeverHidesAWindowsOwnChange) {
  if (std::getenv("QN_TEST_PG_PATRONI")) GTEST_SKIP() << "patroni resumes a paused replay: no lagging standby to be had";
  PgConnection replay(std::string(std::getenv("QN_TEST_PG_STANDBY1")) + " dbname=postgres user=" +
                      std::getenv("QN_TEST_PG_SUPERUSER"));
  for (const char* reads : {"QN_TEST_PG_STANDBY1", "QN_TEST_PG_POOLER_READ"}) {
    SCOPED_TRACE(reads);
    const std::string standby = std::string(std::getenv(reads)) + " dbname=" + engine_.Db();
    auto mine = DemoStore::Open(engine_.As("steward"), {.read_from = standby + " user=steward"});
    auto theirs = DemoStore::Open(engine_.As("alice"), {.read_from = standby + " user=alice"});
    auto* pg = dynamic_cast<PgStore*>(mine.get());
    ASSERT_TRUE(pg);
    std::string ref = Loose(*mine);
    const std::string name = mine->FindDocument(ref)->name, changed = "Mine, at once, " + std::string(reads);
    EXPECT_EQ(theirs->FindDocument(ref)->name, name);
    ASSERT_TRUE(StandbyServes(*mine, *pg, ref, name));

    ASSERT_EQ(replay.Run("SELECT pg_wal_replay_pause()"), "");
    Target seen = Now(*theirs, ref);
    mine->RenameDocument(Now(*mine, ref), changed);
    EXPECT_EQ(mine->FindDocument(ref)->name, changed);
    EXPECT_EQ(mine->FindDocument(ref)->name, changed);
    EXPECT_GT(pg->PrimaryReads(), 0);
    EXPECT_NE(theirs->FindDocument(ref)->name, changed);  // the standby's, behind
    EXPECT_EQ(Thrown([&] { theirs->RenameDocument(seen, "Theirs, late"); }).first, kConflict);

    ASSERT_EQ(replay.Run("SELECT pg_wal_replay_resume()"), "");
    for (int i = 0; i < 400 && theirs->FindDocument(ref)->name != changed; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(theirs->FindDocument(ref)->name, changed);
    EXPECT_TRUE(StandbyServes(*mine, *pg, ref, changed));
  }
}

// The primary dies and the synchronous standby is promoted: a store on
// the multi-host list connects again to the new primary by itself, every
// acknowledged change is there, and it carries on.
TEST_F(PgTopologyTest, AFailoverLosesNothingAcknowledgedAndTheStoreCarriesOn) {
  const std::string words = std::string(std::getenv("QN_TEST_PG_HOSTS")) + " dbname=" + engine_.Db() +
                            " user=steward target_session_attrs=read-write connect_timeout=2";
  auto store = DemoStore::Open(words);
  std::string ref = Loose(*store);
  for (int i = 0; i < 20; ++i) store->RenameDocument(Now(*store, ref), "Acknowledged " + std::to_string(i));
  Run("QN_TEST_PG_FAILOVER");
  // The first request after the failover may find the old connection dead
  // in the middle: it is then told, and the next one works.
  auto [number, text] = Thrown([&] { store->RenameDocument(Now(*store, ref), "After the failover"); });
  if (number != 0) {
    EXPECT_EQ(number, kStoreInterrupted) << text;
    store->RenameDocument(Now(*store, ref), "After the failover");
  }
  EXPECT_EQ(store->FindDocument(ref)->name, "After the failover");
  int renames = 0;
  for (const auto& h : store->History()) renames += h.action == "Rename" && h.server_ref == ref;
  EXPECT_EQ(renames, 21);
  PgConnection promoted(std::string(std::getenv("QN_TEST_PG_STANDBY1")) + " dbname=postgres user=" +
                        std::getenv("QN_TEST_PG_SUPERUSER"));
  EXPECT_EQ(promoted.Value("SELECT pg_is_in_recovery()"), "f");
}

}  // namespace
}  // namespace qn::demo::testing
