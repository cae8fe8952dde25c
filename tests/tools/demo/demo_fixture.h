// A scratch folder per test, a second connection to a store that plays
// "another program" holding its lock, and the small helpers of the store's
// tests.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Error.h"
#include "tools/demo/DemoStore.h"

namespace qn::demo::testing {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qn-demo-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const char* name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Another writer: holds the store's lock while it lives.
class OtherWriter {
 public:
  OtherWriter(const std::string& path, const char* begin = "BEGIN EXCLUSIVE") {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, begin, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
  }
  ~OtherWriter() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }

 private:
  sqlite3* db_ = nullptr;
};

// The number and text of what body throws (0 when nothing).
inline std::pair<int, std::string> Thrown(const std::function<void()>& body) {
  try {
    body();
  } catch (const Error& e) {
    return {e.Number(), e.Description()};
  }
  return {0, ""};
}

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs body(0) … body(n - 1) on n threads released together; what each
// threw, by its number.
inline std::vector<std::pair<int, std::string>> AllAtOnce(int n, const std::function<void(int)>& body) {
  std::vector<std::pair<int, std::string>> results(static_cast<size_t>(n));
  std::vector<std::thread> threads;
  std::atomic<bool> go{false};
  for (int i = 0; i < n; ++i)
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      results[static_cast<size_t>(i)] = Thrown([&] { body(i); });
    });
  go = true;
  for (auto& t : threads) t.join();
  return results;
}

// The row as it is now, as a window freshly shown it would name it.
inline Target Now(DemoStore& store, const std::string& ref) {
  if (auto d = store.FindDocument(ref)) return {ref, d->version};
  for (const auto& s : store.DocumentSets())
    if (s.server_ref == ref) return {ref, s.version};
  return {ref, 0};
}
inline Targets Now(DemoStore& store, const std::vector<std::string>& refs) {
  Targets out;
  for (const auto& r : refs) out.push_back(Now(store, r));
  return out;
}

}  // namespace qn::demo::testing
