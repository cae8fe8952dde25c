// The demo host's document store: the workgroup, its document sets and
// documents, the diagram types (with their sheet sizes), the process cases
// and a history of every change, print and publish.
//
// One interface, two engines: a SQLite file (SqliteStore.h), the embedded
// default, and a PostgreSQL database shared by a team (PgStore.h). Open
// picks the engine from what it is given: a PostgreSQL connection string
// (postgresql://…, postgres://…, or libpq key=value words such as
// service=team) or else a file path, never read as a URI.
//
// Opening creates and seeds a missing or empty store, and brings an older
// schema up to date; a store from a newer demo, a foreign database or a file
// that is no database at all is refused untouched. Every change is made
// whole or not at all.
//
// No lost update: every document and set carries a row version, raised by
// each change to it. A request names the version its window was shown
// (Target); when the row has changed or gone since, the request is refused
// with kConflict, saying who changed it and when, and nothing is written.
// Of concurrent requests on one row exactly one wins.
//
// Errors are qn::Error with source "DemoStore":
//   kStepRefused      the store declines a request (wrong status, unknown
//                     reference, name clash, bad name, no right): the
//                     session goes on;
//   kConflict         the row changed since the window was shown: the
//                     host refreshes the window and the session goes on;
//   kStoreInterrupted a request the store did not complete (the server went
//                     away or stopped answering, the statement timed out,
//                     someone else's lock held past its timeout, named in
//                     the message): nothing acknowledged (a change whose
//                     outcome is unknown says it was not confirmed; asking
//                     again with the same row versions cannot apply it
//                     twice), the session goes on and the next request
//                     connects again;
//   kStoreUnavailable the store cannot be opened, read or written (missing
//                     folder, read-only, not a database, wrong password,
//                     newer schema): nothing acknowledged is lost, but the
//                     host should stop;
//   kNoAccess         the login has no role in the store (any more): its
//                     administrator took it away. The host tells the user
//                     once and stops.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qn::demo {

inline constexpr int32_t kStepRefused = 30001;
inline constexpr int32_t kStoreUnavailable = 30002;
inline constexpr int32_t kConflict = 30003;
inline constexpr int32_t kStoreInterrupted = 30004;
inline constexpr int32_t kNoAccess = 30005;
inline constexpr std::string_view kStoreSource = "DemoStore";

// What a user may do. On a file store it is chosen on the command line; on
// PostgreSQL it is the login's entry in the store's table of roles.
enum class Role { Author, Checker, Issuer, Reader };
std::optional<Role> ParseRole(std::string_view text);
std::string_view RoleName(Role role);

struct DocumentSetRow {
  std::string server_ref;
  std::string name;
  std::string client_id;
  int64_t version = 0;
  std::string changed_by;  // who made the last change, and when (UTC, ISO 8601)
  std::string changed_at;
};

struct DocumentView;

struct DocumentRow {
  DocumentRow() = default;
  // A copy of what a read handed over (each engine maps its columns once,
  // onto a view).
  DocumentRow(const DocumentView& v);  // NOLINT(google-explicit-constructor)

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
  int64_t version = 0;
  std::string changed_by;
  std::string changed_at;
};

// A document as a read hands it over, without copies: the texts are valid
// only while the call that was handed it lasts.
struct DocumentView {
  std::string_view server_ref;
  std::string_view set_ref;
  std::string_view name;
  std::string_view revision;
  int32_t status = 1;
  std::string_view diagram_class;
  std::string_view sheet_size;
  double sheet_height = 0;
  double sheet_width = 0;
  int32_t case_id = -1;
  std::string_view case_name;
  bool read_only = false;
  std::string_view client_id;
  int64_t version = 0;
  std::string_view changed_by;
  std::string_view changed_at;
};

inline DocumentRow::DocumentRow(const DocumentView& v)
    : server_ref(v.server_ref),
      set_ref(v.set_ref),
      name(v.name),
      revision(v.revision),
      status(v.status),
      diagram_class(v.diagram_class),
      sheet_size(v.sheet_size),
      sheet_height(v.sheet_height),
      sheet_width(v.sheet_width),
      case_id(v.case_id),
      case_name(v.case_name),
      read_only(v.read_only),
      client_id(v.client_id),
      version(v.version),
      changed_by(v.changed_by),
      changed_at(v.changed_at) {}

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
  std::string actor;  // the role on a file store, the login on PostgreSQL
  std::string at;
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

