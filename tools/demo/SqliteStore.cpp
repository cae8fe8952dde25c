#include "tools/demo/SqliteStore.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_set>
#include <utility>

#include "platform/Error.h"
#include "tools/demo/StoreText.h"

// The moment of a change, as every row and history entry stores it.
namespace {
// The session's limit on the size of a file it writes (ulimit -f), if any.
rlim_t FileSizeLimit() {
  rlimit limit{};
  return getrlimit(RLIMIT_FSIZE, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
}
bool FileSizeLimited() { return FileSizeLimit() != RLIM_INFINITY; }

// The processes that hold a write lock on the file at path (SQLite's locks
// are the system's advisory record locks, which /proc/locks lists), each as
// "name (process N)". The file's own process is named as such. Empty when
// none is seen (another machine's, over a network file system).
std::string LockHolders(const std::vector<std::string>& paths) {
  std::set<std::pair<std::string, ino_t>> files;
  for (const auto& p : paths) {
    struct stat st {};
    if (stat(p.c_str(), &st) != 0) continue;
    char dev[32];
    std::snprintf(dev, sizeof dev, "%02x:%02x", major(st.st_dev), minor(st.st_dev));
    files.emplace(dev, st.st_ino);
  }
  std::ifstream locks("/proc/locks");
  std::set<long> pids;
  std::string line;
  while (std::getline(locks, line)) {
    // "1: POSIX  ADVISORY  WRITE 4242 08:01:1234 120 120"; waiters have "->".
    if (line.find("->") != std::string::npos) continue;
    std::istringstream in(line);
    std::string number, kind, advisory, mode, where;
    long pid = 0;
    if (!(in >> number >> kind >> advisory >> mode >> pid >> where) || mode != "WRITE" || pid <= 0) continue;
    size_t colon = where.rfind(':');
    if (colon == std::string::npos) continue;
    std::string dev = where.substr(0, colon);
    ino_t ino = static_cast<ino_t>(std::strtoull(where.c_str() + colon + 1, nullptr, 10));
    if (files.count({dev, ino})) pids.insert(pid);
  }
  std::string out;
  for (long pid : pids) {
    std::string name;
    std::ifstream(("/proc/" + std::to_string(pid) + "/comm").c_str()) >> name;
    if (!out.empty()) out += ", ";
    if (pid == getpid())
      out += "another connection of this program (process " + std::to_string(pid) + ")";
    else
      out += (name.empty() ? std::string("a program") : name) + " (process " + std::to_string(pid) + ")";
  }
  return out;
}
}  // namespace

#define STAMP_NOW "strftime('%Y-%m-%dT%H:%M:%SZ', 'now')"

namespace qn::demo {

using text::Quoted;
using text::Refuse;

namespace {

// Version 1: the first schema. Later versions append their steps to
// kMigrations; a store is brought up one step at a time.
constexpr const char* kSchemaV1 = R"sql(
CREATE TABLE workgroup (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  name TEXT NOT NULL
);
CREATE TABLE diagram_types (
  position INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  sheet_size TEXT NOT NULL DEFAULT ''
);
CREATE TABLE process_cases (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL
);
CREATE TABLE document_sets (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  server_ref TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  client_id TEXT NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX document_set_names ON document_sets (name COLLATE NOCASE);
CREATE TABLE documents (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  server_ref TEXT NOT NULL UNIQUE,
  set_id INTEGER REFERENCES document_sets (id),
  name TEXT NOT NULL,
  revision TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL CHECK (status BETWEEN 1 AND 4),
  diagram_class TEXT NOT NULL,
  sheet_size TEXT NOT NULL,
  sheet_height REAL NOT NULL DEFAULT 0,
  sheet_width REAL NOT NULL DEFAULT 0,
  case_id INTEGER REFERENCES process_cases (id),
  read_only INTEGER NOT NULL DEFAULT 0,
  client_id TEXT NOT NULL DEFAULT ''
);
CREATE UNIQUE INDEX document_names ON documents (ifnull(set_id, 0), name COLLATE NOCASE);
CREATE TABLE history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  action TEXT NOT NULL,
  server_ref TEXT NOT NULL,
  detail TEXT NOT NULL DEFAULT '',
  role TEXT NOT NULL DEFAULT ''
);
)sql";


// Version 2: row versions, and who changed each row last and when.
constexpr const char* kSchemaV2 = R"sql(
ALTER TABLE documents ADD COLUMN version INTEGER NOT NULL DEFAULT 1;
ALTER TABLE documents ADD COLUMN changed_by TEXT NOT NULL DEFAULT '';
ALTER TABLE documents ADD COLUMN changed_at TEXT NOT NULL DEFAULT '';
ALTER TABLE document_sets ADD COLUMN version INTEGER NOT NULL DEFAULT 1;
ALTER TABLE document_sets ADD COLUMN changed_by TEXT NOT NULL DEFAULT '';
ALTER TABLE document_sets ADD COLUMN changed_at TEXT NOT NULL DEFAULT '';
)sql";

// Version 3: the change sequence, written by triggers alone; the key that
// decides clashing names (NameKey: full Unicode lowercase, as on
// PostgreSQL), kept by the store beside each name (Migrate fills it and
// then makes it unique); the history found by row.
constexpr const char* kSchemaV3 = R"sql(
ALTER TABLE documents ADD COLUMN name_key TEXT;
ALTER TABLE document_sets ADD COLUMN name_key TEXT;
CREATE INDEX history_of_row ON history (server_ref);
CREATE TABLE changes (
  pos INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  ref TEXT NOT NULL
);
CREATE TRIGGER documents_added AFTER INSERT ON documents WHEN NEW.server_ref <> ''
  BEGIN INSERT INTO changes (kind, ref) VALUES ('document', NEW.server_ref); END;
CREATE TRIGGER documents_changed AFTER UPDATE ON documents WHEN NEW.server_ref <> ''
  BEGIN INSERT INTO changes (kind, ref) VALUES ('document', NEW.server_ref); END;
CREATE TRIGGER documents_removed AFTER DELETE ON documents
  BEGIN INSERT INTO changes (kind, ref) VALUES ('document', OLD.server_ref); END;
CREATE TRIGGER document_sets_added AFTER INSERT ON document_sets WHEN NEW.server_ref <> ''
  BEGIN INSERT INTO changes (kind, ref) VALUES ('set', NEW.server_ref); END;
CREATE TRIGGER document_sets_changed AFTER UPDATE ON document_sets WHEN NEW.server_ref <> ''
  BEGIN INSERT INTO changes (kind, ref) VALUES ('set', NEW.server_ref); END;
CREATE TRIGGER document_sets_removed AFTER DELETE ON document_sets
  BEGIN INSERT INTO changes (kind, ref) VALUES ('set', OLD.server_ref); END;
CREATE TRIGGER workgroup_changed AFTER UPDATE ON workgroup
  BEGIN INSERT INTO changes (kind, ref) VALUES ('store', 'workgroup'); END;
CREATE TRIGGER diagram_types_added AFTER INSERT ON diagram_types
  BEGIN INSERT INTO changes (kind, ref) VALUES ('store', 'diagram_types'); END;
CREATE TRIGGER diagram_types_changed AFTER UPDATE ON diagram_types
  BEGIN INSERT INTO changes (kind, ref) VALUES ('store', 'diagram_types'); END;
CREATE TRIGGER diagram_types_removed AFTER DELETE ON diagram_types
  BEGIN INSERT INTO changes (kind, ref) VALUES ('store', 'diagram_types'); END;
CREATE TRIGGER process_cases_added AFTER INSERT ON process_cases
  BEGIN INSERT INTO changes (kind, ref) VALUES ('store', 'process_cases'); END;
CREATE TRIGGER process_cases_changed AFTER UPDATE ON process_cases
  BEGIN INSERT INTO changes (kind, ref) VALUES ('store', 'process_cases'); END;
CREATE TRIGGER process_cases_removed AFTER DELETE ON process_cases
  BEGIN INSERT INTO changes (kind, ref) VALUES ('store', 'process_cases'); END;
-- The last 10000 changes are kept.
CREATE TRIGGER changes_kept AFTER INSERT ON changes WHEN NEW.pos % 1000 = 0
  BEGIN DELETE FROM changes WHERE pos <= NEW.pos - 10000; END;
)sql";

