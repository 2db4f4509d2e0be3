// Finds the host file behind a DOS path. Drive X: is the host folder named
// by VORNAKEL_DRIVE_X (on Windows, the drive itself when that is not set); a
// path without a drive is a host path. A path on a drive never leaves the
// drive's folder: its ".." stops at the drive's root, as on DOS (a host
// path's ".." is the host's). Names are found one at a time
// regardless of letter case: an exact match wins, otherwise the first name
// in byte order that differs only in ASCII letter case. A directory is
// listed at most once per FileSystem, so once per run, and an entry once
// found is not looked for again. Every question to the host goes to the
// Disk it is given.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "platform/disk.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/host_path.h"

namespace vornakel::platform {

class FileSystem {
 public:
  // `env` and `disk` must outlive the FileSystem.
  FileSystem(const Environment& env, Disk& disk) : env_(env), disk_(disk) {}

  // The Disk that opens and changes the files found here.
  Disk& disk() { return disk_; }

  // Every lookup below fails with the reason as a value and prints nothing:
  // Failure::Kind::kUnmappedDrive (the drive letter) when the path's drive
  // has no host folder, a host failure with ENOENT and the host path of
  // the first name that is missing (the folders before it as they are on
  // disk, the missing name as asked), or the host's failure to list the
  // folder that would hold a name in another letter case (EACCES, EIO: the
  // folder's host path). The caller decides what to tell.

  // The host path of the existing entry that `path` names.
  Result<std::string> find(std::string_view path);

  // How a message names the file `path`: its host path as it is on disk,
  // or `path` as given when it names no entry.
  std::string shown_path(std::string_view path);

  // The host path under which `path` is to be created: the directories must
  // exist (found regardless of case); the last name is the one given unless
  // an entry matching it regardless of case exists, which is then used.
  // Fails when a directory is missing, the drive is not mapped or the path
  // names no file.
  Result<std::string> name_for_create(std::string_view path);

  // The host path of the directory that would hold `path` (see
  // name_for_create).
  Result<std::string> parent_of(std::string_view path);

  // The Disk's opens (disk.h), on the file that `path` names.
  Result<File> open_for_reading(std::string_view path) {
    return open_found(path, OpenMode::kRead);
  }
  Result<File> open_for_update(std::string_view path) {
    return open_found(path, OpenMode::kUpdate);
  }
  Result<File> open_for_append(std::string_view path) {
    return open_found(path, OpenMode::kAppend);
  }
  // Tells the lookup that the file `path` now exists as `host_path`, where
  // the program created it (under the name name_for_create() gave, or under
  // another name and linked there).
  void note_created(std::string_view path, const std::string& host_path);

  // Tells the lookup that `path` (as the run will name it, e.g. upper-cased)
  // is the existing host entry `host_path`, so its folders need not be
  // looked for. Ignored unless the two differ only in ASCII letter case and
  // `host_path` exists.
  void add_known_path(std::string_view path, std::string_view host_path);

  // Tells the lookup where the program's own folder lies on the host, so
  // that a path rooted without a drive (\FD) is taken on the drive whose
  // VORNAKEL_DRIVE_X folder holds it, as DOS takes the current drive. With
  // no such drive such a path stays a host path.
  void set_program_folder(const std::string& host_folder) {
    program_folder_ = host_folder;
    current_drive_.reset();
  }

  // The drive that holds the program's folder (see set_program_folder()),
  // if one does. Worked out on first use, so that a run whose paths all
  // name their drive asks the host nothing for it.
  std::optional<char> current_drive();

  // How many directories were listed so far.
  std::size_t directories_listed() const { return directories_listed_; }

 private:
  Result<std::string> base_of(char drive, bool rooted);
  // The drive whose mapped folder holds `host_folder` most closely, the
  // names compared as given or with their links resolved.
  std::optional<char> drive_holding(const std::string& host_folder,
                                    bool resolve_links) const;
  // `path` split, a DOS-rooted one put on the current drive, and a path on
  // a drive kept within it (keep_within_drive()).
  DosPath parse(std::string_view path);
  // The entry `name` in `dir` as it is on disk; ENOENT (the name as
  // asked) when there is none.
  Result<std::string> find_entry(const std::string& dir,
                                 const std::string& name);
  // The sorted names in `dir`, or why they cannot be had.
  const Result<std::vector<std::string>>& listing_of(const std::string& dir);
  // The folder that would hold `path` and the name to create there.
  Result<std::pair<std::string, std::string>> place_for_create(
      std::string_view path);
  // The host path of `path` below `base`, each name as this FileSystem
  // found it on disk where it did, otherwise as asked. Asks the host
  // nothing.
  std::string found_spelling(const DosPath& path, std::string base) const;
  // The host path of the base and the first `count` names of `path`.
  Result<std::string> resolve_prefix(const DosPath& path, std::size_t count);
  // Opens the entry that `path` names as `mode` says.
  Result<File> open_found(std::string_view path, OpenMode mode);

  const Environment& env_;
  Disk& disk_;
  std::map<std::string, Result<std::vector<std::string>>> listings_;
  // Host path as asked for -> the entry found for it.
  std::map<std::string, std::string> found_;
  std::size_t directories_listed_ = 0;
  std::string program_folder_;  // empty until set_program_folder()
  std::optional<std::optional<char>> current_drive_;  // once worked out
};

}  // namespace vornakel::platform
