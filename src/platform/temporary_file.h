// Temporary files under names no one can predict: the log's first version
// before it is linked into place, a new bulletin's, and the new content of
// a file being replaced.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"
#include "platform/disk.h"
#include "platform/file.h"

namespace vornakel::platform {

// 16 hex digits from the host's random source, for a file name no one can
// create beforehand; nullopt when the source has none to give.
std::optional<std::string> random_name_suffix();

// A new file under a name no one can predict, in `dir` ("" for the current
// directory): `stem` followed by 16 hex digits and ".tmp", opened by `disk`
// as `mode` (kCreate or kReplacement) says. The name is random, so a clash
// means someone got there first: a few fresh names are tried before giving
// up. Fails with `dir` ("." for the current one) and the host's reason (EIO
// when the random source had nothing to give).
struct TemporaryFile {
  File file;
  std::string host_path;
};
Result<TemporaryFile> create_temporary(Disk& disk, const std::string& dir,
                                       const std::string& stem,
                                       OpenMode mode = OpenMode::kCreate);

}  // namespace vornakel::platform
