// The state of one run, alive from start to exit.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace vornakel {

// The drive and the directory of the program's own path.
struct ProgramPlace {
  std::string drive;  // "C:" or empty
  std::string dir;    // up to and including the last separator, or empty
};

struct RunState {
  std::int16_t node = 1;
  ProgramPlace place;
  std::string ini_path;
  std::string log_path;
  platform::File last_call;  // LASTCALL.FD while it is open
};

// Splits the program's own path: the drive is the first two characters when
// the second is ':', the directory everything after it up to and including
// the last '\' or '/'. Either may be empty.
ProgramPlace split_program_path(const std::string& program_path);

}  // namespace vornakel
