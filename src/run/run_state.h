// The state of one run, alive from start to exit.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "run/run_setup.h"

namespace vornakel {

struct RunState {
  std::int16_t node = 1;
  ProgramPlace place;
  std::string ini_path;
  std::string log_path;
  platform::File last_call;  // LASTCALL.FD while it is open
};

}  // namespace vornakel
