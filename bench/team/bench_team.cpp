// Many people on one store at once, each a separate process with its own
// connection: a headless user driving a real window of the component over
// the demo host, renaming and stepping the status of a shared set of
// documents (so requests collide), while every window is kept up to date
// with the others' changes as the demo keeps it.
//
//   bench_team [--wait-ms N] [--logins N] [--failover-at S] [--read WORDS] [--idle-s S]
//              STORE PEOPLE SECONDS [ADMIN]
//
// STORE is a SQLite file (made here, in WAL mode) or the libpq words of an
// empty PostgreSQL database: its owner ADMIN creates the store and gives
// the logins person01… (which must exist) the author role; bench/team/run
// makes such a cluster and removes it. Each person waits up to --wait-ms
// (default 20) between requests; on PostgreSQL the people share --logins
// logins (default one each), person i using login (i - 1) % N + 1, as a
// pooler pools per login. --failover-at runs $QN_TEST_PG_FAILOVER that
// many seconds in (the primary killed, a standby promoted). --read gives
// the libpq words (without the login) where the windows read their rows
// (the standbys), writes going to STORE. --idle-s first keeps everyone's
// window open that long without a request (checking for changes on the
// demo's timer), and measures what an idle person costs over its second
// half; the SECONDS of requests (and the failover's time) come after.
//
// Printed: changes per second; p50 and p99 from a request to the
// requester's refreshed window and to the other people's refreshed
// windows; refused conflicts; the processor time of the hosts (every
// person's process) and of the server (the process trees whose pid files
// $QN_BENCH_SERVER_PIDFILES lists, colon-separated; the poolers' from
// $QN_BENCH_POOLER_PIDFILES) per acknowledged change; the most server
// connections in use at once (client backends, sampled every half second
// on each server of $QN_BENCH_SERVERS, libpq words separated by ';');
// the memory of a person (peak resident set of each process); after a
// failover, how long until every window worked again (a request answered,
// acknowledged or refused as a conflict) and until every window had a
// change acknowledged again.
// Then the checks: every acknowledged change is in the store or was
// superseded by a later acknowledged change of the same row, the history
// holds exactly the acknowledged changes (and, where requests were cut
// by a failover, nothing but those and the ones reported as not
// confirmed), and nobody saw an error other than a refused conflict (or,
// in a failover, a request reported as interrupted). Exit status 1 when a
// check fails.
#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "browser/frmDocManager.h"
#include "component/QNDocManager.h"
#include "dialogs/frmPopUpMenus.h"
#include "platform/ErrorService.h"
#include "platform/controls/ListView.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tools/demo/DemoHost.h"
#include "tools/demo/DemoStore.h"
#include "tools/demo/PgStore.h"
#include "tools/demo/StoreText.h"

namespace {

using namespace qn;

constexpr int kShared = 40;  // documents everyone works on

int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

bool IsPostgres(const std::string& store) {
  return store.rfind("postgres://", 0) == 0 || store.rfind("postgresql://", 0) == 0 ||
         store.find('=') != std::string::npos;
}

int logins = 0;  // 0: one login each
std::string read_from;  // libpq words of the standbys' side, or empty

// The store as person `who` (1-based) opens it: on PostgreSQL with their login.
std::string StoreFor(const std::string& store, int who) {
  if (!IsPostgres(store)) return store;
  if (logins > 0) who = (who - 1) % logins + 1;
  char login[32];
  std::snprintf(login, sizeof login, "person%02d", who);
  return store + " user=" + login;
}

// A request cut short by the server going away (a failover).
bool IsInterrupted(const std::string& prompt) {
  for (const char* part : {"not confirmed", "cannot be reached", "was lost", "did not answer", "no connection free"})
    if (prompt.find(part) != std::string::npos) return true;
  return false;
}

std::vector<std::string> Split(const char* text, char by) {
  std::vector<std::string> out;
  if (!text) return out;
  std::string part;
  for (std::istringstream in(text); std::getline(in, part, by);)
    if (!part.empty()) out.push_back(part);
  return out;
}

// Processor seconds used so far by the process trees whose pid files are
// listed: each root's own and its reaped children's, and its live
// children's.
double TreeSeconds(const std::vector<std::string>& pidfiles) {
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::set<long> roots;
  for (const auto& f : pidfiles) {
    long pid = 0;
    std::ifstream(f) >> pid;
    if (pid > 0) roots.insert(pid);
  }
  double total = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::string stat;
    try {
      std::ifstream in(entry.path() / "stat");
      stat.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
      continue;  // the process ended while it was read
    }
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    long ppid = 0, skip = 0;
    double utime = 0, stime = 0, cutime = 0, cstime = 0;
    fields >> state >> ppid;
    for (int i = 0; i < 9; ++i) fields >> skip;
    fields >> utime >> stime >> cutime >> cstime;
    long pid = std::atol(name.c_str());
    if (roots.count(pid)) total += (utime + stime + cutime + cstime) / tick;
    else if (roots.count(ppid)) total += (utime + stime) / tick;
  }
  return total;
}

