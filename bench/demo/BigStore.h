// A store of many documents in a scratch folder, for the demo benchmarks.
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tools/demo/DemoStore.h"

namespace qn::bench {

// Builds a throwaway SQLite database for benchmarks. The constructor makes a uniquely named
// temporary folder, has DemoStore open a file there, fills it through a raw connection of its own,
// and closes that before opening the file again as the store callers use. The destructor deletes
// the folder, so the path is good only while the object lives.
inline constexpr int kDocuments = 100000;

// A store in a scratch folder, filled in one transaction with documents
// (kDocuments unless told) spread evenly over `sets` sets (none: all in the
// workgroup); removed with its folder.
class BigStore {
 public:
  explicit BigStore(int sets, int documents = kDocuments) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qn-bench-demo-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder_ = pattern;
    const std::string path = (folder_ / "store.sqlite").string();
    // The returned store is dropped at once; the call is made for the tables, which the inserts
    // below need in this new file.
    demo::DemoStore::Open(path, {.seed = false});
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* add_set = nullptr;
    sqlite3_stmt* add_doc = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO document_sets (server_ref, name) VALUES (?1, ?2)", -1, &add_set, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO documents (server_ref, set_id, name, status, diagram_class, sheet_size)"
                       " VALUES (?1, ?2, ?3, 1 + ?4 % 4, 'PFD', 'IsoA3Wide')",
                       -1, &add_doc, nullptr);
    for (int s = 0; s < sets; ++s) {
      const std::string ref = "S" + std::to_string(s), name = "Set " + std::to_string(s);
      sqlite3_bind_text(add_set, 1, ref.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(add_set, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(add_set) != SQLITE_DONE) std::abort();
      sqlite3_reset(add_set);
    }
    for (int d = 0; d < documents; ++d) {
      const std::string ref = "D" + std::to_string(d), name = "Drawing " + std::to_string(d);
      sqlite3_bind_text(add_doc, 1, ref.c_str(), -1, SQLITE_TRANSIENT);
      // Relies on the sets having ids from 1 to sets: with 3 sets, document 4 goes to set 1 + 4 %
      // 3 = 2.
      if (sets > 0)
        sqlite3_bind_int(add_doc, 2, 1 + d % sets);
      else
        sqlite3_bind_null(add_doc, 2);
      sqlite3_bind_text(add_doc, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      // The SQL turns this into a status from 1 to 4: d = 5 gives 1 + 5 % 4 = 2.
      sqlite3_bind_int(add_doc, 4, d);
      if (sqlite3_step(add_doc) != SQLITE_DONE) std::abort();
      sqlite3_reset(add_doc);
    }
    // sqlite3_close refuses with SQLITE_BUSY while a statement is not finalized.
    sqlite3_finalize(add_set);
    sqlite3_finalize(add_doc);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    store = demo::DemoStore::Open(path, {.seed = false});
    path_ = path;
  }
  const std::string& Path() const { return path_; }
  ~BigStore() {
    // Members outlive the destructor's body, so the store is released here, before its file is
    // deleted.
    store.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::unique_ptr<demo::DemoStore> store;

 private:
  std::filesystem::path folder_;
  std::string path_;
};

}  // namespace qn::bench
