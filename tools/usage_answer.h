// What a companion program answers before it does any work: a usage error,
// its help text or its version. Shared by vornakel-ini, vornakel-lastcall
// and vornakel-callers, so that all three word them alike; and how the
// three are run.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/exit_status.h"
#include "common/version.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/process.h"

namespace vornakel::tools {

// True when one of `words` stands among `arguments`, anywhere before a
// "--" when `names_after_dashes` (every word after it is a name, never an
// option). Help and the version are taken wherever they stand, as vornakel
// takes them.
inline bool stands_among(const std::vector<std::string>& arguments,
                         std::initializer_list<std::string_view> words,
                         bool names_after_dashes) {
  for (const std::string& argument : arguments) {
    if (names_after_dashes && argument == "--") return false;
    if (std::ranges::find(words, argument) != words.end()) return true;
  }
  return false;
}

// True when "--help" or "-h" stands among `arguments` (see stands_among()):
// help, which comes before any usage error the other words make.
inline bool asks_for_help(const std::vector<std::string>& arguments,
                          bool names_after_dashes) {
  return stands_among(arguments, {"--help", "-h"}, names_after_dashes);
}

// Tells `error` on standard error ("PROGRAM: ERROR (try --help)") and gives
// kToolUsage when it is not empty; otherwise writes `usage` for `help`, or
// "PROGRAM VERSION" for `version`, and gives kToolDone. nullopt when
// none of them is asked for: the program goes on with its work.
inline std::optional<int> usage_answer(platform::Console& console,
                                       std::string_view program,
                                       std::string_view error, bool help,
                                       bool version, std::string_view usage) {
  if (!error.empty()) {
    console.write_err(std::string(program) + ": " + std::string(error) +
                      " (try --help)\n");
    return kToolUsage;
  }
  if (help) {
    console.write_out(usage);
    return kToolDone;
  }
  if (version) {
    console.write_out(std::string(program) + " " + kVersion + "\n");
    return kToolDone;
  }
  return std::nullopt;
}

// The life of a companion program named `program`: the process prepared,
// `work` given the arguments, the environment and the console, and its
// status given once the console has told what it could not write.
template <typename Work>
int run_tool(int argc, char** argv, std::string_view program, Work work) {
  if (!platform::prepare_process()) return kToolFileFailure;
  const std::vector<std::string> arguments =
      platform::program_arguments(argc, argv);
  platform::SystemEnvironment env;
  platform::SystemConsole console;
  return console.finish(program, work(arguments, env, console),
                        kToolFileFailure);
}

}  // namespace vornakel::tools
