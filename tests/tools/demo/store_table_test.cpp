// The store's behaviour, the same on both engines: the sample it seeds, the
// status steps and the requests it refuses, no lost update (a request on a
// row changed since it was shown is refused with who and when, and of
// concurrent requests on one row exactly one wins), and the notices of
// other people's changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "platform/Error.h"
#include "tests/tools/demo/store_engines.h"

namespace qn::demo::testing {
namespace {

using Strings = std::vector<std::string>;

class StoreTable : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    engine_ = MakeEngine(GetParam());
    if (auto why = engine_->Unavailable(); !why.empty()) GTEST_SKIP() << why;
    store_ = engine_->Open({.busy_timeout_ms = 2000});
  }
  bool Pg() const { return GetParam() == "postgres"; }
  // A seeded, writable document of the status that no earlier call gave.
  std::string Fresh(int32_t status) {
    for (const auto& d : store_->Documents())
      if (d.status == status && !d.read_only && used_.insert(d.server_ref).second) return d.server_ref;
    ADD_FAILURE() << "no unused document of status " << status;
    return "";
  }
  int32_t StatusOf(const std::string& ref) { return store_->FindDocument(ref)->status; }

  std::unique_ptr<Engine> engine_;
  std::unique_ptr<DemoStore> store_;
  std::set<std::string> used_;
};

