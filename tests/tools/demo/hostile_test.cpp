// What the store takes from its callers: every argument of every change
// checked as the window checks it, on both engines (one table of hostile
// calls), the same calls straight in SQL on PostgreSQL (NULLs, arrays that
// do not match, floods), and the change sequence only the store writes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <thread>

#include "platform/Error.h"
#include "tests/tools/demo/store_engines.h"
#include "tools/demo/PgStore.h"

namespace qn::demo::testing {
namespace {

using Strings = std::vector<std::string>;

// What the store holds that a refused call must leave as it was.
std::string Snapshot(DemoStore& s) {
  // Joins the change position, the history length and the reference, name and version of each
  // document and set into one string. The parts are not all separated, so the string serves only
  // for comparing two snapshots, not for reading back. Having the position and the history size in
  // it also catches a refused call that left rows alone but still noted a change.
  std::string out = std::to_string(s.ChangePosition()) + "|" + std::to_string(s.History().size());
  for (const auto& d : s.Documents()) out += "|" + d.server_ref + d.name + std::to_string(d.version);
  for (const auto& d : s.DocumentSets()) out += "|" + d.server_ref + d.name + std::to_string(d.version);
  return out;
}

// Runs each test once per engine name given at the instantiation further down. The parameter goes
// to MakeEngine, so test bodies need not know which engine they have.
class Hostile : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    engine_ = MakeEngine(GetParam());
    // GTEST_SKIP returns from SetUp, and gtest then leaves out the test body, so an absent engine
    // never leads to a null store_ being used.
    if (auto why = engine_->Unavailable(); !why.empty()) GTEST_SKIP() << why;
    store_ = engine_->Open({.busy_timeout_ms = 2000});
    // There is no break, so the last editable document with status 1 wins. Status 1 is what the
    // Submit rows below start from.
    for (const auto& d : store_->Documents())
      if (d.status == 1 && !d.read_only) doc_ = {d.server_ref, d.version};
    set_ = store_->CreateDocumentSet("Hostile set");
    // A set just created is taken to have row version 1, and the targets built from set_ rely on
    // that.
    set_version_ = 1;
  }
  bool Pg() const { return GetParam() == "postgres"; }

  // Declared before store_, so it is destroyed after it: members go in reverse order, and the
  // store closes while its engine still exists.
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<DemoStore> store_;
  // Reference and version as read in SetUp. It is not refreshed, so it matches the stored row only
  // until something changes that document.
  Target doc_;
  std::string set_;
  int64_t set_version_ = 0;
};

