// What a companion program answers before it does any work: a usage error,
// its help text or its version. Shared by vornakel-ini, vornakel-lastcall
// and vornakel-callers, so that all three word them alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/exit_status.h"
#include "common/version.h"
#include "platform/console.h"

namespace vornakel::tools {

// Tells `error` on standard error ("PROGRAM: ERROR (try --help)") and gives
// kExitUsage when it is not empty; otherwise writes `usage` for `help`, or
// "PROGRAM VERSION" for `version`, and gives kExitSuccess. nullopt when
// none of them is asked for: the program goes on with its work.
inline std::optional<int> usage_answer(platform::Console& console,
                                       std::string_view program,
                                       std::string_view error, bool help,
                                       bool version, std::string_view usage) {
  if (!error.empty()) {
    console.write_err(std::string(program) + ": " + std::string(error) +
                      " (try --help)\n");
    return kExitUsage;
  }
  if (help) {
    console.write_out(usage);
    return kExitSuccess;
  }
  if (version) {
    console.write_out(std::string(program) + " " + kVersion + "\n");
    return kExitSuccess;
  }
  return std::nullopt;
}

}  // namespace vornakel::tools