// What changed in the store since a position of its change sequence.
// Every change to a document, a set or a login's role is numbered by the
// store itself (its functions and triggers; no client writes the
// sequence), in the order the changes committed.
struct StoreChanges {
  // Where the sequence stands now: the position for the next call.
  int64_t position = 0;
  // False when the store cannot say what changed since the position asked
  // (it was forgotten, the position is not one of this store's, or more
  // changed than a partial read would save): read everything again.
  bool complete = false;
  // The references of the documents and sets created, changed or deleted
  // since, each once, in no particular order.
  std::vector<std::string> documents;
  std::vector<std::string> sets;
  // Some login's role was given, changed or taken: the host reads its own
  // again (LoginRole) and shows what it may now do.
  bool roles = false;
};

// A row as a window was shown it: its reference and the version it had.
struct Target {
  std::string ref;
  int64_t version = 0;  // 0: never shown, so any stored row is newer
};
using Targets = std::vector<Target>;

enum class StatusStep { Submit, Check, Issue, Withdraw };
std::string_view StepName(StatusStep step);

class DemoStore {
 public:
  struct Options {
    // SQLite: how long a change waits for another program's write lock.
    int busy_timeout_ms = 10000;
    bool seed = true;  // fill a new store with the sample workgroup
    // PostgreSQL: libpq words of a second connection for the reads of the
    // rows (a hot standby, or a host list with
    // target_session_attrs=prefer-standby); empty: every read on the one
    // connection. The window always sees its own acknowledged change.
    std::string read_from = "";
    // PostgreSQL: the longest a statement may run before it is cancelled.
    int statement_timeout_ms = 10000;
    // PostgreSQL: the longest a request waits for a row someone else holds
    // before it gives up, naming who holds it.
    int lock_timeout_ms = 5000;
    // The longest the client waits for any answer before it gives the
    // request up (cancels it and drops the connection): 0 is the statement
    // timeout and three seconds more, so the server's own limit comes
    // first and a server that stopped answering is still told in time.
    int request_deadline_ms = 0;
    // PostgreSQL: make the store when the database holds none (never in
    // the server's maintenance databases or one holding other objects).
    // Off, such a database is refused with how a steward makes the store.
    bool create_store = true;
  };

  // Opens (creating and seeding when missing or empty) the store named by
  // where: a PostgreSQL connection string or a file path.
  static std::unique_ptr<DemoStore> Open(const std::string& where, Options options);
  static std::unique_ptr<DemoStore> Open(const std::string& where) { return Open(where, Options{}); }
  // True when where names a PostgreSQL database rather than a file.
  static bool IsConnectionString(std::string_view where);

  virtual ~DemoStore() = default;
  DemoStore(const DemoStore&) = delete;
  DemoStore& operator=(const DemoStore&) = delete;

  // The file path, or the connection string without any password.
  virtual const std::string& Path() const = 0;

  // Who acts. A file store trusts the host's word (SetActor, written into
  // every history row); a server store knows its login and the role an
  // administrator gave it (LoginRole; kStepRefused when it has none).
  virtual bool RolesFromServer() const = 0;
  virtual void SetActor(std::string role) = 0;
  virtual Role LoginRole() = 0;
  // Administration of a server store (refused on a file store): give a
  // login a role, or take it away.
  virtual void Grant(std::string_view login, Role role) = 0;
  virtual void Revoke(std::string_view login) = 0;

  virtual std::string WorkgroupName() = 0;
  virtual std::vector<DocumentSetRow> DocumentSets() = 0;  // by name
  virtual std::vector<DocumentRow> Documents() = 0;        // by set, then by name
  // The rows of Documents(), each handed to each as it is read, in one
  // snapshot of the store; after limit rows when limit is not negative.
  virtual void ForEachDocument(const std::function<void(const DocumentView&)>& each, int64_t limit = -1) = 0;
  virtual std::optional<DocumentRow> FindDocument(std::string_view server_ref) = 0;
  // FindDocument of each reference, in their order, read together.
  virtual std::vector<std::optional<DocumentRow>> FindDocuments(const std::vector<std::string>& server_refs);
  // The server reference of the document that Documents() gives right
  // after one named name among the documents of set_ref (empty: those
  // directly in the workgroup), whether or not that name is stored;
  // nullopt when none follows. The store orders names by its own rules
  // (a server's collation), so a host places a row by asking it.
  virtual std::optional<std::string> DocumentAfter(std::string_view set_ref, std::string_view name) = 0;
  virtual std::vector<DiagramType> DiagramTypes() = 0;
  virtual std::vector<ProcessCase> ProcessCases() = 0;
  virtual std::vector<HistoryRow> History() = 0;