// Every text argument refused as the window refuses it, by every function
// that takes one; nothing written, not even a change noted.
TEST_P(Hostile, EveryArgumentIsCheckedAsTheWindowChecksIt) {
  using Call = std::function<void(DemoStore&)>;
  // A local copy, so that the calls stored below can capture it by value with a plain [=]. Those
  // that use doc_ must capture this as well.
  const Target set{set_, set_version_};
  // One character over the limit of 200, the smallest length that must be refused.
  const std::string long_name(201, 'n');
  struct Bad {
    std::string text;
    const char* says;
  };
  // Raw UTF-8 bytes, so the source file's encoding plays no part. The blanks include full-width,
  // zero-width and no-break characters that a check for ASCII spaces would miss. The last entry
  // ends in a lead byte with no continuation byte, which is not UTF-8 at all.
  const std::vector<Bad> names = {
      {"", "cannot be empty"},
      {"   ", "only blanks"},
      {"\xE3\x80\x80\xE3\x80\x80", "only blanks"},            // U+3000
      {"\xE2\x80\x8B", "only blanks"},                        // U+200B
      {"\xC2\xA0\xE2\x80\x8D\xEF\xBB\xBF", "only blanks"},    // U+00A0 U+200D U+FEFF
      {"\xEF\xBF\xBE", "noncharacters"},                      // U+FFFE
      {"Tank \xEF\xBF\xBF", "noncharacters"},                 // U+FFFF
      {"\xEF\xB7\x90", "noncharacters"},                      // U+FDD0
      {"\xF0\x9F\xBF\xBF", "noncharacters"},                  // U+1FFFF
      {"Tank\x01", "control characters"},
      {"Tank\xC2\x85", "control characters"},                 // U+0085, C1
      {"Tank\x7F", "control characters"},
      {long_name, "at most 200"},
      {"Tank \xC3", "not valid text"},
  };
  // One hostile call: what names it in a failure trace, and says is a part of the message that
  // must come back, so the full wording may change around it.
  struct Row {
    std::string what;
    Call call;
    std::string says;
  };
  std::vector<Row> rows;
  // Captures by reference but touches only set_, through this, and its own parameter. The copies
  // kept inside the stored calls therefore hold no reference to a local.
  auto doc_named = [&](std::string name) {
    return NewDocument{.name = std::move(name), .set_ref = set_, .diagram_class = "PID", .sheet_size = "IsoA1Wide",
                       .client_id = {}};
  };
  // Four rows for each name, so 14 names give 56 calls: create and rename, for sets and for
  // documents. All four must refuse the same text with the same words.
  for (const Bad& b : names) {
    rows.push_back({"create set " + b.text, [=](DemoStore& s) { s.CreateDocumentSet(b.text); }, b.says});
    rows.push_back({"rename set " + b.text, [=](DemoStore& s) { s.RenameDocumentSet(set, b.text); }, b.says});
    rows.push_back({"create document " + b.text, [=](DemoStore& s) { s.CreateDocument(doc_named(b.text)); }, b.says});
    rows.push_back({"rename document " + b.text, [=, this](DemoStore& s) { s.RenameDocument(doc_, b.text); }, b.says});
  }
  // Client ids follow the rules for names on control characters, noncharacters, length and
  // encoding. No blank entry stands here, since doc_named itself passes an empty client id.
  const std::vector<Bad> client_ids = {{"id\x07", "control characters"},
                                       {"\xEF\xBF\xBE", "noncharacters"},
                                       {std::string(201, 'c'), "at most 200"},
                                       {"\x80", "not valid text"}};
  for (const Bad& b : client_ids) {
    rows.push_back({"set client id " + b.text, [=](DemoStore& s) { s.CreateDocumentSet("Fine", b.text); }, b.says});
    rows.push_back({"document client id " + b.text,
                    [=](DemoStore& s) {
                      // Starts from a document that is fine in its other fields, so the refusal
                      // can only come from the one field changed next. The rows below work the
                      // same way.
                      NewDocument d = doc_named("Fine");
                      d.client_id = b.text;
                      s.CreateDocument(d);
                    },
                    b.says});
  }
  // Sheet sizes have their own limit of 40 characters, so 41 is the first length refused.
  const std::vector<Bad> sheets = {{"", "cannot be empty"},
                                   {" ", "only blanks"},
                                   {"\xE2\x80\x8B", "only blanks"},
                                   {"Iso\tA1", "control characters"},
                                   {std::string(41, 's'), "at most 40"},
                                   {"A\xEF\xBF\xBF", "noncharacters"}};
  for (const Bad& b : sheets)
    rows.push_back({"sheet size " + b.text,
                    [=](DemoStore& s) {
                      NewDocument d = doc_named("Fine");
                      d.sheet_size = b.text;
                      s.CreateDocument(d);
                    },
                    b.says});
  // NaN is false in every ordered comparison, so a check written as "below the minimum or above
  // the maximum" would let it through. It needs its own row beside the negative, the too large and
  // the infinite value.
  for (double v : {-1.0, 1e6, std::nan(""), std::numeric_limits<double>::infinity()})
    rows.push_back({"sheet height " + std::to_string(v),
                    [=](DemoStore& s) {
                      NewDocument d = doc_named("Fine");
                      d.sheet_height = v;
                      s.CreateDocument(d);
                    },
                    "height or width is not valid"});
  rows.push_back({"unknown type",
                  [=](DemoStore& s) {
                    NewDocument d = doc_named("Fine");
                    d.diagram_class = "Nonsense";
                    s.CreateDocument(d);
                  },
                  "not known"});
  rows.push_back({"unknown case",
                  [=](DemoStore& s) {
                    NewDocument d = doc_named("Fine");
                    // Relies on the store having no case numbered 999.
                    d.case_id = 999;
                    s.CreateDocument(d);
                  },
                  "not known"});
  // The rows of one request: none, one twice, more than a window selects.
  Targets twice{doc_, doc_};
  // The same reference repeated one time more than allowed, so this list breaks the duplicate rule
  // too. Expecting the "at most 100000" words fixes the order: the size is checked before
  // duplicates are looked for.
  Strings too_many(kMaxRequestRows + 1, doc_.ref);
  Targets too_many_targets(kMaxRequestRows + 1, doc_);
  // An empty request is an error and not a silent success, here and in the submit and record rows
  // below.
  rows.push_back({"delete none", [](DemoStore& s) { s.DeleteDocuments({}); }, "No document is selected"});
  rows.push_back({"delete twice", [=](DemoStore& s) { s.DeleteDocuments(twice); }, "more than once"});
  rows.push_back({"delete too many", [=](DemoStore& s) { s.DeleteDocuments(too_many_targets); }, "at most 100000"});
  rows.push_back({"submit none", [](DemoStore& s) { s.ChangeStatus(StatusStep::Submit, {}); }, "No document is selected"});
  rows.push_back({"submit twice", [=](DemoStore& s) { s.ChangeStatus(StatusStep::Submit, twice); }, "more than once"});
  rows.push_back(
      {"submit too many", [=](DemoStore& s) { s.ChangeStatus(StatusStep::Submit, too_many_targets); }, "at most 100000"});
  rows.push_back({"record none", [](DemoStore& s) { s.Record("Print", {}); }, "No document is selected"});
  rows.push_back({"record twice", [=, this](DemoStore& s) { s.Record("Publish", {doc_.ref, doc_.ref}); }, "more than once"});
  rows.push_back({"record too many", [=](DemoStore& s) { s.Record("Publish", too_many); }, "at most 100000"});
  // A well-formed reference that no document has must be refused, not skipped.
  rows.push_back({"record nothing known", [=](DemoStore& s) { s.Record("Publish", {"D-nowhere"}); }, "not in the store"});
  // Record takes an action by name, and Delete must not get in that way even for a document that
  // exists.
  rows.push_back({"record another action", [=, this](DemoStore& s) { s.Record("Delete", {doc_.ref}); }, "no such action"});
  // Version 0 stands for a row the caller never read. It must be refused as changed and not be
  // taken as "any version".
  rows.push_back({"rename a row never shown", [=, this](DemoStore& s) { s.RenameDocument({doc_.ref, 0}, "X"); },
                  "changed"});

  // Taken once for the whole table. If a row does write, the comparison at the end fails without
  // saying which row it was.
  const std::string before = Snapshot(*store_);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Thrown runs the call and hands back the number and text of the error, with number 0 when
    // nothing was thrown, so an accepted call fails the next check.
    auto [number, text] = Thrown([&] { row.call(*store_); });
    // Both numbers are allowed because the table mixes bad arguments with a stale row version. The
    // text check below tells them apart.
    EXPECT_TRUE(number == kStepRefused || number == kConflict) << number << " " << text;
    EXPECT_TRUE(Has(text, row.says)) << text;
  }
  EXPECT_EQ(Snapshot(*store_), before);
}

