// The file engine of the demo's store: one SQLite database. The schema is
// versioned by PRAGMA user_version and brought up by migrations inside one
// write transaction that reads the version again, so demos started together
// on a new file create it once. Every change takes the write lock up front
// (BEGIN IMMEDIATE) with bound parameters; the row versions are compared
// under that lock, so of two requests on one row the second sees the
// first's change. The file is kept in WAL mode, so readers never wait for
// the writer; a writer that finds another program's write lock waits for
// it (the busy timeout), then fails with kStoreInterrupted naming the
// processes that hold it. Paths are only ever paths: a name like "file:x?mode=memory"
// is a file of that name, never a URI.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/demo/DemoStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qn::demo {

// Identifies our stores (PRAGMA application_id) and the schema they hold.
inline constexpr int32_t kApplicationId = 0x514E444D;  // "QNDM"
inline constexpr int32_t kSchemaVersion = 3;

class SqliteStore final : public DemoStore {
 public:
  static std::unique_ptr<SqliteStore> Open(const std::string& path, const Options& options);
  ~SqliteStore() override;

  const std::string& Path() const override { return path_; }
  bool RolesFromServer() const override { return false; }
  void SetActor(std::string role) override { actor_ = std::move(role); }
  Role LoginRole() override;
  void Grant(std::string_view login, Role role) override;
  void Revoke(std::string_view login) override;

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

  // Read-only, on the file this store opened.
  std::unique_ptr<DemoStore> OpenReader() override;

  int NoticeSocket() override { return -1; }
  bool ConsumeChanges() override;
  int64_t ChangePosition() override;
  StoreChanges ChangesSince(int64_t position) override;

 private:
  class Statement;
  class Transaction;
  class Targeted;
  static DocumentView DocumentAt(const Statement& s);
  SqliteStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  void Prepare(const Options& options);
  void UseWal();
  void Migrate(int32_t from);
  void Seed();
  void Execute(const char* sql);
  [[noreturn]] void Fail(int rc) const;
  void AddHistory(std::string_view action, std::string_view server_ref, std::string_view detail);
  void KeyNames();
  [[noreturn]] void NameTaken(std::string what, std::string_view ref);
  // The role the host named (SetActor), when it names one, may do this.
  void RequireRole(std::initializer_list<Role> allowed, std::string_view doing);
  // One request's rows: some, not too many, each once.
  void RequireRows(const std::vector<std::string_view>& refs);
  void RequireNewSetName(std::string_view name, std::string_view except_ref);
  void RequireNewDocumentName(std::string_view set_ref, std::string_view name, std::string_view except_ref);
  // The row as the window saw it, else a conflict saying who changed or
  // deleted it and when. kind is "document" or "document set".
  DocumentRow CurrentDocument(const Target& doc);
  DocumentSetRow CurrentSet(const Target& set);
  [[noreturn]] void Gone(std::string_view kind, std::string_view ref, std::string_view deleted_action);
  std::optional<DocumentSetRow> FindSet(std::string_view server_ref);
  int64_t SetId(std::string_view server_ref);  // 0 when none
  std::string NameLastDocument();

  sqlite3* db_;
  // Prepared statements not in use, by their text (see Statement).
  mutable std::unordered_map<std::string, sqlite3_stmt*> statements_;
  std::string path_;
  std::string actor_;
  std::string absolute_;  // the path as opened
  int64_t data_version_ = -1;
  int busy_timeout_ms_ = 0;
};

}  // namespace qn::demo
