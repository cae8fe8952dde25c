/*
 * Reads, edits and rewrites a line-based text registry held in memory as sections keyed by folded
 * name. Load checks and reads the file and hands its text to Parse; Set and RemoveKey change the
 * sections; Save turns them back into text through Text and swaps the new file in. Lookups fold
 * ASCII case while the first spelling of a key or name is kept for output. Update runs Resolve,
 * Lock, RemoveTemporaries, Load, the change and Save in that order, because the later steps rely
 * on the resolved path and the held lock. Failures are thrown as Error.
 */
#include "platform/dispatch/Registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Error.h"
#include "platform/dispatch/qn_binary.h"

namespace qn::registry {

namespace {

constexpr std::string_view kHeader = "qn-registry 1";
constexpr size_t kMaxSize = 1 << 20;

// Shifts only 'A' to 'Z' by 32 (65 becomes 97), so the result does not depend on the locale and
// UTF-8 bytes above 127 pass unchanged.
std::string Fold(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Tab counts as a control character too. The unsigned loop variable matters: with a signed char,
// UTF-8 bytes would be negative and fall under 0x20.
bool HasControl(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

Error ReadError(const std::string& origin, size_t line, const std::string& what) {
  return Error(QN_E_REGISTRY_READ, "registry " + origin + " line " + std::to_string(line) + ": " + what,
               "registry");
}

Error WriteError(const std::string& path, const std::string& what) {
  return Error(QN_E_REGISTRY_WRITE, "registry " + path + ": " + what, "registry");
}

// Works upwards until an ancestor exists, then creates on the way back: for /a/b/c with only /a
// present it makes /a/b, then /a/b/c. EEXIST is accepted because another process may create the
// directory between stat and mkdir.
void MakeDirectories(const std::string& dir) {
  if (dir.empty()) return;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return;
  auto slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MakeDirectories(dir.substr(0, slash));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throw WriteError(dir, std::strerror(errno));
}

}  // namespace

std::string DefaultPath() {
  // The user's configuration directory, the place such files belong.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative or empty value is ignored, otherwise the registry would depend on the current
  // directory. HOME gets the same test below.
  if (xdg && *xdg == '/') return std::string(xdg) + "/qn-docmanager/registry";
  const char* home = std::getenv("HOME");
  std::string base;
  if (home && *home == '/') {
    base = home;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
    base = pw->pw_dir;
  } else {
    throw Error(QN_E_REGISTRY_READ, "registry: no home directory for the default registry", "registry");
  }
  return base + "/.config/qn-docmanager/registry";
}

// Builds the whole registry or throws. Empty text gives an empty registry; otherwise the very
// first line must be the header, so not even a blank line or comment may precede it.
Registry Registry::Parse(const std::string& text, const std::string& origin) {
  if (text.size() > kMaxSize) throw ReadError(origin, 0, "larger than 1 MiB");
  Registry r;
  // Points into a node of the std::map, which stays put while later keys are inserted.
  Section* current = nullptr;
  size_t number = 0;
  size_t start = 0;
  bool header = false;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    // Steps over the newline. Without a final newline, start becomes size + 1, which also ends the
    // loop.
    start = end + 1;
    ++number;
    // Must come before the control character check, which would otherwise refuse files with CRLF
    // line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (HasControl(line)) throw ReadError(origin, number, "control character");
    if (!header) {
      if (line != kHeader) throw ReadError(origin, number, "not a registry (expected \"qn-registry 1\")");
      header = true;
      continue;
    }
    if (line.empty()) continue;
    if (line.front() == '#') {
      if (current) current->values.push_back(Entry{std::string(line), {}, true});
      else r.preamble_.emplace_back(line);
      continue;
    }
    if (line.front() == '[') {
      if (line.size() < 3 || line.back() != ']') throw ReadError(origin, number, "malformed key line");
      std::string key(line.substr(1, line.size() - 2));
      if (key.find_first_of("[]") != std::string::npos) throw ReadError(origin, number, "malformed key");
      // emplace leaves an existing section alone and reports added as false, so [Abc] after [ABC]
      // is caught as a duplicate.
      auto [it, added] = r.sections_.emplace(Fold(key), Section{key, {}});
      if (!added) throw ReadError(origin, number, "duplicate key " + key);
      current = &it->second;
      continue;
    }
    // The first '=' splits the line: "a=b=c" is name "a" with value "b=c". Values may therefore
    // hold '=', names may not.
    auto eq = line.find('=');
    if (eq == std::string_view::npos) throw ReadError(origin, number, "expected NAME=VALUE");
    if (!current) throw ReadError(origin, number, "value outside any key");
    std::string name(line.substr(0, eq));
    if (name.find_first_of("[]") != std::string::npos) throw ReadError(origin, number, "malformed name");
    for (const Entry& e : current->values)
      if (!e.comment && Fold(e.name) == Fold(name)) throw ReadError(origin, number, "duplicate name " + name);
    current->values.push_back(Entry{std::move(name), std::string(line.substr(eq + 1))});
  }
  if (!header && !text.empty()) throw ReadError(origin, 1, "not a registry");
  return r;
}

Registry Registry::Load(const std::string& path) {
  // Non-blocking, so that a FIFO in the registry's place cannot hang us;
  // the file is then refused for not being a regular one.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Registry();
    throw ReadError(path, 0, std::strerror(errno));
  }
  // Closes the descriptor on each way out, including the throws below.
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close_fd{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) throw ReadError(path, 0, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw ReadError(path, 0, "not a regular file");
  if (static_cast<uint64_t>(st.st_size) > kMaxSize) throw ReadError(path, 0, "larger than 1 MiB");
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ReadError(path, 0, std::strerror(errno));
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // Checked again while reading, since the file can grow after fstat reported its size.
    if (text.size() > kMaxSize) throw ReadError(path, 0, "larger than 1 MiB");
  }
  return Parse(text, path);
}

std::string Registry::Resolve(const std::string& path) {
  struct stat st;
  // A path that does not exist is returned unchanged, so a first registration can create it.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char target[PATH_MAX];
  if (!::realpath(path.c_str(), target))
    throw WriteError(path, std::string("a symbolic link to nothing usable (") + std::strerror(errno) + ")");
  return target;
}

// Call only with the lock held: otherwise this could delete the temporary file of a save still in
// progress. For /a/registry the prefix is "registry.tmp." (13 characters), so only names of 19
// characters match. Failures are ignored, as leftovers do not stop a save.
void Registry::RemoveTemporaries(const std::string& path) {
  auto slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp.";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* entry = ::readdir(d)) {
    std::string_view name = entry->d_name;
    // Exactly what mkostemp makes of our pattern: six characters after it.
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) continue;
    struct stat st;
    if (::fstatat(::dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid())
      ::unlinkat(::dirfd(d), entry->d_name, 0);
  }
  ::closedir(d);
}