// Each role may do its own steps and no other, on the file store as the
// host names the role, on the server as the login holds it.
TEST_P(Hostile, EveryRoleMayDoOnlyItsOwnSteps) {
  using Call = std::function<void(DemoStore&, const Target&)>;
  // One step of the store, with the roles that may take it. Both loops below read the same table:
  // the first tries the roles not in may, the second those in it.
  struct Row {
    const char* what;
    Call call;
    std::set<Role> may;
  };
  const std::set<Role> all{Role::Author, Role::Checker, Role::Issuer, Role::Reader};
  const Target set{set_, set_version_};
  const std::vector<Row> rows = {
      {"create set", [](DemoStore& s, const Target&) { s.CreateDocumentSet("By role"); }, {Role::Author}},
      {"rename set", [=](DemoStore& s, const Target&) { s.RenameDocumentSet(set, "By role"); }, {Role::Author}},
      {"delete set", [=](DemoStore& s, const Target&) { s.DeleteDocumentSet(set); }, {Role::Author}},
      {"create document",
       [](DemoStore& s, const Target&) {
         s.CreateDocument({.name = "By role", .set_ref = {}, .diagram_class = "PID", .sheet_size = "IsoA1Wide", .client_id = {}});
       },
       {Role::Author}},
      {"rename document", [](DemoStore& s, const Target& d) { s.RenameDocument(d, "By role"); }, {Role::Author}},
      {"delete documents", [](DemoStore& s, const Target& d) { s.DeleteDocuments({d}); }, {Role::Author}},
      {"submit", [](DemoStore& s, const Target& d) { s.ChangeStatus(StatusStep::Submit, {d}); }, {Role::Author}},
      {"check", [](DemoStore& s, const Target& d) { s.ChangeStatus(StatusStep::Check, {d}); }, {Role::Checker}},
      {"issue", [](DemoStore& s, const Target& d) { s.ChangeStatus(StatusStep::Issue, {d}); }, {Role::Issuer}},
      {"withdraw", [](DemoStore& s, const Target& d) { s.ChangeStatus(StatusStep::Withdraw, {d}); },
       {Role::Author, Role::Checker, Role::Issuer}},
      {"print", [](DemoStore& s, const Target& d) { s.Record("Print", {d.ref}); }, all},
      {"publish", [](DemoStore& s, const Target& d) { s.Record("Publish", {d.ref}); }, all},
  };
  // One open store per role, all on the same engine, while store_ stays the observer that takes
  // the snapshots.
  std::map<Role, std::unique_ptr<DemoStore>> as;
  for (Role r : all) as[r] = engine_->OpenAs(r);
  // The forbidden calls go first. As they must write nothing, doc_ and set keep matching versions
  // throughout, and a refusal cannot be put down to a stale row. Nine steps are closed to three
  // roles and withdraw to one, which makes 28 calls.
  for (const Row& row : rows)
    for (Role r : all) {
      if (row.may.count(r)) continue;
      SCOPED_TRACE(std::string(row.what) + " as " + std::string(RoleName(r)));
      // Taken anew for each call, so a write is reported under the step and role that caused it.
      const std::string before = Snapshot(*store_);
      auto [number, text] = Thrown([&] { row.call(*as[r], doc_); });
      // Only kStepRefused will do here. A conflict would mean that the row was looked at before
      // the role.
      EXPECT_EQ(number, kStepRefused) << text;
      EXPECT_TRUE(Has(text, "you may not")) << text;
      EXPECT_EQ(Snapshot(*store_), before);
    }
  // The same calls by the roles that may are not refused for their role.
  for (const Row& row : rows)
    for (Role r : row.may) {
      SCOPED_TRACE(std::string(row.what) + " as " + std::string(RoleName(r)));
      auto [number, text] = Thrown([&] { row.call(*as[r], doc_); });
      EXPECT_FALSE(Has(text, "you may not")) << text;
    }
}

