// The program's own settings: where FrontDoor keeps LASTCALL.FD.
#pragma once

#include <optional>
#include <string>

#include "common/log_sink.h"
#include "config/profile.h"
#include "platform/console.h"

namespace vornakel {

struct ProgramConfig {
  std::string fd_dir;  // VORN_AKEL FD_DIR, 62 read, then a '\'
};

// The section and key of the one setting that has no default.
inline constexpr ProfileKey kFdDirKey = {"VORN_AKEL", "FD_DIR"};

// Reads FD_DIR from section VORN_AKEL of `profile`, logging the stage and
// showing it on the console. Returns the configuration with `fd_dir`
// upper-cased and ending in a backslash, or nullopt (after logging "FD_DIR
// not defined in `ini_path`") when the value is missing or empty or the
// profile could not be read.
std::optional<ProgramConfig> load_program_config(Profile& profile,
                                                 std::string_view ini_path,
                                                 LogSink& log,
                                                 platform::Console& console);

}  // namespace vornakel
