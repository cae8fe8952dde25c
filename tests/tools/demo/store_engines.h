// The two engines of the store, behind one face for the tests that run
// against both: a fresh store for each test, a second person on it, and raw
// SQL as another program would send it.
//
// The PostgreSQL engine needs the throw-away cluster of
// scripts/with-pg-cluster (QN_TEST_PG); without it its tests are skipped.
// Each test gets its own database, owned by the login "steward" (the
// store's administrator); the people are the logins alice (author), carol
// (checker), ivan (issuer) and rita (reader).
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/tools/demo/demo_fixture.h"
#include "tools/demo/DemoStore.h"

namespace qn::demo::testing {

// Runs one SQL text on a libpq connection; the error's SQLSTATE, or "" when
// it worked.
inline std::string PgRun(PGconn* conn, const std::string& sql) {
  PGresult* r = PQexec(conn, sql.c_str());
  ExecStatusType status = PQresultStatus(r);
  std::string state;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    state = s ? s : "?";
  }
  PQclear(r);
  return state;
}

// A libpq connection that closes itself.
class PgConnection {
 public:
  explicit PgConnection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {}
  ~PgConnection() { PQfinish(conn_); }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;
  bool Ok() const { return PQstatus(conn_) == CONNECTION_OK; }
  std::string Error() const { return PQerrorMessage(conn_); }
  PGconn* get() const { return conn_; }
  std::string Run(const std::string& sql) { return PgRun(conn_, sql); }
  // The first value of a query ("" when none).
  std::string Value(const std::string& sql) {
    PGresult* r = PQexec(conn_, sql.c_str());
    std::string v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return v;
  }

 private:
  PGconn* conn_;
};

inline const char* LoginOf(Role role) {
  switch (role) {
    case Role::Author: return "alice";
    case Role::Checker: return "carol";
    case Role::Issuer: return "ivan";
    case Role::Reader: return "rita";
  }
  return "";
}

class Engine {
 public:
  virtual ~Engine() = default;
  // Empty when the engine can be used here, else why not.
  virtual std::string Unavailable() const { return ""; }
  // Where the test's store is (a path or a connection string of the
  // administrator).
  virtual std::string Where() const = 0;
  // The store as its first author: the administrator on PostgreSQL.
  virtual std::unique_ptr<DemoStore> Open(DemoStore::Options options) = 0;
  // The store as another person of the role, on a connection of their own.
  virtual std::unique_ptr<DemoStore> OpenAs(Role role, DemoStore::Options options) = 0;
  std::unique_ptr<DemoStore> OpenAs(Role role) { return OpenAs(role, {}); }
  // SQL as another program sends it, with the store's tables in reach;
  // true when it worked.
  virtual bool Raw(const std::string& sql) = 0;
  // Who the history names for the first author and for a role.
  virtual std::string ActorOf(Role role) const = 0;
  virtual std::string FirstActor() const = 0;
};

class SqliteEngine : public Engine {
 public:
  std::string Where() const override { return path_; }
  std::unique_ptr<DemoStore> Open(DemoStore::Options options) override {
    auto store = DemoStore::Open(path_, options);
    store->SetActor("author");
    return store;
  }
  using Engine::OpenAs;
  std::unique_ptr<DemoStore> OpenAs(Role role, DemoStore::Options options) override {
    auto store = DemoStore::Open(path_, options);
    store->SetActor(std::string(RoleName(role)));
    return store;
  }
  bool Raw(const std::string& sql) override {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path_.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
  }
  std::string ActorOf(Role role) const override { return std::string(RoleName(role)); }
  std::string FirstActor() const override { return "author"; }

 private:
  ScratchFolder folder_;
  std::string path_ = folder_.File("store.sqlite");
};

class PgEngine : public Engine {
 public:
  PgEngine() {
    const char* base = std::getenv("QN_TEST_PG");
    const char* super = std::getenv("QN_TEST_PG_SUPERUSER");
    if (!base || !super) return;
    base_ = base;
    static std::atomic<int> counter{0};
    db_ = "qn_store_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    PgConnection admin(Super("postgres"));
    if (!admin.Ok()) {
      ADD_FAILURE() << admin.Error();
      return;
    }
    // Logins are the cluster's, made once for every test.
    // The administrator may make the store's own owner role.
    admin.Run("CREATE ROLE steward LOGIN CREATEDB CREATEROLE");
    for (Role r : {Role::Author, Role::Checker, Role::Issuer, Role::Reader})
      admin.Run(std::string("CREATE ROLE ") + LoginOf(r) + " LOGIN");
    admin.Run("CREATE ROLE nobody LOGIN");
    EXPECT_EQ(admin.Run("CREATE DATABASE " + db_ + " OWNER steward"), "");
    ready_ = true;
  }
  ~PgEngine() override {
    if (!ready_) return;
    PgConnection admin(Super("postgres"));
    admin.Run("DROP DATABASE IF EXISTS " + db_ + " WITH (FORCE)");
  }
  std::string Unavailable() const override {
    return base_.empty() ? "no PostgreSQL cluster (run under scripts/with-pg-cluster)" : "";
  }
  std::string Where() const override { return As("steward"); }
  const std::string& Db() const { return db_; }
  std::string As(const std::string& login) const { return base_ + " dbname=" + db_ + " user=" + login; }
  std::string Super(const std::string& db) const {
    return base_ + " dbname=" + db + " user=" + std::getenv("QN_TEST_PG_SUPERUSER");
  }
  std::unique_ptr<DemoStore> Open(DemoStore::Options options) override { return DemoStore::Open(Where(), options); }
  using Engine::OpenAs;
  std::unique_ptr<DemoStore> OpenAs(Role role, DemoStore::Options options) override {
    if (!granted_) {
      auto admin = DemoStore::Open(Where(), options);
      for (Role r : {Role::Author, Role::Checker, Role::Issuer, Role::Reader}) admin->Grant(LoginOf(r), r);
      granted_ = true;
    }
    return DemoStore::Open(As(LoginOf(role)), options);
  }
  bool Raw(const std::string& sql) override {
    PgConnection c(Where());
    return c.Ok() && c.Run("SET search_path = docmanager; " + sql).empty();
  }
  std::string ActorOf(Role role) const override { return LoginOf(role); }
  std::string FirstActor() const override { return "steward"; }

 private:
  std::string base_;
  std::string db_;
  bool ready_ = false;
  bool granted_ = false;
};

inline std::unique_ptr<Engine> MakeEngine(const std::string& name) {
  if (name == "postgres") return std::make_unique<PgEngine>();
  return std::make_unique<SqliteEngine>();
}

}  // namespace qn::demo::testing