// One rule for clashing names on both engines: equal under Unicode's full
// lowercase mapping, whatever the letters.
TEST_P(Hostile, NamesClashByTheSameRuleOnBothEngines) {
  store_->CreateDocumentSet("\xC3\x84pfel");  // Äpfel
  // The three spellings are äpfel, ÄPFEL and äPFEL, and all lowercase to äpfel like the name
  // already stored. Folding ASCII letters alone would miss the first, where only the umlaut
  // differs.
  for (const char* clash : {"\xC3\xA4pfel", "\xC3\x84PFEL", "\xC3\xA4PFEL"})
    EXPECT_EQ(Thrown([&] { store_->CreateDocumentSet(clash); }).first, kStepRefused) << clash;
  // Here the two names differ in the first letter alone: capital sigma U+03A3 lowercases to
  // U+03C3.
  store_->CreateDocumentSet("\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1");  // Σοφία
  EXPECT_EQ(Thrown([&] { store_->CreateDocumentSet("\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1"); }).first, kStepRefused);
  // Different letters stay different names (ß is not ss in a lowercase mapping).
  store_->CreateDocumentSet("Stra\xC3\x9F" "e");
  // Number 0 means that nothing was thrown, so both names can stand side by side. The ß literal
  // above is split before its e because e is a hex digit and would otherwise be read as part of
  // the \x9F escape.
  EXPECT_EQ(Thrown([&] { store_->CreateDocumentSet("Strasse"); }).first, 0);
}

