// Files that did not exist: a temporary file under a name no one can
// predict, and a file created with its first content whole (the log's first
// version, a new bulletin, a new profile).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/disk.h"
#include "platform/file.h"

namespace vornakel::platform {

// 16 hex digits from `disk`'s random source, for a file name no one can
// create beforehand; nullopt when the source has none to give.
std::optional<std::string> random_name_suffix(Disk& disk);

// A new file under a name no one can predict, in `dir` ("" for the current
// directory): `stem` followed by 16 hex digits and ".tmp", opened by `disk`
// as `mode` (kCreate, kReplacement, kUnnamed or kUnnamedReplacement) says.
// An unnamed one is made where the host can, and has that name only once
// give_name() gives it; elsewhere it is made under its name at once, as
// kCreate or kReplacement. The name is random, so a clash means someone got
// there first: a few fresh names are tried before giving up. Fails with
// `dir` ("." for the current one) and the host's reason (EIO when the
// random source had nothing to give).
struct TemporaryFile {
  File file;
  std::string host_path;
  bool named = true;  // false: no entry has the name yet (see give_name())
};
Result<TemporaryFile> create_temporary(Disk& disk, const std::string& dir,
                                       const std::string& stem,
                                       OpenMode mode = OpenMode::kCreate);

// How create_whole() makes a new file.
struct NewFileWay {
  // Written into a file that has no name yet, where the host can make one,
  // else under a temporary name beside its own (".NAME.<16 hex
  // digits>.tmp"), and then linked to its name, so that whoever finds the
  // name finds all of the content; else created under its own name and
  // then written.
  bool linked = true;
  // The content flushed before the file has its name (and the file
  // closed), and the folder flushed after, so that a crash leaves the whole
  // file or no name; else nothing is flushed and the file stays open.
  bool durable = false;
};

// The step at which create_whole() stopped: no file could be made (in
// place: EEXIST when the name is taken), the content could not be written,
// flushed or closed, or the link to the name failed (EEXIST when the name
// is taken).
enum class NewFileStep { kCreate, kWrite, kName };

struct NewFile {
  // Open for appending, at the end of the content (closed when durable).
  Result<File> file;
  NewFileStep failed_at = NewFileStep::kName;  // when `file` failed
  // When the file was made but the temporary name it was written under
  // could not be removed after the link: why, with that name. The file then
  // has a second name beside it, which the caller must tell.
  std::optional<Failure> temporary_left = std::nullopt;
};

// Creates the file `host_path` in its folder `folder` (host paths, "" for
// the current one) with `content` as the whole of it, as `way` says, and
// never through a link or over an entry of that name: when one exists it
// fails with EEXIST and leaves it alone. What a step made is removed when
// a later one fails. A write that fails gives its error with `host_path`;
// the other failures are the host's own.
NewFile create_whole(Disk& disk, const std::string& folder,
                     const std::string& host_path, std::string_view content,
                     NewFileWay way);

}  // namespace vornakel::platform