// Keys come out in folded order under their own spelling, with entries and comments in their
// stored order. Blank lines are not kept, as Parse drops them.
std::string Registry::Text() const {
  std::string out(kHeader);
  out += '\n';
  for (const std::string& comment : preamble_) out += comment + '\n';
  for (const auto& [folded, section] : sections_) {
    out += '[' + section.key + "]\n";
    for (const Entry& e : section.values) out += e.comment ? e.name + '\n' : e.name + '=' + e.value + '\n';
  }
  return out;
}

void Registry::Save(const std::string& path) const {
  const std::string text = Text();
  // Tested before anything on disk is touched.
  if (text.size() > kMaxSize) throw WriteError(path, "would be larger than 1 MiB, the most a registry may hold");
  auto slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  if (dir.empty()) dir = "/";
  if (slash != std::string::npos) MakeDirectories(dir);

  // What the new file must keep of the old one.
  struct stat old{};
  // lstat rather than stat: a rename would replace a symbolic link itself, not its target, so a
  // link is refused here. Update passes a path already resolved.
  const bool replacing = ::lstat(path.c_str(), &old) == 0;
  if (replacing) {
    if (!S_ISREG(old.st_mode)) throw WriteError(path, "not a regular file");
    // Read-only for everyone (root included) or for us: not ours to replace.
    if ((old.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)
      throw WriteError(path, "the registry is read-only");
  }

  // Placed in the same directory because rename cannot move a file across file systems.
  std::string temp = path + ".tmp.XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw WriteError(path, std::strerror(errno));
  // Callers build the message from errno before this body runs, so close and unlink cannot spoil
  // it.
  auto fail = [&](const std::string& what) {
    ::close(fd);
    ::unlink(temp.c_str());
    return WriteError(path, what);
  };
  if (replacing) {
    // Owner first, mode second, since changing the owner can clear the set-user-ID and
    // set-group-ID bits. A brand new registry skips both and keeps the 0600 of mkostemp.
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
      throw fail(std::string("cannot keep the registry's owner (") + std::strerror(errno) + ")");
    if (::fchmod(fd, old.st_mode & 07777) != 0)
      throw fail(std::string("cannot keep the registry's permissions (") + std::strerror(errno) + ")");
  }
  size_t done = 0;
  // write may take only part of the text, so each round goes on from the bytes already done.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw fail(std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  if (::fsync(fd) != 0) throw fail(std::strerror(errno));
  // fail is not used from here on, as it would close the descriptor a second time.
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    throw WriteError(path, std::strerror(e));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    throw WriteError(path, std::strerror(e));
  }
  // The rename itself reaches the disk with the directory.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failures are ignored here: the new registry is already in place.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// Creates the directory itself, because the lock is taken before Save runs. A throwing constructor
// gets no destructor call, so each failure after the open closes fd_ by hand.
Registry::Lock::Lock(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MakeDirectories(path.substr(0, slash));
  const std::string lock = path + ".lock";
  // Never through a link (a planted one would make us create its target),
  // never anything but a regular file (a FIFO would block the open).
  fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd_ < 0)
    throw WriteError(lock, errno == ELOOP ? std::string("the lock file is a symbolic link") : std::strerror(errno));
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    throw WriteError(lock, "the lock file is not a regular file");
  }
  // Blocks until the current holder lets go; a signal merely restarts the wait.
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      int e = errno;
      ::close(fd_);
      throw WriteError(lock, std::strerror(e));
    }
  }
}