// The change sequence: what changed since a position, own changes too,
// and "read everything" when the store cannot say.
TEST_P(Hostile, TheChangeSequenceNamesWhatChangedSinceAPosition) {
  // A second open store plays the other window, so the sequence has changes from elsewhere as well
  // as from store_ itself.
  auto other = engine_->OpenAs(Role::Author);
  // Read after SetUp has created its set, so that change lies behind the starting position and
  // must not show up below.
  const int64_t start = store_->ChangePosition();
  StoreChanges none = store_->ChangesSince(start);
  EXPECT_TRUE(none.complete);
  EXPECT_EQ(none.position, start);
  EXPECT_TRUE(none.documents.empty() && none.sets.empty());

  // Two separate documents are needed: one to rename and then submit, one to delete.
  Strings refs;
  for (const auto& d : store_->Documents())
    if (d.status == 1 && !d.read_only && refs.size() < 2) refs.push_back(d.server_ref);
  ASSERT_EQ(refs.size(), 2u);
  // Targets come from Now at each step and not from an earlier reading, because the rename may
  // leave older versions stale for the submit that follows.
  other->RenameDocument(Now(*other, refs[0]), "Moved on");
  other->DeleteDocuments({Now(*other, refs[1])});
  std::string set = other->CreateDocumentSet("New set");
  // Made through store_ itself: the sequence reports a store's own changes too. It touches refs[0]
  // a second time, after the rename.
  store_->ChangeStatus(StatusStep::Submit, {Now(*store_, refs[0])});
  StoreChanges some = store_->ChangesSince(start);
  EXPECT_TRUE(some.complete);
  EXPECT_GT(some.position, start);
  // Compared as a set, so neither the order nor a repeated reference matters. The deleted refs[1]
  // must be named as well, or a window would go on showing it.
  EXPECT_EQ(std::set<std::string>(some.documents.begin(), some.documents.end()),
            (std::set<std::string>{refs[0], refs[1]}));
  // Compared as a list, so the new set must be named exactly once and "Hostile set" from SetUp not
  // at all.
  EXPECT_EQ(some.sets, Strings{set});
  // The position in the answer is where the next read starts. If it lagged behind the store's,
  // changes would be read twice; if it ran ahead, some would be lost.
  EXPECT_EQ(store_->ChangePosition(), some.position);
  EXPECT_TRUE(store_->ChangesSince(some.position).complete);
  EXPECT_TRUE(store_->ChangesSince(some.position).documents.empty());
  // Positions that are not this store's, and more than a partial read saves.
  EXPECT_FALSE(store_->ChangesSince(-1).complete);
  // A position ahead of the store cannot have come from it, so the answer is "read everything" and
  // not "nothing changed".
  EXPECT_FALSE(store_->ChangesSince(some.position + 5).complete);
  // 200 updates that leave the values as they were, in one transaction. They are still expected to
  // count as changes, and as too many for a partial read.
  std::string many = "BEGIN;";
  for (int i = 0; i < 200; ++i) many += "UPDATE documents SET revision = revision;";
  many += "COMMIT;";
  ASSERT_TRUE(engine_->Raw(many));
  EXPECT_FALSE(store_->ChangesSince(some.position).complete);
  // The incomplete answer belongs to the old position only. Starting again from the current one
  // works at once, which is how a window recovers after reading everything.
  EXPECT_TRUE(store_->ChangesSince(store_->ChangePosition()).complete);
}

