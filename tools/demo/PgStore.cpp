#include "tools/demo/PgStore.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <ctime>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/Error.h"
#include "tools/demo/StoreText.h"

namespace qn::demo {

extern const char* const kPgSchemaV1;
extern const char* const kPgSchemaV2;
extern const char* const kPgSchemaV3;
extern const char* const kPgSchemaV4;
extern const char* const kPgSchemaV5;

namespace {
// Step v brings a store from version v to v + 1.
const char* const kPgMigrations[] = {kPgSchemaV1, kPgSchemaV2, kPgSchemaV3, kPgSchemaV4, kPgSchemaV5};
// A higher kPgSchemaVersion does not compile until its migration is added, so the loop in Migrate
// cannot index past the array.
static_assert(std::size(kPgMigrations) == kPgSchemaVersion);
// Held while a store is created or migrated, so demos started together
// wait for the first and then find its work done.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(1364345933)";
}  // namespace

using text::Quoted;
using text::Refuse;

namespace {

// Callers rely on this not returning: many go straight on to use a value that the check before the
// throw has just ruled out as missing.
[[noreturn]] void Throw(int32_t number, std::string text) {
  throw Error(number, std::move(text), std::string(kStoreSource));
}

// libpq's messages end in a line feed and may run over several lines; the
// first line says what happened.
std::string FirstLine(const char* message) {
  // A null message counts as empty, since libpq's error fields can be null.
  std::string m = message ? message : "";
  // Without a line feed, find gives npos and substr keeps the whole text. Trailing dots and spaces
  // go next because callers add their own punctuation: "server closed. \n" becomes "server
  // closed".
  m = m.substr(0, m.find('\n'));
  while (!m.empty() && (m.back() == ' ' || m.back() == '.')) m.pop_back();
  return m;
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// An array literal of text elements, each quoted so that any character
// survives.
std::string TextArray(const std::vector<std::string>& items) {
  std::string out = "{";
  for (size_t i = 0; i < items.size(); ++i) {
    // The items a"b and c become {"a\"b","c"}, and an empty list becomes {}. Quoting each item
    // also keeps an empty string, a comma, a brace or the word NULL as plain text.
    if (i) out += ',';
    out += '"';
    for (char c : items[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

std::string Refs(const Targets& targets) {
  std::vector<std::string> refs;
  for (const auto& t : targets) refs.push_back(t.ref);
  return TextArray(refs);
}

// Builds an array literal of integers, such as {3,1}, which needs no quoting. It keeps the order
// of Refs, so element i of both arrays belongs to the same document.
std::string Versions(const Targets& targets) {
  std::string out = "{";
  for (size_t i = 0; i < targets.size(); ++i) out += (i ? "," : "") + std::to_string(targets[i].version);
  return out + "}";
}

// Seventeen significant digits are enough for a double to come back from text unchanged; 0.1 is
// sent as 0.10000000000000001.
std::string Number(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// A moment given as seconds since the epoch, as the clock on the wall here
// shows it.
std::string LocalTime(double epoch) {
  std::time_t t = static_cast<std::time_t>(epoch);
  std::tm local{};
  localtime_r(&t, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
  return buffer;
}

std::string Seconds(std::chrono::steady_clock::duration d) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f s", std::chrono::duration<double>(d).count());
  return buffer;
}

// Sends a cancel request for the statement under way from a thread of its
// own: PQcancel connects to the server anew and may block as long as the
// network lets it, which no request should wait for.
void CancelAside(PGconn* conn) {
  PGcancel* cancel = PQgetCancel(conn);
  if (!cancel) return;
  std::thread([cancel] {
    char why[256];
    PQcancel(cancel, why, sizeof why);
    PQfreeCancel(cancel);
  }).detach();
}

// The words every connection of the store adds before the user's own
// (which come last and so may change them): a bounded connect, and on TCP
// keepalives and a user timeout, so that a connection to a host that
// vanished is found dead within about half a minute, even while idle.
struct ConnectWords {
  std::vector<const char*> keywords{"connect_timeout", "fallback_application_name", "keepalives",
                                    "keepalives_idle", "keepalives_interval", "keepalives_count",
                                    "tcp_user_timeout"};
  std::vector<const char*> values{"10", "docmanager-demo", "1", "10", "3", "3", "20000"};
  PGconn* Connect(const std::string& conninfo, const char* connect_timeout = nullptr) {
    std::vector<const char*> k = keywords, v = values;
    if (connect_timeout) v[0] = connect_timeout;
    k.push_back("dbname");
    v.push_back(conninfo.c_str());
    k.push_back(nullptr);
    v.push_back(nullptr);
    return PQconnectdbParams(k.data(), v.data(), 1);
  }
};

}  // namespace

// Text parameters of one statement; nullopt is SQL NULL.
struct PgStore::Params {
  Params() = default;
  Params(std::initializer_list<std::optional<std::string>> values) : values(values) {}
  std::vector<std::optional<std::string>> values;
};

// One result; every accessor reads text as the server sent it.
class PgStore::Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(Result&& other) noexcept : r_(std::exchange(other.r_, nullptr)) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  int Rows() const { return PQntuples(r_); }
  bool IsNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
  std::string Text(int row, int col) const { return std::string(View(row, col)); }
  // The text without a copy, valid while the result is.
  std::string_view View(int row, int col) const {
    return std::string_view(PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col)));
  }
  int64_t Int(int row, int col) const { return IsNull(row, col) ? 0 : std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }
  double Double(int row, int col) const { return IsNull(row, col) ? 0 : std::strtod(PQgetvalue(r_, row, col), nullptr); }
  bool Bool(int row, int col) const { return View(row, col) == "t"; }

 private:
  PGresult* r_;
};

std::unique_ptr<PgStore> PgStore::Open(const std::string& conninfo, const Options& options) {
  // A password on the command line would be seen by every user of the
  // machine (ps) and kept in shell histories: libpq finds it in its own
  // files instead.
  char* parse_error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(conninfo.c_str(), &parse_error);
  if (!parsed) {
    std::string why = FirstLine(parse_error);
    PQfreemem(parse_error);
    Throw(kStoreUnavailable, "The connection string of the store is not valid: " + why + ".");
  }
  bool has_password = false;
  for (PQconninfoOption* o = parsed; o->keyword; ++o)
    if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) has_password = true;
  PQconninfoFree(parsed);
  if (has_password)
    Throw(kStoreUnavailable,
          "The connection string holds a password, which is never given on the command line. Put it in the"
          " password file (~/.pgpass) or a service file (~/.pg_service.conf), or use peer authentication.");

  PGconn* conn = ConnectWords().Connect(conninfo);
  if (!conn) Throw(kStoreUnavailable, "Cannot connect to the store " + conninfo + ": out of memory.");
  std::unique_ptr<PgStore> store(new PgStore(conn, conninfo, options));
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string why = FirstLine(PQerrorMessage(conn));
    std::string what;
    if (Has(why, "too many clients") || Has(why, "too many connections") || Has(why, "remaining connection slots"))
      what = "The PostgreSQL server of the store " + conninfo +
             " has no connection free (too many connections). Nothing was changed; try again later.";
    else if (Has(why, "password authentication failed"))
      what = "The PostgreSQL server of the store " + conninfo +
             " refused the password of the login. Correct it in the password file (~/.pgpass) or the service file.";
    else if (PQconnectionNeedsPassword(conn))
      what = "The PostgreSQL server of the store " + conninfo +
             " asks for a password and none was found: put it in the password file (~/.pgpass) or a service file.";
    else if (Has(why, "permission denied for database") || Has(why, "CONNECT privilege"))
      Throw(kNoAccess, "The login " + std::string(PQuser(conn) ? PQuser(conn) : "") + " has no role in the store " +
                           conninfo + " (any more), so it may not connect to it. Ask its administrator for one"
                           " (docmanager-demo --store ... --grant LOGIN ROLE).");
    else if (Has(why, "does not exist"))
      what = "The store " + conninfo + " cannot be opened: " + why + ".";
    else if (Has(why, "Connection refused") || Has(why, "No such file or directory") || Has(why, "timeout expired") ||
             Has(why, "could not translate host name") || Has(why, "starting up") || Has(why, "shutting down"))
      what = "The PostgreSQL server of the store " + conninfo + " is not running or cannot be reached (" + why + ").";
    else
      what = "Cannot connect to the store " + conninfo + ": " + why + ".";
    Throw(kStoreUnavailable, what);
  }
  store->SetUpSession();
  store->Prepare(options);
  if (!options.read_from.empty()) {
    // The reads' connection: its failures never fail the store, whose own
    // connection answers instead.
    store->standby_ = std::make_unique<Standby>();
    store->standby_->where = options.read_from;
    store->standby_->conn = ConnectWords().Connect(options.read_from);
    if (store->standby_->conn) {
      PQsetNoticeProcessor(store->standby_->conn, &PgStore::OnNotice, store.get());
      store->standby_->broken = PQstatus(store->standby_->conn) != CONNECTION_OK;
      if (!store->standby_->broken) {
        store->SwapStandby();
        try {
          store->SetUpSession();
        } catch (const Error&) {
          store->broken_ = true;
        }
        store->SwapStandby();
      }
    }
  }
  return store;
}

PgStore::PgStore(pg_conn* conn, std::string where, const Options& options)
    : conn_(conn),
      where_(std::move(where)),
      statement_timeout_ms_(std::max(0, options.statement_timeout_ms)),
      lock_timeout_ms_(std::max(0, options.lock_timeout_ms)),
      deadline_ms_(options.request_deadline_ms > 0 ? options.request_deadline_ms
                                                   : std::max(0, options.statement_timeout_ms) + 3000) {
  // The connection keeps its notice processor when it is made again.
  PQsetNoticeProcessor(conn_, &PgStore::OnNotice, this);
}

PgStore::~PgStore() {
  PQfinish(conn_);
  if (side_) PQfinish(side_);
  if (standby_ && standby_->conn) PQfinish(standby_->conn);
}

void PgStore::SwapStandby() {
  std::swap(conn_, standby_->conn);
  std::swap(where_, standby_->where);
  std::swap(broken_, standby_->broken);
  std::swap(pooled_, standby_->pooled);
  std::swap(prepare_, standby_->prepare);
  std::swap(prepared_, standby_->prepared);
  on_standby_ = !on_standby_;
}

void PgStore::MustSee() {
  if (!standby_) return;
  PGresult* r = nullptr;
  try {
    if (Execute("SELECT pg_current_wal_insert_lsn()", {}, &r) && PQntuples(r) == 1) {
      must_see_ = PQgetvalue(r, 0, 0);
      seen_by_ = 0;
    }
  } catch (const Error&) {
    // Not known: the next reads are the primary's.
    must_see_ = "FFFFFFFF/FFFFFFFF";
    seen_by_ = 0;
  }
  PQclear(r);
}

bool PgStore::StandbyCaughtUp() {
  // Once seen on a server session, a position stays seen there; behind a
  // pooler the next statement may be another server's.
  if (must_see_.empty() || (!pooled_ && seen_by_ == PQbackendPID(conn_))) return true;
  // On the standby's connection (swapped in): a promoted standby, no longer
  // in recovery, has everything.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplayWaitMs);
  for (;;) {
    PGresult* r = nullptr;
    bool ok = Execute("SELECT NOT pg_is_in_recovery() OR pg_last_wal_replay_lsn() >= $1::pg_lsn", {must_see_}, &r);
    bool caught_up = ok && PQntuples(r) == 1 && std::strcmp(PQgetvalue(r, 0, 0), "t") == 0;
    PQclear(r);
    if (!ok) return false;
    if (caught_up) {
      seen_by_ = pooled_ ? 0 : PQbackendPID(conn_);
      return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

PgStore::Result PgStore::ReadRows(const char* sql, const Params& params) {
  if (standby_ && standby_->conn) {
    SwapStandby();
    std::optional<Result> here;
    try {
      Connected();
      if (auto read = ReadReplayed(sql, params)) here.emplace(std::move(*read));
    } catch (const Error&) {
      // The standby is away or refused: the primary answers.
    }
    SwapStandby();
    if (here) {
      ++standby_reads_;
      return std::move(*here);
    }
  }
  if (standby_) ++primary_reads_;
  return Read(sql, params);
}

PgStore::Result PgStore::ReadRows(const char* sql) { return ReadRows(sql, Params{}); }

std::optional<PgStore::Result> PgStore::ReadReplayed(const char* sql, const Params& params) {
  // The check and the read on one server: behind a pooler, which may hand
  // each transaction to another server of its pool (another standby), in
  // one transaction; and no new connection between them (Read would make
  // one, perhaps to another host of the list, and ask again unchecked).
  const bool in_transaction = pooled_ && !must_see_.empty();
  auto end = [&](const char* how) {
    if (!in_transaction || PQstatus(conn_) != CONNECTION_OK) return;
    PGresult* r = nullptr;
    Execute(how, {}, &r);
    PQclear(r);
  };
  if (in_transaction) Run("BEGIN");
  PGresult* r = nullptr;
  bool caught_up = false, ok = false;
  try {
    caught_up = StandbyCaughtUp();
    if (caught_up) ok = Execute(sql, params, &r);
  } catch (const Error&) {
    end("ROLLBACK");
    throw;
  }
  Result result(r);
  end(ok ? "COMMIT" : "ROLLBACK");
  if (!caught_up) return std::nullopt;
  if (!ok) Fail(r);
  return result;
}

PgStore::Result PgStore::ReadLatest(const char* sql, const char* with_lsn, int lsn_column, const Params& params) {
  if (!standby_) return Read(sql, params);
  // The WAL position in the same statement: at least every commit its
  // snapshot sees.
  Result r = Read(with_lsn, params);
  if (r.Rows() > 0 && !r.IsNull(0, lsn_column)) {
    must_see_ = r.Text(0, lsn_column);
    seen_by_ = 0;
  }
  return r;
}

void PgStore::OnNotice(void* self, const char* message) {
  static_cast<PgStore*>(self)->last_notice_ = FirstLine(message);
}

void PgStore::SetUpSession() {
  broken_ = false;
  // A new connection has no statement prepared.
  prepared_.clear();
  // Behind a pooler in transaction mode the server process answering is
  // not the one libpq was told of at connection (the pooler's own number),
  // and each transaction may meet another: then nothing lives in the
  // session (no settings, no prepared statement: another
  // client's of the same name might be found), each change sets its
  // limits for its own transaction.
  const bool prepare = prepare_;
  prepare_ = false;  // not even this first statement, until it is known
  Result who = Run("SELECT session_user, pg_backend_pid()");
  login_ = who.Text(0, 0);
  pooled_ = who.Int(0, 1) != PQbackendPID(conn_);
  prepare_ = prepare && !pooled_;
  if (on_standby_) return;  // reads only: no settings, no sequence
  if (!pooled_) {
    Run("SELECT set_config('statement_timeout', $1, false), set_config('lock_timeout', $2, false),"
        " set_config('client_min_messages', 'warning', false)",
        {std::to_string(statement_timeout_ms_), std::to_string(lock_timeout_ms_)});
  }
  // Where the sequence stands as the session starts listening: a store of
  // an older schema, or a login without a role, has none to read yet.
  last_lively_ = std::chrono::steady_clock::now();
  seen_ = -1;
  seen_snapshot_.clear();
  snapshots_.clear();
  own_.clear();
  role_.reset();
  fetched_.clear();
  after_.clear();
  PGresult* r = nullptr;
  bool ok = Execute("SELECT docmanager.change_position(), pg_current_snapshot()::text", {}, &r);
  Result position(r);
  if (ok && position.Rows() == 1) {
    seen_ = position.Int(0, 0);
    seen_snapshot_ = position.Text(0, 1);
  }
}

PgStore::Result PgStore::Run(const char* sql) { return Run(sql, Params{}); }

bool PgStore::Execute(const char* sql, const Params& params, PGresult** result, bool change) {
  std::vector<const char*> values;
  values.reserve(params.values.size());
  for (const auto& v : params.values) values.push_back(v ? v->c_str() : nullptr);
  *result = nullptr;
  blocker_.clear();
  sent_ = std::chrono::steady_clock::now();
  if (broken_) Lost("given up earlier");
  const int n = static_cast<int>(values.size());
  // What was sent, awaited until the request's deadline.
  auto await = [&] {
    PGresult* r = Await(sent_ + std::chrono::milliseconds(deadline_ms_));
    if (r) return r;
    const std::string waited = Seconds(std::chrono::steady_clock::now() - sent_);
    std::string who = blocker_.empty() ? std::string() : " It was waiting for a row that " + blocker_ + ".";
    if (change)
      Throw(kStoreInterrupted, "The PostgreSQL server of the store " + where_ + " did not answer the request within " +
                                   waited + ", so the demo gave it up." + who +
                                   " The request was not confirmed: the window shows what the store holds once it"
                                   " answers again, and asking again cannot apply it twice.");
    Throw(kStoreInterrupted, "The PostgreSQL server of the store " + where_ + " did not answer within " + waited +
                                 ", so the demo gave the read up." + who +
                                 " Nothing was changed; the next request connects again.");
  };
  auto ok = [&] {
    ExecStatusType status = PQresultStatus(*result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  };
  // A query is prepared once per connection and run by its name after.
  // Where the server of the next statement may be another (a pooler in
  // transaction mode), a statement prepared is not found there: the
  // connection then runs its statements unprepared.
  if (prepare_ && std::strncmp(sql, "SELECT ", 7) == 0) {
    auto [named, fresh] = prepared_.try_emplace(sql, "qn_" + std::to_string(prepared_.size()));
    if (fresh) {
      if (!PQsendPrepare(conn_, named->second.c_str(), sql, n, nullptr)) {
        prepared_.erase(named);
        return false;  // not sent: Fail reads the connection's message
      }
      PGresult* r = await();
      if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        prepared_.erase(named);
        *result = r;
        return false;
      }
      PQclear(r);
    }
    if (!PQsendQueryPrepared(conn_, named->second.c_str(), n, values.data(), nullptr, nullptr, 0)) return false;
    *result = await();
    if (ok()) return true;
    const char* state = PQresultErrorField(*result, PG_DIAG_SQLSTATE);
    if (!state || std::strcmp(state, "26000") != 0) return false;
    PQclear(*result);
    *result = nullptr;
    prepare_ = false;
  }
  if (!PQsendQueryParams(conn_, sql, n, nullptr, values.data(), nullptr, nullptr, 0))
    return false;  // not sent: Fail reads the connection's message
  *result = await();
  return ok();
}

PGresult* PgStore::Await(std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  // A statement that is still waiting after this long is probably waiting
  // for a lock: the server is asked who holds it, once.
  const auto ask_after = std::chrono::milliseconds(std::clamp(std::min(lock_timeout_ms_, statement_timeout_ms_) / 2, 50, 1000));
  bool asked = false;
  bool cancelled = false;
  PGresult* kept = nullptr;
  for (;;) {
    while (PQisBusy(conn_)) {
      auto now = Clock::now();
      if (now >= deadline) {
        if (cancelled) {
          // Not even the cancel was answered: the connection is given up
          // and made anew by the next request.
          PQclear(kept);
          broken_ = true;
          return nullptr;
        }
        CancelAside(conn_);
        cancelled = true;
        deadline = now + std::chrono::milliseconds(1000);
        continue;
      }
      auto wait = deadline - now;
      if (!asked && !cancelled) wait = std::min<Clock::duration>(wait, std::max<Clock::duration>(sent_ + ask_after - now, {}));
      pollfd p{PQsocket(conn_), POLLIN, 0};
      int ready = poll(&p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
      if (ready < 0 && errno != EINTR) {
        PQclear(kept);
        broken_ = true;
        return nullptr;
      }
      if (ready == 0 && !asked && !cancelled && Clock::now() >= sent_ + ask_after) {
        asked = true;
        blocker_ = Blocker();
      }
      if (ready > 0 && PQconsumeInput(conn_) == 0) break;  // the connection is gone: PQgetResult says so
    }
    PGresult* r = PQgetResult(conn_);
    if (!r) return kept;
    // The first error is what happened; what follows it adds nothing.
    if (!kept || PQresultStatus(kept) == PGRES_COMMAND_OK || PQresultStatus(kept) == PGRES_TUPLES_OK) {
      PQclear(kept);
      kept = r;
    } else {
      PQclear(r);
    }
    if (PQstatus(conn_) != CONNECTION_OK) {
      // Nothing more will come on a dead connection.
      while (PGresult* more = PQgetResult(conn_)) PQclear(more);
      return kept;
    }
  }
}

std::string PgStore::Blocker() {
  if (!side_ || PQstatus(side_) != CONNECTION_OK) {
    if (side_) PQfinish(side_);
    side_ = ConnectWords().Connect(where_, "2");
    if (!side_) return {};
    PQsetNoticeProcessor(side_, &PgStore::OnNotice, this);
    if (PQstatus(side_) != CONNECTION_OK) return {};
    PQclear(PQexec(side_, "SET statement_timeout = 2000"));
  }
  // The sessions that block this connection's statement (through a pooler
  // the backend's number is not this connection's: then the waits of this
  // login). Who they are is shown to anyone; when their transaction began
  // only to their own login or a reader of all statistics, else the
  // moment this request began to wait bounds it.
  const std::string pid = std::to_string(PQbackendPID(conn_));
  const char* values[] = {pid.c_str()};
  PGresult* r = PQexecParams(
      side_,
      "SELECT coalesce(a.usename, '?'), b.pid, coalesce(a.application_name, ''),"
      " extract(epoch FROM a.xact_start), extract(epoch FROM w.waitstart)"
      " FROM (SELECT a.pid, min(l.waitstart) AS waitstart FROM pg_stat_activity a"
      "       JOIN pg_locks l ON l.pid = a.pid AND NOT l.granted"
      "       WHERE a.pid = $1::int OR (a.usename = current_user AND a.pid <> pg_backend_pid()"
      "             AND NOT EXISTS (SELECT 1 FROM pg_stat_activity s WHERE s.pid = $1::int))"
      "       GROUP BY a.pid) w"
      " CROSS JOIN LATERAL unnest(pg_blocking_pids(w.pid)) AS b(pid)"
      " LEFT JOIN pg_stat_activity a ON a.pid = b.pid"
      " ORDER BY a.xact_start NULLS LAST LIMIT 1",
      1, nullptr, values, nullptr, nullptr, 0);
  std::string out;
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) {
    out = std::string(PQgetvalue(r, 0, 0));
    std::string app = PQgetvalue(r, 0, 2);
    out += " (server process " + std::string(PQgetvalue(r, 0, 1)) + (app.empty() ? "" : ", " + app) + ") holds";
    if (!PQgetisnull(r, 0, 3))
      out += " in a change begun at " + LocalTime(std::strtod(PQgetvalue(r, 0, 3), nullptr));
    else if (!PQgetisnull(r, 0, 4))
      out += " since before " + LocalTime(std::strtod(PQgetvalue(r, 0, 4), nullptr));
  }
  PQclear(r);
  return out;
}

void PgStore::Locked(const char* primary) {
  const std::string waited = Seconds(std::chrono::steady_clock::now() - sent_);
  if (blocker_.empty()) blocker_ = Blocker();
  Throw(kStoreInterrupted,
        "The request waited " + waited + " for a row that " +
            (blocker_.empty() ? "another session holds (" + FirstLine(primary) + "; the server did not say whose)"
                              : blocker_) +
            ", and gave up. Nothing was changed; try again once the other change is finished.");
}

// Sends the statement once and never reconnects, so it is the one to use inside a Transaction: a
// new connection would silently carry on outside it.
PgStore::Result PgStore::Run(const char* sql, const Params& params) {
  PGresult* r = nullptr;
  bool ok = Execute(sql, params, &r);
  Result result(r);
  if (!ok) Fail(r);
  return result;
}

PgStore::Result PgStore::Read(const char* sql) { return Read(sql, Params{}); }

PgStore::Result PgStore::Read(const char* sql, const Params& params) {
  Connected();
  PGresult* r = nullptr;
  bool ok = Execute(sql, params, &r);
  Result result(r);
  if (ok) return result;
  // A read changes nothing, so a connection that turns out dead is made
  // again and the read asked once more (one given up for silence threw).
  if (PQstatus(conn_) == CONNECTION_OK) Fail(r);
  // Reconnects or throws. The second try goes through Run, so a connection that dies again ends in
  // an error and not in a loop.
  Connected();
  return Run(sql, params);
}

PgStore::Result PgStore::Change(const char* sql, const Params& params) {
  Connected();
  constexpr int kAttempts = 20;
  fetched_.clear();
  after_.clear();
  // The change's transaction comes back with it (none when it changed
  // nothing): the sequence's rows by it are this window's own.
  const std::string with_xid = std::string(sql) + ", pg_current_xact_id_if_assigned()::text";
  for (int attempt = 1;; ++attempt) {
    PGresult* r = nullptr;
    bool ok = pooled_ ? InOneTransaction(with_xid.c_str(), params, &r)
                      : Execute(with_xid.c_str(), params, &r, /*change=*/true);
    Result result(r);
    if (ok) {
      const int xid_column = PQnfields(r) - 1;
      if (result.Rows() == 1 && !result.IsNull(0, xid_column)) own_.push_back(result.Int(0, xid_column));
      last_lively_ = std::chrono::steady_clock::now();
      // A store that never looks keeps only its latest (an older one of
      // its own would then count as someone else's: a refresh, never a miss).
      if (own_.size() > 1000) own_.erase(own_.begin(), own_.begin() + 500);
      MustSee();  // the window sees its own change at once
      return result;
    }
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    bool retry = state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0);
    if (!retry || attempt == kAttempts) Fail(r);
    // Rolled back whole by the server: run it again after a short wait
    // that grows, so the requests that collided spread out.
    ++retries_;
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt * 3 + static_cast<int>(retries_ % 7)));
  }
}

void PgStore::Connected() {
  // A server that stopped or restarted, or a backend that was ended, has
  // left its last word on the socket: reading it now shows the connection
  // dead before a request is sent into it.
  for (int i = 0; i < 4 && PQstatus(conn_) == CONNECTION_OK && !broken_; ++i) {
    pollfd p{PQsocket(conn_), POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    if (PQconsumeInput(conn_) == 0) break;
  }
  if (PQstatus(conn_) == CONNECTION_OK && !broken_) return;
  last_attempt_ = std::chrono::steady_clock::now();
  PQreset(conn_);
  if (PQstatus(conn_) != CONNECTION_OK)
    Throw(kStoreInterrupted, "The PostgreSQL server of the store " + where_ + " cannot be reached (" +
                                 FirstLine(PQerrorMessage(conn_)) +
                                 "). Nothing was changed; try again once it is back.");
  SetUpSession();
  changed_ = true;
}

void PgStore::NoAccess() {
  Throw(kNoAccess, "The login " + login_ + " has no role in the store " + where_ +
                       " (any more): its administrator took it away or never gave one. Ask them for one"
                       " (docmanager-demo --store ... --grant " + login_ + " ROLE).");
}

// Unlike most messages of Fail, this one does not promise that nothing was changed: a COMMIT may
// have reached the server although its answer did not come back.
void PgStore::Lost(std::string_view why) {
  Throw(kStoreInterrupted,
        "The connection to the PostgreSQL server of the store " + where_ + " was lost (" + std::string(why) +
            "). The request was not confirmed; once the server is back the window shows what the store holds,"
            " and the next request connects again.");
}

void PgStore::Fail(const pg_result* r) {
  const char* state_field = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  std::string state = state_field ? state_field : "";
  const char* primary_field = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string primary = primary_field ? primary_field : FirstLine(PQerrorMessage(conn_));
  if (PQstatus(conn_) != CONNECTION_OK || state.starts_with("08") || state == "57P01" || state == "57P02" ||
      state == "57P03")
    Lost(primary);
  if (state == "QN001") Throw(kStepRefused, text::WithLocalTimes(primary));
  if (state == "QN002") Throw(kConflict, text::WithLocalTimes(primary));
  if (state == "QN003" || state == "42501") NoAccess();
  if (state == "QN004") Throw(kStoreUnavailable, primary + " It was left untouched.");
  if (state == "55P03") Locked(primary.c_str());
  if (state == "57014" && !blocker_.empty())
    Throw(kStoreInterrupted, "The PostgreSQL server did not finish the request within its time limit (" +
                                 std::to_string(statement_timeout_ms_) + " ms): it was waiting for a row that " +
                                 blocker_ + ". It was cancelled and nothing was changed; try again once the other"
                                 " change is finished.");
  if (state == "57014")
    Throw(kStoreInterrupted, "The PostgreSQL server did not finish the request within its time limit (" +
                                 std::to_string(statement_timeout_ms_) +
                                 " ms), so it was cancelled and nothing was changed. Try again.");
  if (state == "53300")
    Throw(kStoreInterrupted, "The PostgreSQL server has no connection free (too many connections). Nothing was changed.");
  if (state == "22021") Throw(kStepRefused, "The name is not valid text.");
  if (state.starts_with("23")) Throw(kStepRefused, "The store refused the change: " + primary + ".");
  if (state == "53100")
    Throw(kStoreUnavailable, "The disk of the PostgreSQL server of the store " + where_ + " is full. Nothing was changed.");
  Throw(kStoreUnavailable, "The store " + where_ + " failed: " + primary + ". Nothing was changed.");
}

// Begun on construction, rolled back unless committed (and unless the
// connection is gone, which rolled it back already).
class PgStore::Transaction {
 public:
  explicit Transaction(PgStore& store) : store_(store) { store_.Run("BEGIN"); }
  ~Transaction() {
    if (done_ || PQstatus(store_.conn_) != CONNECTION_OK || store_.broken_) return;
    PGresult* r = nullptr;
    try {
      store_.Execute("ROLLBACK", {}, &r);
    } catch (const Error&) {
      // Given up: the server rolls back when the connection goes.
    }
    PQclear(r);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit() {
    store_.Run("COMMIT");
    done_ = true;
  }

 private:
  PgStore& store_;
  bool done_ = false;
};

bool PgStore::InOneTransaction(const char* sql, const Params& params, PGresult** result) {
  Run("BEGIN");
  Run("SELECT set_config('statement_timeout', $1, true), set_config('lock_timeout', $2, true)",
      {std::to_string(statement_timeout_ms_), std::to_string(lock_timeout_ms_)});
  bool ok = Execute(sql, params, result, /*change=*/true);
  if (!ok) {
    // What the statement waited for, and since when, is its error's story.
    auto sent = sent_;
    std::string blocker = blocker_;
    if (PQstatus(conn_) == CONNECTION_OK) {
      PGresult* r = nullptr;
      Execute("ROLLBACK", {}, &r);
      PQclear(r);
    }
    sent_ = sent;
    blocker_ = blocker;
    return false;
  }
  PGresult* committed = nullptr;
  if (Execute("COMMIT", {}, &committed, /*change=*/true)) {
    PQclear(committed);
    return true;
  }
  // The commit failed (a serialization failure is retried): its error is
  // what happened.
  PQclear(*result);
  *result = committed;
  return false;
}

void PgStore::Prepare(const Options& options) {
  // The catalogs say whether this database holds our schema without any
  // right on it (RefuseToCreate looks for anything else).
  Result found = Run(
      "SELECT EXISTS (SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
      "               WHERE n.nspname = $1 AND c.relname = 'meta')",
      {std::string(kPgSchema)});
  if (!found.Bool(0, 0)) {
    RefuseToCreate(options);
    Create(options);
    return;
  }
  PGresult* r = nullptr;
  bool ok = Execute("SELECT application, schema_version FROM docmanager.meta WHERE id = 1", {}, &r);
  Result meta(r);
  if (!ok) {
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    if (state && std::strcmp(state, "42501") == 0) NoAccess();
    Fail(r);
  }
  if (meta.Rows() != 1 || meta.Text(0, 0) != kPgApplication)
    Throw(kStoreUnavailable, "The database " + where_ +
                                 " belongs to another program: its docmanager schema is not a document store. It was left untouched.");
  int64_t version = meta.Int(0, 1);
  if (version > kPgSchemaVersion)
    Throw(kStoreUnavailable, "The store " + where_ + " was made by a newer version (schema " + std::to_string(version) +
                                 "; this one knows up to " + std::to_string(kPgSchemaVersion) +
                                 "). It was left untouched.");
  if (version < 1)
    Throw(kStoreUnavailable, "The store " + where_ + " holds an unknown schema version (" + std::to_string(version) +
                                 "). It was left untouched.");
  if (version < kPgSchemaVersion) Upgrade(version);
}

void PgStore::RefuseToCreate(const Options& options) {
  const std::string how =
      " A steward asks the server's administrator for a database of the store's own (createdb --owner=STEWARD"
      " docmanager) and makes the store in it once: docmanager-demo --store '... dbname=docmanager user=STEWARD'"
      " --create-store (see docs/TEAM.md).";
  Result db = Run(
      "SELECT current_database(), d.datistemplate OR d.datname IN ('postgres', 'template0', 'template1'),"
      " (SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
      "  WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f', 'S') AND n.nspname NOT IN ('pg_catalog', 'information_schema')"
      "  AND n.nspname NOT LIKE 'pg\\_toast%' AND n.nspname NOT LIKE 'pg\\_temp%')"
      " + (SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
      "    WHERE n.nspname NOT IN ('pg_catalog', 'information_schema'))"
      " + (SELECT count(*) FROM pg_namespace n WHERE n.nspname NOT IN ('pg_catalog', 'information_schema', 'public')"
      "    AND n.nspname NOT LIKE 'pg\\_%')"
      " FROM pg_database d WHERE d.datname = current_database()");
  const std::string name = db.Text(0, 0);
  if (db.Bool(0, 1))
    Throw(kStoreUnavailable, "The database " + name +
                                 " is one the server keeps for its own maintenance: a document store is never made"
                                 " there. It was left untouched." + how);
  if (db.Int(0, 2) > 0)
    Throw(kStoreUnavailable, "The database " + where_ +
                                 " belongs to another program: it holds tables or functions but no document store."
                                 " It was left untouched." + how);
  if (!options.create_store)
    Throw(kStoreUnavailable, "The database " + where_ + " holds no document store. It was left untouched." + how);
}

// Brings an older store to kPgSchemaVersion in one transaction, so a failed step leaves the old
// version intact.
void PgStore::Upgrade(int64_t version) {
  // Only the administrator changes the schema; anyone else is told whom
  // to ask rather than failing halfway.
  Result admin = Run(
      "SELECT pg_has_role(session_user, n.nspowner, 'USAGE'), r.rolname FROM pg_namespace n"
      " JOIN pg_roles r ON r.oid = n.nspowner WHERE n.nspname = $1",
      {std::string(kPgSchema)});
  if (admin.Rows() != 1 || !admin.Bool(0, 0))
    Throw(kStoreUnavailable, "The store " + where_ + " has schema version " + std::to_string(version) +
                                 " and must be brought up to version " + std::to_string(kPgSchemaVersion) +
                                 " by its administrator: open it once as the login " +
                                 (admin.Rows() ? admin.Text(0, 1) : std::string("that owns it")) +
                                 " (or one of that role's members). It was left untouched.");
  // Opened before the lock is taken, because the lock belongs to the transaction and is released
  // when that ends.
  Transaction transaction(*this);
  Run(kSchemaLock);
  // Another demo may have migrated it while this one waited for the lock.
  int64_t now = Run("SELECT schema_version FROM docmanager.meta WHERE id = 1 FOR UPDATE").Int(0, 0);
  // The version is read again under the lock, and the one passed in served only for the message.
  // If another session has finished the upgrade, there is nothing to do but commit.
  if (now < kPgSchemaVersion) Migrate(now);
  transaction.Commit();
}

// Needs an open transaction that holds the schema lock; Create and Upgrade provide both. From 0,
// steps 0 and 1 run and the version goes from 1 to 2; from 1, only step 1 runs.
void PgStore::Migrate(int64_t from) {
  if (from < 2) PrepareOwner();
  for (int64_t v = from; v < kPgSchemaVersion; ++v) {
    // PQexec takes a script of several statements, which PQexecParams refuses. It returns the
    // result of the last one, and the test below wants COMMAND_OK, so a script must not end in a
    // query that returns rows.
    PGresult* r = PQexec(conn_, kPgMigrations[v]);
    Result step(r);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
      if (state && std::strcmp(state, "42501") == 0)
        Throw(kStoreUnavailable,
              "The login " + login_ + " may not " + (v == 0 ? "create the document store in " : "upgrade the store ") +
                  where_ + " (" + FirstLine(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)) +
                  "). Its administrator opens it first, as the owner of the database. It was left untouched.");
      Fail(r);
    }
    // These rows go in between steps 0 and 1, so they must fit the tables as version 1 has them.
    // Seed later updates the workgroup row made here.
    if (v == 0) {
      Run("INSERT INTO docmanager.meta (id, application, schema_version) VALUES (1, $1, 1)",
          {std::string(kPgApplication)});
      Run("INSERT INTO docmanager.workgroup (id, name) VALUES (1, 'Workgroup')");
      // Whoever creates the store is its administrator and first author.
      Run("INSERT INTO docmanager.roles (login, role) VALUES (session_user, 'author')");
    }
  }
  Run("UPDATE docmanager.meta SET schema_version = $1 WHERE id = 1", {std::to_string(kPgSchemaVersion)});
}

// The prefix has 17 bytes, so database names of up to 46 bytes are used as they are. A longer one
// gives 17 + 32 = 49 bytes. PostgreSQL would otherwise cut the name itself, and two long names
// could end up as the same role.
std::string PgStore::OwnerRoleName() {
  // One role per database, as roles are the cluster's: names over
  // PostgreSQL's 63 bytes are shortened to a digest.
  return Run(
             "SELECT CASE WHEN octet_length($1 || current_database()) <= 63 THEN $1 || current_database()"
             " ELSE $1 || md5(current_database()) END",
             {"docmanager_owner_"})
      .Text(0, 0);
}

// Makes sure the owner role exists, is harmless by the test below and has the login as a member.
// Must run inside the migration's transaction, both for the rollback and for the setting made at
// the end.
void PgStore::PrepareOwner() {
  const std::string owner = OwnerRoleName();
  const std::string ident = Identifier(owner);
  const std::string me = Identifier(login_);
  const std::string todo = " Ask a superuser of the server to run, once:  CREATE ROLE " + ident + " NOLOGIN; GRANT " +
                           ident + " TO " + me + ";  then open the store again as " + login_ +
                           ". It was left untouched.";
  // A role of that name made beforehand is taken only if it can do no more
  // than a new NOLOGIN role: the functions would run with all its rights.
  Result found = Run(
      "SELECT rolcanlogin OR rolsuper OR rolcreaterole OR rolcreatedb OR rolreplication OR rolbypassrls"
      " OR EXISTS (SELECT 1 FROM pg_auth_members m WHERE m.member = r.oid),"
      " pg_has_role(session_user, r.oid, 'USAGE') FROM pg_roles r WHERE rolname = $1",
      {owner});
  // Comes before the GRANT, so a role that fails the test is refused without the login becoming
  // its member.
  if (found.Rows() == 1 && found.Bool(0, 0))
    Throw(kStoreUnavailable, "The role " + owner + " that is to own the store " + where_ +
                                 " may log in or holds rights beyond the store (superuser, CREATEROLE, CREATEDB,"
                                 " REPLICATION, BYPASSRLS, or another role's rights): the store's functions would run"
                                 " with them. Drop it (DROP ROLE " + ident +
                                 ") or take those rights away, and open the store again. It was left untouched.");
  // Runs one statement and turns a missing right into instructions for a superuser. Other errors
  // go to Fail. Both ways throw, and the caller's transaction rolls back.
  auto attempt = [&](const std::string& sql, const char* failed) {
    PGresult* r = nullptr;
    bool ok = Execute(sql.c_str(), {}, &r);
    Result result(r);
    if (ok) return;
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    if (state && std::strcmp(state, "42501") == 0)
      Throw(kStoreUnavailable, "The store " + where_ + " keeps its tables and functions under a role of its own, " + owner +
                                   ", and the login " +
                                   login_ + " may not " + failed + "." + todo);
    Fail(r);
  };
  // Identifiers are quoted by libpq; these statements take no parameters.
  if (found.Rows() == 0) attempt("CREATE ROLE " + ident + " NOLOGIN", "create it");
  // The row count is tested first: a role created just now has no row in found, so its second
  // column could not be read.
  if (found.Rows() == 0 || !found.Bool(0, 1)) attempt("GRANT " + ident + " TO " + me, "become its member");
  // The final true limits the setting to the current transaction. Outside one it would be gone as
  // soon as this statement ended.
  Run("SELECT set_config('docmanager.owner', $1, true)", {owner});
}

void PgStore::Create(const Options& options) {
  // Demos started together on a new database: one creates, the others
  // wait for the lock and then find the store made.
  Transaction transaction(*this);
  Run(kSchemaLock);
  // Asked again under the lock, since the answer Prepare got may be out of date by now.
  Result again = Run(
      "SELECT EXISTS (SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
      "               WHERE n.nspname = $1 AND c.relname = 'meta')",
      {std::string(kPgSchema)});
  if (again.Bool(0, 0)) {
    // Committed first to release the lock and end the transaction, as Prepare may go on to
    // Upgrade, which begins its own. Prepare now finds the meta table and does not come back here.
    transaction.Commit();
    Prepare(options);
    return;
  }
  Migrate(0);
  // Seeding shares the transaction with the creation, so no other session sees a half-filled
  // store, and the sessions that waited do not seed again.
  if (options.seed) Seed();
  transaction.Commit();
}

// Fills a new store with the sample. Types and cases go in before documents, which refer to cases,
// and each set before its own documents.
void PgStore::Seed() {
  const text::Sample& sample = text::SampleWorkgroup();
  Run("UPDATE docmanager.workgroup SET name = $1 WHERE id = 1", {sample.workgroup});
  int position = 1;
  for (const auto& t : sample.types)
    Run("INSERT INTO docmanager.diagram_types (position, name, sheet_size) VALUES ($1, $2, $3)",
        {std::to_string(position++), t.name, t.sheet_size});
  for (const auto& c : sample.cases)
    Run("INSERT INTO docmanager.process_cases (id, name) VALUES ($1, $2)", {std::to_string(c.id), c.name});
  for (const auto& set : sample.sets) {
    // A set without a name gets no row: set_id stays NULL and its documents belong to no set.
    std::optional<std::string> set_id;
    if (!set.name.empty()) {
      // currval repeats the number nextval has just given this session, so the id and the
      // reference match. A sequence value of 7 gives S-7 for a set and D-1007 for a document.
      Result r = Run(
          "INSERT INTO docmanager.document_sets (id, server_ref, name)"
          " VALUES (nextval('docmanager.set_ids'), 'S-' || currval('docmanager.set_ids'), $1) RETURNING id",
          {set.name});
      set_id = r.Text(0, 0);
    }
    for (const auto& d : set.documents)
      Run("INSERT INTO docmanager.documents (id, server_ref, set_id, name, revision, status, diagram_class,"
          " sheet_size, sheet_height, sheet_width, case_id, read_only)"
          " VALUES (nextval('docmanager.document_ids'), 'D-' || (1000 + currval('docmanager.document_ids')),"
          " $1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
          {set_id, d.name, d.revision, std::to_string(d.status), d.diagram_class, d.sheet_size, Number(d.sheet_height),
           Number(d.sheet_width), d.case_id < 0 ? std::nullopt : std::optional(std::to_string(d.case_id)),
           d.read_only ? "true" : "false"});
  }
  Run("INSERT INTO docmanager.history (action, server_ref, detail) VALUES ('Create store', '', 'sample workgroup')");
}

Role PgStore::LoginRole() {
  if (role_) return *role_;
  Result r = Read("SELECT docmanager.caller_role()");
  if (r.IsNull(0, 0)) NoAccess();
  auto role = ParseRole(r.Text(0, 0));
  if (!role) Refuse("The login " + login_ + " has a role this demo does not know: " + r.Text(0, 0) + ".");
  // Until the sequence says roles changed (Look, ChangesSince).
  if (seen_ >= 0) role_ = role;
  return *role;
}

namespace {
// The entry points a team login may call; the rest are their helpers.
constexpr const char* kEntryPoints =
    "docmanager.caller_role(), docmanager.create_set(text, text), docmanager.rename_set(text, bigint, text),"
    " docmanager.delete_set(text, bigint), docmanager.create_document(text, text, text, text, double precision,"
    " double precision, int, text), docmanager.rename_document(text, bigint, text),"
    " docmanager.delete_documents(text[], bigint[]), docmanager.change_status(text, text[], bigint[]),"
    " docmanager.record(text, text[]), docmanager.change_position(),"
    " docmanager.change_state(bigint, text, bigint[]), docmanager.changes_since(bigint, text, int)";
constexpr const char* kReadable =
    "docmanager.meta, docmanager.workgroup, docmanager.diagram_types, docmanager.process_cases,"
    " docmanager.document_sets, docmanager.documents, docmanager.history, docmanager.change_horizon,"
    " docmanager.changes";
// Grants and revokes are made as the store's own role, which may give
// CONNECT on the database: what it gave, it takes back.
constexpr const char* kAsOwner =
    "SELECT set_config('role', r.rolname, true) FROM pg_namespace n JOIN pg_roles r ON r.oid = n.nspowner"
    " WHERE n.nspname = 'docmanager'";
constexpr const char* kAdministrator =
    "SELECT pg_has_role(session_user, n.nspowner, 'USAGE'), r.rolname FROM pg_namespace n"
    " JOIN pg_roles r ON r.oid = n.nspowner WHERE n.nspname = 'docmanager'";
constexpr const char* kOwnerMayGrantConnect =
    "SELECT has_database_privilege(n.nspowner, current_database(), 'CONNECT WITH GRANT OPTION'), current_database(),"
    " (SELECT r.rolname FROM pg_database d JOIN pg_roles r ON r.oid = d.datdba WHERE d.datname = current_database())"
    " FROM pg_namespace n WHERE n.nspname = 'docmanager'";
}  // namespace

// Wraps a name in double quotes and doubles those inside, so a"b becomes "a""b". It is needed
// where SQL takes no parameters. libpq uses the connection's encoding and returns null for text
// not valid in it.
std::string PgStore::Identifier(const std::string& name) {
  char* quoted = PQescapeIdentifier(conn_, name.data(), name.size());
  if (!quoted) Refuse("The login name " + name + " is not valid.");
  std::string out = quoted;
  PQfreemem(quoted);
  return out;
}

void PgStore::RequireAdministrator() {
  Result admin = Run(kAdministrator);
  if (admin.Rows() != 1 || !admin.Bool(0, 0))
    Refuse("Only the store's administrator (a member of its role " + (admin.Rows() ? admin.Text(0, 1) : std::string()) +
           ") gives and takes roles; the login " + login_ + " is not.");
}

void PgStore::Grant(std::string_view login, Role role) {
  role_.reset();
  Connected();
  RequireAdministrator();
  std::string who(login);
  if (who.empty()) Refuse("Name the login to grant a role to.");
  if (Run("SELECT 1 FROM pg_roles WHERE rolname = $1 AND rolcanlogin", {who}).Rows() == 0)
    Refuse("There is no login " + who + " on this server: create it first (createuser " + who + ").");
  const std::string ident = Identifier(who);
  Result may = Run(kOwnerMayGrantConnect);
  if (may.Rows() != 1 || !may.Bool(0, 0))
    Refuse("The store's role may not give logins the right to connect to the database " + may.Text(0, 1) +
           ". Its owner, " + may.Text(0, 2) + ", opens the store once as the administrator to set that up.");
  Transaction transaction(*this);
  Run(kAsOwner);
  Run("INSERT INTO docmanager.roles (login, role) VALUES ($1, $2) ON CONFLICT (login) DO UPDATE SET role = EXCLUDED.role",
      {who, std::string(RoleName(role))});
  Run(("GRANT CONNECT ON DATABASE " + Identifier(may.Text(0, 1)) + " TO " + ident).c_str());
  // The identifier is quoted by libpq; grants take no parameters.
  Run(("GRANT USAGE ON SCHEMA docmanager TO " + ident).c_str());
  Run(("GRANT SELECT ON " + std::string(kReadable) + " TO " + ident).c_str());
  Run(("GRANT EXECUTE ON FUNCTION " + std::string(kEntryPoints) + " TO " + ident).c_str());
  Run("INSERT INTO docmanager.history (action, server_ref, detail) VALUES ('Grant', '', $1)",
      {who + " " + std::string(RoleName(role))});
  transaction.Commit();
}

void PgStore::Revoke(std::string_view login) {
  role_.reset();
  Connected();
  RequireAdministrator();
  std::string who(login);
  const std::string ident = Identifier(who);
  Transaction transaction(*this);
  Run(kAsOwner);
  if (Run("DELETE FROM docmanager.roles WHERE login = $1 RETURNING 1", {who}).Rows() == 0)
    Refuse("The login " + who + " has no role in this store.");
  if (Run("SELECT 1 FROM pg_roles WHERE rolname = $1", {who}).Rows() > 0) {
    Run(("REVOKE CONNECT ON DATABASE " + Identifier(Run("SELECT current_database()").Text(0, 0)) + " FROM " + ident)
            .c_str());
    Run(("REVOKE ALL ON " + std::string(kReadable) + " FROM " + ident).c_str());
    Run(("REVOKE ALL ON FUNCTION " + std::string(kEntryPoints) + " FROM " + ident).c_str());
    Run(("REVOKE ALL ON SCHEMA docmanager FROM " + ident).c_str());
  }
  Run("INSERT INTO docmanager.history (action, server_ref, detail) VALUES ('Revoke', '', $1)", {who});
  transaction.Commit();
}

int PgStore::NoticeSocket() { return PQstatus(conn_) == CONNECTION_OK && !broken_ ? PQsocket(conn_) : -1; }

bool PgStore::ConsumeChanges() {
  if (PQstatus(conn_) != CONNECTION_OK || broken_) {
    auto now = std::chrono::steady_clock::now();
    if (now - last_attempt_ < std::chrono::seconds(2)) return false;
    last_attempt_ = now;
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) return false;
    try {
      SetUpSession();
    } catch (const Error&) {
      return false;
    }
    changed_ = false;
    return true;  // what changed while it was away is not known
  }
  bool changed = std::exchange(changed_, false);
  // Notices are not listened to (whatever a login sends on the channel
  // reaches nobody); what the server sent unasked is read off the socket,
  // so a host waiting on it is not woken again. The sequence is looked at
  // on the host's timer, at most every kPollMs.
  if (PQconsumeInput(conn_) != 0)
    while (PGnotify* n = PQnotifies(conn_)) PQfreemem(n);
  auto now = std::chrono::steady_clock::now();
  const bool quiet = now - last_lively_ > std::chrono::milliseconds(kQuietAfterMs);
  if (now - last_look_ < std::chrono::milliseconds(quiet ? kQuietPollMs : kPollMs)) return changed;
  last_look_ = now;
  if (Look()) {
    last_lively_ = now;
    return true;
  }
  return changed;
}

bool PgStore::Look() {
  ++sequence_reads_;
  PGresult* r = nullptr;
  std::string own = "{";
  for (int64_t x : own_) own += (own.size() > 1 ? "," : "") + std::to_string(x);
  own += "}";
  bool ok = Execute("SELECT pos, snapshot, forgotten, others, roles FROM docmanager.change_state($1, $2, $3)",
                    {std::to_string(seen_),
                     seen_snapshot_.empty() ? std::nullopt : std::optional(seen_snapshot_), own},
                    &r);
  Result state(r);
  // A store of an older schema has no sequence: it always counts as
  // changed. A login whose role was taken may not read it: the host's
  // next read tells it so.
  if (!ok || state.Rows() != 1) {
    role_.reset();
    return true;
  }
  const bool forgotten = seen_ < 0 || state.Bool(0, 2);
  if (forgotten || state.Bool(0, 4)) role_.reset();
  // Only changes by transactions not this window's own count. Those are
  // all before the snapshot now kept, so none is a candidate again.
  const bool changed = forgotten || state.Bool(0, 3);
  seen_ = state.Int(0, 0);
  seen_snapshot_ = state.Text(0, 1);
  own_.clear();
  return changed;
}

void PgStore::KeepSnapshot(int64_t position, std::string snapshot) {
  snapshots_.try_emplace(position, std::move(snapshot));
  while (snapshots_.size() > 32) snapshots_.erase(snapshots_.begin());
}

int64_t PgStore::ChangePosition() {
  Result r = ReadLatest("SELECT docmanager.change_position(), pg_current_snapshot()::text",
                        "SELECT docmanager.change_position(), pg_current_snapshot()::text,"
                        " pg_current_wal_insert_lsn()::text",
                        2, {});
  const int64_t position = r.Int(0, 0);
  KeepSnapshot(position, r.Text(0, 1));
  return position;
}

StoreChanges PgStore::ChangesSince(int64_t position) {
  // The state, the changes and the rows they name in one statement, so one
  // snapshot: the position it gives is one before every change it did not
  // see, and the rows are as of that position.
  constexpr int64_t kMost = 5000;
  fetched_.clear();
  after_.clear();
  auto kept = snapshots_.find(position);
  Result r = ReadLatest("SELECT * FROM docmanager.changes_since($1, $2, $3)",
                        "SELECT *, pg_current_wal_insert_lsn()::text FROM docmanager.changes_since($1, $2, $3)", 23,
                        {std::to_string(position), kept == snapshots_.end() ? std::nullopt : std::optional(kept->second),
                         std::to_string(kMost)});
  StoreChanges out;
  if (r.Rows() == 0) return out;
  out.position = r.Int(0, 16);
  KeepSnapshot(out.position, r.Text(0, 17));
  if (position < 0 || r.Bool(0, 18) || r.Int(0, 19) > kMost) return out;
  std::set<std::string> documents, sets;
  for (int i = 0; i < r.Rows() && !r.IsNull(i, 20); ++i) {
    const std::string_view kind = r.View(i, 20);
    if (kind == "document") {
      std::string ref = r.Text(i, 21);
      std::optional<DocumentRow> row;
      if (!r.IsNull(i, 0)) {
        row = DocumentAt(r, i);
        after_[{row->set_ref, row->name}] = r.IsNull(i, 22) ? std::nullopt : std::optional(r.Text(i, 22));
      }
      fetched_.insert_or_assign(ref, std::move(row));
      documents.insert(std::move(ref));
    } else if (kind == "set") {
      sets.insert(r.Text(i, 21));
    } else if (kind == "role") {
      out.roles = true;
      role_.reset();
    } else {
      // The workgroup, its types or cases: read it all.
      fetched_.clear();
      after_.clear();
      role_.reset();
      StoreChanges whole;
      whole.position = out.position;
      return whole;
    }
  }
  out.documents.assign(documents.begin(), documents.end());
  out.sets.assign(sets.begin(), sets.end());
  out.complete = true;
  return out;
}

std::string PgStore::WorkgroupName() {
  Result r = ReadRows("SELECT name FROM docmanager.workgroup WHERE id = 1");
  return r.Rows() ? r.Text(0, 0) : std::string();
}

std::vector<DocumentSetRow> PgStore::DocumentSets() {
  Result r = ReadRows(
      "SELECT server_ref, name, client_id, version, changed_by, changed_at FROM docmanager.document_sets"
      " ORDER BY lower(name), id");
  std::vector<DocumentSetRow> out;
  out.reserve(static_cast<size_t>(r.Rows()));
  for (int i = 0; i < r.Rows(); ++i)
    out.push_back({r.Text(i, 0), r.Text(i, 1), r.Text(i, 2), r.Int(i, 3), r.Text(i, 4), r.Text(i, 5)});
  return out;
}

namespace {
// DocumentAt reads these columns by position, so both must change together. The left joins keep
// documents that have no set or no case. The text ends in a space because callers append their
// WHERE or ORDER BY directly.
constexpr const char* kDocumentColumns =
    "SELECT d.server_ref, coalesce(s.server_ref, ''), d.name, d.revision, d.status, d.diagram_class,"
    " d.sheet_size, d.sheet_height, d.sheet_width, d.case_id, coalesce(c.name, ''), d.read_only, d.client_id,"
    " d.version, d.changed_by, d.changed_at"
    " FROM docmanager.documents d LEFT JOIN docmanager.document_sets s ON s.id = d.set_id"
    " LEFT JOIN docmanager.process_cases c ON c.id = d.case_id ";
}  // namespace

// The one map of a document's columns (kDocumentColumns) onto its fields.
DocumentView PgStore::DocumentAt(const Result& r, int i) {
  DocumentView v;
  v.server_ref = r.View(i, 0);
  v.set_ref = r.View(i, 1);
  v.name = r.View(i, 2);
  v.revision = r.View(i, 3);
  v.status = static_cast<int32_t>(r.Int(i, 4));
  v.diagram_class = r.View(i, 5);
  v.sheet_size = r.View(i, 6);
  v.sheet_height = r.Double(i, 7);
  v.sheet_width = r.Double(i, 8);
  v.case_id = r.IsNull(i, 9) ? -1 : static_cast<int32_t>(r.Int(i, 9));
  v.case_name = r.View(i, 10);
  v.read_only = r.Bool(i, 11);
  v.client_id = r.View(i, 12);
  v.version = r.Int(i, 13);
  v.changed_by = r.View(i, 14);
  v.changed_at = r.View(i, 15);
  return v;
}

std::vector<DocumentRow> PgStore::Documents() {
  Result r = ReadRows((std::string(kDocumentColumns) + "ORDER BY coalesce(d.set_id, 0), lower(d.name), d.id").c_str());
  std::vector<DocumentRow> out;
  out.reserve(static_cast<size_t>(r.Rows()));
  for (int i = 0; i < r.Rows(); ++i) out.emplace_back(DocumentAt(r, i));
  return out;
}

void PgStore::ForEachDocument(const std::function<void(const DocumentView&)>& each, int64_t limit) {
  // One statement is one snapshot of the store.
  Result r = ReadRows((std::string(kDocumentColumns) + "ORDER BY coalesce(d.set_id, 0), lower(d.name), d.id LIMIT $1").c_str(),
                  {limit < 0 ? std::nullopt : std::optional(std::to_string(limit))});
  for (int i = 0; i < r.Rows(); ++i) each(DocumentAt(r, i));
}

std::unique_ptr<DemoStore> PgStore::OpenReader() {
  // The same limits; it only reads a store that is there.
  Options options;
  options.seed = false;
  options.create_store = false;
  options.statement_timeout_ms = statement_timeout_ms_;
  options.lock_timeout_ms = lock_timeout_ms_;
  options.request_deadline_ms = deadline_ms_;
  return Open(where_, options);
}

std::optional<DocumentRow> PgStore::FindDocument(std::string_view server_ref) {
  Result r = ReadRows((std::string(kDocumentColumns) + "WHERE d.server_ref = $1").c_str(), {std::string(server_ref)});
  if (r.Rows() == 0) return std::nullopt;
  return DocumentRow(DocumentAt(r, 0));
}

std::vector<std::optional<DocumentRow>> PgStore::FindDocuments(const std::vector<std::string>& server_refs) {
  std::vector<std::optional<DocumentRow>> out(server_refs.size());
  if (server_refs.empty()) return out;
  // The rows the last ChangesSince named were read with it.
  if (!fetched_.empty() && std::all_of(server_refs.begin(), server_refs.end(),
                                       [&](const std::string& ref) { return fetched_.count(ref) != 0; })) {
    for (size_t i = 0; i < server_refs.size(); ++i) out[i] = fetched_[server_refs[i]];
    fetched_.clear();
    return out;
  }
  fetched_.clear();
  after_.clear();
  Result r = ReadRows((std::string(kDocumentColumns) + "WHERE d.server_ref = ANY ($1::text[])").c_str(),
                  {TextArray(server_refs)});
  std::vector<DocumentRow> rows;
  rows.reserve(static_cast<size_t>(r.Rows()));
  std::unordered_map<std::string_view, size_t> row_of;
  row_of.reserve(static_cast<size_t>(r.Rows()));
  for (int i = 0; i < r.Rows(); ++i) rows.emplace_back(DocumentAt(r, i));
  for (size_t i = 0; i < rows.size(); ++i) row_of.emplace(rows[i].server_ref, i);
  for (size_t i = 0; i < server_refs.size(); ++i)
    if (auto found = row_of.find(server_refs[i]); found != row_of.end()) out[i] = rows[found->second];
  return out;
}

std::optional<std::string> PgStore::DocumentAfter(std::string_view set_ref, std::string_view name) {
  if (auto known = after_.find({std::string(set_ref), std::string(name)}); known != after_.end()) {
    std::optional<std::string> next = std::move(known->second);
    after_.erase(known);
    return next;
  }
  // The terms of the unique index on names, so the search is one step of it.
  Result r = ReadRows(
      "SELECT server_ref FROM docmanager.documents WHERE coalesce(set_id, 0) ="
      " CASE WHEN $1 = '' THEN 0 ELSE (SELECT id FROM docmanager.document_sets WHERE server_ref = $1) END"
      " AND lower(name) > lower($2) ORDER BY lower(name), id LIMIT 1",
      {std::string(set_ref), std::string(name)});
  if (r.Rows() == 0) return std::nullopt;
  return r.Text(0, 0);
}

std::vector<DiagramType> PgStore::DiagramTypes() {
  Result r = ReadRows("SELECT name, sheet_size FROM docmanager.diagram_types ORDER BY position");
  std::vector<DiagramType> out;
  for (int i = 0; i < r.Rows(); ++i) out.push_back({r.Text(i, 0), r.Text(i, 1)});
  return out;
}

std::vector<ProcessCase> PgStore::ProcessCases() {
  Result r = ReadRows("SELECT id, name FROM docmanager.process_cases ORDER BY id");
  std::vector<ProcessCase> out;
  for (int i = 0; i < r.Rows(); ++i) out.push_back({static_cast<int32_t>(r.Int(i, 0)), r.Text(i, 1)});
  return out;
}

std::vector<HistoryRow> PgStore::History() {
  Result r = Read("SELECT action, server_ref, detail, login, at FROM docmanager.history ORDER BY id");
  std::vector<HistoryRow> out;
  for (int i = 0; i < r.Rows(); ++i) out.push_back({r.Text(i, 0), r.Text(i, 1), r.Text(i, 2), r.Text(i, 3), r.Text(i, 4)});
  return out;
}

// The server checks everything again; checking the name here first only
// spares a round trip and gives the same words for text the server could
// not even take (bytes that are not UTF-8).
std::string PgStore::CreateDocumentSet(std::string_view name, std::string_view client_id) {
  if (auto why = RefuseName(name)) Refuse(*why);
  if (auto why = RefuseClientId(client_id)) Refuse(*why);
  return Change("SELECT docmanager.create_set($1, $2)", {std::string(name), std::string(client_id)}).Text(0, 0);
}

std::string PgStore::CreateDocument(const NewDocument& doc) {
  if (auto why = RefuseName(doc.name)) Refuse(*why);
  if (auto why = RefuseSheetSize(doc.sheet_size)) Refuse(*why);
  if (auto why = RefuseClientId(doc.client_id)) Refuse(*why);
  return Change("SELECT docmanager.create_document($1, $2, $3, $4, $5, $6, $7, $8)",
                {doc.set_ref, doc.name, doc.diagram_class, doc.sheet_size, Number(doc.sheet_height),
                 Number(doc.sheet_width), doc.case_id < 0 ? std::nullopt : std::optional(std::to_string(doc.case_id)),
                 doc.client_id})
      .Text(0, 0);
}

// The version the caller holds goes along with the reference. If the server answers with QN002,
// Fail reports it as kConflict, and the caller has to reload before trying again.
void PgStore::RenameDocumentSet(const Target& set, std::string_view name) {
  if (auto why = RefuseName(name)) Refuse(*why);
  Change("SELECT docmanager.rename_set($1, $2, $3)", {set.ref, std::to_string(set.version), std::string(name)});
}

void PgStore::DeleteDocumentSet(const Target& set) {
  Change("SELECT docmanager.delete_set($1, $2)", {set.ref, std::to_string(set.version)});
}

void PgStore::RenameDocument(const Target& doc, std::string_view name) {
  if (auto why = RefuseName(name)) Refuse(*why);
  Change("SELECT docmanager.rename_document($1, $2, $3)", {doc.ref, std::to_string(doc.version), std::string(name)});
}

void PgStore::DeleteDocuments(const Targets& docs) {
  if (docs.empty()) Refuse("No document is selected.");
  if (docs.size() > kMaxRequestRows) Refuse(text::TooManyRows());
  Change("SELECT docmanager.delete_documents($1, $2)", {Refs(docs), Versions(docs)});
}

void PgStore::ChangeStatus(StatusStep step, const Targets& docs) {
  if (docs.empty()) Refuse("No document is selected.");
  if (docs.size() > kMaxRequestRows) Refuse(text::TooManyRows());
  Change("SELECT docmanager.change_status($1, $2, $3)", {std::string(StepName(step)), Refs(docs), Versions(docs)});
}

void PgStore::Record(std::string_view action, const std::vector<std::string>& server_refs) {
  if (server_refs.empty()) Refuse("No document is selected.");
  if (server_refs.size() > kMaxRequestRows) Refuse(text::TooManyRows());
  Change("SELECT docmanager.record($1, $2)", {std::string(action), TextArray(server_refs)});
}

}  // namespace qn::demo
