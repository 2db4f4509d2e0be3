// The host's own steps of a file replacement (see replace_file.h): the few
// calls that differ between hosts. replace_file.cc composes them; only it
// and the host files include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// The file that a replacement of `path` writes: the path itself, or for a
// link the file it names. False (with `error`) when that cannot be told.
bool resolve(const std::string& path, std::string& file, Error& error);

// True unless the file at `path` exists and this process may not write it
// (its permission bits; the read-only attribute), which sets `error`.
bool may_write(const std::string& path, Error& error);

enum class Inspection { kRegular, kNotRegular, kFailed };

// What the file at `path` (resolved) is and what it has; `target.path` is
// `path` as the folder spells it. kFailed sets `error`.
Inspection inspect(const std::string& path, Target& target, Error& error);

// `path` split at its last separator into the folder (empty for the
// current one; a root keeps its separator) and the name.
void split(const std::string& path, std::string& dir, std::string& name);

// Fills `bytes` from the host's random source. False (with `error`) when it
// has none to give.
bool random_bytes(unsigned char* bytes, std::size_t size, Error& error);

enum class Created { kCreated, kNameTaken, kFailed };

// Creates the temporary file `path` for writing: exclusively, never through
// a link, readable by its owner alone until copy_metadata(). From then on
// until rename_over() succeeds or remove_temp(), the host removes it when
// the program is stopped, where it can (see FileReplacement::start).
Created create_temp(const std::string& path, File& file, Error& error);

// Gives the open temporary file what the target has (kKeptMetadata).
bool copy_metadata(File& file, const Target& target, Error& error);

// Closes the flushed temporary file and keeps it.
bool close_temp(File& file, Error& error);

enum class Renamed {
  kDone,            // the target holds the new content
  kFailed,          // the target is as it was; the temporary file stays
  kFailedTempKept,  // the target is gone and the temporary file holds all
};

// Puts the closed temporary file `temp` in the place of `target`.
Renamed rename_over(const std::string& temp, const std::string& target,
                    Error& error);

// Closes `file` when it is open and removes the temporary file `path`.
void remove_temp(File& file, const std::string& path);

// Opens the lock file `path`, creating it when it is missing (never through
// a link), and waits for its exclusive lock.
bool lock(const std::string& path, File& file, Error& error);

// Releases the lock held through `file` and closes it.
void unlock(File& file);

}  // namespace vornakel::platform::replace_host