// The lock file stays on disk. Unlinking it would let one process lock the old file while another
// locks a new one of the same name.
Registry::Lock::~Lock() {
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

// An empty value comes back as an empty string, distinct from nullopt for a missing key or name.
std::optional<std::string> Registry::Get(const std::string& key, const std::string& name) const {
  auto it = sections_.find(Fold(key));
  if (it == sections_.end()) return std::nullopt;
  for (const Entry& e : it->second.values)
    if (!e.comment && Fold(e.name) == Fold(name)) return e.value;
  return std::nullopt;
}

void Registry::Set(const std::string& key, const std::string& name, const std::string& value) {
  // Each refused form would be misread by Parse: a name "#x" as a comment, "a=b" as name "a",
  // brackets as a malformed key or name.
  if (key.empty() || HasControl(key) || HasControl(name) || HasControl(value) ||
      key.find_first_of("[]") != std::string::npos || name.find_first_of("[]=") != std::string::npos ||
      (!name.empty() && name.front() == '#'))
    throw errors::InvalidArgument();
  // Adds the key if it is new; an existing one keeps its first spelling, and a matching entry
  // below keeps its name and position.
  auto [it, added] = sections_.emplace(Fold(key), Section{key, {}});
  for (Entry& e : it->second.values)
    if (!e.comment && Fold(e.name) == Fold(name)) {
      e.value = value;
      return;
    }
  it->second.values.push_back(Entry{name, value});
}

bool Registry::RemoveKey(const std::string& key) {
  const std::string folded = Fold(key);
  bool removed = false;
  // Scans the whole map because a subtree need not be contiguous: "a-b" sorts between "a" and
  // "a\b". The backslash test makes "a" take "a\b" along but spare "ab".
  for (auto it = sections_.begin(); it != sections_.end();) {
    const std::string& k = it->first;
    if (k == folded || (k.size() > folded.size() && k.compare(0, folded.size(), folded) == 0 &&
                        k[folded.size()] == '\\')) {
      it = sections_.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  return removed;
}

bool Registry::HasKey(const std::string& key) const { return sections_.count(Fold(key)) != 0; }

std::vector<std::string> Registry::Keys() const {
  std::vector<std::string> keys;
  for (const auto& [folded, section] : sections_) keys.push_back(section.key);
  return keys;
}

// A file of 4096 bytes changed at second 100 and 5 nanoseconds gives "4096:100.5"; the nanoseconds
// are not padded, so the tail is no decimal fraction.
std::string ModuleStamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return std::to_string(static_cast<long long>(st.st_size)) + ":" +
         std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." +
         std::to_string(static_cast<long long>(st.st_mtim.tv_nsec));
}

}  // namespace qn::registry
