// The team engine's own cases: rights decided by the server (a login's
// role, nothing written around the store's functions, the history naming
// the login), and the faults of a server: not running, stopped or restarted
// while in use, a backend killed, a statement timeout, too many
// connections, a wrong password, a password on the command line, a
// database of another program and a newer schema.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "tests/tools/demo/store_engines.h"
#include "tools/demo/PgStore.h"

namespace qn::demo {
extern const char* const kPgSchemaV1;
}

namespace qn::demo::testing {
namespace {

// Who owns the schema, its tables, sequences and functions: "roles|all
// safe|name", safe meaning a role that can neither log in nor bypass
// rights. The SECURITY DEFINER functions run as that role.
std::string Owners(PgConnection& c) {
  return c.Value(
      "SELECT count(DISTINCT o) || '|' || bool_and(NOT r.rolsuper AND NOT r.rolcanlogin) || '|' || min(r.rolname)"
      " FROM (SELECT nspowner AS o FROM pg_namespace WHERE nspname = 'docmanager'"
      "       UNION ALL SELECT relowner FROM pg_class WHERE relnamespace = 'docmanager'::regnamespace"
      "       UNION ALL SELECT proowner FROM pg_proc WHERE pronamespace = 'docmanager'::regnamespace) x"
      " JOIN pg_roles r ON r.oid = x.o");
}

class PgStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = engine_.Unavailable(); !why.empty()) GTEST_SKIP() << why;
    store_ = engine_.Open({.statement_timeout_ms = 500});
  }
  std::string FirstWithStatus(int32_t status) {
    for (const auto& d : store_->Documents())
      if (d.status == status && !d.read_only) return d.server_ref;
    return "";
  }
  std::pair<int, std::string> OpenFails(const std::string& where) {
    return Thrown([&] { DemoStore::Open(where, {.statement_timeout_ms = 500}); });
  }
  void Control(const char* what) {
    const char* ctl = std::getenv("QN_TEST_PG_CTL");
    ASSERT_TRUE(ctl);
    ASSERT_EQ(std::system((std::string(ctl) + " " + what + " >/dev/null 2>&1").c_str()), 0) << what;
  }

  PgEngine engine_;
  std::unique_ptr<DemoStore> store_;
};

TEST_F(PgStoreTest, ARolesComeFromTheStoreAndOnlyItsFunctionsChangeRows) {
  auto reader = engine_.OpenAs(Role::Reader);
  EXPECT_TRUE(reader->RolesFromServer());
  EXPECT_EQ(reader->LoginRole(), Role::Reader);
  EXPECT_EQ(engine_.OpenAs(Role::Issuer)->LoginRole(), Role::Issuer);
  EXPECT_EQ(store_->LoginRole(), Role::Author);  // who created it is its first author

  // The reader with a plain connection, as with psql: no table can be
  // written, and the functions check the role and the status.
  std::string checked = FirstWithStatus(3);
  int64_t version = store_->FindDocument(checked)->version;
  PgConnection psql(engine_.As("rita"));
  ASSERT_TRUE(psql.Ok()) << psql.Error();
  for (const char* sql :
       {"UPDATE docmanager.documents SET status = 4", "DELETE FROM docmanager.documents",
        "INSERT INTO docmanager.roles VALUES ('rita', 'issuer')", "UPDATE docmanager.roles SET role = 'issuer'",
        "INSERT INTO docmanager.history (action, server_ref) VALUES ('Issue', 'D-1001')",
        "TRUNCATE docmanager.history", "SELECT * FROM docmanager.roles", "SELECT docmanager.stamp()",
        "CREATE TABLE docmanager.mine (x int)"})
    EXPECT_EQ(psql.Run(sql), "42501") << sql;
  EXPECT_EQ(psql.Run("SELECT docmanager.change_status('Issue', ARRAY['" + checked + "'], ARRAY[" +
                     std::to_string(version) + "::bigint])"),
            "QN001");
  // SET ROLE cannot lend a login another's role either.
  EXPECT_EQ(psql.Run("SET ROLE ivan"), "42501");
  EXPECT_EQ(store_->FindDocument(checked)->status, 3);
  auto [number, text] = Thrown([&] { reader->ChangeStatus(StatusStep::Issue, {Now(*reader, checked)}); });
  EXPECT_EQ(number, kStepRefused);
  EXPECT_TRUE(Has(text, "As a reader you may not issue documents.")) << text;
  // Reading is allowed.
  EXPECT_EQ(reader->Documents().size(), store_->Documents().size());

  // The issuer may, and the history names the login.
  auto issuer = engine_.OpenAs(Role::Issuer);
  issuer->ChangeStatus(StatusStep::Issue, {Now(*issuer, checked)});
  EXPECT_EQ(store_->FindDocument(checked)->status, 4);
  EXPECT_EQ(store_->FindDocument(checked)->changed_by, "ivan");
  EXPECT_EQ(store_->History().back().actor, "ivan");
  EXPECT_EQ(store_->History().back().action, "Issue");
}

