// The program's own settings: where FrontDoor keeps LASTCALL.FD.
#pragma once

#include <string>
#include <string_view>

#include "common/log_sink.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace vornakel {

struct ProgramConfig {
  std::string fd_dir;  // VORN_AKEL FD_DIR, 62 read, then a '\'
};

// Reads FD_DIR from section VORN_AKEL of the profile at `ini_path`, logging
// the stage and showing it on the console. Returns 0 with `fd_dir`
// upper-cased and ending in a backslash, or -1 (after logging why) when the
// value is missing, empty or the profile cannot be read.
int load_program_config(std::string_view ini_path, ProgramConfig& config,
                        platform::FileSystem& fs, LogSink& log,
                        platform::Console& console);

}  // namespace vornakel
