// The host's own steps of a file replacement (see replace_file.h): the few
// calls that differ between hosts. replace_file.cc composes them; only it
// and the host files include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/result.h"
#include "platform/file.h"

namespace vornakel::platform::replace_host {

// A host error number: errno, or GetLastError() on Windows.
using Error = std::uint32_t;

// The error of the host call that just failed.
Error last_error();

// The error that a fault injected by the test hook reads as.
Error injected_error();

// The host's text for `error`, without a full stop.
std::string reason(Error error);

// What the new file takes over from the old one, as it is called here for
// the operator ("the mode", "the attributes").
extern const char kKeptMetadata[];

// What a replacement learns of the file it replaces.
struct Target {
  std::string path;  // the file itself, behind any link
  // What the new file takes over: the permission bits, owner and group
  // (POSIX), or the attributes (Windows, in `mode`).
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// Success, or the host's error of the call that failed.
template <typename T>
using HostResult = Result<T, Error>;
using HostStatus = HostResult<Done>;

// The file that a replacement of `path` writes: the path itself, or for a
// link the file it names. Fails when that cannot be told.
HostResult<std::string> resolve(const std::string& path);

// Fails unless the file at `path` is missing or this process may write it
// (its permission bits; the read-only attribute).
HostStatus may_write(const std::string& path);

// What inspect() finds.
struct Inspection {
  bool regular = false;  // false for a folder, a device, a pipe
  Target target;         // for a regular file; `path` as the folder spells it
};

// What the file at `path` (resolved) is and what it has.
HostResult<Inspection> inspect(const std::string& path);

// A path cut at its last separator.
struct PathParts {
  std::string dir;  // empty for the current folder; a root keeps its separator
  std::string name;
};
PathParts split(const std::string& path);

// The error of a random source that had no bytes to give, asked right after
// random_name_suffix() failed.
Error random_source_error();

// Why create_temp() failed.
struct CreateFailure {
  Error error = 0;
  bool name_taken = false;  // an entry has the name; a fresh one may do
};

// Creates the temporary file `path` for writing and gives it open:
// exclusively, never through a link, readable by its owner alone until
// copy_metadata(). From then on until rename_over() succeeds or
// remove_temp(), the host removes it when the program is stopped, where it
// can (see FileReplacement::start).
Result<File, CreateFailure> create_temp(const std::string& path);

// Why copy_metadata() failed.
struct MetadataFailure {
  Error error = 0;
  // Set when the target's group could not be kept although it has access
  // to the target that others lack: the group as the operator knows it
  // (its name and number). The replacement must not go on then, or the
  // group's members would lose that access.
  std::string lost_group;
};

// Gives the open temporary file what the target has (kKeptMetadata). On
// POSIX hosts: the mode bits always; the owner and group where this user
// may give them (the superuser); otherwise the group where this user is a
// member of it; otherwise the file stays in this user's group, unless the
// target's group has access that others lack, which fails (lost_group).
Result<Done, MetadataFailure> copy_metadata(File& file, const Target& target);

// Closes the flushed temporary file and keeps it.
HostStatus close_temp(File& file);

// Why rename_over() failed.
struct RenameFailure {
  Error error = 0;
  // False: the target is as it was and the temporary file stays. True: the
  // target is gone and the temporary file holds all.
  bool target_lost = false;
  // The target is as it was, but another process has it open in a way that
  // keeps it from being replaced for now (Windows' sharing rules): a later
  // try may succeed.
  bool busy = false;
};

// Puts the closed temporary file `temp` in the place of `target` in one
// step: on success the target holds the new content, and at no moment is
// the target's name missing.
Result<Done, RenameFailure> rename_over(const std::string& temp,
                                        const std::string& target);

// Closes `file` when it is open and removes the temporary file `path`.
void remove_temp(File& file, const std::string& path);

// Opens the lock file `path`, creating it when it is missing (never through
// a link), and gives it open, not yet locked. `file`, when not null, is
// what the file beside it has: on POSIX hosts a lock file that this user
// creates or owns is given the file's group (where this user may) and
// writers_lock_mode() of its mode, so that no one outside the file's owner
// and group can open it and hold its writers up. Without `file` (a file
// still to be created) a new lock file gets 0660 as the umask leaves it.
HostResult<File> open_lock(const std::string& path, const Target* file);

// What try_lock() found.
enum class Turn {
  kTaken,          // this process holds the lock now
  kHeldByAnother,  // someone else holds it
};

// Takes the exclusive lock through the open lock file without waiting.
HostResult<Turn> try_lock(File& file);

// Releases the lock held through `file` and closes it.
void unlock(File& file);

}  // namespace vornakel::platform::replace_host