// What each role may do, as the server decides it whatever the window
// offered.
TEST_F(PgStoreTest, EachRoleMayDoOnlyItsOwnSteps) {
  std::map<Role, std::unique_ptr<DemoStore>> people;
  for (Role r : {Role::Author, Role::Checker, Role::Issuer, Role::Reader}) people[r] = engine_.OpenAs(r);
  std::set<std::string> used;
  // A refused request changes nothing, so only one that goes through needs
  // a document of its own.
  auto pick = [&](int32_t status, bool consume) {
    for (const auto& d : store_->Documents())
      if (d.status == status && !d.read_only && !used.count(d.server_ref)) {
        if (consume) used.insert(d.server_ref);
        return d.server_ref;
      }
    ADD_FAILURE() << "no document of status " << status;
    return std::string();
  };
  struct Case {
    const char* what;
    int32_t status;  // of the document it acts on
    std::function<void(DemoStore&, const Target&)> request;
    std::set<Role> allowed;
  };
  const Case cases[] = {
      {"submit", 1, [](DemoStore& s, const Target& t) { s.ChangeStatus(StatusStep::Submit, {t}); }, {Role::Author}},
      {"check", 2, [](DemoStore& s, const Target& t) { s.ChangeStatus(StatusStep::Check, {t}); }, {Role::Checker}},
      {"issue", 3, [](DemoStore& s, const Target& t) { s.ChangeStatus(StatusStep::Issue, {t}); }, {Role::Issuer}},
      {"withdraw", 2, [](DemoStore& s, const Target& t) { s.ChangeStatus(StatusStep::Withdraw, {t}); },
       {Role::Author, Role::Checker, Role::Issuer}},
      {"rename", 1, [](DemoStore& s, const Target& t) { s.RenameDocument(t, "Renamed " + t.ref); }, {Role::Author}},
      {"delete", 1, [](DemoStore& s, const Target& t) { s.DeleteDocuments({t}); }, {Role::Author}},
      {"create a set", 4, [](DemoStore& s, const Target& t) { s.CreateDocumentSet("Set for " + t.ref); }, {Role::Author}},
      {"print", 4, [](DemoStore& s, const Target& t) { s.Record("Print", {t.ref}); },
       {Role::Author, Role::Checker, Role::Issuer, Role::Reader}},
  };
  for (const Case& c : cases)
    for (auto& entry : people) {
      const Role role = entry.first;
      DemoStore& person = *entry.second;
      SCOPED_TRACE(std::string(c.what) + " as " + std::string(RoleName(role)));
      std::string ref = pick(c.status, c.allowed.count(role) > 0);
      size_t history = store_->History().size();
      auto [number, text] = Thrown([&] { c.request(person, Now(person, ref)); });
      if (c.allowed.count(role)) {
        EXPECT_EQ(number, 0) << text;
        EXPECT_EQ(store_->History().back().actor, LoginOf(role));
      } else {
        EXPECT_EQ(number, kStepRefused);
        EXPECT_TRUE(Has(text, "you may not")) << text;
        EXPECT_EQ(store_->History().size(), history);
      }
    }
}

