// Finds the host file behind a DOS path. Drive X: is the host folder named
// by VORNAKEL_DRIVE_X (on Windows, the drive itself when that is not set); a
// path without a drive is a host path. Names are found one at a time
// regardless of letter case: an exact match wins, otherwise the first name
// in byte order that differs only in ASCII letter case. A directory is
// listed at most once per FileSystem, so once per run, and an entry once
// found is not looked for again.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/file.h"

namespace vornakel::platform {

class FileSystem {
 public:
  // `env` and `console` must outlive the FileSystem. The console receives
  // the hint for an unmapped drive on its error stream, once per drive.
  FileSystem(const Environment& env, Console& console);

  // The host path of the existing entry that `path` names, or nullopt when
  // it does not exist or its drive is not mapped.
  std::optional<std::string> find(std::string_view path);

  // The host path under which `path` is to be created: the directories must
  // exist (found regardless of case); the last name is the one given unless
  // an entry matching it regardless of case exists, which is then used.
  // nullopt when a directory is missing, the drive is not mapped or the path
  // names no file.
  std::optional<std::string> name_for_create(std::string_view path);

  // The host path of the directory that would hold `path` (see
  // name_for_create), or nullopt.
  std::optional<std::string> parent_of(std::string_view path);

  File open_for_reading(std::string_view path);
  File open_for_update(std::string_view path);
  File open_for_append(std::string_view path);
  // Creates `path`; fails when an entry of that name (in any letter case)
  // exists already.
  File create_exclusive(std::string_view path);

  // Tells the lookup that `path` (as the run will name it, e.g. upper-cased)
  // is the existing host entry `host_path`, so its folders need not be
  // looked for. Ignored unless the two differ only in ASCII letter case and
  // `host_path` exists.
  void add_known_path(std::string_view path, std::string_view host_path);

  // How many directories were listed so far.
  std::size_t directories_listed() const { return directories_listed_; }

 private:
  std::optional<std::string> base_of(char drive, bool rooted);
  std::optional<std::string> find_entry(const std::string& dir,
                                        const std::string& name);
  std::vector<std::string>& listing_of(const std::string& dir);
  // The folder that would hold `path` and the name to create there.
  std::optional<std::pair<std::string, std::string>> place_for_create(
      std::string_view path);
  // The host path of the base and the first `count` names of `path`.
  std::optional<std::string> resolve_prefix(const DosPath& path,
                                            std::size_t count);

  const Environment& env_;
  Console& console_;
  std::set<char> hinted_drives_;
  std::map<std::string, std::vector<std::string>> listings_;
  // Host path as asked for -> the entry found for it.
  std::map<std::string, std::string> found_;
  std::size_t directories_listed_ = 0;
};

}  // namespace vornakel::platform