// The parameter itself becomes the test name suffix, so engine names must keep to letters, digits
// and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Engines, Hostile, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

// The server's functions called straight in SQL, as any login of the store
// may: what the window can never send is refused with the store's own
// words (QN001), nothing written.
class PgStoreHostileTest : public ::testing::Test {
 protected:
  // Opens the store as the Author role, since this fixture creates a set and a later test reads
  // doc_ again through Now. Only the reference of the document is kept; the SQL rows write their
  // versions out by hand.
  void SetUp() override {
    if (auto why = engine_.Unavailable(); !why.empty()) GTEST_SKIP() << why;
    store_ = engine_.OpenAs(Role::Author);
    for (const auto& d : store_->Documents())
      if (d.status == 1 && !d.read_only) doc_ = d.server_ref;
    set_ = store_->CreateDocumentSet("Raw set");
  }
  // The SQLSTATE and message of sql run as login.
  std::pair<std::string, std::string> As(const std::string& login, const std::string& sql) {
    // A new connection for each call, so no role, transaction or setting carries over from one
    // statement to the next.
    PgConnection c(engine_.As(login));
    // A login that cannot connect has no SQLSTATE, so the word "connect" stands in its place and
    // callers can compare it like any other state.
    if (!c.Ok()) return {"connect", c.Error()};
    PGresult* r = PQexec(c.get(), sql.c_str());
    std::pair<std::string, std::string> out;
    // Either status is success: rows for a SELECT, a completed command for an INSERT or UPDATE.
    // The pair then stays empty, so a call that wrongly succeeds shows up as state "".
    if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK) {
      const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
      const char* text = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
      // Both pointers belong to the result and may be null, so they are copied into strings here,
      // before PQclear frees them. With no result at all, libpq reports a fatal error with no
      // fields, and the state becomes "?".
      out = {state ? state : "?", text ? text : ""};
    }
    PQclear(r);
    return out;
  }
  // Declared first so that store_ closes before the engine goes away.
  PgEngine engine_;
  std::unique_ptr<DemoStore> store_;
  std::string doc_, set_;
};

