// The small registry in which in-process servers record their classes and
// type libraries: a text file, by default
// $XDG_CONFIG_HOME/qn-docmanager/registry (else ~/.config/qn-docmanager/
// registry); a host or a test names another file.
//
// Format: the first line is "qn-registry 1"; then keys as "[KEY]" lines
// (parts separated by '\', compared without regard to ASCII case) each
// followed by its "NAME=VALUE" lines (an empty NAME is the key's default
// value). Blank lines and lines starting with '#' are skipped. Anything else,
// control characters, a duplicate key or name, or a file above 1 MiB is
// refused as a whole with a qn::Error naming the file and line: a registry
// that is not what we wrote is never half-read.
//
// Save writes a temporary file in the same directory, flushes it to disk and
// renames it over the old one, so a crash leaves either the old or the new
// registry, never a torn one.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qn::registry {

std::string DefaultPath();

class Registry {
 public:
  // A missing file reads as an empty registry.
  static Registry Load(const std::string& path);
  static Registry Parse(const std::string& text, const std::string& origin);
  // Loads, changes and saves the registry at path while holding an
  // exclusive lock on path + ".lock", so two registrations at once never
  // lose one another's entries.
  template <class Change>
  static void Update(const std::string& path, Change&& change) {
    Lock lock(path);
    Registry r = Load(path);
    change(r);
    r.Save(path);
  }
  void Save(const std::string& path) const;
  std::string Text() const;

  std::optional<std::string> Get(const std::string& key, const std::string& name) const;
  // Refuses (qn::Error 5) keys, names and values it could not read back.
  void Set(const std::string& key, const std::string& name, const std::string& value);
  // Removes the key and every key below it; false when there was none.
  bool RemoveKey(const std::string& key);
  bool HasKey(const std::string& key) const;
  std::vector<std::string> Keys() const;

 private:
  class Lock {
   public:
    explicit Lock(const std::string& path);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    int fd_ = -1;
  };
  struct Section {
    std::string key;
    std::vector<std::pair<std::string, std::string>> values;
  };
  std::map<std::string, Section> sections_;  // by folded key
};

// The identity of a module file as registration records it: its size and
// modification time ("SIZE:SECONDS.NANOSECONDS"); empty when it cannot be read.
std::string ModuleStamp(const std::string& path);

}  // namespace qn::registry