TEST_P(StoreTable, ANewStoreHoldsTheSampleWorkgroupOnceWithEveryStatus) {
  EXPECT_EQ(store_->WorkgroupName(), "Northfield Works");
  EXPECT_GE(store_->DocumentSets().size(), 4u);
  auto docs = store_->Documents();
  EXPECT_GE(docs.size(), 30u);
  std::set<int32_t> statuses;
  std::set<std::string> refs;
  bool loose = false, in_set = false, read_only = false, custom = false, no_case = false;
  for (const auto& d : docs) {
    statuses.insert(d.status);
    refs.insert(d.server_ref);
    (d.set_ref.empty() ? loose : in_set) = true;
    read_only |= d.read_only;
    custom |= d.sheet_size == "CustomSheetSize" && d.sheet_height == 420 && d.sheet_width == 1189.5;
    no_case |= d.case_id < 0;
    EXPECT_GE(d.version, 1);
  }
  EXPECT_EQ(statuses, (std::set<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(refs.size(), docs.size());  // references are unique
  EXPECT_TRUE(loose && in_set && read_only && custom && no_case);
  // Loose documents come first, then by set.
  EXPECT_TRUE(docs.front().set_ref.empty());
  EXPECT_FALSE(docs.back().set_ref.empty());
  EXPECT_EQ(store_->DiagramTypes().size(), 6u);
  EXPECT_EQ(store_->ProcessCases().size(), 4u);

  // Opening it again neither seeds again nor loses anything.
  store_.reset();
  store_ = engine_->Open({});
  EXPECT_EQ(store_->Documents().size(), docs.size());
  ASSERT_EQ(store_->History().size(), 1u);
  EXPECT_EQ(store_->History()[0].action, "Create store");
}

TEST_P(StoreTable, StatusStepsMoveOnlyFromTheirOwnStatus) {
  struct Case {
    StatusStep step;
    int32_t from;
    int32_t to;  // 0: refused
  };
  const Case cases[] = {
      {StatusStep::Submit, 1, 2},   {StatusStep::Submit, 2, 0},   {StatusStep::Submit, 4, 0},
      {StatusStep::Check, 2, 3},    {StatusStep::Check, 1, 0},    {StatusStep::Check, 3, 0},
      {StatusStep::Issue, 3, 4},    {StatusStep::Issue, 2, 0},    {StatusStep::Withdraw, 2, 1},
      {StatusStep::Withdraw, 3, 1}, {StatusStep::Withdraw, 1, 0}, {StatusStep::Withdraw, 4, 0},
  };
  // On PostgreSQL each step needs its role; the file store trusts the host.
  std::map<Role, std::unique_ptr<DemoStore>> people;
  auto person = [&](StatusStep step) -> DemoStore& {
    Role role = step == StatusStep::Check ? Role::Checker : step == StatusStep::Issue ? Role::Issuer : Role::Author;
    auto& p = people[role];
    if (!p) p = engine_->OpenAs(role);
    return *p;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(StepName(c.step)) + " from " + std::to_string(c.from));
    std::string ref = Fresh(c.from);
    DemoStore& who = person(c.step);
    size_t history = store_->History().size();
    auto [number, text] = Thrown([&] { who.ChangeStatus(c.step, {Now(*store_, ref)}); });
    if (c.to) {
      EXPECT_EQ(number, 0) << text;
      EXPECT_EQ(StatusOf(ref), c.to);
      ASSERT_EQ(store_->History().size(), history + 1);
      HistoryRow last = store_->History().back();
      EXPECT_EQ(last.action, StepName(c.step));
      EXPECT_EQ(last.server_ref, ref);
    } else {
      EXPECT_EQ(number, kStepRefused);
      EXPECT_TRUE(Has(text, "does not apply")) << text;
      EXPECT_EQ(StatusOf(ref), c.from);
      EXPECT_EQ(store_->History().size(), history);
    }
  }
}

TEST_P(StoreTable, ARequestOnSeveralDocumentsIsMadeWholeOrNotAtAll) {
  std::string current = Fresh(1), submitted = Fresh(2), issued = Fresh(4);
  auto& s = *store_;
  EXPECT_EQ(Thrown([&] { s.ChangeStatus(StatusStep::Submit, Now(s, {current, submitted})); }).first, kStepRefused);
  EXPECT_EQ(StatusOf(current), 1);
  EXPECT_EQ(Thrown([&] { s.DeleteDocuments(Now(s, {current, issued})); }).first, kStepRefused);
  EXPECT_TRUE(s.FindDocument(current));
  EXPECT_EQ(Thrown([&] { s.ChangeStatus(StatusStep::Submit, Now(s, {current, "D-nowhere"})); }).first, kStepRefused);
  EXPECT_EQ(StatusOf(current), 1);
  EXPECT_EQ(Thrown([&] { s.DeleteDocuments({}); }).first, kStepRefused);
  EXPECT_EQ(s.History().size(), 1u);
  // Of several rows that may not change, the first in the request's order
  // is the one refused, for its own reason.
  std::string renamed = Fresh(1);
  const Target stale = Now(s, renamed);
  s.RenameDocument(stale, "Renamed since");
  const size_t before = s.History().size();
  auto [number, text] = Thrown([&] { s.ChangeStatus(StatusStep::Submit, {Now(s, current), Now(s, submitted), stale}); });
  EXPECT_EQ(number, kStepRefused);
  EXPECT_TRUE(Has(text, "does not apply")) << text;
  std::tie(number, text) =
      Thrown([&] { s.ChangeStatus(StatusStep::Submit, {Now(s, current), stale, Now(s, submitted)}); });
  EXPECT_EQ(number, kConflict);
  EXPECT_TRUE(Has(text, "\"Renamed since\" was changed")) << text;
  EXPECT_EQ(StatusOf(current), 1);
  EXPECT_EQ(s.History().size(), before);
  // A change of several rows is written to the history in the request's order.
  std::string next = Fresh(1);
  s.ChangeStatus(StatusStep::Submit, Now(s, {next, current}));
  const auto history = s.History();
  ASSERT_EQ(history.size(), before + 2);
  EXPECT_EQ(history[before].server_ref, next);
  EXPECT_EQ(history[before + 1].server_ref, current);
  EXPECT_EQ(history[before + 1].action, "Submit");
  EXPECT_EQ(history[before + 1].detail, "Current -> Submitted");
  EXPECT_EQ(StatusOf(current), 2);
  s.ChangeStatus(StatusStep::Withdraw, {Now(s, current)});

  const size_t kept = s.History().size();
  s.DeleteDocuments(Now(s, {current, submitted}));
  EXPECT_FALSE(s.FindDocument(current));
  EXPECT_FALSE(s.FindDocument(submitted));
  EXPECT_EQ(s.History().size(), kept + 2);
}

TEST_P(StoreTable, ReadOnlyDocumentsAreNotRenamedDeletedOrSubmitted) {
  std::string ref = Fresh(1);
  ASSERT_TRUE(engine_->Raw("UPDATE documents SET read_only = (1 = 1) WHERE server_ref = '" + ref + "'"));
  auto& s = *store_;
  for (auto request : std::vector<std::function<void()>>{
           [&] { s.RenameDocument(Now(s, ref), "Other"); }, [&] { s.DeleteDocuments({Now(s, ref)}); },
           [&] { s.ChangeStatus(StatusStep::Submit, {Now(s, ref)}); }}) {
    auto [number, text] = Thrown(request);
    EXPECT_EQ(number, kStepRefused);
    EXPECT_TRUE(Has(text, "read-only")) << text;
  }
  EXPECT_EQ(StatusOf(ref), 1);
  EXPECT_EQ(s.History().size(), 1u);
}

TEST_P(StoreTable, NamesAreCheckedAndClashesRefusedWithinTheirContainer) {
  auto sets = store_->DocumentSets();
  auto docs = store_->Documents();
  const DocumentRow* a = nullptr;
  const DocumentRow* b = nullptr;  // a sibling of a
  const DocumentRow* elsewhere = nullptr;
  for (const auto& d : docs) {
    if (d.read_only) continue;
    if (!a && !d.set_ref.empty()) a = &d;
    else if (a && !b && d.set_ref == a->set_ref) b = &d;
    else if (a && !elsewhere && d.set_ref != a->set_ref) elsewhere = &d;
  }
  ASSERT_TRUE(a && b && elsewhere);
  std::string upper = b->name;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  std::string cjk200, cjk201;
  for (int i = 0; i < 200; ++i) cjk200 += "\xE5\x9B\xB3";  // 図: three bytes, one character
  cjk201 = cjk200 + "\xE5\x9B\xB3";
  const std::pair<std::string, bool> renames[] = {
      {b->name, false},
      {upper, false},  // letter case does not make another name
      {"", false},
      {"   ", false},
      {"Tab\there", false},
      {"bad \xC3", false},
      {std::string(201, 'x'), false},
      {cjk201, false},
      {cjk200, true},  // 600 bytes, 200 characters
      {std::string(200, 'x'), true},
      {elsewhere->name, true},  // another container may hold the same name
      {"Pumps & <valves> \"A\" 'quoted'; --", true},
      {a->name, true},  // its own name again
  };
  for (const auto& [listed_name, ok] : renames) {
    const std::string& name = listed_name;  // a lambda below captures it
    SCOPED_TRACE(name.substr(0, 20));
    auto [number, text] = Thrown([&] { store_->RenameDocument(Now(*store_, a->server_ref), name); });
    EXPECT_EQ(number, ok ? 0 : kStepRefused) << text;
    if (ok) {
      EXPECT_EQ(store_->FindDocument(a->server_ref)->name, name);
    }
  }
  store_->CreateDocumentSet("Fresh set");
  auto [n1, t1] = Thrown([&] { store_->RenameDocumentSet(Now(*store_, sets[1].server_ref), "FRESH SET"); });
  EXPECT_EQ(n1, kStepRefused);
  // The clash says who gave the name (it may be news to this window).
  EXPECT_TRUE(Has(t1, "There is already a document set named") && Has(t1, "by " + engine_->FirstActor())) << t1;
  EXPECT_EQ(Thrown([&] { store_->CreateDocumentSet(sets[0].name); }).first, kStepRefused);
  EXPECT_EQ(Thrown([&] { store_->RenameDocument({"D-nowhere", 1}, "X"); }).first, kStepRefused);
}

TEST_P(StoreTable, CreatedItemsGetNewReferencesNeverReused) {
  std::string set = store_->CreateDocumentSet("Pumps");
  NewDocument doc{.name = "P-101", .set_ref = set, .diagram_class = "PID", .sheet_size = "IsoA1Wide", .case_id = 2, .client_id = "c1"};
  std::string first = store_->CreateDocument(doc);
  auto row = store_->FindDocument(first);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, 1);
  EXPECT_EQ(row->set_ref, set);
  EXPECT_EQ(row->case_id, 2);
  EXPECT_EQ(row->client_id, "c1");
  EXPECT_FALSE(row->case_name.empty());
  EXPECT_EQ(row->changed_by, engine_->FirstActor());
  store_->DeleteDocuments({Now(*store_, first)});
  doc.name = "P-102";
  std::string second = store_->CreateDocument(doc);
  EXPECT_NE(second, first);

  // Refused: an unknown set, diagram type or case, a set that is not empty.
  NewDocument bad = doc;
  bad.name = "Q";
  bad.set_ref = "S-nowhere";
  EXPECT_EQ(Thrown([&] { store_->CreateDocument(bad); }).first, kStepRefused);
  bad.set_ref = set;
  bad.diagram_class = "Nonsense";
  EXPECT_EQ(Thrown([&] { store_->CreateDocument(bad); }).first, kStepRefused);
  bad.diagram_class = "PID";
  bad.case_id = 999;
  EXPECT_EQ(Thrown([&] { store_->CreateDocument(bad); }).first, kStepRefused);
  auto [number, text] = Thrown([&] { store_->DeleteDocumentSet(Now(*store_, set)); });
  EXPECT_EQ(number, kStepRefused);
  EXPECT_TRUE(Has(text, "still holds 1 document")) << text;
  store_->DeleteDocuments({Now(*store_, second)});
  store_->DeleteDocumentSet(Now(*store_, set));
  for (const auto& s : store_->DocumentSets()) EXPECT_NE(s.server_ref, set);
}

