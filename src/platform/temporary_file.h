// Temporary files under names no one can predict: the log's first version
// before it is linked into place, a new bulletin's, and the random part of
// the profile replacement's temporary name. Built on the host calls of
// file.h.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"
#include "platform/file.h"

namespace vornakel::platform {

// 16 hex digits from the host's random source, for a file name no one can
// create beforehand; nullopt when the source has none to give.
std::optional<std::string> random_name_suffix();

// A new file under a name no one can predict, in `dir` ("" for the current
// directory): `stem` followed by 16 hex digits and ".tmp". Opened for
// appending, so it can go on as a log once linked into place.
struct TemporaryFile {
  File file;
  std::string host_path;
};
Result<TemporaryFile> create_host_temporary(const std::string& dir,
                                            const std::string& stem);

}  // namespace vornakel::platform