// Made by a superuser, the functions would run as one: whoever creates the
// store, everything in it belongs to its own NOLOGIN role, and the functions
// keep their fixed search_path.
TEST_F(PgStoreTest, TheStoreBelongsToItsOwnRoleWhoeverCreatedIt) {
  const std::string base = std::getenv("QN_TEST_PG");
  PgConnection super(engine_.Super("postgres"));
  super.Run("DROP DATABASE IF EXISTS qn_by_super");
  ASSERT_EQ(super.Run("CREATE DATABASE qn_by_super"), "");
  auto by_super = DemoStore::Open(engine_.Super("qn_by_super"));
  by_super->Grant("alice", Role::Author);
  by_super->Grant("rita", Role::Reader);
  struct Case {
    std::string db;
    DemoStore* admin;
  };
  for (const Case& c : {Case{engine_.Db(), store_.get()}, Case{"qn_by_super", by_super.get()}}) {
    SCOPED_TRACE(c.db);
    PgConnection look(engine_.Super(c.db));
    EXPECT_EQ(Owners(look), "1|true|docmanager_owner_" + c.db);
    EXPECT_EQ(look.Value("SELECT bool_and(array_to_string(proconfig, ',') LIKE '%search_path=%') FROM pg_proc"
                         " WHERE pronamespace = 'docmanager'::regnamespace AND prosecdef"),
              "t");
    // The functions still do their work, and a reader still cannot.
    if (c.admin == store_.get()) engine_.OpenAs(Role::Reader);  // grants the roles
    auto alice = DemoStore::Open(base + " dbname=" + c.db + " user=alice");
    std::string ref = alice->Documents().front().server_ref;
    alice->RenameDocument(Now(*alice, ref), "Renamed by alice");
    EXPECT_EQ(c.admin->FindDocument(ref)->name, "Renamed by alice");
    EXPECT_EQ(c.admin->History().back().actor, "alice");
    EXPECT_EQ(PgConnection(base + " dbname=" + c.db + " user=rita").Run("UPDATE docmanager.documents SET status = 4"),
              "42501");
  }
  by_super.reset();
  super.Run("DROP DATABASE qn_by_super WITH (FORCE)");
}

// An administrator who may not make roles is told what to ask a superuser
// for, and nothing is left half made; a role by that name that could log in
// is not taken as the owner.
TEST_F(PgStoreTest, AnAdministratorWhoMayNotMakeTheOwnerRoleIsToldWhatToAsk) {
  const std::string base = std::getenv("QN_TEST_PG");
  PgConnection super(engine_.Super("postgres"));
  super.Run("DROP DATABASE IF EXISTS qn_kept");
  super.Run("CREATE ROLE keeper LOGIN");
  ASSERT_EQ(super.Run("CREATE DATABASE qn_kept OWNER keeper"), "");
  const std::string where = base + " dbname=qn_kept user=keeper";
  auto [number, text] = OpenFails(where);
  EXPECT_EQ(number, kStoreUnavailable);
  const std::string from = "run, once:  ", to = ";  then";
  ASSERT_TRUE(Has(text, from) && Has(text, to)) << text;
  const std::string asked = text.substr(text.find(from) + from.size(), text.find(to) - text.find(from) - from.size());
  EXPECT_EQ(asked, "CREATE ROLE \"docmanager_owner_qn_kept\" NOLOGIN; GRANT \"docmanager_owner_qn_kept\" TO \"keeper\"");
  EXPECT_EQ(PgConnection(engine_.Super("qn_kept")).Value("SELECT count(*) FROM pg_namespace WHERE nspname = 'docmanager'"),
            "0");

  for (const char* made : {"LOGIN", "NOLOGIN IN ROLE pg_read_all_data", "NOLOGIN CREATEROLE"}) {
    SCOPED_TRACE(made);
    ASSERT_EQ(super.Run(std::string("CREATE ROLE docmanager_owner_qn_kept ") + made), "");
    auto [n2, t2] = OpenFails(where);
    EXPECT_EQ(n2, kStoreUnavailable);
    EXPECT_TRUE(Has(t2, "may log in or holds rights beyond the store")) << t2;
    super.Run("DROP ROLE docmanager_owner_qn_kept");
  }

  ASSERT_EQ(super.Run(asked), "");
  auto store = DemoStore::Open(where);
  EXPECT_EQ(store->LoginRole(), Role::Author);
  PgConnection look(engine_.Super("qn_kept"));
  EXPECT_EQ(Owners(look), "1|true|docmanager_owner_qn_kept");
  store.reset();
  super.Run("DROP DATABASE qn_kept WITH (FORCE)");
}

