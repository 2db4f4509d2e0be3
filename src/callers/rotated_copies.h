// The logs a listing reads: each log given and, when asked, the rotated
// copies that lie beside it (VORNAKEL.LOG.1, VORNAKEL.LOG.2.gz, ...), found
// by the program itself when it starts reading rather than by the shell's
// glob a moment before, so that a rotation in between fails nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callers/listed_logs.h"
#include "platform/file_system.h"

namespace vornakel {

// The rotation number in a log's name: 3 for "VORNAKEL.LOG.3" and
// "vornakel.log.3.gz", 0 for a name without one. A larger number is an
// older log.
std::uint32_t log_rotation(std::string_view path);

// The rotation number of `name` as a rotated copy of the log named `log_name`
// (names compared regardless of letter case): N for "LOG_NAME.N" and
// "LOG_NAME.N.gz", N from 1 written without leading zeros as logrotate
// writes it; nullopt for any other name.
std::optional<std::uint32_t> rotated_copy_number(std::string_view log_name,
                                                 std::string_view name);

// The logs of a listing: each of `given` (DOS or host paths) at its place,
// and with `rotated`, after each, the rotated copies found in its folder in
// any letter case, one per rotation number, newest first (a plain copy
// before a compressed one of the same number, which then stands in for it
// should it be gone when it is opened). A copy that is itself given, or
// found beside another log given, is listed once. Each log has the series
// of its folder and of its name without the rotation suffix. Lists folders
// and opens nothing; a folder that cannot be listed gives no copies (a log
// given that is missing fails when it is read).
std::vector<ListedLog> list_logs(platform::FileSystem& fs,
                                 const std::vector<std::string>& given,
                                 bool rotated);

}  // namespace vornakel