TEST_F(PgStoreHostileTest, WhatTheWindowNeverSendsIsRefusedInSql) {
  // The quotes are part of the strings, so the rows can splice them straight into SQL.
  const std::string d = "'" + doc_ + "'", s = "'" + set_ + "'";
  struct Row {
    const char* login;
    std::string sql;
    const char* says;
  };
  const std::vector<Row> rows = {
      // Row versions are required: a NULL one skipped the conflict check.
      {"alice", "SELECT docmanager.rename_document(" + d + ", NULL, 'x')", "no row version"},
      {"alice", "SELECT docmanager.rename_set(" + s + ", NULL, 'x')", "no row version"},
      {"alice", "SELECT docmanager.delete_set(" + s + ", NULL)", "no row version"},
      {"alice", "SELECT docmanager.delete_documents(ARRAY[" + d + "], NULL)", "no row version"},
      {"alice", "SELECT docmanager.delete_documents(ARRAY[" + d + "], ARRAY[NULL]::bigint[])", "no row version"},
      {"alice", "SELECT docmanager.change_status('Submit', ARRAY[" + d + "], NULL)", "no row version"},
      {"alice", "SELECT docmanager.change_status('Submit', ARRAY[" + d + ", 'D-1'], ARRAY[1])", "no row version"},
      {"alice", "SELECT docmanager.change_status('Submit', ARRAY[NULL, " + d + "], ARRAY[1, 1])", "without its reference"},
      {"alice", "SELECT docmanager.change_status('Submit', ARRAY[[" + d + "]], ARRAY[[1]])", "without its reference"},
      {"alice", "SELECT docmanager.change_status(NULL, ARRAY[" + d + "], ARRAY[1])", "no such status step"},
      {"alice", "SELECT docmanager.change_status('Teleport', ARRAY[" + d + "], ARRAY[1])", "no such status step"},
      {"alice", "SELECT docmanager.rename_document(NULL, 1, 'x')", "not in the store"},
      // Texts, as the window checks them.
      {"alice", "SELECT docmanager.create_set(NULL, NULL)", "cannot be empty"},
      {"alice", "SELECT docmanager.create_set(E'\\uFFFE', '')", "noncharacters"},
      {"alice", "SELECT docmanager.create_set(E'\\u3000\\u200B', '')", "only blanks"},
      {"alice", "SELECT docmanager.create_set('Fine', repeat('c', 201))", "at most 200"},
      {"alice", "SELECT docmanager.create_set('Fine', E'c\\u0085')", "control characters"},
      {"alice", "SELECT docmanager.create_document(NULL, 'Fine', 'PID', NULL, 0, 0, NULL, NULL)", "cannot be empty"},
      {"alice", "SELECT docmanager.create_document(NULL, 'Fine', 'PID', E'A\\u0001', 0, 0, NULL, NULL)", "control"},
      {"alice", "SELECT docmanager.create_document(NULL, 'Fine', 'PID', 'A1', NULL, 0, NULL, NULL)", "not valid"},
      {"alice", "SELECT docmanager.create_document(NULL, 'Fine', 'PID', 'A1', 'NaN', 0, NULL, NULL)", "not valid"},
      {"alice", "SELECT docmanager.create_document(NULL, 'Fine', NULL, 'A1', 0, 0, NULL, NULL)", "not known"},
      {"alice", "SELECT docmanager.create_document(NULL, 'Fine', 'PID', 'A1', 0, 0, NULL, repeat('c', 201))", "at most 200"},
      // record: only the documents there are, each once, as many as a window selects.
      {"rita", "SELECT docmanager.record(NULL, ARRAY[" + d + "])", "no such action"},
      {"rita", "SELECT docmanager.record('Print', ARRAY[NULL]::text[])", "without its reference"},
      {"rita", "SELECT docmanager.record('Publish', array_fill(" + d + "::text, ARRAY[2]))", "more than once"},
      {"rita", "SELECT docmanager.record('Publish', array_fill(" + d + "::text, ARRAY[1000000]))", "at most 100000"},
      {"rita", "SELECT docmanager.record('Publish', ARRAY['D-nowhere'])", "not in the store"},
      // Roles before anything else.
      {"rita", "SELECT docmanager.rename_document(" + d + ", NULL, NULL)", "you may not"},
      {"carol", "SELECT docmanager.create_set(NULL, NULL)", "you may not"},
      {"ivan", "SELECT docmanager.change_status('Submit', NULL, NULL)", "you may not"},
      {"ivan", "SELECT docmanager.change_status(NULL, NULL, NULL)", "no such status step"},
  };
  const std::string before = Snapshot(*store_);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.login) + ": " + row.sql);
    auto [state, text] = As(row.login, row.sql);
    // An error the server raises by itself, such as a failed cast or a NULL violation, has another
    // SQLSTATE and fails here, even if its text happened to match.
    EXPECT_EQ(state, "QN001") << text;
    EXPECT_TRUE(Has(text, row.says)) << text;
  }
  EXPECT_EQ(Snapshot(*store_), before);
}