// A store made by the first release: its administrator's first start
// migrates it in place, its data and grants kept; anyone else is told whom
// to ask and changes nothing.
TEST_F(PgStoreTest, AVersion1StoreIsUpgradedByItsAdministratorOnly) {
  const std::string base = std::getenv("QN_TEST_PG");
  PgConnection super(engine_.Super("postgres"));
  super.Run("DROP DATABASE IF EXISTS qn_v1");
  ASSERT_EQ(super.Run("CREATE DATABASE qn_v1 OWNER steward"), "");
  auto in_v1 = [&](const std::string& login) { return base + " dbname=qn_v1 user=" + login; };
  {
    PgConnection steward(in_v1("steward"));
    ASSERT_EQ(steward.Run(std::string("BEGIN; ") + kPgSchemaV1), "");
    ASSERT_EQ(steward.Run(
                  "INSERT INTO meta VALUES (1, 'docmanager-demo', 1);"
                  "INSERT INTO workgroup VALUES (1, 'Plant');"
                  "INSERT INTO roles VALUES ('steward', 'author'), ('alice', 'author'), ('rita', 'reader');"
                  "INSERT INTO diagram_types (position, name, sheet_size) VALUES (1, 'Flow', 'A1');"
                  "INSERT INTO documents (server_ref, name, status, diagram_class, sheet_size)"
                  "  VALUES ('D-1001', 'Drainage', 1, 'Flow', 'A1');"
                  "GRANT USAGE ON SCHEMA docmanager TO alice, rita;"
                  "GRANT SELECT ON meta, workgroup, diagram_types, process_cases, document_sets, documents, history"
                  "  TO alice, rita;"
                  "GRANT EXECUTE ON FUNCTION caller_role(), rename_document(text, bigint, text) TO alice, rita;"
                  "COMMIT"),
              "");
  }
  auto version = [&] { return PgConnection(in_v1("steward")).Value("SELECT schema_version FROM docmanager.meta"); };

  auto [number, text] = OpenFails(in_v1("alice"));
  EXPECT_EQ(number, kStoreUnavailable);
  EXPECT_TRUE(Has(text, "schema version 1") && Has(text, "open it once as the login steward")) << text;
  EXPECT_EQ(version(), "1");

  // Started together, the first migrates and the others find it done.
  for (const auto& [n, t] : AllAtOnce(4, [&](int) { DemoStore::Open(in_v1("steward")); })) EXPECT_EQ(n, 0) << t;
  auto admin = DemoStore::Open(in_v1("steward"));
  EXPECT_EQ(version(), std::to_string(kPgSchemaVersion));
  PgConnection look(engine_.Super("qn_v1"));
  EXPECT_EQ(Owners(look), "1|true|docmanager_owner_qn_v1");
  ASSERT_EQ(admin->Documents().size(), 1u);
  EXPECT_EQ(admin->WorkgroupName(), "Plant");

  auto alice = DemoStore::Open(in_v1("alice"));
  alice->RenameDocument(Now(*alice, "D-1001"), "Drains");
  EXPECT_EQ(admin->FindDocument("D-1001")->name, "Drains");
  EXPECT_EQ(admin->History().back().actor, "alice");
  EXPECT_EQ(PgConnection(in_v1("rita")).Run("UPDATE docmanager.documents SET name = 'x'"), "42501");
  // The administrator still keeps the roles, those granted before too.
  admin->Grant("carol", Role::Checker);
  EXPECT_EQ(DemoStore::Open(in_v1("carol"))->LoginRole(), Role::Checker);
  // Only the logins with a role connect now, those granted before too.
  EXPECT_FALSE(PgConnection(in_v1("nobody")).Ok());
  EXPECT_EQ(PgConnection(in_v1("rita")).Run("SELECT 1 FROM docmanager.documents"), "");
  admin->Revoke("rita");
  EXPECT_FALSE(PgConnection(in_v1("rita")).Ok());
  alice.reset();
  admin.reset();
  super.Run("DROP DATABASE qn_v1 WITH (FORCE)");
}

