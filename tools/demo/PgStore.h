// The team engine of the demo's store: a PostgreSQL database reached
// through libpq, shared by several people at once.
//
// Everything lives in the schema "docmanager", owned with all its tables and
// functions by a NOLOGIN role of the store's own (docmanager_owner_ and the
// database's name), so its functions run with the store's rights and no
// more, whoever created it. A person is their database login; their role is
// a row of docmanager.roles that the store's administrator (a member of the
// owner role: the login that created the store, its first author) keeps
// with Grant and Revoke. Opening a store of an older schema as its
// administrator migrates it, one versioned step after another in one
// transaction; a newer or unknown version is refused. Team
// logins may read the tables but change nothing directly: every change is
// a call of one of the schema's SECURITY DEFINER functions (fixed
// search_path), which checks the caller's role, the row versions and the
// document statuses, and writes the history with the login. Each call is
// one transaction; a serialization failure or deadlock is retried here and
// never shown when a retry succeeds.
//
// Passwords never pass through the demo: a connection string holding one is
// refused, and libpq finds it in its own places (the password file, a
// service file) or needs none (peer authentication on the Unix socket).
//
// Every statement is sent with libpq's asynchronous calls and awaited with
// a deadline of the client's own (Options::request_deadline_ms): a server
// that stops answering, whatever the network does, is cancelled (PQcancel,
// from a thread of its own so that an unreachable server cannot hold the
// request), its connection dropped, and the request reported as not
// confirmed; the row versions make it safe to ask again. TCP connections
// carry keepalives and a user timeout, so an idle connection to a vanished
// host is found dead too. A request that waits on a row someone else holds
// gives up after lock_timeout and says who holds it and since when: while
// it waits, a second connection asks the server which sessions block it
// (pg_blocking_pids, pg_stat_activity). Server notices never reach standard
// error: they are kept (LastNotice) and explained by the store's own errors.
//
// Only the logins given a role may connect to the store's database (CONNECT
// is taken from PUBLIC, given by Grant and taken by Revoke); a store is made
// only where asked, never in the server's maintenance databases.
//
// Through a pooler in transaction mode (pgbouncer), found when the server
// process answering is not the one the connection was told of: nothing is
// kept in the session and each change is one transaction that sets its
// own limits.
// libpq's multi-host words (host=a,b port=... target_session_attrs=
// read-write) let a connection made again find the primary after a
// failover.
//
// A lost connection (the server stopped or restarted, the backend killed)
// fails the request in hand with kStoreInterrupted; the next request
// connects again. Changes to documents, sets and roles are written by
// triggers into the table docmanager.changes (the change sequence), each
// with its transaction; the connection looks at it (docmanager.change_state)
// on the host's timer, at most every kPollMs, and a refresh reads what
// changed since the position and snapshot it last had, with the rows, in
// one statement (docmanager.changes_since). No notice is listened to: a
// notice serialises the commits of every change and wakes every listener
// for each, and a forged one would cost the windows nothing anyway.
// Own changes are known by their transaction ids, which come back with
// each change, so behind a pooler too.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <string>
#include <unordered_map>

#include "tools/demo/DemoStore.h"

struct pg_conn;
struct pg_result;

namespace qn::demo {

inline constexpr int32_t kPgSchemaVersion = 5;
inline constexpr std::string_view kPgSchema = "docmanager";
// Written into the store's meta table: whose schema this is.
inline constexpr std::string_view kPgApplication = "docmanager-demo";

class PgStore final : public DemoStore {
 public:
  static std::unique_ptr<PgStore> Open(const std::string& conninfo, const Options& options);
  ~PgStore() override;

  const std::string& Path() const override { return where_; }
  bool RolesFromServer() const override { return true; }
  void SetActor(std::string) override {}  // the server knows its login
  Role LoginRole() override;
  void Grant(std::string_view login, Role role) override;
  void Revoke(std::string_view login) override;
  // The login this connection acts as.
  const std::string& Login() const { return login_; }

  std::string WorkgroupName() override;
  std::vector<DocumentSetRow> DocumentSets() override;
  std::vector<DocumentRow> Documents() override;
  void ForEachDocument(const std::function<void(const DocumentView&)>& each, int64_t limit) override;
  std::optional<DocumentRow> FindDocument(std::string_view server_ref) override;
  std::vector<std::optional<DocumentRow>> FindDocuments(const std::vector<std::string>& server_refs) override;
  std::optional<std::string> DocumentAfter(std::string_view set_ref, std::string_view name) override;
  std::vector<DiagramType> DiagramTypes() override;
  std::vector<ProcessCase> ProcessCases() override;
  std::vector<HistoryRow> History() override;

