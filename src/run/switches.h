// The command-line switches: "/N:node" picks the node, "/C:path" another
// profile file, in either letter case. Anything else is logged and ignored.
#pragma once

#include <string>
#include <vector>

#include "common/log_sink.h"
#include "run/run_state.h"

namespace vornakel {

// Applies each argument in turn, so a later switch overrides an earlier
// one. An argument is cut at its first ':' and then at blanks; only the first
// two pieces count. An argument of any length is used whole.
void apply_switches(const std::vector<std::string>& arguments, RunState& state,
                    LogSink& log);

}  // namespace vornakel