// A store made where lower() folds ASCII only (LC_CTYPE C) may hold names
// that the one rule of both engines says clash: upgraded, both stay, the
// later one renamed, and the history says so.
TEST_F(PgStoreTest, NamesThatClashOnlyUnderTheNewRuleAreKeptRenamed) {
  const std::string base = std::getenv("QN_TEST_PG");
  PgConnection super(engine_.Super("postgres"));
  super.Run("DROP DATABASE IF EXISTS qn_ascii");
  ASSERT_EQ(super.Run("CREATE DATABASE qn_ascii OWNER steward TEMPLATE template0 LC_CTYPE 'C' LC_COLLATE 'C'"), "");
  const std::string where = base + " dbname=qn_ascii user=steward";
  {
    PgConnection steward(where);
    ASSERT_EQ(steward.Run(std::string("BEGIN; ") + kPgSchemaV1), "");
    ASSERT_EQ(steward.Run("INSERT INTO meta VALUES (1, 'docmanager-demo', 1);"
                          "INSERT INTO workgroup VALUES (1, 'Plant');"
                          "INSERT INTO roles VALUES ('steward', 'author');"
                          "INSERT INTO document_sets (server_ref, name) VALUES ('S-1', '\xC3\x84pfel'), ('S-2', '\xC3\xA4pfel');"
                          "COMMIT"),
              "");
  }
  {
    auto store = DemoStore::Open(where);
    std::set<std::string> names;
    for (const auto& set : store->DocumentSets()) names.insert(set.name);
    EXPECT_EQ(names, (std::set<std::string>{"\xC3\x84pfel", "\xC3\xA4pfel (2)"}));
    ASSERT_FALSE(store->History().empty());
    EXPECT_EQ(store->History().back().detail, "\xC3\xA4pfel -> \xC3\xA4pfel (2)");
    EXPECT_EQ(Thrown([&] { store->CreateDocumentSet("\xC3\x84PFEL"); }).first, kStepRefused);
  }
  super.Run("DROP DATABASE qn_ascii WITH (FORCE)");
}

// Login names reach GRANT only quoted.
TEST_F(PgStoreTest, AnyLoginNameIsGrantedAsAName) {
  const std::string odd = "x\"; DROP TABLE docmanager.documents; --";
  PgConnection super(engine_.Super("postgres"));
  super.Run("DROP ROLE IF EXISTS \"x\"\"; DROP TABLE docmanager.documents; --\"");
  ASSERT_EQ(super.Run("CREATE ROLE \"x\"\"; DROP TABLE docmanager.documents; --\" LOGIN"), "");
  store_->Grant(odd, Role::Reader);
  EXPECT_GE(store_->Documents().size(), 30u);
  store_->Revoke(odd);
  EXPECT_GE(store_->Documents().size(), 30u);
  super.Run("DROP OWNED BY \"x\"\"; DROP TABLE docmanager.documents; --\"");
}

TEST_F(PgStoreTest, OnlyTheAdministratorGrantsAndARevokedLoginCanNoLongerWork) {
  auto author = engine_.OpenAs(Role::Author);  // grants the four roles
  // A login with no role cannot open the store.
  auto [n1, t1] = OpenFails(engine_.As("nobody"));
  EXPECT_EQ(n1, kNoAccess);
  EXPECT_TRUE(Has(t1, "The login nobody has no role")) << t1;
  // Another login cannot grant.
  auto [n2, t2] = Thrown([&] { author->Grant("nobody", Role::Issuer); });
  EXPECT_EQ(n2, kStepRefused) << t2;
  EXPECT_EQ(Thrown([&] { store_->Grant("no_such_login", Role::Reader); }).first, kStepRefused);
  // Taking a role away holds at once, for a session already open too.
  store_->Revoke("alice");
  auto [n3, t3] = Thrown([&] { author->RenameDocument(Now(*author, FirstWithStatus(1)), "Mine"); });
  EXPECT_EQ(n3, kNoAccess) << t3;
  EXPECT_EQ(OpenFails(engine_.As("alice")).first, kNoAccess);
  store_->Grant("alice", Role::Checker);
  EXPECT_EQ(engine_.OpenAs(Role::Author)->LoginRole(), Role::Checker);
  // A file store has no logins.
  ScratchFolder folder;
  auto file = DemoStore::Open(folder.File("s.sqlite"));
  EXPECT_FALSE(file->RolesFromServer());
  EXPECT_EQ(Thrown([&] { file->Grant("alice", Role::Author); }).first, kStepRefused);
}