// Another person changes a row after this window was shown it; the
// window's request on it is refused, names them and the time, and writes
// nothing.
TEST_P(StoreTable, ARequestOnARowChangedSinceItWasShownIsRefusedWithWhoAndWhen) {
  auto other = engine_->OpenAs(Role::Author);
  auto checker = engine_->OpenAs(Role::Checker);
  const std::string who = engine_->ActorOf(Role::Author);
  struct Case {
    const char* what;
    std::function<Target()> shown;               // what the window saw
    std::function<void(const Target&)> other;    // what the other person did since
    std::function<void(const Target&)> request;  // what the window then asks
    const char* deed;
  };
  auto doc = [&](int32_t status) { return [this, status] { return Now(*store_, Fresh(status)); }; };
  auto set = [&](const char* name) {
    return [this, name] {
      std::string ref = store_->CreateDocumentSet(name);
      return Now(*store_, ref);
    };
  };
  const Case cases[] = {
      {"rename after a rename", doc(1), [&](const Target& t) { other->RenameDocument(t, "Alpha"); },
       [&](const Target& t) { store_->RenameDocument(t, "Beta"); }, "changed"},
      {"submit after a submit", doc(1), [&](const Target& t) { other->ChangeStatus(StatusStep::Submit, {t}); },
       [&](const Target& t) { store_->ChangeStatus(StatusStep::Submit, {t}); }, "changed"},
      {"delete after a check", doc(2), [&](const Target& t) { checker->ChangeStatus(StatusStep::Check, {t}); },
       [&](const Target& t) { store_->DeleteDocuments({t}); }, "changed"},
      {"rename after a delete", doc(1), [&](const Target& t) { other->DeleteDocuments({t}); },
       [&](const Target& t) { store_->RenameDocument(t, "Gamma"); }, "deleted"},
      {"rename a set after its rename", set("Set one"), [&](const Target& t) { other->RenameDocumentSet(t, "Set two"); },
       [&](const Target& t) { store_->RenameDocumentSet(t, "Set three"); }, "changed"},
      {"delete a set after its rename", set("Set four"), [&](const Target& t) { other->RenameDocumentSet(t, "Set five"); },
       [&](const Target& t) { store_->DeleteDocumentSet(t); }, "changed"},
      {"create in a set deleted since", set("Set six"), [&](const Target& t) { other->DeleteDocumentSet(t); },
       [&](const Target& t) {
         store_->CreateDocument({.name = "New", .set_ref = t.ref, .diagram_class = "PID", .sheet_size = "IsoA1Wide", .client_id = {}});
       },
       "deleted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Target shown = c.shown();
    c.other(shown);
    auto before = store_->Documents();
    auto sets_before = store_->DocumentSets();
    size_t history = store_->History().size();
    auto [number, text] = Thrown([&] { c.request(shown); });
    EXPECT_EQ(number, kConflict) << text;
    std::string by = std::string(c.what).find("check") != std::string::npos ? engine_->ActorOf(Role::Checker) : who;
    EXPECT_TRUE(Has(text, std::string(c.deed) + " by " + by + " at ")) << text;
    // The moment in the user's own time and format, not as the store keeps it.
    EXPECT_FALSE(std::regex_search(text, std::regex("20[0-9][0-9]-[0-9][0-9]-[0-9][0-9]T"))) << text;
    EXPECT_TRUE(Has(text, "Nothing was changed")) << text;
    EXPECT_EQ(store_->History().size(), history);
    EXPECT_EQ(store_->Documents().size(), before.size());
    EXPECT_EQ(store_->DocumentSets().size(), sets_before.size());
  }
  // A name someone else took meanwhile: the clash says who.
  other->CreateDocumentSet("Taken");
  auto [number, text] = Thrown([&] { store_->CreateDocumentSet("taken"); });
  EXPECT_EQ(number, kStepRefused);
  // What the other person did to the name: created it.
  EXPECT_TRUE(Has(text, "created by " + who)) << text;
  // A request on what the window shows now goes through.
  std::string ref = Fresh(1);
  store_->RenameDocument(Now(*store_, ref), "Current name");
  EXPECT_EQ(store_->FindDocument(ref)->name, "Current name");
}

// Many people at once on one row, each with a connection of their own and
// the same version: exactly one request wins, the others are conflicts and
// nobody sees anything else.
TEST_P(StoreTable, OfConcurrentRequestsOnOneRowExactlyOneWins) {
  constexpr int kPeople = 8;
  std::vector<std::unique_ptr<DemoStore>> people;
  for (int i = 0; i < kPeople; ++i) people.push_back(engine_->OpenAs(Role::Author, {.busy_timeout_ms = 20000}));
  // Rounds: renames; submits; deletes against renames; submits of the same
  // two rows named in opposite orders (which must not deadlock).
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    std::string ref = Fresh(1), second = Fresh(1);
    Target shown = Now(*store_, ref), shown_second = Now(*store_, second);
    size_t history = store_->History().size();
    auto results = AllAtOnce(kPeople, [&](int i) {
      if (round == 1)
        people[i]->ChangeStatus(StatusStep::Submit, {shown});
      else if (round == 2 && i % 2)
        people[i]->DeleteDocuments({shown});
      else if (round == 3)
        people[i]->ChangeStatus(StatusStep::Submit, i % 2 ? Targets{shown, shown_second} : Targets{shown_second, shown});
      else
        people[i]->RenameDocument(shown, "Name " + std::to_string(round) + "." + std::to_string(i));
    });
    int wins = 0;
    for (const auto& [number, text] : results) {
      if (number == 0) ++wins;
      else EXPECT_EQ(number, kConflict) << text;
    }
    EXPECT_EQ(wins, 1);
    EXPECT_EQ(store_->History().size(), history + (round == 3 ? 2 : 1));
  }
  // Requests on different rows at once all go through.
  Strings refs;
  for (int i = 0; i < kPeople; ++i) refs.push_back(Fresh(2));
  std::vector<int> numbers;
  for (const auto& [number, text] : AllAtOnce(kPeople, [&](int i) {
         people[i]->RenameDocument(Now(*people[i], refs[i]), "Parallel " + std::to_string(i));
       }))
    numbers.push_back(number);
  EXPECT_EQ(numbers, std::vector<int>(kPeople, 0));
}