// Processor seconds used so far by the live processes listed, to the
// nanosecond (every thread's run time from the scheduler; the ticks of
// /proc/PID/stat are too coarse for an idle window).
double ProcessSeconds(const std::vector<long>& pids) {
  double total = 0;
  for (long pid : pids) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
      try {
        std::ifstream in(task.path() / "schedstat");
        double ns = 0;
        if (in >> ns) total += ns / 1e9;
      } catch (const std::exception&) {
        // the thread ended while it was read
      }
    }
  }
  return total;
}

// Client backends on every server listed, now.
int ServerConnections(const std::vector<std::string>& servers) {
  int total = 0;
  for (const auto& words : servers) {
    PGconn* c = PQconnectdb((words + " connect_timeout=2").c_str());
    if (PQstatus(c) == CONNECTION_OK) {
      PGresult* r = PQexec(c, "SELECT count(*) - 1 FROM pg_stat_activity WHERE backend_type = 'client backend'");
      if (PQresultStatus(r) == PGRES_TUPLES_OK) total += std::atoi(PQgetvalue(r, 0, 0));
      PQclear(r);
    }
    PQfinish(c);
  }
  return total;
}

// A refusal because the row changed since the window showed it.
bool IsConflict(const std::string& prompt) {
  return prompt.find(" since this window showed it.") != std::string::npos;
}

// What one person did, one line each, for the parent to check.
struct Log {
  std::ofstream out;
  void Line(const std::string& s) { out << s << '\n'; }
};

// Names this bench writes: "p<who>-<seq>-<request time in ns>".
bool ParseName(const std::string& name, int* who, int64_t* at) {
  return std::sscanf(name.c_str(), "p%d-%*d-%ld", who, at) == 2;
}

int wait_ms = 20;
int idle_s = 0;
int64_t busy_from_ns = 0;  // when the requests begin
constexpr int kIdleCheckMs = 200;  // the demo's timer