// Later versions append their steps; a store is brought up one step at a
// time, from the version it holds.
constexpr const char* kMigrations[] = {kSchemaV1, kSchemaV2, kSchemaV3};
// Element v of kMigrations takes a store from version v to v + 1, so the array length is the
// newest version. Adding a step without raising kSchemaVersion, or the reverse, stops the build
// here.
static_assert(std::size(kMigrations) == kSchemaVersion);

// What a change sets on its row besides its own columns (?1 is the actor).
#define ROW_STAMP "version = version + 1, changed_by = ?1, changed_at = " STAMP_NOW

}  // namespace

// One prepared statement; every failure becomes the store's error. Each
// text is prepared once per connection: a statement is taken from the
// store's cache and put back, reset, when done (one of the same text used
// while another is under way is prepared beside it).
class SqliteStore::Statement {
 public:
  Statement(const SqliteStore& store, const char* sql) : store_(store), sql_(sql) {
    if (auto cached = store.statements_.find(sql_); cached != store.statements_.end()) {
      stmt_ = cached->second;
      store.statements_.erase(cached);
      return;
    }
    int rc = sqlite3_prepare_v3(store.db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (rc != SQLITE_OK) store_.Fail(rc);
  }
  ~Statement() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (!store_.statements_.emplace(std::move(sql_), stmt_).second) sqlite3_finalize(stmt_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int i, std::string_view text) {
    // An empty view may have no data pointer, which would bind NULL.
    Check(sqlite3_bind_text(stmt_, i, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& Bind(int i, int64_t value) {
    Check(sqlite3_bind_int64(stmt_, i, value));
    return *this;
  }
  Statement& BindDouble(int i, double value) {
    Check(sqlite3_bind_double(stmt_, i, value));
    return *this;
  }
  Statement& BindNull(int i) {
    Check(sqlite3_bind_null(stmt_, i));
    return *this;
  }
  // The value, or NULL when it is not present (no set, no case).
  Statement& BindIf(int i, int64_t value, bool present) { return present ? Bind(i, value) : BindNull(i); }
  // True while a row is there.
  bool Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    store_.Fail(rc);
  }
  void Run() {
    while (Step()) {
    }
  }
  // Ready to be bound and stepped again.
  void Reset() { sqlite3_reset(stmt_); }
  std::string Text(int col) const {
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(stmt_, col)) : std::string();
  }
  // The text without a copy, valid until the next step.
  std::string_view View(int col) const {
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt_, col)))
             : std::string_view();
  }
  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  double Double(int col) const { return sqlite3_column_double(stmt_, col); }
  bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

 private:
  void Check(int rc) const {
    if (rc != SQLITE_OK) store_.Fail(rc);
  }
  const SqliteStore& store_;
  std::string sql_;
  sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE takes the write lock up front (waiting up to the busy
// timeout), so a change never fails half-way for want of it, and what a
// change reads cannot be changed by another writer before it commits.
// Rolled back unless committed.
class SqliteStore::Transaction {
 public:
  explicit Transaction(SqliteStore& store) : store_(store) {
    store_.Execute("BEGIN IMMEDIATE");
    // In WAL mode SQLite does not notice by itself that the file was
    // renamed over or deleted: a change would go to a file nobody sees.
    int moved = 0;
    if (sqlite3_file_control(store_.db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved) {
      sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
      done_ = true;
      store_.Fail(SQLITE_READONLY_DBMOVED);
    }
  }
  ~Transaction() {
    if (!done_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    store_.Execute("COMMIT");
    done_ = true;
  }

 private:
  SqliteStore& store_;
  bool done_ = false;
};

// The rows a request names, with the versions it names, as a table of the
// connection's own (temp.request_rows: pos from 0 in the request's order,
// ref, version) for one statement to join, so a request on many rows is a
// few statements, not a few a row; emptied again when done. Inside the
// caller's transaction.
class SqliteStore::Targeted {
 public:
  Targeted(SqliteStore& store, const Targets& targets) : store_(store) {
    Fill(targets.size(), [&](size_t i) { return std::pair(std::string_view(targets[i].ref), targets[i].version); });
  }
  // Only references (each version 0).
  Targeted(SqliteStore& store, const std::vector<std::string>& refs) : store_(store) {
    Fill(refs.size(), [&](size_t i) { return std::pair(std::string_view(refs[i]), int64_t{0}); });
  }
  ~Targeted() {
    try {
      Clear();
    } catch (const Error&) {
      // Emptied again before the next use.
    }
  }
  Targeted(const Targeted&) = delete;
  Targeted& operator=(const Targeted&) = delete;

 private:
  template <class Row>
  void Fill(size_t rows, Row&& row) {
    store_.Execute(
        "CREATE TEMP TABLE IF NOT EXISTS request_rows (pos INTEGER PRIMARY KEY, ref TEXT NOT NULL, version INTEGER NOT NULL)");
    Clear();
    Statement s(store_, "INSERT INTO temp.request_rows (pos, ref, version) VALUES (?, ?, ?)");
    for (size_t i = 0; i < rows; ++i) {
      auto [ref, version] = row(i);
      s.Bind(1, static_cast<int64_t>(i)).Bind(2, ref).Bind(3, version);
      s.Run();
      s.Reset();
    }
  }
  void Clear() { Statement(store_, "DELETE FROM temp.request_rows").Run(); }
  SqliteStore& store_;
};

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& path, const Options& options) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path folder = fs::path(path).parent_path();
  if (!folder.empty() && !fs::is_directory(folder, ec))
    throw Error(kStoreUnavailable,
                "Cannot open the store " + path + ": the folder " + folder.string() + " does not exist.",
                std::string(kStoreSource));
  if (fs::is_directory(path, ec))
    throw Error(kStoreUnavailable, "Cannot open the store " + path + ": it is a folder, not a file.",
                std::string(kStoreSource));
  // An absolute name never begins with "file:", so SQLite cannot read it as
  // a URI whatever it was built with: "file:x?mode=memory" is a file of that
  // name here, and no query parameter can turn the locking off.
  fs::path absolute = fs::absolute(path, ec);
  if (ec)
    throw Error(kStoreUnavailable, "Cannot open the store " + path + ": " + ec.message() + ".",
                std::string(kStoreSource));
  sqlite3* db = nullptr;
  // One thread at a time uses a store: no mutex taken on every call.
  int rc = sqlite3_open_v2(absolute.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  std::unique_ptr<SqliteStore> store(new SqliteStore(db, path));
  if (rc != SQLITE_OK) store->Fail(rc);
  store->absolute_ = absolute.string();
  store->Prepare(options);
  return store;
}

std::unique_ptr<DemoStore> SqliteStore::OpenReader() {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(absolute_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  std::unique_ptr<SqliteStore> reader(new SqliteStore(db, path_));
  if (rc != SQLITE_OK) reader->Fail(rc);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, busy_timeout_ms_);
  reader->absolute_ = absolute_;
  reader->busy_timeout_ms_ = busy_timeout_ms_;
  return reader;
}

SqliteStore::~SqliteStore() {
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

void SqliteStore::Fail(int rc) const {
  std::string what;
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: {
      // Waited out the busy timeout (SQLite retried all along): the window
      // stays, and the user learns what holds the file as far as the
      // system's locks tell.
      std::string who = LockHolders({path_, path_ + "-shm"});
      char waited[32];
      std::snprintf(waited, sizeof waited, "%.1f s", busy_timeout_ms_ / 1000.0);
      throw Error(kStoreInterrupted,
                  "The store " + path_ + " is locked by another program" + (who.empty() ? "" : ": " + who) +
                      ". The request waited " + waited +
                      " for it and gave up; nothing was changed. Try again once the other program has finished"
                      " (or close it).",
                  std::string(kStoreSource));
    }
    case SQLITE_READONLY:
      if (rc == SQLITE_READONLY_DBMOVED)
        what = "The store " + path_ +
               " was moved, replaced or deleted by another program while the demo had it open. Nothing was changed;"
               " open the demo again to use the file now at that place.";
      else
        what = "The store " + path_ + " is read-only. Nothing was changed.";
      break;
    case SQLITE_NOTADB:
      what = path_ + " is not a document store: the file is not a database. It was left untouched.";
      break;
    case SQLITE_CANTOPEN:
      what = "Cannot open the store " + path_ + ": " + sqlite3_errmsg(db_) + ".";
      break;
    case SQLITE_CORRUPT:
      what = "The store " + path_ + " is damaged (" + sqlite3_errmsg(db_) + ").";
      break;
    case SQLITE_FULL:
    case SQLITE_IOERR:
      // A write cut short by the session's file-size limit shows as a
      // failed write with no errno left to tell; the limit itself tells.
      if (FileSizeLimited() && (rc == SQLITE_IOERR_WRITE || (rc & 0xFF) == SQLITE_FULL))
        what = "The store " + path_ + " could not grow: this session may not write files over " +
               std::to_string(FileSizeLimit()) + " bytes (its file-size limit, ulimit -f). Nothing was changed.";
      else if ((rc & 0xFF) == SQLITE_FULL || sqlite3_system_errno(db_) == ENOSPC)
        what = "The disk holding the store " + path_ + " is full. Nothing was changed.";
      else
        what = "The store " + path_ + " could not be read or written: " + sqlite3_errmsg(db_) + ". Nothing was changed.";
      break;
    case SQLITE_CONSTRAINT:
      // The explicit checks come first; this is the schema's backstop.
      throw Error(kStepRefused, std::string("The store refused the change: ") + sqlite3_errmsg(db_) + ".",
                  std::string(kStoreSource));
    default:
      what = "The store " + path_ + " failed: " + sqlite3_errmsg(db_) + ". Nothing was changed.";
  }
  throw Error(kStoreUnavailable, what, std::string(kStoreSource));
}

// Runs each statement in sql, so a whole schema script can be passed. Rows are discarded and there
// are no parameters; use Statement for values that come from outside.
void SqliteStore::Execute(const char* sql) {
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(rc);
}

void SqliteStore::Prepare(const Options& options) {
  sqlite3_extended_result_codes(db_, 1);
  busy_timeout_ms_ = std::max(0, options.busy_timeout_ms);
  sqlite3_busy_timeout(db_, busy_timeout_ms_);
  Execute("PRAGMA foreign_keys = ON");
  if (sqlite3_db_readonly(db_, "main") == 1) Fail(SQLITE_READONLY);

  // The header says whose database this is and which schema it holds.
  // Reading it is also where a file that is no database shows itself.
  struct Header {
    int64_t app_id = 0, version = 0, tables = 0;
  };
  auto read_header = [&] {
    Header h;
    Statement a(*this, "PRAGMA application_id");
    if (a.Step()) h.app_id = a.Int(0);
    Statement v(*this, "PRAGMA user_version");
    if (v.Step()) h.version = v.Int(0);
    Statement t(*this, "SELECT count(*) FROM sqlite_schema");
    if (t.Step()) h.tables = t.Int(0);
    if (h.app_id != kApplicationId && h.tables > 0)
      throw Error(kStoreUnavailable,
                  path_ + " is a database of another program, not a document store. It was left untouched.",
                  std::string(kStoreSource));
    if (h.app_id != kApplicationId) h.version = 0;
    if (h.version > kSchemaVersion)
      throw Error(kStoreUnavailable,
                  "The store " + path_ + " was made by a newer version (schema " + std::to_string(h.version) +
                      "; this one knows up to " + std::to_string(kSchemaVersion) + "). It was left untouched.",
                  std::string(kStoreSource));
    // Only the versions we wrote are known: anything else (a negative one,
    // or a store that claims a version with no tables) is not ours to mend.
    if (h.version < 0 || (h.version > 0 && h.tables == 0))
      throw Error(kStoreUnavailable,
                  "The store " + path_ + " holds an unknown schema version (" + std::to_string(h.version) +
                      "). It was left untouched.",
                  std::string(kStoreSource));
    return h;
  };
  if (read_header().version == kSchemaVersion) {
    UseWal();
    data_version_ = -1;
    ConsumeChanges();
    return;
  }
  // Another demo may be creating or migrating the same store: under the
  // write lock, the version read again decides what is left to do.
  Transaction t(*this);
  Header h = read_header();
  if (h.version < kSchemaVersion) {
    Migrate(static_cast<int32_t>(h.version));
    if (h.version == 0 && options.seed) Seed();
  }
  t.Commit();
  UseWal();
  ConsumeChanges();
}

void SqliteStore::UseWal() {
  // Only a file known to be ours: the journal mode is written into the
  // file's header. Readers and the writer then never wait for each other,
  // only two writers do. Another demo in the middle of a change may keep
  // the mode from changing this time; the file stays as good as it was.
  sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
}

void SqliteStore::Migrate(int32_t from) {
  for (int32_t v = from; v < kSchemaVersion; ++v) {
    Execute(kMigrations[v]);
    if (v == 2) KeyNames();
  }
  // Pragmas take no parameters; both values are our own constants.
  Execute(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
  Execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
  if (from == 0) {
    Statement(*this, "INSERT OR IGNORE INTO workgroup (id, name) VALUES (1, ?)").Bind(1, "Workgroup").Run();
  }
}

void SqliteStore::Seed() {
  const text::Sample& sample = text::SampleWorkgroup();
  Statement(*this, "UPDATE workgroup SET name = ? WHERE id = 1").Bind(1, sample.workgroup).Run();
  int64_t position = 1;
  for (const auto& t : sample.types)
    Statement(*this, "INSERT INTO diagram_types (position, name, sheet_size) VALUES (?, ?, ?)")
        .Bind(1, position++)
        .Bind(2, t.name)
        .Bind(3, t.sheet_size)
        .Run();
  for (const auto& c : sample.cases)
    Statement(*this, "INSERT INTO process_cases (id, name) VALUES (?, ?)").Bind(1, c.id).Bind(2, c.name).Run();
  for (const auto& set : sample.sets) {
    int64_t set_id = 0;
    if (!set.name.empty()) {
      Statement(*this,
                "INSERT INTO document_sets (server_ref, name, name_key, changed_by, changed_at)"
                " VALUES ('', ?2, ?3, ?1, " STAMP_NOW ")")
          .Bind(1, actor_)
          .Bind(2, set.name)
          .Bind(3, NameKey(set.name))
          .Run();
      set_id = sqlite3_last_insert_rowid(db_);
      Statement(*this, "UPDATE document_sets SET server_ref = 'S-' || id WHERE id = ?").Bind(1, set_id).Run();
    }
    for (const auto& d : set.documents) {
      Statement s(*this,
                  "INSERT INTO documents (server_ref, set_id, name, revision, status, diagram_class, sheet_size,"
                  " sheet_height, sheet_width, case_id, read_only, name_key, changed_by, changed_at)"
                  " VALUES ('', ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?1, " STAMP_NOW ")");
      s.Bind(1, actor_).BindIf(2, set_id, set_id != 0).Bind(12, NameKey(d.name));
      s.Bind(3, d.name).Bind(4, d.revision).Bind(5, int64_t{d.status}).Bind(6, d.diagram_class).Bind(7, d.sheet_size);
      s.BindDouble(8, d.sheet_height).BindDouble(9, d.sheet_width);
      s.BindIf(10, d.case_id, d.case_id >= 0);
      s.Bind(11, int64_t{d.read_only});
      s.Run();
      NameLastDocument();
    }
  }
  AddHistory("Create store", "", "sample workgroup");
}

// Every name gets its key; rows whose names clash under the key but did
// not before (the old rule folded ASCII only: "Äpfel" beside "äpfel") are
// renamed "name (2)", ... with a history row, so nothing is lost; then the
// key is made unique.
void SqliteStore::KeyNames() {
  for (const char* table : {"documents", "document_sets"}) {
    const bool documents = std::string_view(table) == "documents";
    struct Row {
      int64_t id;
      std::string ref, name;
      int64_t set;
    };
    std::vector<Row> rows;
    {
      Statement s(*this, documents ? "SELECT id, server_ref, name, ifnull(set_id, 0) FROM documents ORDER BY id"
                                   : "SELECT id, server_ref, name, 0 FROM document_sets ORDER BY id");
      while (s.Step()) rows.push_back({s.Int(0), s.Text(1), s.Text(2), s.Int(3)});
    }
    std::set<std::pair<int64_t, std::string>> taken;
    for (const Row& row : rows) taken.insert({row.set, NameKey(row.name)});
    std::set<std::pair<int64_t, std::string>> kept;
    for (const Row& row : rows) {
      std::string name = row.name;
      if (!kept.insert({row.set, NameKey(name)}).second) {
        for (int n = 2;; ++n) {
          name = row.name + " (" + std::to_string(n) + ")";
          if (!taken.count({row.set, NameKey(name)})) break;
        }
        taken.insert({row.set, NameKey(name)});
        kept.insert({row.set, NameKey(name)});
        AddHistory(documents ? "Rename" : "Rename set", row.ref, row.name + " -> " + name);
      }
      std::string sql = std::string("UPDATE ") + table + " SET name = ?1, name_key = ?2" +
                        (name == row.name ? "" : ", version = version + 1") + " WHERE id = ?3";
      Statement(*this, sql.c_str()).Bind(1, name).Bind(2, NameKey(name)).Bind(3, row.id).Run();
    }
  }
  Execute(
      "CREATE UNIQUE INDEX document_name_keys ON documents (ifnull(set_id, 0), name_key);"
      "CREATE UNIQUE INDEX document_set_name_keys ON document_sets (name_key);");
}

// References come from the row id, which AUTOINCREMENT never hands out
// twice: a deleted document's reference is not reused.
std::string SqliteStore::NameLastDocument() {
  // Call this straight after the INSERT into documents: the next insert on this connection, even
  // one into history, changes the last row id. Row 1 becomes "D-1001" and row 25 "D-1025".
  int64_t id = sqlite3_last_insert_rowid(db_);
  std::string ref = "D-" + std::to_string(1000 + id);
  Statement(*this, "UPDATE documents SET server_ref = ? WHERE id = ?").Bind(1, ref).Bind(2, id).Run();
  return ref;
}

// Opens no transaction, so the entry commits or rolls back with the change it describes. The time
// comes from the column's default, and the role column receives actor_. For the two delete actions
// detail must be the plain name, because Gone reads it back.
void SqliteStore::AddHistory(std::string_view action, std::string_view server_ref, std::string_view detail) {
  Statement(*this, "INSERT INTO history (action, server_ref, detail, role) VALUES (?, ?, ?, ?)")
      .Bind(1, action)
      .Bind(2, server_ref)
      .Bind(3, detail)
      .Bind(4, actor_)
      .Run();
}

Role SqliteStore::LoginRole() {
  Refuse("A file store keeps no logins: the role is chosen with --role.");
}

void SqliteStore::Grant(std::string_view, Role) {
  Refuse("A file store keeps no logins: --grant and --revoke apply to a PostgreSQL store.");
}

// Grant refuses whatever it is given, so the role passed here has no effect.
void SqliteStore::Revoke(std::string_view login) { Grant(login, Role::Reader); }

// Compares the number with the one seen last and then remembers the new one, so a change is
// reported once: with 3 stored, a reading of 5 answers true and the next reading of 5 false.
// Commits made through this connection do not move the number, so the caller has to refresh after
// its own changes.
bool SqliteStore::ConsumeChanges() {
  // data_version moves whenever another connection commits to the file.
  Statement s(*this, "PRAGMA data_version");
  int64_t now = s.Step() ? s.Int(0) : 0;
  bool changed = data_version_ >= 0 && now != data_version_;
  data_version_ = now;
  return changed;
}

int64_t SqliteStore::ChangePosition() {
  Statement s(*this, "SELECT ifnull(max(pos), 0) FROM changes");
  return s.Step() ? s.Int(0) : 0;
}

StoreChanges SqliteStore::ChangesSince(int64_t position) {
  constexpr int64_t kMost = 5000;
  // One statement, one snapshot; writers take turns on the file, so the
  // positions commit in order.
  Statement s(*this,
              "SELECT (SELECT ifnull(max(pos), 0) FROM changes), (SELECT min(pos) FROM changes), x.kind, x.ref"
              " FROM (SELECT 1) LEFT JOIN (SELECT kind, ref FROM changes WHERE pos > ?1 ORDER BY pos LIMIT ?2) x");
  s.Bind(1, position).Bind(2, kMost + 1);
  StoreChanges out;
  std::set<std::string> documents, sets;
  int64_t rows = 0;
  bool whole = false;
  for (bool first = true; s.Step(); first = false) {
    if (first) {
      out.position = s.Int(0);
      if (position < 0 || position > out.position || (!s.IsNull(1) && position + 1 < s.Int(1))) return out;
    }
    if (s.IsNull(2)) break;
    ++rows;
    const std::string kind = s.Text(2);
    if (kind == "document") documents.insert(s.Text(3));
    else if (kind == "set") sets.insert(s.Text(3));
    else whole = true;
  }
  if (whole || rows > kMost) {
    StoreChanges all;
    all.position = out.position;
    return all;
  }
  out.documents.assign(documents.begin(), documents.end());
  out.sets.assign(sets.begin(), sets.end());
  out.complete = true;
  return out;
}

std::string SqliteStore::WorkgroupName() {
  Statement s(*this, "SELECT name FROM workgroup WHERE id = 1");
  return s.Step() ? s.Text(0) : std::string();
}

// A document's 16 columns, in the order DocumentAt reads them, and where
// they come from.
#define DOCUMENT_COLUMNS                                                                                         \
  "SELECT d.server_ref, ifnull(s.server_ref, ''), d.name, d.revision, d.status, d.diagram_class,"                 \
  " d.sheet_size, d.sheet_height, d.sheet_width, d.case_id, ifnull(c.name, ''), d.read_only, d.client_id,"        \
  " d.version, d.changed_by, d.changed_at"
#define DOCUMENTS_FROM                                           \
  " FROM documents d LEFT JOIN document_sets s ON s.id = d.set_id" \
  " LEFT JOIN process_cases c ON c.id = d.case_id "
#define DOCUMENTS_IN_ORDER " ORDER BY ifnull(d.set_id, 0), d.name COLLATE NOCASE, d.id"

namespace {
constexpr const char* kSetColumns =
    "SELECT server_ref, name, client_id, version, changed_by, changed_at FROM document_sets ";
}  // namespace

std::vector<DocumentSetRow> SqliteStore::DocumentSets() {
  std::vector<DocumentSetRow> out;
  Statement s(*this, (std::string(kSetColumns) + "ORDER BY name COLLATE NOCASE, id").c_str());
  while (s.Step()) out.push_back({s.Text(0), s.Text(1), s.Text(2), s.Int(3), s.Text(4), s.Text(5)});
  return out;
}

std::optional<DocumentSetRow> SqliteStore::FindSet(std::string_view server_ref) {
  Statement s(*this, (std::string(kSetColumns) + "WHERE server_ref = ?").c_str());
  s.Bind(1, server_ref);
  if (!s.Step()) return std::nullopt;
  return DocumentSetRow{s.Text(0), s.Text(1), s.Text(2), s.Int(3), s.Text(4), s.Text(5)};
}

// The one map of a document's columns (DOCUMENT_COLUMNS) onto its fields.
DocumentView SqliteStore::DocumentAt(const Statement& s) {
  DocumentView v;
  v.server_ref = s.View(0);
  v.set_ref = s.View(1);
  v.name = s.View(2);
  v.revision = s.View(3);
  v.status = static_cast<int32_t>(s.Int(4));
  v.diagram_class = s.View(5);
  v.sheet_size = s.View(6);
  v.sheet_height = s.Double(7);
  v.sheet_width = s.Double(8);
  v.case_id = s.IsNull(9) ? -1 : static_cast<int32_t>(s.Int(9));
  v.case_name = s.View(10);
  v.read_only = s.Int(11) != 0;
  v.client_id = s.View(12);
  v.version = s.Int(13);
  v.changed_by = s.View(14);
  v.changed_at = s.View(15);
  return v;
}

std::vector<DocumentRow> SqliteStore::Documents() {
  std::vector<DocumentRow> out;
  Statement s(*this, DOCUMENT_COLUMNS DOCUMENTS_FROM DOCUMENTS_IN_ORDER);
  while (s.Step()) out.push_back(DocumentRow(DocumentAt(s)));
  return out;
}

void SqliteStore::ForEachDocument(const std::function<void(const DocumentView&)>& each, int64_t limit) {
  // One statement is one snapshot of the file.
  Statement s(*this, DOCUMENT_COLUMNS DOCUMENTS_FROM DOCUMENTS_IN_ORDER " LIMIT ?");
  s.Bind(1, limit);
  while (s.Step()) each(DocumentAt(s));
}

std::optional<DocumentRow> SqliteStore::FindDocument(std::string_view server_ref) {
  Statement s(*this, DOCUMENT_COLUMNS DOCUMENTS_FROM "WHERE d.server_ref = ?");
  s.Bind(1, server_ref);
  if (!s.Step()) return std::nullopt;
  return DocumentRow(DocumentAt(s));
}

std::vector<std::optional<DocumentRow>> SqliteStore::FindDocuments(const std::vector<std::string>& server_refs) {
  std::vector<std::optional<DocumentRow>> out(server_refs.size());
  if (server_refs.empty()) return out;
  // One read transaction and one statement for all of them: the file is
  // locked and checked once, and the rows are found by one join.
  const bool own = sqlite3_get_autocommit(db_) != 0;
  if (own) Execute("BEGIN");
  try {
    Targeted named(*this, server_refs);
    Statement s(*this, DOCUMENT_COLUMNS ", r.pos" DOCUMENTS_FROM "JOIN temp.request_rows r ON r.ref = d.server_ref");
    while (s.Step()) out[static_cast<size_t>(s.Int(16))].emplace(DocumentAt(s));
  } catch (...) {
    if (own) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  if (own) Execute("COMMIT");
  return out;
}

// Finds the next document by name within one set, or outside the sets when set_ref is empty. The
// given name need not exist any more. Case is ignored: among "a", "B" and "c", the one after "A"
// is "B". An unknown set makes the subquery NULL, which equals nothing, so the answer is nullopt.
std::optional<std::string> SqliteStore::DocumentAfter(std::string_view set_ref, std::string_view name) {
  // The terms of the unique index on names, so the search is one step of it.
  Statement s(*this,
              "SELECT server_ref FROM documents WHERE ifnull(set_id, 0) ="
              " CASE WHEN ?1 = '' THEN 0 ELSE (SELECT id FROM document_sets WHERE server_ref = ?1) END"
              " AND name > ?2 COLLATE NOCASE ORDER BY name COLLATE NOCASE, id LIMIT 1");
  s.Bind(1, set_ref);
  s.Bind(2, name);
  if (!s.Step()) return std::nullopt;
  return s.Text(0);
}

std::vector<DiagramType> SqliteStore::DiagramTypes() {
  std::vector<DiagramType> out;
  Statement s(*this, "SELECT name, sheet_size FROM diagram_types ORDER BY position");
  while (s.Step()) out.push_back({s.Text(0), s.Text(1)});
  return out;
}

std::vector<ProcessCase> SqliteStore::ProcessCases() {
  std::vector<ProcessCase> out;
  Statement s(*this, "SELECT id, name FROM process_cases ORDER BY id");
  while (s.Step()) out.push_back({static_cast<int32_t>(s.Int(0)), s.Text(1)});
  return out;
}

std::vector<HistoryRow> SqliteStore::History() {
  std::vector<HistoryRow> out;
  // Ordered by id and not by time, because the stamps have whole seconds and entries of one batch
  // often share theirs.
  Statement s(*this, "SELECT action, server_ref, detail, role, at FROM history ORDER BY id");
  while (s.Step()) out.push_back({s.Text(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4)});
  return out;
}

// Answers 0 for an unknown reference. AUTOINCREMENT ids start at 1, so 0 cannot be mistaken for a
// set.
int64_t SqliteStore::SetId(std::string_view server_ref) {
  Statement s(*this, "SELECT id FROM document_sets WHERE server_ref = ?");
  s.Bind(1, server_ref);
  return s.Step() ? s.Int(0) : 0;
}

void SqliteStore::Gone(std::string_view kind, std::string_view ref, std::string_view deleted_action) {
  Statement s(*this, "SELECT detail, role, at FROM history WHERE server_ref = ? AND action = ? ORDER BY id DESC LIMIT 1");
  s.Bind(1, ref).Bind(2, deleted_action);
  // Never here, or deleted past the store: no name to tell, and no
  // internal reference either.
  if (!s.Step()) Refuse("The " + std::string(kind) + " is not in the store (any more). Nothing was changed.");
  text::Conflict("The " + std::string(kind) + " " + Quoted(s.Text(0)), "deleted", s.Text(1), s.Text(2));
}

// The check behind each change to a document. Someone holding version 3 of a row that is now at 4
// gets a conflict naming the last change. Call it inside a Transaction: the write lock keeps the
// answer true until the commit. Reading *row relies on Gone not returning.
DocumentRow SqliteStore::CurrentDocument(const Target& doc) {
  auto row = FindDocument(doc.ref);
  if (!row) Gone("document", doc.ref, "Delete");
  if (row->version != doc.version) text::Conflict(Quoted(row->name), "changed", row->changed_by, row->changed_at);
  return *row;
}

DocumentSetRow SqliteStore::CurrentSet(const Target& set) {
  auto row = FindSet(set.ref);
  if (!row) Gone("document set", set.ref, "Delete set");
  if (row->version != set.version)
    text::Conflict("The document set " + Quoted(row->name), "changed", row->changed_by, row->changed_at);
  return *row;
}

// A name taken by another row, saying what gave it that name, who and when
// (its creation or last rename, from the history): it may be someone
// else's that the window has not shown yet.
void SqliteStore::NameTaken(std::string what, std::string_view ref) {
  Statement s(*this,
              "SELECT action, role, at FROM history WHERE server_ref = ?"
              " AND action IN ('Create', 'Rename', 'Create set', 'Rename set') ORDER BY id DESC LIMIT 1");
  s.Bind(1, ref);
  if (s.Step())
    what += " (" + std::string(s.Text(0).starts_with("Create") ? "created" : "renamed so") + " by " + s.Text(1) + " at " +
            text::LocalTime(s.Text(2)) + ")";
  Refuse(what + ". Nothing was changed.");
}

void SqliteStore::RequireNewSetName(std::string_view name, std::string_view except_ref) {
  if (auto why = RefuseName(name)) Refuse(*why);
  Statement s(*this, "SELECT server_ref FROM document_sets WHERE name_key = ? AND server_ref <> ?");
  s.Bind(1, NameKey(name)).Bind(2, except_ref);
  if (s.Step()) NameTaken("There is already a document set named " + Quoted(name), s.Text(0));
}

void SqliteStore::RequireNewDocumentName(std::string_view set_ref, std::string_view name, std::string_view except_ref) {
  if (auto why = RefuseName(name)) Refuse(*why);
  Statement s(*this,
              "SELECT server_ref FROM documents WHERE ifnull(set_id, 0) ="
              " CASE WHEN ?1 = '' THEN 0 ELSE (SELECT id FROM document_sets WHERE server_ref = ?1) END"
              " AND name_key = ?2 AND server_ref <> ?3");
  s.Bind(1, set_ref).Bind(2, NameKey(name)).Bind(3, except_ref);
  if (s.Step())
    NameTaken("There is already a document named " + Quoted(name) + (set_ref.empty() ? " in the workgroup" : " in this set"),
              s.Text(0));
}

void SqliteStore::RequireRole(std::initializer_list<Role> allowed, std::string_view doing) {
  // The host's word: a role it names is held to, as on a server.
  auto role = ParseRole(actor_);
  if (!role) return;
  for (Role r : allowed)
    if (r == *role) return;
  Refuse("As " + std::string(*role == Role::Author ? "an " : "a ") + actor_ + " you may not " + std::string(doing) + ".");
}

void SqliteStore::RequireRows(const std::vector<std::string_view>& refs) {
  if (refs.empty()) Refuse("No document is selected.");
  if (refs.size() > kMaxRequestRows) Refuse(text::TooManyRows());
  std::unordered_set<std::string_view> seen;
  seen.reserve(refs.size());
  for (const auto& ref : refs)
    if (!seen.insert(ref).second) Refuse("The request names a document more than once. Nothing was changed.");
}

std::string SqliteStore::CreateDocumentSet(std::string_view name, std::string_view client_id) {
  RequireRole({Role::Author}, "create document sets");
  Transaction t(*this);
  RequireNewSetName(name, "");
  if (auto why = RefuseClientId(client_id)) Refuse(*why);
  Statement(*this,
            "INSERT INTO document_sets (server_ref, name, name_key, client_id, changed_by, changed_at)"
            " VALUES ('', ?2, ?4, ?3, ?1, " STAMP_NOW ")")
      .Bind(1, actor_)
      .Bind(2, name)
      .Bind(3, client_id)
      .Bind(4, NameKey(name))
      .Run();
  int64_t id = sqlite3_last_insert_rowid(db_);
  std::string ref = "S-" + std::to_string(id);
  Statement(*this, "UPDATE document_sets SET server_ref = ? WHERE id = ?").Bind(1, ref).Bind(2, id).Run();
  AddHistory("Create set", ref, name);
  t.Commit();
  return ref;
}

std::string SqliteStore::CreateDocument(const NewDocument& doc) {
  RequireRole({Role::Author}, "create documents");
  Transaction t(*this);
  int64_t set_id = 0;
  if (!doc.set_ref.empty() && (set_id = SetId(doc.set_ref)) == 0) Gone("document set", doc.set_ref, "Delete set");
  RequireNewDocumentName(doc.set_ref, doc.name, "");
  {
    Statement s(*this, "SELECT 1 FROM diagram_types WHERE name = ?");
    s.Bind(1, doc.diagram_class);
    if (!s.Step()) Refuse("The diagram type " + Quoted(doc.diagram_class) + " is not known to this store.");
  }
  if (doc.case_id >= 0) {
    Statement s(*this, "SELECT 1 FROM process_cases WHERE id = ?");
    s.Bind(1, int64_t{doc.case_id});
    if (!s.Step()) Refuse("The process case " + std::to_string(doc.case_id) + " is not known to this store.");
  }
  if (auto why = RefuseSheetSize(doc.sheet_size)) Refuse(*why);
  if (!(doc.sheet_height >= 0 && doc.sheet_height < 1e6 && doc.sheet_width >= 0 && doc.sheet_width < 1e6))
    Refuse("The sheet height or width is not valid.");
  if (auto why = RefuseClientId(doc.client_id)) Refuse(*why);
  Statement s(*this,
              "INSERT INTO documents (server_ref, set_id, name, revision, status, diagram_class, sheet_size,"
              " sheet_height, sheet_width, case_id, client_id, name_key, changed_by, changed_at)"
              " VALUES ('', ?2, ?3, 'A', 1, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?1, " STAMP_NOW ")");
  s.Bind(1, actor_).BindIf(2, set_id, set_id != 0);
  s.Bind(3, doc.name).Bind(4, doc.diagram_class).Bind(5, doc.sheet_size);
  s.BindDouble(6, doc.sheet_height).BindDouble(7, doc.sheet_width);
  s.BindIf(8, doc.case_id, doc.case_id >= 0);
  s.Bind(9, doc.client_id).Bind(10, NameKey(doc.name));
  s.Run();
  std::string ref = NameLastDocument();
  AddHistory("Create", ref, doc.name);
  t.Commit();
  return ref;
}

void SqliteStore::RenameDocumentSet(const Target& set, std::string_view name) {
  RequireRole({Role::Author}, "rename document sets");
  Transaction t(*this);
  DocumentSetRow row = CurrentSet(set);
  if (auto why = RefuseName(name)) Refuse(*why);
  // The name as it was: nothing to do, nothing to record.
  if (row.name == name) return;
  RequireNewSetName(name, set.ref);
  Statement(*this, "UPDATE document_sets SET name = ?2, name_key = ?4, " ROW_STAMP " WHERE server_ref = ?3")
      .Bind(1, actor_)
      .Bind(2, name)
      .Bind(3, set.ref)
      .Bind(4, NameKey(name))
      .Run();
  AddHistory("Rename set", set.ref, name);
  t.Commit();
}

void SqliteStore::DeleteDocumentSet(const Target& set) {
  RequireRole({Role::Author}, "delete document sets");
  Transaction t(*this);
  DocumentSetRow row = CurrentSet(set);
  int64_t id = SetId(set.ref);
  {
    Statement s(*this, "SELECT count(*) FROM documents WHERE set_id = ?");
    s.Bind(1, id);
    int64_t n = s.Step() ? s.Int(0) : 0;
    if (n > 0)
      Refuse("The document set still holds " + std::to_string(n) + (n == 1 ? " document" : " documents") +
             ". Delete them first.");
  }
  Statement(*this, "DELETE FROM document_sets WHERE id = ?").Bind(1, id).Run();
  AddHistory("Delete set", set.ref, row.name);
  t.Commit();
}

void SqliteStore::RenameDocument(const Target& target, std::string_view name) {
  RequireRole({Role::Author}, "rename documents");
  Transaction t(*this);
  DocumentRow doc = CurrentDocument(target);
  if (auto why = RefuseName(name)) Refuse(*why);
  if (doc.name == name) return;
  if (doc.read_only) Refuse(Quoted(doc.name) + " is read-only and cannot be renamed.");
  RequireNewDocumentName(doc.set_ref, name, target.ref);
  Statement(*this, "UPDATE documents SET name = ?2, name_key = ?4, " ROW_STAMP " WHERE server_ref = ?3")
      .Bind(1, actor_)
      .Bind(2, name)
      .Bind(3, target.ref)
      .Bind(4, NameKey(name))
      .Run();
  AddHistory("Rename", target.ref, doc.name + " -> " + std::string(name));
  t.Commit();
}

namespace {
std::vector<std::string_view> RefsOf(const Targets& targets) {
  std::vector<std::string_view> refs;
  refs.reserve(targets.size());
  for (const auto& t : targets) refs.push_back(t.ref);
  return refs;
}
std::vector<std::string_view> RefsOf(const std::vector<std::string>& server_refs) {
  return {server_refs.begin(), server_refs.end()};
}
}  // namespace

void SqliteStore::DeleteDocuments(const Targets& targets) {
  RequireRole({Role::Author}, "delete documents");
  RequireRows(RefsOf(targets));
  Transaction t(*this);
  for (const auto& target : targets) {
    DocumentRow doc = CurrentDocument(target);
    if (doc.status == 4) Refuse(Quoted(doc.name) + " is Issued and cannot be deleted. Nothing was deleted.");
    if (doc.read_only) Refuse(Quoted(doc.name) + " is read-only and cannot be deleted. Nothing was deleted.");
    Statement(*this, "DELETE FROM documents WHERE server_ref = ?").Bind(1, target.ref).Run();
    AddHistory("Delete", target.ref, doc.name);
  }
  t.Commit();
}

void SqliteStore::ChangeStatus(StatusStep step, const Targets& targets) {
  switch (step) {
    case StatusStep::Submit: RequireRole({Role::Author}, "submit documents"); break;
    case StatusStep::Check: RequireRole({Role::Checker}, "check documents"); break;
    case StatusStep::Issue: RequireRole({Role::Issuer}, "issue documents"); break;
    case StatusStep::Withdraw: RequireRole({Role::Author, Role::Checker, Role::Issuer}, "withdraw documents"); break;
  }
  RequireRows(RefsOf(targets));
  // What the step makes of each status (0: it does not apply), and the
  // history's words for it: bound once, so each statement below acts on
  // every row at once.
  int64_t to[5] = {};
  std::string detail[5];
  int64_t applies = 0;  // a bit per status the step applies to
  for (int32_t from = 1; from <= 4; ++from) {
    to[from] = text::StepTarget(step, from);
    if (to[from] == 0) continue;
    applies |= int64_t{1} << from;
    detail[from] = text::StatusName(from) + " -> " + text::StatusName(static_cast<int32_t>(to[from]));
  }
  const bool submit = step == StatusStep::Submit;
  Transaction t(*this);
  Targeted targeted(*this, targets);
  // The first row in the request's order that may not change, if any: the
  // checks of one row tell why, in their order.
  {
    Statement s(*this,
                "SELECT r.pos FROM temp.request_rows r LEFT JOIN documents d ON d.server_ref = r.ref"
                " WHERE d.id IS NULL OR d.version <> r.version OR (?1 >> d.status) & 1 = 0"
                " OR (?2 AND d.read_only <> 0) ORDER BY r.pos LIMIT 1");
    s.Bind(1, applies).Bind(2, int64_t{submit});
    if (s.Step()) {
      const Target& target = targets[static_cast<size_t>(s.Int(0))];
      DocumentRow doc = CurrentDocument(target);
      if (text::StepTarget(step, doc.status) == 0)
        Refuse(Quoted(doc.name) + " is " + text::StatusName(doc.status) + ": " + std::string(StepName(step)) +
               " does not apply to it. No status was changed.");
      Refuse(Quoted(doc.name) + " is read-only and cannot be submitted. No status was changed.");
    }
  }
  // The history first, while the rows still hold the statuses they leave.
  Statement(*this,
            "INSERT INTO history (action, server_ref, detail, role)"
            " SELECT ?1, r.ref, CASE d.status WHEN 1 THEN ?2 WHEN 2 THEN ?3 WHEN 3 THEN ?4 ELSE ?5 END, ?6"
            " FROM temp.request_rows r JOIN documents d ON d.server_ref = r.ref ORDER BY r.pos")
      .Bind(1, StepName(step))
      .Bind(2, detail[1])
      .Bind(3, detail[2])
      .Bind(4, detail[3])
      .Bind(5, detail[4])
      .Bind(6, actor_)
      .Run();
  Statement(*this,
            "UPDATE documents SET status = CASE status WHEN 1 THEN ?2 WHEN 2 THEN ?3 WHEN 3 THEN ?4 ELSE ?5 END, " ROW_STAMP
            " WHERE server_ref IN (SELECT ref FROM temp.request_rows)")
      .Bind(1, actor_)
      .Bind(2, to[1])
      .Bind(3, to[2])
      .Bind(4, to[3])
      .Bind(5, to[4])
      .Run();
  t.Commit();
}

void SqliteStore::Record(std::string_view action, const std::vector<std::string>& server_refs) {
  if (action != "Open" && action != "Print" && action != "Publish") Refuse("There is no such action (Open, Print or Publish).");
  RequireRows(RefsOf(server_refs));
  Transaction t(*this);
  for (const auto& ref : server_refs) {
    auto doc = FindDocument(ref);
    if (!doc) Gone("document", ref, "Delete");
    AddHistory(action, ref, doc->name);
  }
  t.Commit();
}

}  // namespace qn::demo