TEST_F(PgStoreTest, StoresThatCannotBeUsedAreExplainedAndLeftUntouched) {
  const std::string base = std::getenv("QN_TEST_PG");
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string where;
    const char* says;
  };
  PgConnection super(engine_.Super("postgres"));
  super.Run("DROP DATABASE IF EXISTS qn_foreign");
  super.Run("CREATE DATABASE qn_foreign");
  super.Run("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'pwuser') THEN"
            " CREATE ROLE pwuser LOGIN PASSWORD 'right-one'; END IF; END $$");
  super.Run("ALTER ROLE nobody CONNECTION LIMIT 0");
  ScratchFolder folder;
  const std::string passfile = folder.File("pgpass");
  std::ofstream(passfile) << "*:*:*:pwuser:wrong-one\n";
  chmod(passfile.c_str(), 0600);
  const Case cases[] = {
      {"another program's database", [&] { PgConnection(engine_.Super("qn_foreign")).Run("CREATE TABLE accounts (x int)"); },
       engine_.Super("qn_foreign"), "belongs to another program"},
      {"a newer schema", [&] { engine_.Raw("UPDATE meta SET schema_version = 99"); }, engine_.Where(), "newer version"},
      {"an unknown schema", [&] { engine_.Raw("UPDATE meta SET schema_version = -1"); }, engine_.Where(),
       "unknown schema version"},
      {"no server", [] {}, "host=" + folder.Path().string() + " port=5432 dbname=x", "is not running"},
      {"no such database", [] {}, base + " dbname=qn_none user=steward", "does not exist"},
      {"a wrong password", [] {}, base + " dbname=postgres user=pwuser passfile=" + passfile, "refused the password"},
      {"a password on the command line", [] {}, base + " dbname=postgres user=pwuser password=right-one",
       "never given on the command line"},
      {"a password in a URI", [] {}, "postgresql://pwuser:right-one@localhost/postgres",
       "never given on the command line"},
      {"too many connections", [] {}, engine_.As("nobody"), "too many connections"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    auto [number, text] = OpenFails(c.where);
    EXPECT_EQ(number, kStoreUnavailable);
    EXPECT_TRUE(Has(text, c.says)) << text;
    EXPECT_FALSE(Has(text, "right-one")) << text;
  }
  // Untouched: the foreign database holds no store, ours its schema 99...
  EXPECT_EQ(PgConnection(engine_.Super("qn_foreign")).Value("SELECT count(*) FROM pg_namespace WHERE nspname = 'docmanager'"), "0");
  EXPECT_EQ(PgConnection(engine_.Where()).Value("SELECT schema_version FROM docmanager.meta"), "-1");
  super.Run("ALTER ROLE nobody CONNECTION LIMIT -1");
  super.Run("DROP DATABASE qn_foreign WITH (FORCE)");
}

// A team names its store by a service of libpq's service file, where the
// server, database and login are kept (and a password may be).
TEST_F(PgStoreTest, AStoreIsReachedThroughAServiceFile) {
  ScratchFolder folder;
  const std::string services = folder.File("pg_service.conf");
  // One keyword a line: the cluster's words, then the database and login.
  std::string words = std::string(std::getenv("QN_TEST_PG")) + " dbname=" + engine_.Db() + " user=steward";
  std::replace(words.begin(), words.end(), ' ', '\n');
  std::ofstream(services) << "[team]\n" << words << "\n";
  const char* saved = std::getenv("PGSERVICEFILE");
  std::string keep = saved ? saved : "";
  setenv("PGSERVICEFILE", services.c_str(), 1);
  auto [number, text] = Thrown([&] {
    auto store = DemoStore::Open("service=team");
    EXPECT_EQ(store->Documents().size(), store_->Documents().size());
    EXPECT_EQ(store->Path(), "service=team");
  });
  if (saved)
    setenv("PGSERVICEFILE", keep.c_str(), 1);
  else
    unsetenv("PGSERVICEFILE");
  EXPECT_EQ(number, 0) << text;
}