  // Each returns the new item's server reference. A name already taken is
  // refused saying who gave it and when (it may be someone else's creation
  // the window has not shown yet).
  virtual std::string CreateDocumentSet(std::string_view name, std::string_view client_id) = 0;
  std::string CreateDocumentSet(std::string_view name) { return CreateDocumentSet(name, {}); }
  virtual std::string CreateDocument(const NewDocument& doc) = 0;
  virtual void RenameDocumentSet(const Target& set, std::string_view name) = 0;
  // Refused while the set still holds documents.
  virtual void DeleteDocumentSet(const Target& set) = 0;
  virtual void RenameDocument(const Target& doc, std::string_view name) = 0;
  // All or none: one issued, unknown or changed document refuses the whole
  // request.
  virtual void DeleteDocuments(const Targets& docs) = 0;
  virtual void ChangeStatus(StatusStep step, const Targets& docs) = 0;
  // Print, Publish, Open: a history row for each document.
  virtual void Record(std::string_view action, const std::vector<std::string>& server_refs) = 0;

  // A second connection to the same store that only reads, for a read that
  // runs on another thread while this one goes on being used.
  virtual std::unique_ptr<DemoStore> OpenReader() = 0;

  // Change notices, so a window can follow other people's changes. Watch
  // NoticeSocket for reading when it is not negative, else poll on a short
  // timer; then ConsumeChanges tells whether another connection changed the
  // documents, sets or roles since its last call. A notice is only a hint
  // to look: what decides is the store's change sequence, read at most
  // once per burst of notices (a flood of notices anyone sends costs one
  // small read every so often, and never a refresh).
  virtual int NoticeSocket() = 0;
  virtual bool ConsumeChanges() = 0;

  // The change sequence, for a refresh that reads only what changed.
  // ChangePosition is where the sequence stands (one small read); a host
  // reads it BEFORE reading the whole store, so nothing committed between
  // the two reads is missed (it shows again in the next ChangesSince, at
  // worst twice). ChangesSince(position) then names what was created,
  // changed or deleted since, including this connection's own changes;
  // when complete is false (forgotten, or too much), read everything. The
  // store keeps at least the last kKeptChanges changes.
  static constexpr int64_t kKeptChanges = 10000;
  virtual int64_t ChangePosition() = 0;
  virtual StoreChanges ChangesSince(int64_t position) = 0;

 protected:
  DemoStore() = default;
};

// A name the store accepts: valid UTF-8 of at most 200 characters, no
// control characters (C0, DEL, C1: they would not survive in an XML
// message) and no noncharacters (U+FFFE, U+FFFF, U+FDD0..U+FDEF and the
// last two of every plane), and not only blanks (white space and the
// invisible characters such as U+200B or U+3000). Returns the reason when
// refused. Both engines apply the same rule (PostgreSQL in its functions).
std::optional<std::string> RefuseName(std::string_view name);
// The other texts a request carries, checked alike: a client id (may be
// empty, at most 200 characters) and a sheet size (at most 40, not blank).
std::optional<std::string> RefuseClientId(std::string_view id);
std::optional<std::string> RefuseSheetSize(std::string_view size);
// The most rows one request may name (and each at most once).
inline constexpr size_t kMaxRequestRows = 100000;
// Two names of one set (or two sets) clash when their key is equal: the
// name's full Unicode lowercase mapping (ICU, root locale), as PostgreSQL's
// lower() under the "und-x-icu" collation, so both engines judge alike.
std::string NameKey(std::string_view name);
// Text fit for an XML message whatever the file held: control characters
// become blanks and bytes that are not UTF-8 become U+FFFD.
std::string SafeText(std::string_view text);

}  // namespace qn::demo
