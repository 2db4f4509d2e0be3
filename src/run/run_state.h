// The state of one run, alive from start to exit.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace vornakel {

struct RunState {
  int exit_status = 0;
  std::int16_t node = 1;
  std::string program_drive;  // "C:" or empty
  std::string program_dir;    // up to and including the last separator
  std::string ini_path;
  std::string log_path;
  std::size_t argument_count = 0;
  platform::File last_call;  // LASTCALL.FD while it is open
  bool last_call_open = false;
};

// Splits the program's own path: the drive is the first two characters when
// the second is ':', the directory everything after it up to and including
// the last '\' or '/'. Either may be empty.
void split_program_path(const std::string& program_path, RunState& state);

}  // namespace vornakel
