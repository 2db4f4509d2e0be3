// The few steps of a file replacement (see replace_file.h) that differ
// between hosts beyond the Disk's calls. replace_file.cc composes them; only
// it and the host's Disk include this.
#pragma once

#include <string>

#include "common/result.h"

namespace vornakel::platform::replace_host {

// What the new file takes over from the old one, as it is called here for
// the operator ("the mode", "the attributes").
extern const char kKeptMetadata[];

// The file that a replacement of `path` writes: the path itself, or for a
// link the file it names. Fails when that cannot be told.
Result<std::string> resolve(const std::string& path);

// Fails unless the file at `path` is missing or this process may write it
// (its permission bits; the read-only attribute).
Status may_write(const std::string& path);

// A path cut at its last separator.
struct PathParts {
  std::string dir;  // empty for the current folder; a root keeps its separator
  std::string name;
};
PathParts split(const std::string& path);

}  // namespace vornakel::platform::replace_host
