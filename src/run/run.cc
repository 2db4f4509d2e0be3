#include "run/run.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "common/exit_status.h"
#include "common/version.h"
#include "config/basic_config.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "run/activity_log.h"
#include "run/diagnostics.h"
#include "run/setup_sequence.h"
#include "transfer/door_file.h"
#include "transfer/last_call_file.h"

namespace vornakel {

namespace {

constexpr const char* kTerminating = "VORNAKEL execution terminating\n";

constexpr const char* kHelp =
    "usage: vornakel [/N:node] [/C:profile]\n"
    "       vornakel --check [/N:node] [/C:profile]\n"
    "       vornakel --help | -h | /? | --version\n"
    "\n"
    "Writes the caller that the BBS left in the node's SFDOORS.DAT as the\n"
    "record at the start of FrontDoor's LASTCALL.FD. Settings come from\n"
    "SFBBS.INI in the program's own folder (ROOT_DIRn in [NODE_n], FD_DIR in\n"
    "[VORN_AKEL]); the activity log VORNAKEL.LOG is kept there too. Drive X:\n"
    "is the host folder named by VORNAKEL_DRIVE_X.\n"
    "\n"
    "  /N:node   the node (default 1)\n"
    "  /C:path   another profile in place of SFBBS.INI\n"
    "  --check   reads what a run would read and says what it would do;\n"
    "            writes nothing (no log, no record)\n"
    "\n"
    "--help (or -h, /?), --version and --check are taken wherever they stand\n"
    "among the arguments, and then no file is touched.\n"
    "\n"
    "Exit status: 0 the record was written (--check: would be), 1 --check\n"
    "only: it would be, with warnings, 2 something stopped the run.\n";

// The state of one run, alive from its start to its exit: the places found
// before the log opens, the switches and the profile once they are read,
// and LASTCALL.FD while it is open.
struct RunState {
  RunStart start;
  std::optional<RunSetup> setup;
  platform::File last_call;
};

// What the run's stages share: its host, its state and where it reports.
struct RunContext {
  platform::FileSystem& fs;
  platform::Clock& clock;
  ActivityLog& log;
  platform::Console& console;
  Diagnostics& diagnostics;
  RunState& state;
};

// Tells, once, that the closed log did not take every line of the run.
void report_log_writes(const RunContext& run) {
  if (const std::optional<Failure>& failed = run.log.write_failure()) {
    run.diagnostics.log_not_written(
        *failed, run.fs.shown_path(run.state.start.log_path));
  }
}

// The configuration could not be loaded: the log is closed without an end
// line and the run stops. Standard error says what to create or add.
int configuration_stop(const RunContext& run) {
  RunSetup& setup = *run.state.setup;
  const std::string& ini_path = setup.switches.ini_path;
  run.log.log_line("! Could not open OR error processing %s", ini_path.c_str());
  run.console.write_out("Could not open OR error processing " + ini_path +
                        "\n");
  run.console.write_out(kTerminating);
  run.log.close();
  report_log_writes(run);
  if (setup.profile.is_open()) {
    ShownPath profile_host(run.fs, ini_path);
    run.diagnostics.line(fd_dir_problem(setup.profile, profile_host));
  } else {
    run.diagnostics.profile_not_opened(*setup.profile.open_failure(), ini_path,
                                       run.state.start.default_ini);
  }
  return kRunStopped;
}

// Opens LASTCALL.FD into the run state (it stays open there until the
// record is written, or else to the end of the run), reads the door file
// and writes the record. Returns the exit status the transfer leaves.
int transfer_caller(const RunContext& run) {
  RunSetup& setup = *run.state.setup;
  platform::File& last_call = run.state.last_call;
  const std::string& fd_dir = setup.program->fd_dir;
  const std::string& root_dir = setup.basic.root_dir;
  const std::int16_t node = setup.switches.node;
  Result<platform::File> opened =
      open_last_call(fd_dir, run.fs, run.log, run.console);
  if (!opened) {
    run.diagnostics.last_call_not_opened(opened.failure(), fd_dir,
                                         setup.profile_host);
    return kRunStopped;
  }
  last_call = std::move(*opened);

  Result<DoorCaller> caller = read_door_file(root_dir, run.fs, run.log);
  if (!caller) {
    run.diagnostics.door_file_not_read(caller.failure(), node, root_dir,
                                       setup.profile_host);
    return kRunStopped;
  }
  ShownPath door_host(run.fs, door_file_path(root_dir));
  run.diagnostics.warnings(door_file_warnings(*caller, door_host, node));

  Status written = write_last_call(caller->record, last_call, run.clock,
                                   run.log, run.console);
  if (!written) {
    Failure why = written.failure();
    why.host_path = ShownPath(run.fs, last_call_path(fd_dir)).get();
    run.diagnostics.failure("LASTCALL.FD could not be written", why, "");
    return kRunStopped;
  }
  return kRunDone;
}

// What the arguments ask for, in the order in which one wins over another:
// help over the version, and both over the dry run. None of them touches
// a file, wherever it stands among the arguments, since no batch script
// passes these words to get a run.
enum class Request { kShowHelp, kShowVersion, kDryRun, kJob };

Request request_of(const std::vector<std::string>& arguments) {
  constexpr std::pair<std::string_view, Request> kWords[] = {
      {"--help", Request::kShowHelp},
      {"-h", Request::kShowHelp},
      {"/?", Request::kShowHelp},
      {"--version", Request::kShowVersion},
      {"--check", Request::kDryRun}};
  Request request = Request::kJob;
  for (const std::string& argument : arguments) {
    for (const auto& [word, asked] : kWords) {
      if (argument == word) request = std::min(request, asked);
    }
  }
  return request;
}

// The job itself: the record of the door file's caller written to
// LASTCALL.FD, the run told in the log and on the console.
int run_job(const std::string& program_path,
            const std::vector<std::string>& arguments,
            const platform::Environment& env, platform::Clock& clock,
            platform::Console& console, bool found_through_path,
            platform::Disk& disk) {
  platform::FileSystem fs(env, disk);
  Diagnostics diagnostics(console, fs);
  RunState state{start_run(program_path, env, fs, found_through_path), {}, {}};
  const RunStart& start = state.start;
  // Found through PATH in a folder without a profile (the installed
  // /usr/bin/vornakel): nothing is created there, not even the log.
  if (start.outside_bbs_folder) {
    diagnostics.line(*start.outside_bbs_folder);
    return kRunStopped;
  }
  console.write_out(banner_text());
  console.write_out("\n\nVORNAKEL execution beginning\n");
  if (start.overlong_sfpath) {
    console.write_out(std::string(kSfpathTooLong) + "\n");
    console.write_out(kTerminating);
    diagnostics.line(sfpath_advice(*start.overlong_sfpath));
    return kRunStopped;
  }
  diagnostics.warnings(start.environment_warnings);

  Result<ActivityLog> opened = ActivityLog::open(start.log_path, fs, clock);
  if (!opened) {
    console.write_out("Could not open VORNAKEL.LOG\n");
    console.write_out(kTerminating);
    diagnostics.log_not_opened(opened.failure(), start.log_path);
    return kRunStopped;
  }
  ActivityLog& log = *opened;
  // The lines up to the transfer go out together (the begin line with
  // them), and so do the transfer's and the end line.
  RunSetup& setup =
      state.setup.emplace(open_setup(start.default_ini, arguments, fs, log));
  diagnostics.warnings(setup.warnings);
  load_configurations(setup, log, console);
  const RunContext run{fs, clock, log, console, diagnostics, state};
  if (!setup.program) return configuration_stop(run);
  log.end_batch();

  log.begin_batch();
  const int exit_status = transfer_caller(run);
  log.log_end();
  log.end_batch();
  close_last_call(state.last_call);
  log.close();
  report_log_writes(run);
  console.write_out(kTerminating);
  return exit_status;
}

}  // namespace

bool asks_for_report(const std::vector<std::string>& arguments) {
  return request_of(arguments) != Request::kJob;
}

int run_vornakel(const std::string& program_path,
                 const std::vector<std::string>& arguments,
                 const platform::Environment& env, platform::Clock& clock,
                 platform::Console& console, bool found_through_path,
                 platform::Disk& disk) {
  switch (request_of(arguments)) {
    case Request::kShowHelp:
      console.write_out(kHelp);
      return kRunDone;
    case Request::kShowVersion:
      console.write_out(std::string("vornakel ") + kVersion + "\n");
      return kRunDone;
    case Request::kDryRun: {
      std::vector<std::string> rest = arguments;
      std::erase(rest, "--check");
      return check_vornakel(program_path, rest, env, console,
                            found_through_path, disk);
    }
    case Request::kJob:
      break;
  }
  return run_job(program_path, arguments, env, clock, console,
                 found_through_path, disk);
}

}  // namespace vornakel
