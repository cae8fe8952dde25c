#include "tools/demo/DemoStore.h"

#include <sqlite3.h>

#include <filesystem>
#include <utility>

#include "platform/Error.h"

namespace qn::demo {

namespace {

constexpr const char* kStatusNames[] = {"", "Current", "Submitted", "Checked", "Issued"};

std::string StatusName(int32_t status) {
  return status >= 1 && status <= 4 ? kStatusNames[status] : "status " + std::to_string(status);
}

[[noreturn]] void Refuse(std::string text) {
  throw Error(kStepRefused, std::move(text), std::string(kStoreSource));
}

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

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

constexpr const char* kMigrations[] = {kSchemaV1};
static_assert(std::size(kMigrations) == kSchemaVersion);

// The length of the UTF-8 sequence at s[i], or 0 when it is not one
// (overlong forms, surrogates, past the last plane, noncharacters FFFE/FFFF).
size_t Utf8Length(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  uint32_t cp = n == 1 ? c : c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d >> 6) != 2) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
    return 0;
  return n;
}

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0, n; i < s.size(); i += n)
    if ((n = Utf8Length(s, i)) == 0) return false;
  return true;
}

}  // namespace

std::string_view StepName(StatusStep step) {
  switch (step) {
    case StatusStep::Submit: return "Submit";
    case StatusStep::Check: return "Check";
    case StatusStep::Issue: return "Issue";
    case StatusStep::Withdraw: return "Withdraw";
  }
  return "";
}