// Only the store speaks to the windows: no other login connects, nobody
// writes the sequence, later steps stay closed, and forged notices cost a
// window a small read now and then, never a refresh.
TEST_F(PgStoreHostileTest, OnlyTheStoreSpeaksToTheWindows) {
  PgConnection super(engine_.Super(engine_.Db()));
  // Asks about public, the rights every login has without a grant. The answer comes back as text,
  // "f" for false, so neither right may be held.
  EXPECT_EQ(super.Value("SELECT has_database_privilege('public', current_database(), 'CONNECT')"
                        " OR has_database_privilege('public', current_database(), 'TEMPORARY')"),
            "f");
  EXPECT_EQ(As("nobody", "SELECT 1").first, "connect");
  // 42501 is PostgreSQL's code for insufficient privilege. The statement must fail on the right
  // itself, not on a constraint or a bad value.
  EXPECT_EQ(As("rita", "INSERT INTO docmanager.changes (pos, kind, ref) VALUES (1000000, 'document', 'D-1')").first,
            "42501");
  // Drawing a number would move the sequence even if the transaction were rolled back, so the
  // right to draw must be missing too.
  EXPECT_EQ(As("alice", "SELECT nextval('docmanager.change_positions')").first, "42501");
  EXPECT_EQ(As("alice", "UPDATE docmanager.change_horizon SET below = 0").first, "42501");
  EXPECT_EQ(As("alice", "SELECT docmanager.note('document', 'D-1')").first, "42501");
  // A function a later step makes as the store's role is closed until granted.
  ASSERT_EQ(super.Run("SET ROLE docmanager_owner_" + engine_.Db() +
                      "; CREATE FUNCTION docmanager.later() RETURNS int LANGUAGE sql AS 'SELECT 1'; RESET ROLE"),
            "");
  // PostgreSQL lets everyone execute a new function unless the default privileges of the creating
  // role say otherwise. That is why the function above is made under SET ROLE: those defaults go
  // by who creates it.
  EXPECT_EQ(As("alice", "SELECT docmanager.later()").first, "42501");

  // A flood of notices from a login of the store: nothing changed, so the
  // window sees no change, and reads the sequence once per burst at most.
  auto* window = dynamic_cast<PgStore*>(store_.get());
  // ConsumeChanges and SequenceReads are called on PgStore, so the test stops here if the store is
  // of another type.
  ASSERT_TRUE(window);
  // Takes in whatever is pending from SetUp before the count starts. The window's own new set must
  // not be reported to it as a change.
  EXPECT_FALSE(window->ConsumeChanges());
  const int64_t reads = window->SequenceReads();
  PgConnection rita(engine_.As("rita"));
  std::string flood;
  // The number makes each payload different. PostgreSQL folds equal notices of one transaction
  // into one, and the flood would shrink to a single notice.
  for (int i = 0; i < 500; ++i) flood += "NOTIFY docmanager_changes, 'documents " + std::to_string(i) + "';";
  const auto started = std::chrono::steady_clock::now();
  int calls = 0;
  // Three bursts of 500 notices, each followed by 20 calls 10 ms apart: 1500 notices and 60 calls
  // over at least 600 ms.
  for (int burst = 0; burst < 3; ++burst) {
    ASSERT_EQ(rita.Run(flood), "");
    for (int i = 0; i < 20; ++i, ++calls) {
      EXPECT_FALSE(window->ConsumeChanges());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Measured, not assumed, because sleeps may run long on a busy machine, and the allowed number
  // of reads grows with the real time.
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // At most one read per kPollMs, and never one per notice.
  EXPECT_LE(window->SequenceReads() - reads, elapsed.count() / PgStore::kPollMs + 1) << calls << " calls";
  // Without a lower bound, a window that ignored notices altogether would pass the check above.
  EXPECT_GE(window->SequenceReads() - reads, 1);
  // A real change among the notices is found.
  auto other = engine_.OpenAs(Role::Author);
  other->RenameDocument(Now(*other, doc_), "Real change");
  bool seen = false;
  // Polls for about a second or more, since reads are paced by kPollMs and the first call after
  // the rename need not be the one that finds it.
  for (int i = 0; i < 100 && !seen; ++i) {
    seen = window->ConsumeChanges();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace qn::demo::testing