// A colleague's unfinished change holds the row: the request gives up at
// its lock timeout (or its statement timeout, whichever comes first), names
// who holds it and since when, and changes nothing. The next request works.
TEST_F(PgStoreTest, ARowHeldByAColleagueIsNamedAndNothingChanges) {
  std::string ref = FirstWithStatus(1);
  const std::string super = std::getenv("QN_TEST_PG_SUPERUSER");
  for (auto options : {DemoStore::Options{.statement_timeout_ms = 5000, .lock_timeout_ms = 400},
                       DemoStore::Options{.statement_timeout_ms = 500, .lock_timeout_ms = 5000}}) {
    auto store = engine_.Open(options);
    PgConnection other(engine_.Super(engine_.Db()) + " application_name=colleague");
    ASSERT_EQ(other.Run("BEGIN; SELECT 1 FROM docmanager.documents WHERE server_ref = '" + ref + "' FOR UPDATE"), "");
    auto [number, text] = Thrown([&] { store->RenameDocument(Now(*store, ref), "Late"); });
    EXPECT_EQ(number, kStoreInterrupted);
    EXPECT_TRUE(Has(text, "a row that " + super + " (server process ") && Has(text, "colleague) holds") &&
                (Has(text, "since before ") || Has(text, "begun at ")) && Has(text, "othing was changed"))
        << text;
    other.Run("ROLLBACK");
    store->RenameDocument(Now(*store, ref), "In time");
    EXPECT_EQ(store->FindDocument(ref)->name, "In time");
    store->RenameDocument(Now(*store, ref), "Again");
  }
}

// The server process stops answering (as behind a network black hole): the
// request is given up at the client's deadline as not confirmed, the store
// connects again, and asking again with the versions the window showed
// applies it exactly once.
TEST_F(PgStoreTest, ASilentServerIsGivenUpAndARetryNeverAppliesTwice) {
  std::string ref = FirstWithStatus(1);
  auto store = engine_.Open({.statement_timeout_ms = 500, .request_deadline_ms = 800});
  Target shown = Now(*store, ref);
  PgConnection super(engine_.Super("postgres"));
  const std::string pids = "SELECT string_agg(pid::text, ' ') FROM pg_stat_activity WHERE usename = 'steward'"
                           " AND datname = '" + engine_.Db() + "' AND application_name = 'docmanager-demo'";
  std::string stopped = super.Value(pids);
  ASSERT_FALSE(stopped.empty());
  ASSERT_EQ(std::system(("kill -STOP " + stopped).c_str()), 0);
  auto [number, text] = Thrown([&] { store->RenameDocument(shown, "Silent"); });
  ASSERT_EQ(std::system(("kill -CONT " + stopped).c_str()), 0);
  EXPECT_EQ(number, kStoreInterrupted);
  EXPECT_TRUE(Has(text, "did not answer") && Has(text, "not confirmed")) << text;
  auto [again, why] = Thrown([&] { store->RenameDocument(shown, "Silent"); });
  EXPECT_TRUE(again == 0 || again == kConflict) << why;
  EXPECT_EQ(store->FindDocument(ref)->name, "Silent");
  int renames = 0;
  for (const auto& h : store->History()) renames += h.server_ref == ref && Has(h.detail, "Silent");
  EXPECT_EQ(renames, 1);
}

TEST_F(PgStoreTest, AKilledBackendOrARestartedServerCostsNoRequest) {
  std::string ref = FirstWithStatus(1);
  auto* pg = dynamic_cast<PgStore*>(store_.get());
  ASSERT_TRUE(pg);
  PgConnection super(engine_.Super("postgres"));
  EXPECT_EQ(super.Value("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'steward'"
                        " AND datname = '" + engine_.Db() + "' AND state IS NOT NULL"
                        " LIMIT 1"),
            "t");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The dead connection shows before the request is sent: it connects again.
  store_->RenameDocument(Now(*store_, ref), "After the kill");
  EXPECT_EQ(store_->FindDocument(ref)->name, "After the kill");

  Control("restart -m fast");
  store_->RenameDocument(Now(*store_, ref), "After the restart");
  EXPECT_EQ(store_->FindDocument(ref)->name, "After the restart");
  EXPECT_TRUE(store_->ConsumeChanges());  // what happened meanwhile is not known

  // Stopped: the request is refused as not made, and works once it is back.
  Control("stop -m fast");
  auto [number, text] = Thrown([&] { store_->RenameDocument(Now(*store_, ref), "While stopped"); });
  EXPECT_EQ(number, kStoreInterrupted);
  EXPECT_TRUE(Has(text, "cannot be reached") || Has(text, "was lost")) << text;
  EXPECT_EQ(store_->NoticeSocket(), -1);
  EXPECT_FALSE(store_->ConsumeChanges());
  Control("start");
  Target now = Now(*store_, ref);
  EXPECT_EQ(store_->FindDocument(ref)->name, "After the restart");
  store_->RenameDocument(now, "Back again");
  EXPECT_EQ(store_->FindDocument(ref)->name, "Back again");
  EXPECT_GE(store_->NoticeSocket(), 0);
}

