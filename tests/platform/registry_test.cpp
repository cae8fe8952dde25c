// The registry file as registration meets it on a real file system: what it
// keeps of the file it replaces, and what it refuses to touch.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "platform/Error.h"
#include "platform/dispatch/Registry.h"

namespace qn::registry {
namespace {

namespace fs = std::filesystem;

// Gives every test an empty directory, a registry path inside it and the same one-value update, so
// the tests differ in what stands at that path beforehand.
class RegistryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps simultaneous runs apart. Removing the directory first clears what an
    // earlier run with the same id may have left.
    dir = fs::path(::testing::TempDir()) / ("qn-registry-file-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "registry").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // next step looks at it.
  static void Write(const std::string& file, const std::string& text) { std::ofstream(file) << text; }
  static std::string Read(const std::string& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Register(const std::string& file) {
    Registry::Update(file, [](Registry& r) { r.Set("CLSID\\{X}", "InprocServer", "/lib/m.so"); });
  }

  fs::path dir;
  std::string path;
};

TEST_F(RegistryFile, AnUpdateKeepsPermissionsCommentsAndALinkToTheRegistry) {
  Write(path, "qn-registry 1\n# kept at the top\n[Other]\n# about x\nx=1\n");
  ::chmod(path.c_str(), 0644);
  // The update goes through the link. Renaming a new file over the link's own name would turn it
  // into a regular file and leave the real registry unchanged.
  const std::string link = (dir / "link").string();
  fs::create_symlink(path, link);
  Register(link);
  EXPECT_TRUE(fs::is_symlink(link));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  // The new section goes in ahead of [Other], while the top comment stays under the header and the
  // other stays with its value.
  EXPECT_EQ(Read(path),
            "qn-registry 1\n# kept at the top\n[CLSID\\{X}]\nInprocServer=/lib/m.so\n[Other]\n# about x\nx=1\n");
}

TEST_F(RegistryFile, AnUpdateKeepsTheOwnerOfAnotherUsersRegistry) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may hand a file to another user";
  Write(path, "qn-registry 1\n");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  Register(path);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // A replacement file created by root would belong to root, so the owner and group have to be
  // carried over.
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
}

// Each case leaves the registry (or what is in its place) as it was and
// fails with a reason instead of hanging or replacing it.
TEST_F(RegistryFile, WhatCannotBeWrittenAsAskedIsRefusedAndLeftAlone) {
  const std::string before = "qn-registry 1\n[Kept]\n";
  // The lambdas capture by reference and run inside the loop below, after the directory has been
  // emptied, so a case cannot see another's files.
  struct Case {
    const char* name;
    std::function<std::string()> make;  // the path to update
    std::function<void()> check;
  };
  // Never created here, so if it exists afterwards, something was written through a dangling link.
  const std::string target = (dir / "target").string();
  const Case cases[] = {
      {"read-only file",
       [&] {
         // Renaming over a file needs write permission on the directory, not on the file, so mode
         // 0444 alone would not stop a replacement.
         Write(path, before);
         ::chmod(path.c_str(), 0444);
         return path;
       },
       [&] { EXPECT_EQ(Read(path), before); }},
      {"FIFO",
       [&] {
         ::mkfifo(path.c_str(), 0600);
         // Opening a FIFO normally blocks until the other end is opened, so the refusal must come
         // without such a wait.
         return path;
       },
       [&] { EXPECT_TRUE(fs::is_fifo(path)); }},
      {"directory",
       [&] {
         fs::create_directory(path);
         return path;
       },
       [&] { EXPECT_TRUE(fs::is_directory(path)); }},
      {"link to nothing",
       [&] {
         fs::create_symlink(target, path);
         return path;
       },
       [&] { EXPECT_FALSE(fs::exists(target)); }},
      {"lock file a link to nothing",
       [&] {
         fs::create_symlink(target, path + ".lock");
         return path;
       },
       [&] {
         // Neither the link's target nor the registry itself may appear when the lock file cannot
         // be made.
         EXPECT_FALSE(fs::exists(target));
         EXPECT_FALSE(fs::exists(path));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string file = c.make();
    EXPECT_THROW(Register(file), Error);
    c.check();
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
  }
}

TEST_F(RegistryFile, ASaveThatWouldPassTheReadLimitIsRefusedSoTheFileStaysReadable) {
  Registry r;
  // Just under 1 MiB once written.
  const std::string value(1000, 'v');
  size_t size = 14;  // the header line
  // Stops with at most 1100 bytes left below 1 MiB. An entry takes little more than 1000, so the
  // loop cannot overshoot.
  for (int i = 0; size + 1100 < (1u << 20); ++i) {
    const std::string key = "K" + std::to_string(i);
    r.Set(key, "n", value);
    // Counts "[K0]" and its newline as key plus 3, and "n=", the value and a newline as value plus
    // 3, which makes 1008 bytes for K0.
    size += key.size() + 3 + value.size() + 3;
  }
  ASSERT_EQ(r.Text().size(), size);
  r.Save(path);
  const std::string saved = Read(path);
  // This section adds 7 + 2003 = 2010 bytes, more than the 1100 that can remain, so the save must
  // fail and leave the earlier text in place.
  EXPECT_THROW(Registry::Update(path, [&](Registry& reg) { reg.Set("Last", "n", value + value); }), Error);
  EXPECT_EQ(Read(path), saved);
  EXPECT_NO_THROW(Registry::Load(path));
}

TEST_F(RegistryFile, AnUpdateRemovesTheTemporaryFilesOfInterruptedSaves) {
  // Both names are the registry's own name, ".tmp." and six characters, which is what marks them
  // as leftovers.
  for (const char* stale : {"registry.tmp.a1B2c3", "registry.tmp.zzzzzz"}) Write((dir / stale).string(), "partial");
  // Not ours by name: another file's, or not the pattern's six characters.
  for (const char* other : {"other.tmp.a1B2c3", "registry.tmp.keep"}) Write((dir / other).string(), "x");
  Register(path);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
  // Directory iteration has no set order. The lock file is expected to remain after an update.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"other.tmp.a1B2c3", "registry", "registry.lock", "registry.tmp.keep"}));
}

}  // namespace
}  // namespace qn::registry
