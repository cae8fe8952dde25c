#include "platform/dispatch/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/Error.h"
#include "platform/dispatch/qn_binary.h"

namespace qn::registry {

namespace {

constexpr std::string_view kHeader = "qn-registry 1";
constexpr size_t kMaxSize = 1 << 20;

std::string Fold(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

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

Registry Registry::Parse(const std::string& text, const std::string& origin) {
  if (text.size() > kMaxSize) throw ReadError(origin, 0, "larger than 1 MiB");
  Registry r;
  Section* current = nullptr;
  size_t number = 0;
  size_t start = 0;
  bool header = false;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (HasControl(line)) throw ReadError(origin, number, "control character");
    if (!header) {
      if (line != kHeader) throw ReadError(origin, number, "not a registry (expected \"qn-registry 1\")");
      header = true;
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.size() < 3 || line.back() != ']') throw ReadError(origin, number, "malformed key line");
      std::string key(line.substr(1, line.size() - 2));
      if (key.find_first_of("[]") != std::string::npos) throw ReadError(origin, number, "malformed key");
      auto [it, added] = r.sections_.emplace(Fold(key), Section{key, {}});
      if (!added) throw ReadError(origin, number, "duplicate key " + key);
      current = &it->second;
      continue;
    }
    auto eq = line.find('=');
    if (eq == std::string_view::npos) throw ReadError(origin, number, "expected NAME=VALUE");
    if (!current) throw ReadError(origin, number, "value outside any key");
    std::string name(line.substr(0, eq));
    if (name.find_first_of("[]") != std::string::npos) throw ReadError(origin, number, "malformed name");
    for (const auto& [n, v] : current->values)
      if (Fold(n) == Fold(name)) throw ReadError(origin, number, "duplicate name " + name);
    current->values.emplace_back(std::move(name), std::string(line.substr(eq + 1)));
  }
  if (!header && !text.empty()) throw ReadError(origin, 1, "not a registry");
  return r;
}

Registry Registry::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return Registry();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return Registry();
    throw ReadError(path, 0, std::strerror(errno));
  }
  std::string text;
  char buffer[8192];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxSize) throw ReadError(path, 0, "larger than 1 MiB");
  }
  return Parse(text, path);
}

std::string Registry::Text() const {
  std::string out(kHeader);
  out += '\n';
  for (const auto& [folded, section] : sections_) {
    out += '[' + section.key + "]\n";
    for (const auto& [name, value] : section.values) out += name + '=' + value + '\n';
  }
  return out;
}

void Registry::Save(const std::string& path) const {
  auto slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  if (slash != std::string::npos) MakeDirectories(dir.empty() ? "/" : dir);
  std::string temp = path + ".tmp.XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw WriteError(path, std::strerror(errno));
  const std::string text = Text();
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      throw WriteError(path, std::strerror(e));
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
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
  int dfd = ::open(dir.empty() ? "/" : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

Registry::Lock::Lock(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MakeDirectories(path.substr(0, slash));
  const std::string lock = path + ".lock";
  fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) throw WriteError(lock, std::strerror(errno));
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      int e = errno;
      ::close(fd_);
      throw WriteError(lock, std::strerror(e));
    }
  }
}

Registry::Lock::~Lock() {
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

std::optional<std::string> Registry::Get(const std::string& key, const std::string& name) const {
  auto it = sections_.find(Fold(key));
  if (it == sections_.end()) return std::nullopt;
  for (const auto& [n, v] : it->second.values)
    if (Fold(n) == Fold(name)) return v;
  return std::nullopt;
}

void Registry::Set(const std::string& key, const std::string& name, const std::string& value) {
  if (key.empty() || HasControl(key) || HasControl(name) || HasControl(value) ||
      key.find_first_of("[]") != std::string::npos || name.find_first_of("[]=") != std::string::npos ||
      (!name.empty() && name.front() == '#'))
    throw errors::InvalidArgument();
  auto [it, added] = sections_.emplace(Fold(key), Section{key, {}});
  for (auto& [n, v] : it->second.values)
    if (Fold(n) == Fold(name)) {
      v = value;
      return;
    }
  it->second.values.emplace_back(name, value);
}

bool Registry::RemoveKey(const std::string& key) {
  const std::string folded = Fold(key);
  bool removed = false;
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

std::string ModuleStamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return std::to_string(static_cast<long long>(st.st_size)) + ":" +
         std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." +
         std::to_string(static_cast<long long>(st.st_mtim.tv_nsec));
}

}  // namespace qn::registry
