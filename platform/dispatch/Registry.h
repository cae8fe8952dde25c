// The small registry in which in-process servers record their classes and
// type libraries: a text file, by default
// $XDG_CONFIG_HOME/qn-docmanager/registry (else ~/.config/qn-docmanager/
// registry); a host or a test names another file.
//
// Format: the first line is "qn-registry 1"; then keys as "[KEY]" lines
// (parts separated by '\', compared without regard to ASCII case) each
// followed by its "NAME=VALUE" lines (an empty NAME is the key's default
// value). Blank lines are skipped; lines starting with '#' are comments,
// kept where they stand (with the key they follow) when the file is saved
// again. Anything else, control characters, a duplicate key or name, or a
// file above 1 MiB is refused as a whole with a qn::Error naming the file
// and line: a registry that is not what we wrote is never half-read.
//
// The file must be a regular file: a directory, FIFO, device or socket in
// its place is refused, never opened for reading or writing. A symbolic link
// is followed to the registry it names; a link that names nothing is
// refused.
//
// Save writes a temporary file beside the registry (NAME.tmp.XXXXXX),
// flushes it to disk and renames it over the old one, so a crash leaves
// either the old or the new registry, never a torn one. The new file keeps
// the old one's permissions and owner; when it could not (a read-only file,
// a file of another owner that we may not give back) the registry is left
// as it was and the save refused. A registry that would exceed 1 MiB is
// refused too, so that every saved registry can be read back.
//
// Lock: Update holds an exclusive flock(2) lock (advisory: it excludes other
// registrations, not other writers) on NAME.lock beside the registry the
// path resolves to, opened without following a symbolic link and refused
// when it is not a regular file. Under the lock it removes the temporary
// files that an interrupted save left.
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
    const std::string file = Resolve(path);
    Lock lock(file);
    RemoveTemporaries(file);
    Registry r = Load(file);
    change(r);
    r.Save(file);
  }
  // The registry file path names: a symbolic link followed to its target
  // (refused when it names nothing), anything else as it is.
  static std::string Resolve(const std::string& path);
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
  static void RemoveTemporaries(const std::string& path);
  struct Entry {
    std::string name;   // the comment itself for a comment
    std::string value;
    bool comment = false;
  };
  struct Section {
    std::string key;
    std::vector<Entry> values;
  };
  std::vector<std::string> preamble_;        // comments before the first key
  std::map<std::string, Section> sections_;  // by folded key
};

// The identity of a module file as registration records it: its size and
// modification time ("SIZE:SECONDS.NANOSECONDS"); empty when it cannot be read.
std::string ModuleStamp(const std::string& path);

}  // namespace qn::registry
