// The running program itself.
#pragma once

#include <string>

namespace vornakel::platform {

// The real path of the running program file; `argv0` when the host cannot
// tell (or an empty text when that is missing too).
std::string own_program_path(const char* argv0);

}  // namespace vornakel::platform