  using DemoStore::CreateDocumentSet;
  std::string CreateDocumentSet(std::string_view name, std::string_view client_id) override;
  std::string CreateDocument(const NewDocument& doc) override;
  void RenameDocumentSet(const Target& set, std::string_view name) override;
  void DeleteDocumentSet(const Target& set) override;
  void RenameDocument(const Target& doc, std::string_view name) override;
  void DeleteDocuments(const Targets& docs) override;
  void ChangeStatus(StatusStep step, const Targets& docs) override;
  void Record(std::string_view action, const std::vector<std::string>& server_refs) override;

  // The connection's socket, or -1 while there is none (the server away):
  // poll on a timer then. It may change whenever ConsumeChanges or a
  // request has connected again, so look at it again after each.
  // A connection of its own, with the same words.
  std::unique_ptr<DemoStore> OpenReader() override;

  int NoticeSocket() override;
  // Never throws. While the server is away it tries to connect again (at
  // most every two seconds) and answers true once it is back. A login whose
  // role was taken answers true once, so that the host's next read tells it.
  bool ConsumeChanges() override;
  int64_t ChangePosition() override;
  StoreChanges ChangesSince(int64_t position) override;
  // How often, at most, the change sequence is looked at (on the host's
  // timer): no notice is listened to. Once nothing has changed for
  // kQuietAfterMs (nobody's change seen, none made here), every
  // kQuietPollMs: an idle window costs the server a third as much, and the
  // first change after the quiet still shows within a second.
  static constexpr int kPollMs = 250;
  static constexpr int kQuietAfterMs = 10000;
  static constexpr int kQuietPollMs = 750;
  // How many times the change sequence was read for notices (for tests).
  int64_t SequenceReads() const { return sequence_reads_; }

  // How many times a request was run again after a serialization failure
  // or deadlock (for tests and benchmarks).
  int64_t Retries() const { return retries_; }
  // Reads of rows served by the standby, and by the primary.
  int64_t StandbyReads() const { return standby_reads_; }
  int64_t PrimaryReads() const { return primary_reads_; }
  // The last notice or warning the server sent (never printed).
  const std::string& LastNotice() const { return last_notice_; }

 private:
  class Result;
  class Transaction;
  struct Params;
  static DocumentView DocumentAt(const Result& r, int row);
  PgStore(pg_conn* conn, std::string where, const Options& options);
  void SetUpSession();
  void Prepare(const Options& options);
  void Create(const Options& options);
  // Brings a store of an older schema up to date, in one transaction; only
  // its administrator may.
  void Upgrade(int64_t version);
  // Applies the schema's steps from version from, inside the caller's
  // transaction.
  void Migrate(int64_t from);
  // The store's own role, made when missing, with this login a member.
  void PrepareOwner();
  std::string OwnerRoleName();
  void Seed();
  // Runs sql with text parameters into *result; true when it worked. Past
  // the client's deadline the statement is cancelled and the connection
  // dropped: kStoreInterrupted (not confirmed when change is set).
  bool Execute(const char* sql, const Params& params, pg_result** result, bool change = false);
  // Waits for the answer to what was sent, until the deadline; nullptr
  // past it (the connection is then dropped).
  pg_result* Await(std::chrono::steady_clock::time_point deadline);
  // Who blocks this connection's statement now, asked on a second
  // connection; empty when nobody or when it cannot be told.
  std::string Blocker();
  // For a request refused for a lock: how long it waited and who held it.
  [[noreturn]] void Locked(const char* primary);
  static void OnNotice(void* self, const char* message);
  // Behind a pooler: sql in a transaction of its own that sets its limits.
  bool InOneTransaction(const char* sql, const Params& params, pg_result** result);
  // How long a read waits for the standby to replay what it must see
  // before the primary serves it instead.
  static constexpr int kReplayWaitMs = 300;
  // Runs sql with text parameters; every failure becomes the store's error.
  Result Run(const char* sql, const Params& params);
  Result Run(const char* sql);
  // Runs a query that changes nothing: connected first, and once more on a
  // new connection when the old one turns out dead.
  Result Read(const char* sql, const Params& params);
  Result Read(const char* sql);
  // Runs a change, again after a serialization failure or deadlock.
  Result Change(const char* sql, const Params& params);
  // Connected, or kStoreInterrupted.
  void Connected();
  // A read of rows: on the standby once it has replayed what this
  // connection must see (its own acknowledged changes, the positions it
  // read), else here.
  Result ReadRows(const char* sql, const Params& params);
  Result ReadRows(const char* sql);
  // A read that must be the primary's latest (the change sequence); what
  // it saw is what a standby must have replayed before it serves rows:
  // with a standby, with_lsn runs instead, the same with the primary's WAL
  // position in lsn_column.
  Result ReadLatest(const char* sql, const char* with_lsn, int lsn_column, const Params& params);
  // Notes the primary's WAL position now as one the standby must reach.
  void MustSee();
  // Whether the standby has replayed must_see_ (waits a little for it).
  bool StandbyCaughtUp();
  // On the standby's connection (swapped in): the read, once the standby
  // has replayed must_see_; nothing when it has not in time.
  std::optional<Result> ReadReplayed(const char* sql, const Params& params);
  // Swaps the standby's connection and its state with this one's.
  void SwapStandby();
  [[noreturn]] void Fail(const pg_result* result);
  // name as a quoted SQL identifier (for GRANT, which takes no parameters).
  std::string Identifier(const std::string& name);
  [[noreturn]] void Lost(std::string_view why);
  // Refused unless this login administers the store.
  void RequireAdministrator();
  // The login has no role here (any more): kNoAccess.
  [[noreturn]] void NoAccess();

