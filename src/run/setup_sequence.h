// The setup that a run and the dry run share, gathered in one order by one
// piece of code: the run acts on it, the dry run reports it. Its files are
// found from the program's own place, or from the switches' profile.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/log_sink.h"
#include "config/basic_config.h"
#include "config/profile.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "run/diagnostics.h"
#include "run/switches.h"

namespace vornakel {

// The longest SFPATH a run accepts: a longer one stops it before anything
// is read, with kSfpathTooLong.
inline constexpr std::size_t kMaxSfpathLength = 62;
inline constexpr std::string_view kSfpathTooLong =
    "SFPATH variable too long - 62 character max";

// The drive and the directory of the program's own path.
struct ProgramPlace {
  std::string drive;  // "C:" or empty
  std::string dir;    // up to and including the last separator, or empty
};

// Splits the program's own path: the drive is the first two characters when
// the second is ':', the directory everything after it up to and including
// the last '\' or '/'. Either may be empty.
ProgramPlace split_program_path(const std::string& program_path);

// What is known before the log is opened, in the order a run meets it.
struct RunStart {
  // SFBBS.INI and VORNAKEL.LOG beside the program, upper-cased, as the
  // program composes them.
  std::string default_ini;
  std::string log_path;
  // Found through PATH in a folder without SFBBS.INI (the installed
  // /usr/bin/vornakel): the line that says where to start the program
  // instead. The run stops before anything.
  std::optional<std::string> outside_bbs_folder;
  // The length of an SFPATH longer than a run takes; the run stops.
  std::optional<std::size_t> overlong_sfpath;
  std::vector<std::string> environment_warnings;
};

// Composes the paths beside the program from `program_path`, tells `fs`
// the program's own folder, and looks at the environment (and, when
// `found_through_path`, at the program's folder). Writes nothing.
RunStart start_run(const std::string& program_path,
                   const platform::Environment& env, platform::FileSystem& fs,
                   bool found_through_path);

// What the switches and the profile give. `profile_host` names the profile
// on `fs`, which must outlive the setup.
struct RunSetup {
  Switches switches;
  Profile profile;
  ShownPath profile_host;
  // The setup's warnings (a likely wrong profile or switch); they never
  // stop a run.
  std::vector<std::string> warnings;
  BasicConfig basic;
  // nullopt when the configuration stop follows (no profile, no FD_DIR).
  std::optional<ProgramConfig> program;
};

// Applies `arguments` to the defaults (node 1, the profile `default_ini`),
// opens the profile with the sections that a run for the node reads
// located, and gathers the setup's warnings; the configurations are not
// loaded yet. Writes to `log` the lines a run logs for that: ignored
// arguments, the configuration used, the profile and the node.
RunSetup open_setup(const std::string& default_ini,
                    const std::vector<std::string>& arguments,
                    platform::FileSystem& fs, LogSink& log);

// Loads both configurations of `setup` from its profile, once its warnings
// were told. Writes the loading stages to `log` and their console lines to
// `progress`.
void load_configurations(RunSetup& setup, LogSink& log,
                         platform::Console& progress);

}  // namespace vornakel