// Under serializable isolation the requests that lose a race on a row fail
// to serialize; the store runs them again, and they then find the row
// changed: still exactly one wins and nobody sees the failure.
TEST_F(PgStoreTest, SerializationFailuresAreRetriedUnseen) {
  engine_.OpenAs(Role::Author);  // grants the roles
  constexpr int kPeople = 8;
  std::vector<std::unique_ptr<DemoStore>> people;
  for (int i = 0; i < kPeople; ++i)
    people.push_back(DemoStore::Open(engine_.As("alice") + " options='-c default_transaction_isolation=serializable'"));
  int64_t retries = 0;
  for (int round = 0; round < 5; ++round) {
    std::string ref;
    for (const auto& d : store_->Documents())
      if (d.status == 1 && !d.read_only && d.name.rfind("Race", 0) != 0) ref = d.server_ref;
    Target shown = Now(*store_, ref);
    auto results = AllAtOnce(kPeople, [&](int i) {
      people[i]->RenameDocument(shown, "Race " + std::to_string(round) + "." + std::to_string(i));
    });
    int wins = 0;
    for (const auto& [number, text] : results) {
      if (number == 0) ++wins;
      else EXPECT_EQ(number, kConflict) << text;
    }
    EXPECT_EQ(wins, 1);
  }
  for (const auto& p : people) retries += dynamic_cast<PgStore&>(*p).Retries();
  EXPECT_GT(retries, 0);
}

// Changes wait for no other change, and a reader of the sequence never
// passes over one that commits after a later one: alice's rename, made
// first and committed last, is named by the next read.
TEST_F(PgStoreTest, AChangeCommittedAfterALaterOneIsNeverPassedOver) {
  std::vector<std::string> loose;
  for (const auto& d : store_->Documents())
    if (d.status == 1 && !d.read_only && loose.size() < 2) loose.push_back(d.server_ref);
  ASSERT_EQ(loose.size(), 2u);
  auto author = engine_.OpenAs(Role::Author);  // alice, given her role
  const int64_t start = store_->ChangePosition();
  PgConnection alice(engine_.As("alice"));
  ASSERT_EQ(alice.Run("BEGIN"), "");
  ASSERT_EQ(alice.Value("SELECT 'made' FROM docmanager.rename_document('" + loose[0] + "', " +
                        std::to_string(store_->FindDocument(loose[0])->version) + ", 'Made first')"),
            "made");
  store_->RenameDocument(Now(*store_, loose[1]), "Committed first");  // within its 500 ms
  StoreChanges first = store_->ChangesSince(start);
  ASSERT_TRUE(first.complete);
  EXPECT_EQ(first.documents, std::vector<std::string>{loose[1]});
  ASSERT_EQ(alice.Run("COMMIT"), "");
  StoreChanges then = store_->ChangesSince(first.position);
  ASSERT_TRUE(then.complete);
  EXPECT_TRUE(std::count(then.documents.begin(), then.documents.end(), loose[0])) << then.position;
  EXPECT_EQ(store_->FindDocuments({loose[0]})[0]->name, "Made first");
}

TEST_F(PgStoreTest, DemosStartedTogetherOnANewDatabaseCreateItOnce) {
  PgConnection super(engine_.Super("postgres"));
  super.Run("DROP DATABASE IF EXISTS qn_together");
  ASSERT_EQ(super.Run("CREATE DATABASE qn_together OWNER steward"), "");
  const std::string where = std::string(std::getenv("QN_TEST_PG")) + " dbname=qn_together user=steward";
  for (const auto& [number, text] : AllAtOnce(8, [&](int) { DemoStore::Open(where); })) EXPECT_EQ(number, 0) << text;
  auto store = DemoStore::Open(where);
  EXPECT_EQ(store->History().size(), 1u);
  EXPECT_EQ(store->Documents().size(), store_->Documents().size());
  store.reset();
  super.Run("DROP DATABASE qn_together WITH (FORCE)");
}

}  // namespace
}  // namespace qn::demo::testing