  pg_conn* conn_;
  pg_conn* side_ = nullptr;  // for asking who holds a lock; made when first needed
  // The reads' connection (Options::read_from) and its state, swapped in
  // while a read runs there; on_standby_ while it is.
  struct Standby {
    pg_conn* conn = nullptr;
    std::string where;
    bool broken = false, pooled = false, prepare = true;
    std::unordered_map<std::string, std::string> prepared;
  };
  std::unique_ptr<Standby> standby_;
  bool on_standby_ = false;
  std::string must_see_;  // a WAL position the standby must have replayed
  int seen_by_ = 0;       // the standby's server process that has replayed it (direct only)
  int64_t standby_reads_ = 0, primary_reads_ = 0;
  std::string where_;
  std::string login_;
  int statement_timeout_ms_;
  int lock_timeout_ms_;
  int deadline_ms_;
  bool broken_ = false;  // given up past the deadline: connect again
  bool pooled_ = false;  // behind a pooler in transaction mode
  // The statement under way: when it was sent, and who blocked it.
  std::chrono::steady_clock::time_point sent_{};
  std::string blocker_;
  std::string last_notice_;
  bool changed_ = false;  // a reconnection owes the window a refresh
  std::chrono::steady_clock::time_point last_attempt_{};
  int64_t retries_ = 0;
  // The queries prepared on this connection, by their text, and whether it
  // prepares them (see Execute).
  std::unordered_map<std::string, std::string> prepared_;
  bool prepare_ = true;
  // The position of the change sequence this connection last looked at (-1:
  // unknown), whether a notice asks to look again, and when it last looked.
  int64_t seen_ = -1;
  std::string seen_snapshot_;
  std::chrono::steady_clock::time_point last_look_{};
  std::chrono::steady_clock::time_point last_lively_{};  // a change seen or made
  // The snapshot of the first read that gave each position handed to the
  // host (the oldest: reading since it names at worst a change twice,
  // never none); the last few only. A position without one is read from
  // its transaction on.
  std::map<int64_t, std::string> snapshots_;
  void KeepSnapshot(int64_t position, std::string snapshot);
  int64_t sequence_reads_ = 0;
  // The transactions of this store's own acknowledged changes not yet
  // behind seen_: the sequence's changes by them are nobody else's,
  // whichever server process (behind a pooler, shared) wrote them.
  std::vector<int64_t> own_;
  // Looks at the sequence: true when someone else changed something since
  // seen_ (or it cannot tell).
  bool Look();
  // The login's role as last read, until the sequence names a change of
  // roles or cannot say (or the connection is made again).
  std::optional<Role> role_;
  // What the last ChangesSince read with the changes, in its snapshot: the
  // documents it named (nullopt: deleted) and the row after each in the
  // read's order, by set and name. The host's next FindDocuments of those
  // rows, and DocumentAfter of each, are answered from it, each once, so a
  // refresh is one statement; any change or other read of changes drops it.
  std::unordered_map<std::string, std::optional<DocumentRow>> fetched_;
  std::map<std::pair<std::string, std::string>, std::optional<std::string>> after_;
  // Refuses a database that must not get a store.
  void RefuseToCreate(const Options& options);
};

}  // namespace qn::demo
