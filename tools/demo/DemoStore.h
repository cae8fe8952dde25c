// The demo host's document store: one SQLite database holding the
// workgroup, its document sets and documents, the diagram types (with their
// sheet sizes), the process cases and a history of every change, print and
// publish.
//
// Opening creates and seeds a missing or empty store, and brings an older
// schema up to date (PRAGMA user_version); a store from a newer demo, a
// foreign database or a file that is no database at all is refused
// untouched. Every change runs in one transaction with bound parameters: it
// is either made whole or not at all.
//
// Errors are qn::Error with source "DemoStore": kStepRefused when the store
// declines a request (wrong status, unknown reference, name clash, bad
// name) — the session goes on; kStoreUnavailable when the store cannot be
// opened, read or written (missing folder, read-only, locked by another
// writer past the busy timeout, not a database) — nothing is lost, but the
// host should stop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace qn::demo {

inline constexpr int32_t kStepRefused = 30001;
inline constexpr int32_t kStoreUnavailable = 30002;
inline constexpr std::string_view kStoreSource = "DemoStore";

// Identifies our stores (PRAGMA application_id) and the schema they hold.
inline constexpr int32_t kApplicationId = 0x514E444D;  // "QNDM"
inline constexpr int32_t kSchemaVersion = 1;

struct DocumentSetRow {
  std::string server_ref;
  std::string name;
  std::string client_id;
};

struct DocumentRow {
  std::string server_ref;
  std::string set_ref;  // empty: directly in the workgroup
  std::string name;
  std::string revision;
  int32_t status = 1;
  std::string diagram_class;
  std::string sheet_size;
  double sheet_height = 0;
  double sheet_width = 0;
  int32_t case_id = -1;  // negative: no case
  std::string case_name;
  bool read_only = false;
  std::string client_id;
};

struct DiagramType {
  std::string name;
  std::string sheet_size;  // may be empty
};

struct ProcessCase {
  int32_t id = 0;
  std::string name;
};

struct HistoryRow {
  std::string action;
  std::string server_ref;
  std::string detail;
  std::string role;
};

// What a request to create a document gives.
struct NewDocument {
  std::string name;
  std::string set_ref;
  std::string diagram_class;
  std::string sheet_size;
  double sheet_height = 0;
  double sheet_width = 0;
  int32_t case_id = -1;
  std::string client_id;
};

enum class StatusStep { Submit, Check, Issue, Withdraw };
std::string_view StepName(StatusStep step);

class DemoStore {
 public:
  struct Options {
    int busy_timeout_ms = 3000;
    bool seed = true;  // fill a new store with the sample workgroup
  };

  // Opens (creating and seeding when missing or empty) the store at path.
  static std::unique_ptr<DemoStore> Open(const std::string& path, Options options);
  static std::unique_ptr<DemoStore> Open(const std::string& path) { return Open(path, Options{}); }
  ~DemoStore();
  DemoStore(const DemoStore&) = delete;
  DemoStore& operator=(const DemoStore&) = delete;

  const std::string& Path() const { return path_; }
  // Written into every history row.
  void SetActor(std::string role) { actor_ = std::move(role); }

  std::string WorkgroupName();
  std::vector<DocumentSetRow> DocumentSets();
  std::vector<DocumentRow> Documents();  // by set, then by name
  std::optional<DocumentRow> FindDocument(std::string_view server_ref);
  std::vector<DiagramType> DiagramTypes();
  std::vector<ProcessCase> ProcessCases();
  std::vector<HistoryRow> History();

  // Each returns the new item's server reference.
  std::string CreateDocumentSet(std::string_view name, std::string_view client_id = {});
  std::string CreateDocument(const NewDocument& doc);
  void RenameDocumentSet(std::string_view server_ref, std::string_view name);
  // Refused while the set still holds documents.
  void DeleteDocumentSet(std::string_view server_ref);
  void RenameDocument(std::string_view server_ref, std::string_view name);
  // All or none: one issued or unknown document refuses the whole request.
  void DeleteDocuments(const std::vector<std::string>& server_refs);
  void ChangeStatus(StatusStep step, const std::vector<std::string>& server_refs);
  // Print, Publish, Open: a history row for each document.
  void Record(std::string_view action, const std::vector<std::string>& server_refs);

  // Change notices: whether anyone else (another demo, any program) has
  // committed a change to the store since the last call; this store's own
  // changes do not count. Cheap enough for a short timer.
  bool ChangedElsewhere();
  // A socket that becomes readable when a change notice arrives, or -1 when
  // the store has none (SQLite: only ChangedElsewhere tells).
  int NoticeSocket() const { return -1; }

 private:
  class Statement;
  class Transaction;
  // One row of a query that selects the document columns.
  static DocumentRow ReadDocumentRow(Statement& s);
  DemoStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  void Prepare(const Options& options);
  void Migrate(int32_t from);
  void Seed();
  void Execute(const char* sql);
  [[noreturn]] void Fail(int rc, std::string_view doing) const;
  void AddHistory(std::string_view action, std::string_view server_ref, std::string_view detail);
  void RequireNewSetName(std::string_view name, std::string_view except_ref);
  void RequireNewDocumentName(std::string_view set_ref, std::string_view name, std::string_view except_ref);
  int64_t SetId(std::string_view server_ref);  // 0 when none
  std::string NameLastDocument();

  sqlite3* db_;
  std::string path_;
  std::string actor_;
  int64_t data_version_ = -1;  // as last seen by ChangedElsewhere
};

// A name the store accepts: not empty, at most 200 bytes, valid UTF-8 and no
// control characters (they would not survive in an XML message). Returns the
// reason when refused.
std::optional<std::string> RefuseName(std::string_view name);
// Text fit for an XML message whatever the file held: control characters
// become blanks and bytes that are not UTF-8 become U+FFFD.
std::string SafeText(std::string_view text);

}  // namespace qn::demo