// Polls until changes show, or a second and a half passes.
bool ChangesShow(DemoStore& store) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  do {
    if (store.ConsumeChanges()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

TEST_P(StoreTable, AChangeByAnotherConnectionIsNoticedOwnChangesAndQuietAreNot) {
  auto other = engine_->OpenAs(Role::Author);
  EXPECT_EQ(store_->NoticeSocket() >= 0, Pg());  // SQLite is polled
  // On PostgreSQL the roles OpenAs just gave are changes too.
  EXPECT_EQ(ChangesShow(*store_), Pg());
  EXPECT_FALSE(store_->ConsumeChanges());
  other->RenameDocument(Now(*other, Fresh(1)), "Renamed elsewhere");
  EXPECT_TRUE(ChangesShow(*store_));
  EXPECT_FALSE(store_->ConsumeChanges());  // consumed
  store_->ChangeStatus(StatusStep::Submit, {Now(*store_, Fresh(1))});
  EXPECT_FALSE(ChangesShow(*store_));
  // A client that goes around the store counts too.
  ASSERT_TRUE(engine_->Raw("UPDATE documents SET revision = 'Z' WHERE server_ref = '" + Fresh(3) + "'"));
  EXPECT_TRUE(ChangesShow(*store_));
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreTable, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qn::demo::testing
