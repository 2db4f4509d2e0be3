// The command-line switches: "/N:node" picks the node, "/C:path" another
// profile file, in either letter case. Anything else is logged and ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/log_sink.h"

namespace vornakel {

struct Switches {
  std::int16_t node = 1;
  bool node_given = false;  // a /N: switch chose the node
  std::string ini_path;
  // The last /C: value as it was given, before it was upper-cased; empty
  // when none was given.
  std::string ini_given;
  // What followed a blank in the last /C: value and was not used
  // ("DIR\A.INI" of "/C:C:\MY DIR\A.INI"); empty when nothing was cut.
  std::string cut_profile;
};

// Applies each argument in turn to the defaults, node 1 and the profile
// `default_ini`, so a later switch overrides an earlier one, and returns
// the result. An argument is cut at its first ':' and then at blanks; only
// the first two pieces count. An argument of any length is used whole.
// Each ignored argument is logged.
Switches apply_switches(const std::vector<std::string>& arguments,
                        std::string default_ini, LogSink& log);

// True when `text` starts, after blanks, tabs and one sign, with a digit:
// a /N: value then selects the node read there, and a door file's line
// may be the user number.
bool starts_with_number(std::string_view text);

// The warnings about `arguments`, in their order, for standard error (and
// the dry run's report); the run itself goes on as apply_switches() says.
// A switch spelled as another system spells it (-n 2, --node=2, -c FILE,
// /h, -?, /help), or the DOS one with its value apart (/N 2), gets what was
// likely meant ("did you mean /N:2?"); a /N: value that is no number says
// that node 0 is used; any other ignored argument names the switches that
// vornakel takes. An argument that is fine gives nothing.
std::vector<std::string> argument_warnings(
    const std::vector<std::string>& arguments);

}  // namespace vornakel