std::string SafeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = Utf8Length(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else if (n == 1 && (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F)) {
      out += ' ';
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::optional<std::string> RefuseName(std::string_view name) {
  if (name.empty()) return "A name cannot be empty.";
  if (name.size() > 200) return "A name can have at most 200 characters.";
  if (!ValidUtf8(name)) return "The name is not valid text.";
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "A name cannot hold control characters.";
  if (name.find_first_not_of(' ') == std::string_view::npos) return "A name cannot be only blanks.";
  return std::nullopt;
}

// One prepared statement; every failure becomes the store's error.
class DemoStore::Statement {
 public:
  Statement(const DemoStore& store, const char* sql) : store_(store) {
    int rc = sqlite3_prepare_v2(store.db_, sql, -1, &stmt_, nullptr);
    if (rc != SQLITE_OK) store_.Fail(rc, "");
  }
  ~Statement() { sqlite3_finalize(stmt_); }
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
  // True while a row is there.
  bool Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    store_.Fail(rc, "");
  }
  void Run() {
    while (Step()) {
    }
  }
  std::string Text(int col) const {
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(stmt_, col)) : std::string();
  }
  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  double Double(int col) const { return sqlite3_column_double(stmt_, col); }
  bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

 private:
  void Check(int rc) const {
    if (rc != SQLITE_OK) store_.Fail(rc, "");
  }
  const DemoStore& store_;
  sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE takes the write lock up front (waiting up to the busy
// timeout), so a change never fails half-way for want of it. Rolled back
// unless committed.
class DemoStore::Transaction {
 public:
  explicit Transaction(DemoStore& store) : store_(store) { store_.Execute("BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (!done_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    store_.Execute("COMMIT");
    done_ = true;
  }

 private:
  DemoStore& store_;
  bool done_ = false;
};

std::unique_ptr<DemoStore> DemoStore::Open(const std::string& path, Options options) {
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
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::unique_ptr<DemoStore> store(new DemoStore(db, path));
  if (rc != SQLITE_OK) store->Fail(rc, "");
  store->Prepare(options);
  return store;
}

DemoStore::~DemoStore() { sqlite3_close_v2(db_); }

void DemoStore::Fail(int rc, std::string_view) const {
  std::string what;
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      what = "The store " + path_ + " is locked by another program. Nothing was changed; close the other program and try again.";
      break;
    case SQLITE_READONLY:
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
      what = "The disk holding the store " + path_ + " is full. Nothing was changed.";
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

void DemoStore::Execute(const char* sql) {
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(rc, "");
}

void DemoStore::Prepare(const Options& options) {
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, options.busy_timeout_ms);
  Execute("PRAGMA foreign_keys = ON");
  if (sqlite3_db_readonly(db_, "main") == 1) Fail(SQLITE_READONLY, "");

  // Reading the header is where a file that is no database shows itself.
  int32_t app_id = 0, version = 0, tables = 0;
  {
    Statement s(*this, "PRAGMA application_id");
    if (s.Step()) app_id = static_cast<int32_t>(s.Int(0));
  }
  {
    Statement s(*this, "PRAGMA user_version");
    if (s.Step()) version = static_cast<int32_t>(s.Int(0));
  }
  {
    Statement s(*this, "SELECT count(*) FROM sqlite_schema");
    if (s.Step()) tables = static_cast<int32_t>(s.Int(0));
  }
  if (app_id != kApplicationId && tables > 0)
    throw Error(kStoreUnavailable,
                path_ + " is a database of another program, not a document store. It was left untouched.",
                std::string(kStoreSource));
  if (app_id != kApplicationId) version = 0;
  if (version > kSchemaVersion)
    throw Error(kStoreUnavailable,
                "The store " + path_ + " was made by a newer version (schema " + std::to_string(version) +
                    "; this one knows up to " + std::to_string(kSchemaVersion) + "). It was left untouched.",
                std::string(kStoreSource));
  if (version < kSchemaVersion) {
    Transaction t(*this);
    Migrate(version);
    if (version == 0 && options.seed) Seed();
    t.Commit();
  }
}

void DemoStore::Migrate(int32_t from) {
  for (int32_t v = from; v < kSchemaVersion; ++v) Execute(kMigrations[v]);
  // Pragmas take no parameters; both values are our own constants.
  Execute(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
  Execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
  if (from == 0) {
    Statement(*this, "INSERT OR IGNORE INTO workgroup (id, name) VALUES (1, ?)").Bind(1, "Workgroup").Run();
  }
}

void DemoStore::Seed() {
  Statement(*this, "UPDATE workgroup SET name = ? WHERE id = 1").Bind(1, "Northfield Works").Run();
  const DiagramType types[] = {{"PFD", "IsoA3Wide"}, {"PID", "IsoA1Wide"}, {"UFD", "IsoA2Wide"},
                               {"Layout", "IsoA0Wide"}, {"Loop", "IsoA4Tall"}, {"Sketch", ""}};
  int64_t position = 1;
  for (const auto& t : types)
    Statement(*this, "INSERT INTO diagram_types (position, name, sheet_size) VALUES (?, ?, ?)")
        .Bind(1, position++)
        .Bind(2, t.name)
        .Bind(3, t.sheet_size)
        .Run();
  const ProcessCase cases[] = {{1, "Design case"}, {2, "Winter operation"}, {3, "Summer peak"},
                               {4, "Start-up & shutdown"}};
  for (const auto& c : cases)
    Statement(*this, "INSERT INTO process_cases (id, name) VALUES (?, ?)").Bind(1, c.id).Bind(2, c.name).Run();

  struct SeedSet {
    const char* name;
    const char* type;
    std::vector<const char*> docs;
  };
  const SeedSet sets[] = {
      {"Crude unit", "PFD",
       {"Crude overview", "Preheat train", "Desalter", "Atmospheric column", "Vacuum column",
        "Naphtha stabiliser", "Kerosene side stripper", "Diesel cooler"}},
      {"Tank farm", "PID",
       {"Tank 101", "Tank 102", "Tank 103", "Transfer pumps", "Loading bay", "Tank \"bund\" drains"}},
      {"Utilities", "UFD",
       {"Steam & condensate", "Cooling water", "Instrument air", "Nitrogen", "Fuel gas"}},
      {"Flare & relief", "PID", {"Flare header", "Knock-out drum", "Relief valves <north>"}},
      {"Spare parts", "PID", {}},
  };
  int n = 0;
  for (const auto& set : sets) {
    Statement(*this, "INSERT INTO document_sets (server_ref, name) VALUES ('', ?)").Bind(1, set.name).Run();
    int64_t set_id = sqlite3_last_insert_rowid(db_);
    Statement(*this, "UPDATE document_sets SET server_ref = 'S-' || id WHERE id = ?").Bind(1, set_id).Run();
    for (const char* doc : set.docs) {
      ++n;
      Statement s(*this,
                  "INSERT INTO documents (server_ref, set_id, name, revision, status, diagram_class,"
                  " sheet_size, case_id, read_only) VALUES ('', ?, ?, ?, ?, ?,"
                  " (SELECT sheet_size FROM diagram_types WHERE name = ?5), ?, ?)");
      s.Bind(1, set_id).Bind(2, doc).Bind(3, std::string(1, static_cast<char>('A' + n % 4)));
      s.Bind(4, int64_t{1 + n % 4}).Bind(5, set.type).Bind(6, int64_t{1 + n % 4}).Bind(7, int64_t{n % 11 == 0});
      s.Run();
      NameLastDocument();
    }
  }
  struct Loose {
    const char* name;
    const char* type;
    const char* sheet;
    int status;
  };
  const Loose loose[] = {
      {"Site layout", "Layout", "IsoA0Wide", 4},   {"Plot plan", "Layout", "IsoA1Wide", 3},
      {"Block flow diagram", "PFD", "IsoA3Wide", 2}, {"Electrical single line", "UFD", "AnsiDWide", 1},
      {"Control room", "Layout", "IsoA2Wide", 1},  {"Fire water ring", "PID", "IsoA1Wide", 4},
      {"Drainage", "PID", "IsoA1Wide", 2},         {"Pipe rack sketch", "Sketch", "CustomSheetSize", 1},
      {"Analyser house", "Loop", "IsoA4Tall", 3},  {"Emergency shutdown", "Loop", "IsoA4Tall", 2},
      {"Legend & symbols", "PFD", "IsoA3Wide", 4}, {"Site roads", "Layout", "IsoA0Wide", 1},
      {"Substation", "UFD", "IsoA2Wide", 3},       {"Weather station", "Sketch", "IsoA4Wide", 1},
  };
  for (const auto& d : loose) {
    ++n;
    Statement s(*this,
                "INSERT INTO documents (server_ref, name, revision, status, diagram_class, sheet_size,"
                " sheet_height, sheet_width, case_id) VALUES ('', ?, ?, ?, ?, ?, ?, ?, ?)");
    bool custom = std::string_view(d.sheet) == "CustomSheetSize";
    s.Bind(1, d.name).Bind(2, std::to_string(n % 3)).Bind(3, int64_t{d.status}).Bind(4, d.type).Bind(5, d.sheet);
    s.BindDouble(6, custom ? 420 : 0).BindDouble(7, custom ? 1189.5 : 0);
    if (n % 5 == 0)
      s.BindNull(8);
    else
      s.Bind(8, int64_t{1 + n % 4});
    s.Run();
    NameLastDocument();
  }
  AddHistory("Create store", "", "sample workgroup");
}

// References come from the row id, which AUTOINCREMENT never hands out
// twice: a deleted document's reference is not reused.
std::string DemoStore::NameLastDocument() {
  int64_t id = sqlite3_last_insert_rowid(db_);
  std::string ref = "D-" + std::to_string(1000 + id);
  Statement(*this, "UPDATE documents SET server_ref = ? WHERE id = ?").Bind(1, ref).Bind(2, id).Run();
  return ref;
}

void DemoStore::AddHistory(std::string_view action, std::string_view server_ref, std::string_view detail) {
  Statement(*this, "INSERT INTO history (action, server_ref, detail, role) VALUES (?, ?, ?, ?)")
      .Bind(1, action)
      .Bind(2, server_ref)
      .Bind(3, detail)
      .Bind(4, actor_)
      .Run();
}

bool DemoStore::ChangedElsewhere() {
  // data_version moves only on commits of other connections.
  Statement s(*this, "PRAGMA data_version");
  const int64_t version = s.Step() ? s.Int(0) : data_version_;
  const bool changed = data_version_ >= 0 && version != data_version_;
  data_version_ = version;
  return changed;
}

std::string DemoStore::WorkgroupName() {
  Statement s(*this, "SELECT name FROM workgroup WHERE id = 1");
  return s.Step() ? s.Text(0) : std::string();
}

std::vector<DocumentSetRow> DemoStore::DocumentSets() {
  std::vector<DocumentSetRow> out;
  Statement s(*this, "SELECT server_ref, name, client_id FROM document_sets ORDER BY name COLLATE NOCASE, id");
  while (s.Step()) out.push_back({s.Text(0), s.Text(1), s.Text(2)});
  return out;
}

namespace {
constexpr const char* kDocumentColumns =
    "SELECT d.server_ref, ifnull(s.server_ref, ''), d.name, d.revision, d.status, d.diagram_class,"
    " d.sheet_size, d.sheet_height, d.sheet_width, d.case_id, ifnull(c.name, ''), d.read_only, d.client_id"
    " FROM documents d LEFT JOIN document_sets s ON s.id = d.set_id"
    " LEFT JOIN process_cases c ON c.id = d.case_id ";
}  // namespace

DocumentRow DemoStore::ReadDocumentRow(Statement& s) {
  DocumentRow r;
  r.server_ref = s.Text(0);
  r.set_ref = s.Text(1);
  r.name = s.Text(2);
  r.revision = s.Text(3);
  r.status = static_cast<int32_t>(s.Int(4));
  r.diagram_class = s.Text(5);
  r.sheet_size = s.Text(6);
  r.sheet_height = s.Double(7);
  r.sheet_width = s.Double(8);
  r.case_id = s.IsNull(9) ? -1 : static_cast<int32_t>(s.Int(9));
  r.case_name = s.Text(10);
  r.read_only = s.Int(11) != 0;
  r.client_id = s.Text(12);
  return r;
}

std::vector<DocumentRow> DemoStore::Documents() {
  std::vector<DocumentRow> out;
  std::string sql = std::string(kDocumentColumns) + "ORDER BY ifnull(d.set_id, 0), d.name COLLATE NOCASE, d.id";
  Statement s(*this, sql.c_str());
  while (s.Step()) out.push_back(ReadDocumentRow(s));
  return out;
}

std::optional<DocumentRow> DemoStore::FindDocument(std::string_view server_ref) {
  std::string sql = std::string(kDocumentColumns) + "WHERE d.server_ref = ?";
  Statement s(*this, sql.c_str());
  s.Bind(1, server_ref);
  if (!s.Step()) return std::nullopt;
  return ReadDocumentRow(s);
}

std::vector<DiagramType> DemoStore::DiagramTypes() {
  std::vector<DiagramType> out;
  Statement s(*this, "SELECT name, sheet_size FROM diagram_types ORDER BY position");
  while (s.Step()) out.push_back({s.Text(0), s.Text(1)});
  return out;
}

std::vector<ProcessCase> DemoStore::ProcessCases() {
  std::vector<ProcessCase> out;
  Statement s(*this, "SELECT id, name FROM process_cases ORDER BY id");
  while (s.Step()) out.push_back({static_cast<int32_t>(s.Int(0)), s.Text(1)});
  return out;
}

std::vector<HistoryRow> DemoStore::History() {
  std::vector<HistoryRow> out;
  Statement s(*this, "SELECT action, server_ref, detail, role FROM history ORDER BY id");
  while (s.Step()) out.push_back({s.Text(0), s.Text(1), s.Text(2), s.Text(3)});
  return out;
}

int64_t DemoStore::SetId(std::string_view server_ref) {
  Statement s(*this, "SELECT id FROM document_sets WHERE server_ref = ?");
  s.Bind(1, server_ref);
  return s.Step() ? s.Int(0) : 0;
}

void DemoStore::RequireNewSetName(std::string_view name, std::string_view except_ref) {
  if (auto why = RefuseName(name)) Refuse(*why);
  Statement s(*this, "SELECT 1 FROM document_sets WHERE name = ? COLLATE NOCASE AND server_ref <> ?");
  s.Bind(1, name).Bind(2, except_ref);
  if (s.Step()) Refuse("There is already a document set named " + Quoted(name) + ".");
}

void DemoStore::RequireNewDocumentName(std::string_view set_ref, std::string_view name, std::string_view except_ref) {
  if (auto why = RefuseName(name)) Refuse(*why);
  Statement s(*this,
              "SELECT 1 FROM documents d LEFT JOIN document_sets s ON s.id = d.set_id"
              " WHERE ifnull(s.server_ref, '') = ? AND d.name = ? COLLATE NOCASE AND d.server_ref <> ?");
  s.Bind(1, set_ref).Bind(2, name).Bind(3, except_ref);
  if (s.Step())
    Refuse("There is already a document named " + Quoted(name) + (set_ref.empty() ? " in the workgroup." : " in this set."));
}

std::string DemoStore::CreateDocumentSet(std::string_view name, std::string_view client_id) {
  Transaction t(*this);
  RequireNewSetName(name, "");
  Statement(*this, "INSERT INTO document_sets (server_ref, name, client_id) VALUES ('', ?, ?)")
      .Bind(1, name)
      .Bind(2, client_id)
      .Run();
  int64_t id = sqlite3_last_insert_rowid(db_);
  std::string ref = "S-" + std::to_string(id);
  Statement(*this, "UPDATE document_sets SET server_ref = ? WHERE id = ?").Bind(1, ref).Bind(2, id).Run();
  AddHistory("Create set", ref, name);
  t.Commit();
  return ref;
}

std::string DemoStore::CreateDocument(const NewDocument& doc) {
  Transaction t(*this);
  int64_t set_id = 0;
  if (!doc.set_ref.empty() && (set_id = SetId(doc.set_ref)) == 0)
    Refuse("The document set " + doc.set_ref + " no longer exists.");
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
  if (doc.sheet_size.empty() || doc.sheet_size.size() > 40) Refuse("The sheet size is not valid.");
  Statement s(*this,
              "INSERT INTO documents (server_ref, set_id, name, revision, status, diagram_class, sheet_size,"
              " sheet_height, sheet_width, case_id, client_id) VALUES ('', ?, ?, 'A', 1, ?, ?, ?, ?, ?, ?)");
  if (set_id)
    s.Bind(1, set_id);
  else
    s.BindNull(1);
  s.Bind(2, doc.name).Bind(3, doc.diagram_class).Bind(4, doc.sheet_size);
  s.BindDouble(5, doc.sheet_height).BindDouble(6, doc.sheet_width);
  if (doc.case_id >= 0)
    s.Bind(7, int64_t{doc.case_id});
  else
    s.BindNull(7);
  s.Bind(8, doc.client_id);
  s.Run();
  std::string ref = NameLastDocument();
  AddHistory("Create", ref, doc.name);
  t.Commit();
  return ref;
}

void DemoStore::RenameDocumentSet(std::string_view server_ref, std::string_view name) {
  Transaction t(*this);
  if (!SetId(server_ref)) Refuse("The document set " + std::string(server_ref) + " no longer exists.");
  RequireNewSetName(name, server_ref);
  Statement(*this, "UPDATE document_sets SET name = ? WHERE server_ref = ?").Bind(1, name).Bind(2, server_ref).Run();
  AddHistory("Rename set", server_ref, name);
  t.Commit();
}

void DemoStore::DeleteDocumentSet(std::string_view server_ref) {
  Transaction t(*this);
  int64_t id = SetId(server_ref);
  if (!id) Refuse("The document set " + std::string(server_ref) + " no longer exists.");
  {
    Statement s(*this, "SELECT count(*) FROM documents WHERE set_id = ?");
    s.Bind(1, id);
    int64_t n = s.Step() ? s.Int(0) : 0;
    if (n > 0)
      Refuse("The document set still holds " + std::to_string(n) + (n == 1 ? " document" : " documents") +
             ". Delete them first.");
  }
  Statement(*this, "DELETE FROM document_sets WHERE id = ?").Bind(1, id).Run();
  AddHistory("Delete set", server_ref, "");
  t.Commit();
}

void DemoStore::RenameDocument(std::string_view server_ref, std::string_view name) {
  Transaction t(*this);
  auto doc = FindDocument(server_ref);
  if (!doc) Refuse("The document " + std::string(server_ref) + " no longer exists.");
  if (doc->read_only) Refuse(Quoted(doc->name) + " is read-only and cannot be renamed.");
  RequireNewDocumentName(doc->set_ref, name, server_ref);
  Statement(*this, "UPDATE documents SET name = ? WHERE server_ref = ?").Bind(1, name).Bind(2, server_ref).Run();
  AddHistory("Rename", server_ref, doc->name + " -> " + std::string(name));
  t.Commit();
}

void DemoStore::DeleteDocuments(const std::vector<std::string>& server_refs) {
  if (server_refs.empty()) Refuse("No document is selected.");
  Transaction t(*this);
  for (const auto& ref : server_refs) {
    auto doc = FindDocument(ref);
    if (!doc) Refuse("The document " + ref + " no longer exists. Nothing was deleted.");
    if (doc->status == 4) Refuse(Quoted(doc->name) + " is Issued and cannot be deleted. Nothing was deleted.");
    if (doc->read_only) Refuse(Quoted(doc->name) + " is read-only and cannot be deleted. Nothing was deleted.");
    Statement(*this, "DELETE FROM documents WHERE server_ref = ?").Bind(1, ref).Run();
    AddHistory("Delete", ref, doc->name);
  }
  t.Commit();
}

void DemoStore::ChangeStatus(StatusStep step, const std::vector<std::string>& server_refs) {
  if (server_refs.empty()) Refuse("No document is selected.");
  Transaction t(*this);
  for (const auto& ref : server_refs) {
    auto doc = FindDocument(ref);
    if (!doc) Refuse("The document " + ref + " no longer exists. No status was changed.");
    int32_t to = 0;
    bool ok = false;
    switch (step) {
      case StatusStep::Submit: ok = doc->status == 1, to = 2; break;
      case StatusStep::Check: ok = doc->status == 2, to = 3; break;
      case StatusStep::Issue: ok = doc->status == 3, to = 4; break;
      case StatusStep::Withdraw: ok = doc->status == 2 || doc->status == 3, to = 1; break;
    }
    if (!ok)
      Refuse(Quoted(doc->name) + " is " + StatusName(doc->status) + ": " + std::string(StepName(step)) +
             " does not apply to it. No status was changed.");
    if (step == StatusStep::Submit && doc->read_only)
      Refuse(Quoted(doc->name) + " is read-only and cannot be submitted. No status was changed.");
    Statement(*this, "UPDATE documents SET status = ? WHERE server_ref = ?").Bind(1, int64_t{to}).Bind(2, ref).Run();
    AddHistory(StepName(step), ref, StatusName(doc->status) + " -> " + StatusName(to));
  }
  t.Commit();
}

void DemoStore::Record(std::string_view action, const std::vector<std::string>& server_refs) {
  if (server_refs.empty()) Refuse("No document is selected.");
  Transaction t(*this);
  for (const auto& ref : server_refs) {
    auto doc = FindDocument(ref);
    if (!doc) Refuse("The document " + ref + " no longer exists.");
    AddHistory(action, ref, doc->name);
  }
  t.Commit();
}

}  // namespace qn::demo