int Person(const std::string& store_name, const std::set<std::string>& shared, int who, int seconds,
           const std::string& log_path) {
  Log log{std::ofstream(log_path)};
  auto platform = headless::HeadlessPlatform::Create();
  auto installed = platform->Install();
  std::unique_ptr<demo::DemoStore> store;
  try {
    demo::DemoStore::Options options;
    options.busy_timeout_ms = 10000;
    options.seed = false;
    if (!read_from.empty()) options.read_from = StoreFor(read_from, who);
    store = demo::DemoStore::Open(StoreFor(store_name, who), options);
    store->SetActor("person" + std::to_string(who));
  } catch (const Error& e) {
    log.Line("error open " + e.Description());
    return 1;
  }
  std::ostringstream out;
  QNDocManager dm(platform);
  auto host = std::make_shared<demo::DemoHost>(*store, demo::Role::Author, platform, out);
  host->Attach(dm);
  std::mt19937 random(static_cast<unsigned>(who * 7919));
  std::map<std::string, std::string> seen;  // name shown per reference
  int seq = 0;

  // Latency to this window of the others' renames it has not seen yet.
  auto note_others = [&] {
    const int64_t now = NowNs();
    const xml::DocumentPtr& shown = host->ShownMessage();
    if (!shown) return;
    for (xml::Node c = shown->DocumentElement().FirstChild(); c; c.ToNextSibling()) {
      std::string ref = c.GetAttribute("ServerReference").value_or("");
      std::string name = c.GetAttribute("Name").value_or("");
      std::string& before = seen[ref];
      if (before == name) continue;
      before = name;
      int by = 0;
      int64_t at = 0;
      if (ParseName(name, &by, &at) && by != who)
        log.Line("seen " + std::to_string((now - at) / 1000));
    }
  };

  platform->SetModalHandler([&](controls::Form& form) {
    if (form.Name() != "frmDocManager") return;
    auto& window = static_cast<frmDocManager&>(form);
    auto& list = window.Get<controls::ListView>("lstElements");
    const int64_t deadline = busy_from_ns + int64_t{seconds} * 1000000000;
    note_others();
    while (NowNs() < deadline) {
      const bool idle = NowNs() < busy_from_ns;
      // The event loop's turn: wait a little for a notice, then look.
      const int wait = idle ? kIdleCheckMs : wait_ms > 0 ? static_cast<int>(random() % wait_ms) : 0;
      pollfd p{host->NoticeSocket(), POLLIN, 0};
      if (p.fd >= 0)
        poll(&p, 1, wait);
      else
        usleep(static_cast<useconds_t>(wait) * 1000);
      host->CheckForChanges();
      note_others();
      if (idle) continue;
      // A refused rename leaves its editor open with the typed name: this
      // person gives it up, as a user reading the refusal would (Escape).
      if (list.IsEditing()) list.UserAbandonEdit();
      if (list.ItemCount() == 0) continue;
      controls::ListItem& item = list.Item(1 + static_cast<int>(random() % list.ItemCount()));
      const std::string key(item.Key());
      const std::string ref = key.substr(1, key.rfind('#') - 1);
      if (!shared.count(ref)) continue;
      const int status = std::atoi(key.c_str() + key.rfind('#') + 1);
      const size_t boxes_before = platform->Records().size();
      const int64_t start = NowNs();
      std::string change;
      if (!list.UserClickItem(key)) continue;
      if (random() % 4 != 0) {
        std::string name = "p" + std::to_string(who) + "-" + std::to_string(++seq) + "-" + std::to_string(start);
        list.StartLabelEdit();
        if (!list.IsEditing() || !list.UserEditLabel(name)) continue;
        change = "Rename " + ref + " " + name;
      } else {
        const char* entry = status == 1 ? "mnuDocSubmit" : "mnuDocWithdraw";
        platform->QueueMenuChoice(entry);
        list.UserClickItem(key, controls::kRightButton);
        if (platform->PendingMenuChoices() > 0) {
          platform->QueueMenuDismiss();  // not offered: nothing sent
          continue;
        }
        change = std::string(status == 1 ? "Submit " : "Withdraw ") + ref;
      }
      const int64_t own = (NowNs() - start) / 1000;
      std::string refusal;
      for (size_t i = boxes_before; i < platform->Records().size(); ++i)
        if (auto* b = std::get_if<headless::MessageBoxRecord>(&platform->Records()[i])) refusal = b->prompt;
      if (refusal.empty()) {
        log.Line("ack " + change);
        log.Line("own " + std::to_string(own));
        log.Line("at " + std::to_string(NowNs()));
      } else if (IsConflict(refusal)) {
        log.Line("conflict " + change);
        log.Line("answered " + std::to_string(NowNs()));
      } else if (IsInterrupted(refusal)) {
        log.Line("interrupted " + change);
      } else {
        std::string one_line = refusal;
        std::replace(one_line.begin(), one_line.end(), '\n', ' ');
        log.Line("error " + one_line);
      }
      if (platform->Records().size() > 10000) platform->ClearRecords();
      note_others();
    }
    dm.UnloadForm();
  });
  const int code = host->Run(false);
  if (code != 0) log.Line("error session " + host->Failure());
  if (auto* pg = dynamic_cast<demo::PgStore*>(store.get()))
    log.Line("reads " + std::to_string(pg->StandbyReads()) + " " + std::to_string(pg->PrimaryReads()));
  return code;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  int failover_at = -1;
  while (argc > 2 && std::strncmp(argv[1], "--", 2) == 0) {
    if (std::strcmp(argv[1], "--wait-ms") == 0) wait_ms = std::atoi(argv[2]);
    else if (std::strcmp(argv[1], "--logins") == 0) logins = std::atoi(argv[2]);
    else if (std::strcmp(argv[1], "--failover-at") == 0) failover_at = std::atoi(argv[2]);
    else if (std::strcmp(argv[1], "--read") == 0) read_from = argv[2];
    else if (std::strcmp(argv[1], "--idle-s") == 0) idle_s = std::atoi(argv[2]);
    else break;
    argv += 2;
    argc -= 2;
  }
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr,
                 "usage: bench_team [--wait-ms N] [--logins N] [--failover-at S] [--read WORDS] [--idle-s S]"
                 " STORE PEOPLE SECONDS [ADMIN]\n");
    return 2;
  }
  const std::string store_name = argv[1];
  const int people = std::atoi(argv[2]), seconds = std::atoi(argv[3]);
  const bool postgres = IsPostgres(store_name);
  std::string folder = (std::filesystem::temp_directory_path() / "qn-bench-team-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;

  if (postgres) {
    if (argc != 5) {
      std::fprintf(stderr, "bench_team: a PostgreSQL store needs its ADMIN login\n");
      return 2;
    }
    auto admin = demo::DemoStore::Open(store_name + " user=" + argv[4]);
    for (int who = 1; who <= (logins > 0 ? std::min(logins, people) : people); ++who) {
      char login[32];
      std::snprintf(login, sizeof login, "person%02d", who);
      admin->Grant(login, demo::Role::Author);
    }
  }
  // The shared documents, loose in the workgroup, every one Current.
  std::vector<std::string> initial_refs;
  {
    auto store = demo::DemoStore::Open(postgres ? StoreFor(store_name, 1) : store_name);
    const demo::DiagramType type = store->DiagramTypes().at(0);
    for (int i = 0; i < kShared; ++i) {
      demo::NewDocument doc;
      doc.name = "Shared " + std::to_string(100 + i);
      doc.diagram_class = type.name;
      doc.sheet_size = type.sheet_size;
      initial_refs.push_back(store->CreateDocument(doc));
    }
  }
  if (!postgres) {
    // Readers and the one writer at a time do not wait for each other.
    sqlite3* db = nullptr;
    if (sqlite3_open(store_name.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "bench_team: cannot put %s in WAL mode\n", store_name.c_str());
      return 1;
    }
    sqlite3_close(db);
  }
  const std::set<std::string> shared(initial_refs.begin(), initial_refs.end());
  const auto server_pidfiles = Split(std::getenv("QN_BENCH_SERVER_PIDFILES"), ':');
  const auto pooler_pidfiles = Split(std::getenv("QN_BENCH_POOLER_PIDFILES"), ':');
  const auto servers = Split(std::getenv("QN_BENCH_SERVERS"), ';');
  double server_before = TreeSeconds(server_pidfiles), pooler_before = TreeSeconds(pooler_pidfiles);
  const int64_t started = NowNs();
  busy_from_ns = started + int64_t{idle_s} * 1000000000;
  int children = 0;
  std::vector<long> pids;
  for (int who = 1; who <= people; ++who) {
    const std::string log = folder + "/person" + std::to_string(who) + ".log";
    pid_t pid = fork();
    if (pid == 0) _exit(Person(store_name, shared, who, seconds, log));
    if (pid > 0) {
      ++children;
      pids.push_back(pid);
    }
  }
  // The idle people over the second half of the idle time, and the hosts'
  // time until the requests begin.
  const int64_t idle_from_ns = started + int64_t{idle_s} * 500000000;
  double idle_hosts[2] = {0, 0}, idle_server[2] = {0, 0};
  int idle_samples = 0;
  double hosts_before_busy = 0;
  int failed_people = 0, most_connections = 0;
  double host_seconds = 0;
  std::vector<double> person_mb;
  int64_t failover_ns = 0;
  double server_after = 0, pooler_after = 0;
  int64_t next_sample = started;
  while (children > 0) {
    int status = 0;
    rusage use{};
    pid_t pid = wait4(-1, &status, WNOHANG, &use);
    if (pid > 0) {
      --children;
      failed_people += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      host_seconds += static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                      static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
      person_mb.push_back(static_cast<double>(use.ru_maxrss) / 1024.0);
      continue;
    }
    const int64_t now = NowNs();
    // The server's time is taken when the requests end, before the checks
    // read the store.
    if (server_after == 0 && now >= busy_from_ns + int64_t{seconds} * 1000000000) {
      server_after = TreeSeconds(server_pidfiles);
      pooler_after = TreeSeconds(pooler_pidfiles);
    }
    if (idle_s > 0 && idle_samples < 2 && now >= (idle_samples == 0 ? idle_from_ns : busy_from_ns)) {
      idle_hosts[idle_samples] = ProcessSeconds(pids);
      idle_server[idle_samples] = TreeSeconds(server_pidfiles);
      if (++idle_samples == 2) {
        hosts_before_busy = idle_hosts[1];
        server_before = idle_server[1];
        pooler_before = TreeSeconds(pooler_pidfiles);
      }
    }
    if (failover_at >= 0 && failover_ns == 0 && now - busy_from_ns >= int64_t{failover_at} * 1000000000) {
      failover_ns = NowNs();
      const char* failover = std::getenv("QN_TEST_PG_FAILOVER");
      if (!failover || std::system((std::string(failover) + " >/dev/null 2>&1").c_str()) != 0)
        std::fprintf(stderr, "bench_team: the failover failed\n");
      // The old primary is gone: count on the others only.
    }
    if (now >= next_sample && !servers.empty()) {
      most_connections = std::max(most_connections, ServerConnections(servers));
      next_sample = now + 500000000;
    }
    usleep(20000);
  }

  if (server_after == 0) {  // everyone was done early
    server_after = TreeSeconds(server_pidfiles);
    pooler_after = TreeSeconds(pooler_pidfiles);
  }

  // What everyone says happened.
  std::vector<double> own, others;
  std::multiset<std::string> acknowledged, not_confirmed;
  int64_t back_after_ns = 0;  // after the failover, the last person's first acknowledged change
  int people_back = 0;
  int64_t answered_after_ns = 0;  // the same for a request answered (acknowledged or refused)
  int people_answered = 0;
  std::map<std::string, std::set<std::string>> renamed_to;  // per reference
  int64_t conflicts = 0, standby_reads = 0, primary_reads = 0;
  std::vector<std::string> errors;
  for (int who = 1; who <= people; ++who) {
    std::ifstream in(folder + "/person" + std::to_string(who) + ".log");
    bool back = false, answered = false;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string kind;
      words >> kind;
      if (kind == "own" || kind == "seen") {
        double us = 0;
        words >> us;
        (kind == "own" ? own : others).push_back(us / 1000.0);
      } else if (kind == "ack") {
        std::string action, ref, name;
        words >> action >> ref >> name;
        acknowledged.insert(action + " " + ref);
        if (action == "Rename") renamed_to[ref].insert(name);
      } else if (kind == "at" || kind == "answered") {
        int64_t at = 0;
        words >> at;
        if (failover_ns && !back && kind == "at" && at > failover_ns) {
          back = true;
          ++people_back;
          back_after_ns = std::max(back_after_ns, at - failover_ns);
        }
        if (failover_ns && !answered && at > failover_ns) {
          answered = true;
          ++people_answered;
          answered_after_ns = std::max(answered_after_ns, at - failover_ns);
        }
      } else if (kind == "reads") {
        int64_t s = 0, p = 0;
        words >> s >> p;
        standby_reads += s;
        primary_reads += p;
      } else if (kind == "conflict") {
        ++conflicts;
      } else if (kind == "interrupted") {
        std::string action, ref;
        words >> action >> ref;
        not_confirmed.insert(action + " " + ref);
        if (!failover_ns) errors.push_back(line);
      } else if (kind == "error") {
        errors.push_back(line);
      }
    }
  }

  // What the store says happened.
  auto store = demo::DemoStore::Open(postgres ? StoreFor(store_name, 1) : store_name, {.seed = false});
  // (After a failover STORE must name a host list that finds the new primary.)
  std::multiset<std::string> recorded;
  std::map<std::string, std::string> last_rename, last_status;
  for (const auto& h : store->History()) {
    if (!shared.count(h.server_ref)) continue;
    if (h.action == "Rename" || h.action == "Submit" || h.action == "Withdraw")
      recorded.insert(h.action + " " + h.server_ref);
    // Details read "before -> after".
    const size_t arrow = h.detail.rfind(" -> ");
    const std::string after = arrow == std::string::npos ? h.detail : h.detail.substr(arrow + 4);
    if (h.action == "Rename") last_rename[h.server_ref] = after;
    if (h.action == "Submit" || h.action == "Withdraw") last_status[h.server_ref] = after;
  }
  int lost = 0;
  for (const std::string& ref : initial_refs) {
    auto row = store->FindDocument(ref);
    if (!row) {
      ++lost;
      continue;
    }
    // The row shows the last change made to it, and that one was acknowledged.
    auto last = last_rename.find(ref);
    if (last != last_rename.end() && (row->name != last->second || !renamed_to[ref].count(row->name))) ++lost;
    auto step = last_status.find(ref);
    if (step != last_status.end() && demo::text::StatusName(row->status) != step->second) ++lost;
  }
  // Cut by a failover, a request reported as not confirmed may or may not
  // be in the history; nothing else may.
  bool history_exact = recorded == acknowledged;
  size_t unconfirmed_applied = 0;
  if (!history_exact && failover_ns) {
    std::multiset<std::string> rest = recorded;
    bool all_acknowledged = true;
    for (const auto& a : acknowledged) {
      auto found = rest.find(a);
      if (found == rest.end()) {
        all_acknowledged = false;
        break;
      }
      rest.erase(found);
    }
    bool rest_unconfirmed = true;
    std::multiset<std::string> pool = not_confirmed;
    for (const auto& r : rest) {
      auto found = pool.find(r);
      if (found == pool.end()) {
        rest_unconfirmed = false;
        break;
      }
      pool.erase(found);
    }
    history_exact = all_acknowledged && rest_unconfirmed;
    unconfirmed_applied = rest.size();
  }

  const double changes = static_cast<double>(acknowledged.size());
  std::printf("%s, %d people, %d s, %d shared documents\n", postgres ? "PostgreSQL" : "SQLite (WAL)", people,
              seconds, kShared);
  std::printf("changes acknowledged      %8.0f  (%.1f per second)\n", changes, changes / seconds);
  std::printf("refused conflicts         %8ld\n", static_cast<long>(conflicts));
  std::printf("request -> own window     p50 %7.1f ms  p99 %7.1f ms  (%zu)\n", Percentile(own, 0.5),
              Percentile(own, 0.99), own.size());
  std::printf("request -> others' window p50 %7.1f ms  p99 %7.1f ms  (%zu)\n", Percentile(others, 0.5),
              Percentile(others, 0.99), others.size());
  const double acked = std::max(1.0, changes);
  host_seconds -= hosts_before_busy;  // what the requests cost, not starting and idling
  std::printf("hosts' processor time     %8.3f ms per acknowledged change (%.1f s in all)\n",
              host_seconds * 1000 / acked, host_seconds);
  if (idle_samples == 2) {
    const double span = idle_s / 2.0;
    std::printf("an idle person costs      %8.3f ms of host processor time a second",
                (idle_hosts[1] - idle_hosts[0]) * 1000 / span / people);
    if (!server_pidfiles.empty())
      std::printf(" and %.3f ms of the server's", (idle_server[1] - idle_server[0]) * 1000 / span / people);
    std::printf("\n");
  }
  if (!server_pidfiles.empty())
    std::printf("server's processor time   %8.3f ms per acknowledged change (%.1f s in all)\n",
                (server_after - server_before) * 1000 / acked, server_after - server_before);
  if (!pooler_pidfiles.empty())
    std::printf("poolers' processor time   %8.3f ms per acknowledged change (%.1f s in all)\n",
                (pooler_after - pooler_before) * 1000 / acked, pooler_after - pooler_before);
  if (!read_from.empty())
    std::printf("reads of rows               %ld by the standbys, %ld by the primary (own change not yet replayed)\n",
                static_cast<long>(standby_reads), static_cast<long>(primary_reads));
  if (!servers.empty()) std::printf("server connections in use %8d at most (sampled every 0.5 s)\n", most_connections);
  std::printf("memory per person         %8.1f MB median peak resident, %.1f MB the most\n",
              Percentile(person_mb, 0.5), Percentile(person_mb, 1.0));
  if (failover_ns) {
    std::printf("after the failover        %8.1f s until every window worked again: had a request answered"
                " (acknowledged or refused as a conflict; %d of %d people)\n",
                static_cast<double>(answered_after_ns) / 1e9, people_answered, people);
    std::printf("                          %8.1f s until every window had a change acknowledged (%d of %d people)"
                "; %zu requests not confirmed, %zu of them applied\n",
                static_cast<double>(back_after_ns) / 1e9, people_back, people, not_confirmed.size(),
                unconfirmed_applied);
  }
  std::printf("check: acknowledged changes kept or superseded  %s (%d rows wrong)\n", lost ? "FAILED" : "ok", lost);
  std::printf("check: history holds exactly the acknowledged   %s (%zu recorded, %zu acknowledged)\n",
              history_exact ? "ok" : "FAILED", recorded.size(), acknowledged.size());
  std::printf("check: no error but refused conflicts           %s (%zu)\n", errors.empty() ? "ok" : "FAILED",
              errors.size());
  for (size_t i = 0; i < errors.size() && i < 5; ++i) std::printf("  %s\n", errors[i].c_str());
  if (!history_exact) {
    // Which changes differ, a few of each side.
    std::multiset<std::string> extra = recorded, missing = acknowledged;
    for (const auto& a : acknowledged)
      if (auto f = extra.find(a); f != extra.end()) extra.erase(f);
    for (const auto& r : recorded)
      if (auto f = missing.find(r); f != missing.end()) missing.erase(f);
    int shown = 0;
    for (const auto& e : extra)
      if (shown++ < 5) std::printf("  recorded, never acknowledged: %s\n", e.c_str());
    shown = 0;
    for (const auto& m : missing)
      if (shown++ < 5) std::printf("  acknowledged, never recorded: %s\n", m.c_str());
  }
  if (failed_people) std::printf("people whose session failed: %d\n", failed_people);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return lost || !history_exact || !errors.empty() || failed_people ? 1 : 0;
}
